/*
 * Draws a black and white ring over an area of the window, on a child widget that lets mouse
 * clicks through. It shows only once Reveal has been called and Follow has given an area that is
 * not empty, in either order.
 */
#include "focus_mark.h"

#include <QPainter>

namespace {

// Black between two white lines reads on the white card face, on the grey frame of
// a card and on the artwork behind the icons alike.
constexpr int kHalo = 1;
constexpr int kLine = 2;

void FillRing(QPainter& painter, const QRect& outer, int width, const QColor& color)
{
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), color);
    painter.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), color);
    // The side strips leave out the corners that the top and bottom strips have filled.
    // QRect::right is the last column inside, hence the + 1: for columns 0 to 9 and width 2 the
    // right strip starts at 8.
    painter.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), color);
    painter.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width), color);
}

}  // namespace

FocusMark::FocusMark(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusMark::Reveal()
{
    revealed_ = true;
    UpdateVisibility();
}

void FocusMark::Follow(const QRect& area)
{
    area_ = area;
    if (!area_.isEmpty())
        setGeometry(area_);
    UpdateVisibility();
}

void FocusMark::UpdateVisibility()
{
    const bool shown = revealed_ && !area_.isEmpty();
    // Siblings created or raised later would otherwise cover the ring.
    if (shown)
        raise();
    setVisible(shown);
}

void FocusMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect ring = rect();
    FillRing(painter, ring, kHalo, Qt::white);
    FillRing(painter, ring.adjusted(kHalo, kHalo, -kHalo, -kHalo), kLine, Qt::black);
    const int inner = kHalo + kLine;
    FillRing(painter, ring.adjusted(inner, inner, -inner, -inner), kHalo, Qt::white);
}
