/*
 * Draws the wire binding and the turned page corners onto a page picture that is already painted.
 * The binding goes down in layers, shadow, holes, then wire, and one curve serves both the wire
 * and its shadow. A corner is worked out once as four points of a fold; the page beneath, the flap
 * and the arrow take their shapes from these on a small transparent sheet, which is then placed
 * over the box, mirrored for the right side. Scale is read from the image's pixel ratio, so that
 * must be set before either call.
 */
#include "notebook_details.h"

#include "surface_effects.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace NotebookDetails {

namespace {

// With the first coil at 9, this pitch gives a page 423 pixels high 30 coils, the last at 415.
constexpr int kCoilPitch = 14;
constexpr int kFirstCoil = 9;
const QColor kHoleColour(52, 34, 24);

QPainterPath Wire(qreal left, qreal right, qreal y)
{
    // The coil rises a little from left to right, as a real helix does.
    QPainterPath wire;
    // The ends lie 1.6 below y on the left and 1.6 above it on the right, just where
    // PaintSpiralBinding puts the holes; change one and the wire misses them. The control points
    // are 4 pixels in from each end, so with holes less than 8 apart they would cross.
    wire.moveTo(left, y + 1.6);
    wire.cubicTo(left + 4.0, y - 3.6, right - 4.0, y - 6.0, right, y - 1.6);
    return wire;
}

void PaintHole(QPainter& painter, qreal x, qreal y)
{
    // The dark centre lies 0.6 low, so the upper rim comes out lighter than the lower one.
    QRadialGradient depth(QPointF(x, y + 0.6), 2.8);
    depth.setColorAt(0, kHoleColour);
    depth.setColorAt(1, kHoleColour.lighter(160));
    painter.setPen(QPen(QColor(255, 255, 255, 120), 0.6));
    painter.setBrush(depth);
    painter.drawEllipse(QPointF(x, y), 2.1, 2.6);
}

void PaintWire(QPainter& painter, const QPainterPath& wire, qreal y)
{
    painter.setBrush(Qt::NoBrush);
    // Three strokes along one path: a dark base 3.2 wide, the metal at 2.0, which leaves 0.6 of
    // the base showing on each side, and a thin highlight moved up by 0.6.
    painter.setPen(QPen(QColor(70, 72, 78), 3.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wire);
    // The gradient moves with y and takes in all of Wire's control points, from y - 6 to y + 1.6,
    // so each coil is shaded alike.
    QLinearGradient metal(0, y - 6.0, 0, y + 2.0);
    metal.setColorAt(0.0, QColor(250, 251, 253));
    metal.setColorAt(0.5, QColor(186, 190, 198));
    metal.setColorAt(1.0, QColor(120, 124, 132));
    painter.setPen(QPen(QBrush(metal), 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wire);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 0.7, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wire.translated(0.0, -0.6));
}

QImage CoilShadows(const QSize& size, int scale, int leftHoleX, int rightHoleX)
{
    // Only the coverage of these strokes counts, as SoftShadow puts in its own colour. One sheet
    // for all the coils needs just one blur.
    QImage shape = SurfaceEffects::Canvas(size, scale, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3.0, Qt::SolidLine, Qt::RoundCap));
    for (int y = kFirstCoil; y < size.height(); y += kCoilPitch)
        painter.drawPath(Wire(leftHoleX, rightHoleX, y + 2.5));
    painter.end();
    return SurfaceEffects::SoftShadow(shape, 3, QColor(40, 26, 14, 110));
}

}  // namespace

void PaintSpiralBinding(QImage& image, int leftHoleX, int rightHoleX)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize size = SurfaceEffects::LogicalSize(image);
    const int scale = SurfaceEffects::Scale(image);
    painter.drawImage(0, 0, CoilShadows(size, scale, leftHoleX, rightHoleX));
    for (int y = kFirstCoil; y < size.height(); y += kCoilPitch) {
        PaintHole(painter, leftHoleX, y + 1.6);
        PaintHole(painter, rightHoleX, y - 1.6);
    }
    // The wires come after the holes so that their ends lie over them.
    for (int y = kFirstCoil; y < size.height(); y += kCoilPitch)
        PaintWire(painter, Wire(leftHoleX, rightHoleX, y), y);
}

namespace {

// Corner geometry worked out for the left corner; the right one is its mirror.
struct Fold {
    QPointF edge;    // where the fold meets the page's outer edge
    QPointF bottom;  // where the fold meets the page's bottom edge
    QPointF corner;  // the page's own corner
    QPointF tip;     // where that corner lands once turned up
};

// Mirrors the point in the line through a and b. t places the foot of the perpendicular on that
// line, and going as far again beyond the foot gives the image. a and b must differ, or length2 is
// zero.
QPointF Reflected(const QPointF& point, const QPointF& a, const QPointF& b)
{
    const QPointF along = b - a;
    const qreal length2 = QPointF::dotProduct(along, along);
    const qreal t = QPointF::dotProduct(point - a, along) / length2;
    const QPointF foot = a + along * t;
    return foot * 2.0 - point;
}

Fold LeftFold(const QRect& box)
{
    Fold fold;
    // Uses top + height because QRect::bottom() is one less than the real lower edge.
    fold.corner = QPointF(box.left(), box.top() + box.height());
    fold.edge = QPointF(box.left(), box.top() + 3.0);
    fold.bottom = QPointF(box.left() + box.width() - 3.0, fold.corner.y());
    // For a box of 16 by 21 at the origin the fold runs from (0, 3) to (13, 21), and the corner
    // (0, 21) lands near (17.1, 8.7), a little past the box and into the sheet's margin.
    fold.tip = Reflected(fold.corner, fold.edge, fold.bottom);
    return fold;
}

QPainterPath Flap(const Fold& fold)
{
    // The turned paper bellies out a little, as a real curl does.
    const QPointF middle = (fold.edge + fold.bottom) / 2.0;
    // A control point in the middle of a side would give a straight line. Moving both by 12% of
    // the way from the fold to the tip bends the two sides outwards.
    const QPointF bulge = (fold.tip - middle) * 0.12;
    QPainterPath flap;
    flap.moveTo(fold.edge);
    flap.quadTo((fold.edge + fold.tip) / 2.0 + bulge, fold.tip);
    flap.quadTo((fold.bottom + fold.tip) / 2.0 + bulge, fold.bottom);
    flap.closeSubpath();
    return flap;
}

void PaintPageBeneath(QPainter& painter, const Fold& fold)
{
    QPainterPath beneath;
    beneath.moveTo(fold.edge);
    beneath.lineTo(fold.corner);
    beneath.lineTo(fold.bottom);
    beneath.closeSubpath();
    QLinearGradient shade(fold.corner, (fold.edge + fold.bottom) / 2.0);
    shade.setColorAt(0, QColor(226, 214, 190));
    shade.setColorAt(1, QColor(178, 162, 134));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawPath(beneath);
    // The edges of the pages further down the stack.
    painter.setPen(QPen(QColor(150, 136, 110, 150), 0.7));
    for (qreal step : {2.5, 5.0}) {
        // The share of the way from fold to corner is the same at both ends, which keeps each line
        // parallel to the fold. With a box 21 high the divisor is 18, so 2.5 gives about 0.14; a
        // box 3 high would make the divisor zero.
        const qreal fraction = step / (fold.corner.y() - fold.edge.y());
        painter.drawLine(fold.edge + (fold.corner - fold.edge) * fraction,
                         fold.bottom + (fold.corner - fold.bottom) * fraction);
    }
}

void PaintFlap(QPainter& painter, const Fold& fold, const QSize& canvas, int scale)
{
    const QPainterPath flap = Flap(fold);
    QImage shape = SurfaceEffects::Canvas(canvas, scale, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter shadowPainter(&shape);
        shadowPainter.setRenderHint(QPainter::Antialiasing);
        // The shape takes over the painter's shift so that it lies where the flap will. The reset
        // below keeps that shift from being applied twice when the shadow is drawn.
        shadowPainter.setTransform(painter.transform());
        shadowPainter.fillPath(flap.translated(1.5, -1.0), Qt::black);
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(0, 0, SurfaceEffects::SoftShadow(shape, 3, QColor(60, 40, 20, 120)));
    painter.restore();

    const QPointF middle = (fold.edge + fold.bottom) / 2.0;
    QLinearGradient paper(middle, fold.tip);
    paper.setColorAt(0.0, QColor(216, 204, 178));
    paper.setColorAt(0.45, QColor(252, 249, 240));
    paper.setColorAt(1.0, QColor(232, 222, 200));
    painter.setPen(QPen(QColor(150, 134, 106), 0.7));
    painter.setBrush(paper);
    painter.drawPath(flap);
}

void PaintChevron(QPainter& painter, const Fold& fold)
{
    // A small arrow on the turned paper says which way the page goes.
    const QPointF centre = (fold.edge + fold.bottom + fold.tip) / 3.0 + QPointF(0.3, 0.0);
    QPainterPath chevron;
    // The point lies left of both arms, towards the outer edge of the left page; mirroring the
    // sheet turns it to the right.
    chevron.moveTo(centre + QPointF(1.4, -2.4));
    chevron.lineTo(centre + QPointF(-1.2, 0.0));
    chevron.lineTo(centre + QPointF(1.4, 2.4));
    painter.setPen(QPen(QColor(120, 92, 60), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

// The corner is drawn for the left page on a transparent sheet with room for
// its shadow; the right page's corner is the same sheet mirrored.
QImage LeftCornerSheet(const QSize& corner, int scale)
{
    constexpr int kMargin = 6;
    const QSize size = corner + QSize(2 * kMargin, 2 * kMargin);
    QImage sheet = SurfaceEffects::Canvas(size, scale, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kMargin, kMargin);
    const Fold fold = LeftFold(QRect(QPoint(0, 0), corner));
    PaintPageBeneath(painter, fold);
    PaintFlap(painter, fold, size, scale);
    PaintChevron(painter, fold);
    return sheet;
}

}  // namespace

void PaintTurnedCorner(QImage& image, const QRect& box, Side side)
{
    const int scale = SurfaceEffects::Scale(image);
    QImage sheet = LeftCornerSheet(box.size(), scale);
    const int margin = (SurfaceEffects::LogicalSize(sheet).width() - box.width()) / 2;
    if (side == Side::Right) {
        // The margins are equal on both sides, so the mirrored sheet goes to the same offset. The
        // copy needs the ratio too: at a ratio of 1, a sheet made at scale 2 would be drawn twice
        // as large.
        sheet = sheet.mirrored(true, false);
        sheet.setDevicePixelRatio(scale);
    }
    QPainter painter(&image);
    painter.drawImage(box.topLeft() - QPoint(margin, margin), sheet);
}

}  // namespace NotebookDetails
