/*
 * Paints a ring-bound book with a portrait card on its cover, as a square image of the side asked
 * for. Draw scales a transparent canvas so that the painters can work in grid units, picks a Style
 * from the side, then paints from back to front. The order matters: the tabs and cover overlap the
 * page block, and the card and rings lie on the cover. The painters share one QPainter, and each
 * sets its own pen and brush, so none depends on what the one before left.
 */
#include "app_icon.h"

#include "surface_effects.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace AppIcon {

namespace {

// Drawn on a 256-unit grid and scaled to the side asked for.
constexpr qreal kGrid = 256.0;
const QColor kOutline(56, 34, 20);

struct Style {
    qreal outline;  // outline width in grid units, thicker when small so it stays visible
    bool detailed;  // stitching, page edges and text lines
    // How many rings are spread down the spine; fewer on small icons, to keep gaps between them.
    int rings;
};

// Widths shrink with the grid: at side 16, 14 units come to 14 × 16 / 256 = 0.875 pixels, where 5
// units would be a faint 0.31. The bounds are inclusive, and the last style serves every side
// above 48.
Style StyleFor(int side)
{
    if (side <= 16)
        return {14.0, false, 3};
    if (side <= 32)
        return {9.0, false, 5};
    if (side <= 48)
        return {6.5, true, 6};
    return {5.0, true, 7};
}

// The page block, the rings and the tabs' horizontal place follow this rectangle. The card and the
// tabs' heights are fixed numbers, to be moved by hand if it changes.
const QRectF kCover(44.0, 18.0, 176.0, 222.0);

void PaintPageBlock(QPainter& painter, const Style& style)
{
    // Spans x from 64 to 234 while the cover ends at 220, so the pages show as a strip on the
    // right.
    const QRectF pages = kCover.adjusted(20.0, 8.0, 14.0, -4.0);
    painter.setPen(QPen(kOutline, style.outline * 0.8));
    painter.setBrush(QColor(246, 240, 224));
    painter.drawRoundedRect(pages, 12.0, 12.0);
    if (!style.detailed)
        return;
    painter.setPen(QPen(QColor(190, 176, 150), 2.0));
    // Two lines, at x = 224 and 220; the next, 216, is already below the limit of 218.
    for (qreal x = pages.right() - 10.0; x > pages.right() - 16.0; x -= 4.0)
        painter.drawLine(QPointF(x, pages.top() + 10.0), QPointF(x, pages.bottom() - 10.0));
}

void PaintTabs(QPainter& painter, const Style& style)
{
    const QColor colours[] = {QColor(214, 70, 58), QColor(240, 188, 50), QColor(62, 128, 204)};
    qreal top = 46.0;
    for (const QColor& colour : colours) {
        QLinearGradient fill(0, top, 0, top + 40.0);
        fill.setColorAt(0, colour.lighter(125));
        fill.setColorAt(1, colour.darker(115));
        painter.setPen(QPen(kOutline, style.outline * 0.8));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(kCover.right() + 4.0, top, 30.0, 40.0), 8.0, 8.0);
        top += 54.0;
    }
}

void PaintCover(QPainter& painter, const Style& style)
{
    QLinearGradient leather(kCover.topLeft(), kCover.bottomRight());
    leather.setColorAt(0, QColor(168, 108, 64));
    leather.setColorAt(1, QColor(92, 52, 28));
    painter.setPen(QPen(kOutline, style.outline));
    painter.setBrush(leather);
    painter.drawRoundedRect(kCover, 18.0, 18.0);
    if (!style.detailed)
        return;
    // Dash lengths count in pen widths, so 2.5 means 7.5 units here.
    QPen stitch(QColor(240, 214, 168, 170), 3.0, Qt::DashLine, Qt::RoundCap);
    stitch.setDashPattern({2.5, 2.5});
    painter.setPen(stitch);
    painter.setBrush(Qt::NoBrush);
    // The left inset is larger so that the stitching starts at x = 74, clear of the ring bars,
    // which end at 70.
    painter.drawRoundedRect(kCover.adjusted(30.0, 12.0, -12.0, -12.0), 10.0, 10.0);
}

void PaintCard(QPainter& painter, const Style& style)
{
    const QRectF card(88.0, 64.0, 112.0, 130.0);
    painter.setPen(QPen(kOutline, style.outline * 0.8));
    QLinearGradient paper(0, card.top(), 0, card.bottom());
    paper.setColorAt(0, QColor(255, 254, 250));
    paper.setColorAt(1, QColor(232, 226, 212));
    painter.setBrush(paper);
    painter.drawRoundedRect(card, 10.0, 10.0);

    // One gradient spans both head and shoulders, so the shading runs on from one to the other.
    QLinearGradient blue(0, 78.0, 0, 160.0);
    blue.setColorAt(0, QColor(128, 178, 236));
    blue.setColorAt(1, QColor(38, 88, 166));
    QPainterPath bust;
    bust.moveTo(116.0, 156.0);
    bust.cubicTo(116.0, 132.0, 128.0, 124.0, 144.0, 124.0);
    bust.cubicTo(160.0, 124.0, 172.0, 132.0, 172.0, 156.0);
    bust.closeSubpath();
    painter.setPen(QPen(kOutline, style.outline * 0.6));
    painter.setBrush(blue);
    painter.drawPath(bust);
    painter.drawEllipse(QPointF(144.0, 101.0), 17.0, 17.0);
    if (!style.detailed)
        return;
    painter.setPen(QPen(QColor(150, 140, 124), 5.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(108.0, 170.0), QPointF(180.0, 170.0));
    painter.drawLine(QPointF(108.0, 182.0), QPointF(160.0, 182.0));
}

void PaintRings(QPainter& painter, const Style& style)
{
    const qreal span = kCover.height() - 56.0;
    // Rings sit 28 units from the cover's top and bottom: three of them fall at y = 46, 129 and
    // 212. The test avoids dividing by zero for a single ring.
    const qreal step = style.rings > 1 ? span / (style.rings - 1) : 0.0;
    for (int ring = 0; ring < style.rings; ++ring) {
        const qreal y = kCover.top() + 28.0 + ring * step;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 24, 14));
        // The hole goes first, so the bar covers most of it and leaves a dark edge below and to
        // the right.
        painter.drawEllipse(QPointF(kCover.left() + 22.0, y + 2.0), 6.0, 6.0);
        const QRectF bar(kCover.left() - 22.0, y - 7.0, 48.0, 14.0);
        QLinearGradient metal(0, bar.top(), 0, bar.bottom());
        metal.setColorAt(0, QColor(250, 251, 253));
        metal.setColorAt(0.5, QColor(180, 186, 196));
        metal.setColorAt(1, QColor(104, 110, 122));
        painter.setPen(QPen(kOutline, style.outline * 0.7));
        painter.setBrush(metal);
        painter.drawRoundedRect(bar, 7.0, 7.0);
    }
}

}  // namespace

QImage Draw(int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / kGrid, side / kGrid);
    const Style style = StyleFor(side);
    PaintPageBlock(painter, style);
    PaintTabs(painter, style);
    PaintCover(painter, style);
    PaintCard(painter, style);
    PaintRings(painter, style);
    // Painting has to end before the image is handed on.
    painter.end();
    return SurfaceEffects::StraightAlpha(icon);
}

}  // namespace AppIcon
