/*
 * Builds the picture of a gradient button in a QImage from the settings in a FaceLook. PaintFace
 * first paints the body at one pixel per logical pixel: GradientFills turns the gradient into a
 * list of solid shapes, which are filled in order, then come the dropdown arrow and the frame. At
 * a ratio other than 1 that body is enlarged block by block before PaintCaption draws the text at
 * device resolution. The focus frame comes last, because it inverts the pixels it finds. Colours
 * stay TColor values until ResolveColor turns them into QColor with the look's palette.
 */
#include "GradBtnFace.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace {

// The number of the last step, not the count: steps 0 to 255 make 256 bands, so step 0 has exactly
// the begin colour and step 255 exactly the end colour.
constexpr int kBandSteps = 255;
// Each step moves every side of the box inward by a hundredth of its extent, so after 50 steps
// opposite sides meet in the middle.
constexpr int kEllipseSteps = 50;
// Moves a centred or right-aligned caption six pixels left to make room for the arrow;
// CaptionOrigin leaves a left-aligned one where it is.
constexpr int kDropdownCaptionShift = -6;
// From this size on, the first rectangle of gsRectangle no longer reaches the edges.
constexpr int kRectangleReach = 510;

FaceFill Rectangle(int left, int top, int right, int bottom, TColor color)
{
    return {FaceFill::Shape::Rectangle, left, top, right, bottom, color};
}

void AddHorizontalFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    // Each band ends where the next begins, so there are no gaps. On a face narrower than 256 some
    // bands are empty: at width 75, bands 0 to 2 run from 0 to 0, and band 3 (225/256 to 300/256)
    // is the first to fill column 0.
    for (int i = 0; i <= kBandSteps; ++i)
        fills.push_back(
            Rectangle(Scale(i, width, 256), 0, Scale(i + 1, width, 256), height, StepColor(i, kBandSteps, begin, end)));
}

void AddVerticalFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    for (int i = 0; i <= kBandSteps; ++i)
        fills.push_back(
            Rectangle(0, Scale(i, height, 256), width, Scale(i + 1, height, 256), StepColor(i, kBandSteps, begin, end)));
}

void AddEllipticFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    // The outer box overhangs the face by a third on each side so that the first ellipse covers
    // the corners too. A 75 by 25 face gets a box from -25 to 100 and from -8 to 33.
    const int a = width / -3;
    const int c = width + width / 3;
    const int b = height / -3;
    const int d = height + height / 3;
    const int extentW = c - a;
    const int extentH = d - b;
    for (int i = 0; i <= kEllipseSteps; ++i) {
        // For a 75 by 25 face the extents are 125 and 41, so step 50 gives dx 62 and dy 20: the
        // box from 37 to 38 and 12 to 13, a single pixel. With an even extent the last box is
        // empty and FillEllipse skips it.
        const int dx = extentW * i / 100;
        const int dy = extentH * i / 100;
        fills.push_back({FaceFill::Shape::Ellipse, a + dx, b + dy, c - dx, d - dy, StepColor(i, kEllipseSteps, begin, end)});
    }
}

void AddRectangleFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    // On large faces the first rectangle leaves the outermost columns or rows; they
    // show the first colour rather than whatever the bitmap held before.
    if (width >= kRectangleReach || height >= kRectangleReach)
        fills.push_back(Rectangle(0, 0, width, height, StepColor(0, kBandSteps, begin, end)));
    // The edges are kept as doubles because a step is often less than a pixel: at width 75 it is
    // 75/510, about 0.147. After 256 steps the rectangle runs from 37.6 to 39.4, cut to 37 and 39,
    // so the two extra pixels on the far side keep it from vanishing.
    double left = 0;
    double top = 0;
    double right = width + 2;
    double bottom = height + 2;
    const double stepX = width / 2.0 / kBandSteps;
    const double stepY = height / 2.0 / kBandSteps;
    for (int i = 0; i <= kBandSteps; ++i) {
        left += stepX;
        right -= stepX;
        top += stepY;
        bottom -= stepY;
        fills.push_back(Rectangle(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                  static_cast<int>(bottom), StepColor(i, kBandSteps, begin, end)));
    }
}

void AddVertCenterFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    // A face one pixel high has half 0; Scale then returns 0 for the zero divisor and the row gets
    // the begin colour.
    const int half = height / 2;
    for (int i = 0; i <= half; ++i) {
        const TColor color = StepColor(i, half, begin, end);
        fills.push_back(Rectangle(0, i, width, i + 1, color));
        // The bottom edge lies one above the top edge, which FilledArea reads as the single row
        // height - i. At height 25, step 1 paints rows 1 and 24 and step 12 paints rows 12 and 13;
        // step 0 paints row 0 and row 25, which is off the face.
        fills.push_back(Rectangle(0, height - i, width, height - i - 1, color));
    }
}

void AddHorizCenterFills(std::vector<FaceFill>& fills, int width, int height, TColor begin, TColor end)
{
    const int half = width / 2;
    for (int i = 0; i <= half; ++i) {
        const TColor color = StepColor(i, half, begin, end);
        fills.push_back(Rectangle(i, 0, i + 1, height, color));
        fills.push_back(Rectangle(width - i, 0, width - i - 1, height, color));
    }
}

// A rectangle whose far edge lies one before its near edge covers the single row or
// column at its near edge; an empty one covers nothing.
QRect FilledArea(int left, int top, int right, int bottom)
{
    // Left 24 and right 23 become 23 and 24 by the swap and 24 and 25 by the shift, which is
    // column 24 alone.
    if (right < left) {
        std::swap(left, right);
        ++left;
        ++right;
    }
    if (bottom < top) {
        std::swap(top, bottom);
        ++top;
        ++bottom;
    }
    // A QRect built from two points includes both, so the excluded edges move in by one; equal
    // edges give a width or height of 0, which FillArea drops.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void FillArea(QPainter& painter, const QRect& area, const QColor& color)
{
    if (!area.isEmpty())
        painter.fillRect(area, color);
}

// The ellipse inscribed in the box: every pixel whose centre lies inside or on it, row
// by row, so that even a box one pixel wide or high shows its colour.
void FillEllipse(QPainter& painter, const FaceFill& box, const QColor& color)
{
    // Besides skipping boxes without area, this keeps the radii above zero for the division below.
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    const double centreX = (box.left + box.right) / 2.0;
    const double centreY = (box.top + box.bottom) / 2.0;
    const double radiusX = (box.right - box.left) / 2.0;
    const double radiusY = (box.bottom - box.top) / 2.0;
    // Rows outside the image are left out before the loop, since the outer ellipses reach well
    // beyond the face.
    const QRect visible = QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1))
                              .intersected(QRect(0, 0, painter.device()->width(), painter.device()->height()));
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const double along = (y + 0.5 - centreY) / radiusY;
        // The square root gives half the chord of this row; the lower bound of 0 keeps rounding at
        // the rim from producing the root of a negative number.
        const double halfWidth = radiusX * std::sqrt(std::max(0.0, 1.0 - along * along));
        // Column x belongs to the row when its centre x + 0.5 lies within the chord. In a 4 by 4
        // box at the origin, row 0 has a half chord of about 1.32 around 2, so the columns run
        // from ceil(0.18) = 1 to floor(2.82) = 2.
        const int first = static_cast<int>(std::ceil(centreX - halfWidth - 0.5));
        const int last = static_cast<int>(std::floor(centreX + halfWidth - 0.5));
        FillArea(painter, QRect(first, y, last - first + 1, 1), color);
    }
}

void PaintFill(QPainter& painter, const FaceFill& fill, const QPalette& palette)
{
    const QColor color = ResolveColor(fill.color, palette);
    if (fill.shape == FaceFill::Shape::Rectangle)
        FillArea(painter, FilledArea(fill.left, fill.top, fill.right, fill.bottom), color);
    else
        FillEllipse(painter, fill, color);
}

// A one-pixel line from `from` up to, not including, `to`; the button draws only
// horizontal and vertical ones.
void DrawSegment(QPainter& painter, QPoint from, QPoint to, const QColor& color)
{
    if (from.x() == to.x() && from.y() != to.y()) {
        // Drawn backwards, the segment still includes its start and leaves out its end: from row
        // 24 up to row 0 it fills rows 1 to 24.
        const int first = to.y() > from.y() ? from.y() : to.y() + 1;
        FillArea(painter, QRect(from.x(), first, 1, std::abs(to.y() - from.y())), color);
    } else if (from.y() == to.y() && from.x() != to.x()) {
        const int first = to.x() > from.x() ? from.x() : to.x() + 1;
        FillArea(painter, QRect(first, from.y(), std::abs(to.x() - from.x()), 1), color);
    }
}

// As each segment leaves out its end, a corner is painted by the segment that starts there, and
// the last point of the list is not painted at all.
void DrawPolyline(QPainter& painter, std::initializer_list<QPoint> points, const QColor& color)
{
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous)
            DrawSegment(painter, *previous, point, color);
        previous = &point;
    }
}

void DrawFrame(QPainter& painter, const FaceLook& look)
{
    // A pressed button swaps the two colours, so that light seems to fall into it instead of onto
    // it.
    const QColor top = ResolveColor(look.buttonUp ? look.btnHiliteClr : look.btnShadowClr, look.palette);
    const QColor bottom = ResolveColor(look.buttonUp ? look.btnShadowClr : look.btnHiliteClr, look.palette);
    const int width = look.size.width();
    const int height = look.size.height();
    // Rings beyond the larger side lie wholly outside the face.
    const int rings = std::min(look.frameSize, std::max(width, height) + 1);
    for (int k = 0; k < rings; ++k) {
        const int left = k;
        const int topRow = k;
        const int right = width - 1 - k;
        const int bottomRow = height - 1 - k;
        DrawPolyline(painter, {{left, bottomRow}, {left, topRow}, {right, topRow}}, top);
        // Ending at left - 1 brings the bottom-left pixel into the line. The first polyline has
        // painted it already, so this colour wins there, and the order of the two calls matters.
        DrawPolyline(painter, {{right, topRow}, {right, bottomRow}, {left - 1, bottomRow}}, bottom);
    }
}

void DrawArrow(QPainter& painter, const FaceLook& look)
{
    const int width = look.size.width();
    const int y = (look.size.height() - 4) / 2;
    const QColor color = ResolveColor(look.fontColor, look.palette);
    // The rows are 7, 5, 3 and 1 pixels wide, a triangle pointing down. At width 75 the first
    // covers columns 61 to 67 and the last column 64.
    for (int row = 0; row < 4; ++row)
        FillArea(painter, FilledArea(width - 14 + row, y + row, width - 7 - row, y + row + 1), color);
}

// One drawing of the caption, moved by dx and dy; the passes are painted in list order, so later
// ones cover earlier ones.
struct CaptionPass {
    int dx;
    int dy;
    TColor color;
};

std::vector<CaptionPass> CaptionPasses(const FaceLook& look)
{
    const bool heavy = look.textShadeType == TGradBtn::stHeavy;
    std::vector<CaptionPass> passes;
    // A disabled button takes the inset form whatever its text style, with disabledColor on top.
    // The highlight lies below and to the right here, and above and to the left for raised text.
    if (!look.enabled || look.textStyle == TGradBtn::tsInset) {
        if (heavy)
            passes.push_back({-1, -1, look.txtShadowClr});
        passes.push_back({1, 1, look.txtHiliteClr});
        passes.push_back({0, 0, look.enabled ? look.fontColor : look.disabledColor});
        return passes;
    }
    if (look.textStyle == TGradBtn::tsRaised) {
        passes.push_back({-1, -1, look.txtHiliteClr});
        if (heavy)
            passes.push_back({1, 1, look.txtShadowClr});
    }
    passes.push_back({0, 0, look.fontColor});
    return passes;
}

Qt::Alignment CaptionAlignment(TGradBtn::TJustification justification)
{
    switch (justification) {
    case TGradBtn::jLeft:
        return Qt::AlignLeft;
    case TGradBtn::jRight:
        return Qt::AlignRight;
    case TGradBtn::jCenter:
        break;
    }
    return Qt::AlignHCenter;
}

QPointF CaptionOrigin(const FaceLook& look, const QFontMetrics& metrics, const QString& displayCaption, int offset,
                      int captionShift)
{
    const int width = look.size.width();
    const int textWidth = metrics.horizontalAdvance(displayCaption);
    const int textHeight = metrics.height();
    // The whole caption moves by offset while the button is down. For example, a centred text 40
    // wide on a face 75 wide starts at 17, or at 17 + 1 - 6 = 12 when pressed with a dropdown.
    const int y = (look.size.height() - textHeight) / 2 + offset;
    switch (look.justification) {
    case TGradBtn::jLeft:
        return QPointF(2 + offset, y);
    case TGradBtn::jRight:
        return QPointF(width - textWidth - 8 + offset + captionShift, y);
    case TGradBtn::jCenter:
        break;
    }
    return QPointF((width - textWidth) / 2 + offset + captionShift, y);
}

void DrawCaption(QPainter& painter, const FaceLook& look, const QString& displayCaption, int captionShift)
{
    const int offset = look.buttonUp ? 0 : 1;
    const QFontMetrics extent(painter.font(), painter.device());
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QPointF origin = CaptionOrigin(look, extent, displayCaption, offset, captionShift);
    // The box is measured on the caption as it is drawn, accelerator marks worked out,
    // so that a doubled ampersand clips nothing. The text fills the box, so the
    // alignment only places the lines of a caption that has several against each
    // other; a single line is laid from the box's left edge, where aligning it would
    // only move glyphs by the rounding of fractional widths.
    const QRectF box =
        metrics.boundingRect(QRectF(origin, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, look.caption);
    const bool severalLines = look.caption.contains(QLatin1Char('\n'));
    const Qt::Alignment alignment = severalLines ? CaptionAlignment(look.justification) : Qt::AlignLeft;
    const int flags = static_cast<int>(alignment | Qt::AlignTop) | Qt::TextShowMnemonic | Qt::TextDontClip;
    for (const CaptionPass& pass : CaptionPasses(look)) {
        painter.setPen(ResolveColor(pass.color, look.palette));
        painter.drawText(box.translated(pass.dx, pass.dy), flags, look.caption);
    }
}

// Along one axis, device pixel `device` shows logical pixel device / ratio; these are
// the device pixels [first, last) that show logical pixel `logical`.
std::pair<int, int> DeviceSpan(int logical, qreal ratio, int limit)
{
    // This must agree with LogicalOf, or the focus dots would not match the enlarged blocks. At
    // ratio 1.5, logical pixel 0 covers device pixels 0 and 1, pixel 1 covers 2, and pixel 2
    // covers 3 and 4.
    const int first = static_cast<int>(std::ceil(logical * ratio));
    const int last = std::min(static_cast<int>(std::ceil((logical + 1) * ratio)), limit);
    return {first, last};
}

int LogicalOf(int device, qreal ratio, int limit)
{
    // The upper bound keeps the index inside the body should the division round up to limit.
    return std::min(static_cast<int>(device / ratio), limit - 1);
}

// The platform's dotted focus frame: every other pixel of the outline inverted.
void DrawFocusRect(QImage& face, const QRect& area, const QSize& logicalSize)
{
    const QRect visible = area.intersected(QRect(QPoint(0, 0), logicalSize));
    if (visible.isEmpty())
        return;
    const qreal ratio = face.devicePixelRatio();
    auto invert = [&face, ratio](int x, int y) {
        if ((x + y) % 2 != 0)
            return;
        const auto [left, right] = DeviceSpan(x, ratio, face.width());
        const auto [top, bottom] = DeviceSpan(y, ratio, face.height());
        for (int row = top; row < bottom; ++row) {
            // Reading the row as QRgb needs a 32-bit format, which PaintFace ensures by making the
            // face Format_RGB32.
            auto* line = reinterpret_cast<QRgb*>(face.scanLine(row));
            for (int column = left; column < right; ++column)
                line[column] = (~line[column] & 0x00FFFFFF) | 0xFF000000;
        }
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        if (visible.contains(x, area.top()))
            invert(x, area.top());
        if (area.bottom() != area.top() && visible.contains(x, area.bottom()))
            invert(x, area.bottom());
    }
    // The corner rows are left out because the loop above has done them; inverting a pixel twice
    // would restore it. The tests for equal edges guard an area one pixel wide or high in the same
    // way.
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        if (visible.contains(area.left(), y))
            invert(area.left(), y);
        if (area.right() != area.left() && visible.contains(area.right(), y))
            invert(area.right(), y);
    }
}

QFont FaceFont(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

}  // namespace

int Scale(int a, int b, int c)
{
    // StepColor relies on this when a centred gradient has no steps.
    if (c == 0)
        return 0;
    return static_cast<int>(static_cast<std::int64_t>(a) * b / c);
}

TColor StepColor(int step, int steps, TColor begin, TColor end)
{
    // With step between 0 and steps, each channel stays between its two ends. Step 25 of 50 from 0
    // to 255 gives 127, and from 255 to 0 gives 255 - 127 = 128.
    const int red = RedOf(begin) + Scale(step, RedOf(end) - RedOf(begin), steps);
    const int green = GreenOf(begin) + Scale(step, GreenOf(end) - GreenOf(begin), steps);
    const int blue = BlueOf(begin) + Scale(step, BlueOf(end) - BlueOf(begin), steps);
    return RGBToColor(red, green, blue);
}

// Order matters for the elliptic and rectangular styles: the shapes go from the outside in, each
// covering the middle of the one before.
std::vector<FaceFill> GradientFills(TGradBtn::TGradientStyle style, int width, int height, TColor begin, TColor end)
{
    std::vector<FaceFill> fills;
    switch (style) {
    case TGradBtn::gsHorizontal:
        AddHorizontalFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsVertical:
        AddVerticalFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsElliptic:
        AddEllipticFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsRectangle:
        AddRectangleFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsVertCenter:
        AddVertCenterFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsHorizCenter:
        AddHorizCenterFills(fills, width, height, begin, end);
        break;
    case TGradBtn::gsNone:
        // The colour goes in whole here, without being split into channels by StepColor as in the
        // other styles.
        fills.push_back(Rectangle(0, 0, width, height, begin));
        break;
    }
    return fills;
}

QString DisplayCaptionOf(const QString& caption)
{
    QString display;
    if (caption.isEmpty())
        return display;
    display.reserve(caption.size());
    const qsizetype last = caption.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        // In "&Open" the mark is dropped. In "A && B" the first ampersand stays because another
        // follows, and the second goes because a space follows, leaving "A & B". The last
        // character is added after the loop, so looking one ahead stays in range.
        const bool accelerator = caption[i] == QLatin1Char('&') && caption[i + 1] != QLatin1Char('&');
        if (!accelerator)
            display += caption[i];
    }
    display += caption[last];
    return display;
}

namespace {

void PaintBody(QImage& image, const FaceLook& look)
{
    const QSize size = look.size.expandedTo(QSize(0, 0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const FaceFill& fill : GradientFills(look.gradientStyle, size.width(), size.height(), look.beginColor, look.endColor))
        PaintFill(painter, fill, look.palette);
    if (look.hasDropdown)
        DrawArrow(painter, look);
    DrawFrame(painter, look);
}

void PaintCaption(QImage& image, const FaceLook& look, const FaceOutcome& outcome)
{
    // The image carries its device pixel ratio, so the painter takes logical coordinates here as
    // well.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(FaceFont(look.font));
    DrawCaption(painter, look, outcome.displayCaption, outcome.captionShift);
}

QSize DeviceSize(const QSize& size, qreal ratio)
{
    return QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
}

// The 1× face with each logical pixel shown as its block of device pixels.
QImage Expanded(const QImage& body, qreal ratio)
{
    QImage face(DeviceSize(body.size(), ratio), QImage::Format_RGB32);
    for (int y = 0; y < face.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(body.constScanLine(LogicalOf(y, ratio, body.height())));
        auto* line = reinterpret_cast<QRgb*>(face.scanLine(y));
        for (int x = 0; x < face.width(); ++x)
            line[x] = source[LogicalOf(x, ratio, body.width())];
    }
    // PaintCaption and DrawFocusRect both depend on this ratio to place their logical coordinates.
    face.setDevicePixelRatio(ratio);
    return face;
}

}  // namespace

FaceOutcome PaintFace(QImage& face, const FaceLook& look)
{
    const QSize size = look.size.expandedTo(QSize(0, 0));
    // A ratio of zero or below counts as 1, which also keeps LogicalOf from dividing by zero.
    const qreal ratio = look.devicePixelRatio > 0 ? look.devicePixelRatio : 1.0;
    FaceOutcome outcome;
    outcome.displayCaption = DisplayCaptionOf(look.caption);
    outcome.captionShift = look.hasDropdown ? kDropdownCaptionShift : 0;
    if (ratio == 1.0) {
        // An image that already fits is reused with its old pixels, so the gradient has to cover
        // the whole face.
        if (face.size() != size || face.format() != QImage::Format_RGB32 || face.devicePixelRatio() != 1.0)
            face = QImage(size, QImage::Format_RGB32);
        // A size without area gives a null image, which cannot be painted on; the outcome already
        // holds the caption and its shift.
        if (face.isNull())
            return outcome;
        PaintBody(face, look);
    } else {
        QImage body(size, QImage::Format_RGB32);
        if (body.isNull()) {
            face = QImage();
            return outcome;
        }
        PaintBody(body, look);
        face = Expanded(body, ratio);
    }
    PaintCaption(face, look, outcome);
    if (look.drawFocusRect)
        DrawFocusRect(face, QRect(QPoint(2, 2), QPoint(size.width() - 3, size.height() - 3)), size);
    return outcome;
}
