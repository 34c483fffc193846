#pragma once

#include <QFont>

// The windows were laid out for "MS Sans Serif"; Liberation Sans at the same pixel
// heights keeps the labels inside the boxes the layouts give them.
namespace Fonts {

// "MS Sans Serif", 8 points: character height 11 pixels.
QFont MsSansSerif8();
// The 10-point bold label of the splash: character height 13 pixels.
QFont MsSansSerif10Bold();
// Maps the family name so that fonts named "MS Sans Serif" by any control resolve too.
void InstallSubstitutions();

}  // namespace Fonts
