#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// The dialogs' writing paper: white, with thin light-blue rules.
namespace RuledPaper {

inline const QColor kRuleColour{196, 234, 255};
// The first rule's row; after it the rules follow 13 and 14 pixels apart in turn,
// the spacing of a school exercise book.
constexpr int kFirstRule = 20;

QImage Draw(const QSize& size);

}  // namespace RuledPaper
