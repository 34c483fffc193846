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

// `size` in logical pixels, at `scale` device pixels per logical pixel; a rule is one
// logical pixel high.
QImage Draw(const QSize& size, int scale);

}  // namespace RuledPaper
