#pragma once

#include <QImage>

// The program's icon: a leather address book with a spiral binding, index tabs
// and a contact card on its cover.
namespace AppIcon {

// Square icon of the given side; small sides leave out the fine detail that would
// only blur at that size.
QImage Draw(int side);

}  // namespace AppIcon
