/*
 * Checks the painted face of a gradient button pixel by pixel, first through the painting
 * functions alone and then through a live button in a window. A test builds a FaceLook, paints it
 * into a QImage and compares colours or sets of coordinates with values worked out separately
 * here, so a mistake in the painting code is not repeated in the expectation. Colours are compared
 * exactly, which is why the text is drawn without antialiasing and the passes get colours that
 * differ from each other. The later tests share a fixture that shows a host window, keeps the
 * focus off the button at first and compares grabs of it with stored pictures.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QtMath>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "GradBtn.h"
#include "GradBtnFace.h"
#include "fonts.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The tests that loop over styles take them from here, so a style missing from this list is
// skipped by the coverage, flat colour, odd size and high-density checks, and gets no stored
// picture.
const std::vector<TGradBtn::TGradientStyle> kAllStyles = {
    TGradBtn::gsHorizontal, TGradBtn::gsVertical,    TGradBtn::gsElliptic, TGradBtn::gsRectangle,
    TGradBtn::gsVertCenter, TGradBtn::gsHorizCenter, TGradBtn::gsNone,
};

// A face with nothing but its gradient: no frame, no caption.
FaceLook BareSpec(TGradBtn::TGradientStyle style, int width, int height, TColor begin, TColor end)
{
    FaceLook look;
    look.size = QSize(width, height);
    look.gradientStyle = style;
    look.beginColor = begin;
    look.endColor = end;
    look.frameSize = 0;
    look.font = Fonts::MsSansSerif8();
    return look;
}

// A white face with a black caption and coloured copies, to tell the passes apart.
FaceLook CaptionSpec(const QString& caption)
{
    // White at both ends keeps the background apart from the black text, the red and blue copies
    // and the lime disabled text, so each pass can be picked out by its colour alone.
    FaceLook look = BareSpec(TGradBtn::gsNone, 65, 23, clWhite, clWhite);
    look.caption = caption;
    look.textStyle = TGradBtn::tsNormal;
    look.txtHiliteClr = clRed;
    look.txtShadowClr = clBlue;
    look.disabledColor = clLime;
    return look;
}

QImage Paint(const FaceLook& look)
{
    QImage face;
    PaintFace(face, look);
    return face;
}

// Gives an opaque value, so it can be compared directly with QImage::pixel, which reports full
// alpha for a format without an alpha channel.
QRgb Rgb(TColor color)
{
    return QColor(RedOf(color), GreenOf(color), BlueOf(color)).rgb();
}

TColor PixelColor(const QImage& face, int x, int y)
{
    const QColor c = face.pixelColor(x, y);
    return RGBToColor(c.red(), c.green(), c.blue());
}

size_t CountOf(const QImage& face, TColor color)
{
    size_t count = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            count += face.pixel(x, y) == Rgb(color) ? 1 : 0;
    return count;
}

// Collects coordinates rather than a count, so two drawings can be compared for position and shape
// and combined as sets. The match is exact: a blended edge pixel would belong to no set.
Pixels PixelsOf(const QImage& face, TColor color)
{
    Pixels pixels;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (face.pixel(x, y) == Rgb(color))
                pixels.insert({x, y});
    return pixels;
}

// May yield coordinates outside the face, even negative ones. Callers cut those off with
// InsideFace where the painted image could not hold them.
Pixels Moved(const Pixels& pixels, int dx, int dy)
{
    Pixels moved;
    for (const auto& [x, y] : pixels)
        moved.insert({x + dx, y + dy});
    return moved;
}

Pixels Without(const Pixels& pixels, const Pixels& removed)
{
    Pixels rest;
    // set_difference needs both ranges sorted the same way, which std::set guarantees; its output
    // arrives in order too, so the end is a good insertion hint.
    std::set_difference(pixels.begin(), pixels.end(), removed.begin(), removed.end(), std::inserter(rest, rest.end()));
    return rest;
}

Pixels InsideFace(const Pixels& pixels, QSize size)
{
    Pixels inside;
    for (const auto& p : pixels)
        if (p.first >= 0 && p.second >= 0 && p.first < size.width() && p.second < size.height())
            inside.insert(p);
    return inside;
}

// The caption drawn on its own at a given corner, the way a text box is drawn.
Pixels ReferenceCaption(const QString& caption, QPoint corner, QSize size)
{
    // The image has the size of the face, so text running over an edge is cut here just as the
    // face cuts it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = Fonts::MsSansSerif8();
    // Without this the glyph edges would be shades of grey, and the search for pure black would
    // lose them.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The box starts at the corner and is far larger than the face, so the alignment flags put the
    // text exactly there and the box itself does not clip a short caption. TextShowMnemonic makes
    // Qt treat ampersands as accelerator marks, underline included.
    painter.drawText(QRect(corner, QSize(1000, 100)), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
    painter.end();
    return PixelsOf(image, clBlack);
}

// The colour of step i out of n as the painting rules give it, worked out here apart
// from the painting code: each channel moves from its begin value by the product of i
// and its difference, in 64 bits, divided by n and truncated toward zero.
TColor RuleStep(int i, int n, TColor begin, TColor end)
{
    // Worked example: step 11 of 255 from (200, 10, 0) to (20, 250, 128). Red is 200 + 11 * -180 /
    // 255 = 200 - 7 = 193, green is 10 + 2640 / 255 = 20 and blue is 1408 / 255 = 5. Integer
    // division in C++ truncates toward zero, so a falling channel rounds back toward its begin
    // value.
    TColor color = 0;
    for (int shift : {0, 8, 16}) {
        const std::int64_t from = (begin >> shift) & 0xFF;
        const std::int64_t to = (end >> shift) & 0xFF;
        const std::int64_t channel = from + std::int64_t{i} * (to - from) / n;
        color |= static_cast<TColor>(channel) << shift;
    }
    return color;
}

// How many of the 256 rectangles of gsRectangle reach a pixel from one side, worked out
// from the look as stated, in whole numbers: every step moves each edge inward by a 510th
// of the face's side, the near edge from 0 and the far edge from side + 2, and a pixel is
// inside while the near edge, truncated, is at or before it and the far edge, truncated,
// beyond it. Where an edge lands exactly on a pixel's border, the doubles the edges are
// kept in may put it either side, so the count there may be one more or one fewer.
struct Reach {
    int fewest;
    int most;
};

// Counts the steps whose near edge is still at or before the pixel. For index 0 on a side of 75
// the bound is 510 and 509 / 75 gives 6 rectangles. On a side of 3 the division is exact, 510 / 3
// = 170, so the answer is 169 or 170, depending on how the double falls.
Reach ReachFromNearEdge(int index, int side)
{
    // Step i reaches the pixel while (i + 1) * side / 510 < index + 1.
    const int bound = (index + 1) * 510;
    // Subtracting one before dividing makes the comparison strict: a step landing exactly on the
    // bound is left out here and allowed for in the upper count on the next line.
    const int count = std::min(256, (bound - 1) / side);
    return {count, std::min(256, count + (bound % side == 0 ? 1 : 0))};
}

// The mirror of ReachFromNearEdge, but here the comparison includes equality, so an exact hit is
// already counted and the doubt goes downward. For index 29 on a side of 30 the bound is 2 * 510 =
// 1020, and 1020 / 30 = 34 exactly, giving 33 to 34.
Reach ReachFromFarEdge(int index, int side)
{
    // Step i reaches the pixel while index + 1 <= side + 2 - (i + 1) * side / 510.
    const int bound = (side + 1 - index) * 510;
    const int count = std::min(256, bound / side);
    // The second condition matters when the count was capped at 256: the exact hit then lies
    // beyond the last rectangle and cannot take one away.
    return {count - (bound % side == 0 && count == bound / side ? 1 : 0), count};
}

// The steps gsRectangle may show at a pixel: the last rectangle that reaches it from all
// four sides.
Reach RectangleSteps(int x, int y, QSize size)
{
    // A far edge usually does not limit a pixel near the opposite side. For pixel (0, 0) on 75 by
    // 25 the near edges allow 6 and 20 rectangles and the far edges the full 256, so the left side
    // decides.
    const Reach sides[] = {ReachFromNearEdge(x, size.width()), ReachFromFarEdge(x, size.width()),
                           ReachFromNearEdge(y, size.height()), ReachFromFarEdge(y, size.height())};
    // Starts above the highest step, 255, so the first side always replaces it. Each rectangle
    // lies within the one before, so the ones reaching a pixel are the first ones, and a count of
    // 6 means that step 5 was painted there last.
    Reach steps{256, 256};
    for (const Reach& side : sides)
        steps = {std::min(steps.fewest, side.fewest - 1), std::min(steps.most, side.most - 1)};
    return steps;
}

QFontMetrics CaptionMetrics()
{
    QFont font = Fonts::MsSansSerif8();
    font.setStyleStrategy(QFont::NoAntialias);
    // Measuring against an image, not the screen, gives the resolution that text painted into a
    // QImage uses; screen metrics could differ and move the expected corner.
    QImage device(1, 1, QImage::Format_RGB32);
    return QFontMetrics(font, &device);
}

TEST(GradientFills, HorizontalColumnZeroShowsStepThreeOnA65PixelFace)
{
    const QImage face = Paint(BareSpec(TGradBtn::gsHorizontal, 65, 23, clBlack, clWhite));
    EXPECT_EQ(PixelColor(face, 0, 0), RuleStep(3, 255, clBlack, clWhite));
    EXPECT_EQ(PixelColor(face, 0, 0), RGBToColor(3, 3, 3));
    EXPECT_EQ(PixelColor(face, 64, 22), clWhite);
    for (int x = 0; x < 65; ++x) {
        // The last band whose left edge lies at or before the column.
        int step = 0;
        // With 256 bands on 65 columns a band is at most one pixel wide and many are empty. Band 3
        // runs from 195 / 256 = 0 to 260 / 256 = 1, so it is the one that fills column 0; bands 0
        // to 2 start and end at 0 and paint nothing.
        for (int i = 0; i <= 255; ++i)
            if (i * 65 / 256 <= x && (i + 1) * 65 / 256 > x)
                step = i;
        for (int y = 0; y < 23; ++y)
            ASSERT_EQ(PixelColor(face, x, y), RuleStep(step, 255, clBlack, clWhite)) << x << "," << y;
    }
}

TEST(GradientFills, VerticalRowsFollowTheirBands)
{
    const TColor begin = RGBToColor(200, 10, 0);
    const TColor end = RGBToColor(20, 250, 128);
    const QImage face = Paint(BareSpec(TGradBtn::gsVertical, 65, 23, begin, end));
    // Band 11 is the first that is not empty on 23 rows: 11 * 23 / 256 is 0 and 12 * 23 / 256 is
    // 1. Row 0 therefore already shows step 11 rather than the begin colour, while the last row
    // does get the end colour.
    EXPECT_EQ(PixelColor(face, 10, 0), RuleStep(11, 255, begin, end));
    EXPECT_EQ(PixelColor(face, 10, 22), end);
    for (int y = 0; y < 23; ++y) {
        int step = 0;
        for (int i = 0; i <= 255; ++i)
            if (i * 23 / 256 <= y && (i + 1) * 23 / 256 > y)
                step = i;
        ASSERT_EQ(PixelColor(face, 33, y), RuleStep(step, 255, begin, end)) << y;
    }
}

TEST(GradientFills, StepColoursStayBetweenTheirEnds)
{
    const TColor begin = RGBToColor(255, 0, 100);
    const TColor end = RGBToColor(0, 255, 101);
    // Red falls, green rises and blue moves by a single unit, so a step that overshot or rounded
    // outward would leave the allowed range in at least one of these channels.
    for (int n : {1, 11, 50, 255})
        for (int i = 0; i <= n; ++i) {
            const TColor c = StepColor(i, n, begin, end);
            ASSERT_GE(RedOf(c), 0);
            ASSERT_LE(RedOf(c), 255);
            ASSERT_GE(GreenOf(c), 0);
            ASSERT_LE(GreenOf(c), 255);
            ASSERT_GE(BlueOf(c), 100);
            ASSERT_LE(BlueOf(c), 101);
        }
    EXPECT_EQ(StepColor(0, 255, begin, end), begin);
    EXPECT_EQ(StepColor(255, 255, begin, end), end);
    EXPECT_EQ(StepColor(128, 255, RGBToColor(0, 0, 0), RGBToColor(255, 0, 0)), RGBToColor(128, 0, 0));
    // The division is -10 / 3, which truncates to -3 and gives 7. Rounding down would give -4 and
    // 6.
    EXPECT_EQ(StepColor(1, 3, RGBToColor(10, 0, 0), RGBToColor(0, 0, 0)), RGBToColor(7, 0, 0)) << "toward zero";
    const TColor falling = RGBToColor(250, 3, 77);
    const TColor rising = RGBToColor(1, 254, 200);
    for (int n : {1, 3, 11, 32, 50, 255})
        for (int i = 0; i <= n; ++i) {
            ASSERT_EQ(StepColor(i, n, falling, rising), RuleStep(i, n, falling, rising)) << i << "/" << n;
            ASSERT_EQ(StepColor(i, n, rising, falling), RuleStep(i, n, rising, falling)) << i << "/" << n;
        }
}

TEST(GradientFills, VertCenterRowsOnA23PixelFace)
{
    const TColor begin = RGBToColor(0, 0, 0);
    const TColor end = RGBToColor(220, 110, 33);
    const QImage face = Paint(BareSpec(TGradBtn::gsVertCenter, 65, 23, begin, end));
    // The top half counts steps 0 to 11 down from row 0 and the bottom half steps 1 to 11 up from
    // row 22, together the 23 rows. The bottom has no step 0, so row 22 shows step 1 and the two
    // outer rows differ slightly.
    for (int row = 0; row <= 11; ++row)
        EXPECT_EQ(PixelColor(face, 5, row), RuleStep(row, 11, begin, end)) << row;
    for (int step = 1; step <= 11; ++step)
        EXPECT_EQ(PixelColor(face, 5, 23 - step), RuleStep(step, 11, begin, end)) << step;
    EXPECT_EQ(PixelColor(face, 5, 11), end);
    EXPECT_EQ(PixelColor(face, 5, 12), end);
    EXPECT_EQ(PixelColor(face, 5, 0), begin);
    EXPECT_EQ(PixelColor(face, 5, 22), RuleStep(1, 11, begin, end));
}

TEST(GradientFills, HorizCenterColumnsOnA65PixelFace)
{
    const TColor begin = RGBToColor(255, 255, 255);
    const TColor end = RGBToColor(0, 64, 128);
    const QImage face = Paint(BareSpec(TGradBtn::gsHorizCenter, 65, 23, begin, end));
    // The same scheme sideways: columns 0 to 32 take steps 0 to 32, and columns 64 down to 33 take
    // steps 1 to 32, which makes 65.
    for (int column = 0; column <= 32; ++column)
        EXPECT_EQ(PixelColor(face, column, 7), RuleStep(column, 32, begin, end)) << column;
    for (int step = 1; step <= 32; ++step)
        EXPECT_EQ(PixelColor(face, 65 - step, 7), RuleStep(step, 32, begin, end)) << step;
}

TEST(GradientFills, EllipseBoxesOn75By25)
{
    const std::vector<FaceFill> fills = GradientFills(TGradBtn::gsElliptic, 75, 25, clBlack, clWhite);
    const std::vector<FaceFill>& ellipses = fills;
    ASSERT_EQ(ellipses.size(), 51u);
    EXPECT_TRUE(
        std::all_of(ellipses.begin(), ellipses.end(), [](const FaceFill& f) { return f.shape == FaceFill::Shape::Ellipse; }));
    // The first ellipse reaches past the face by a third of each side, 75 / 3 = 25 and 25 / 3 = 8.
    // An ellipse fitted to the face itself would leave the corners uncovered.
    EXPECT_EQ(ellipses.front(), (FaceFill{FaceFill::Shape::Ellipse, -25, -8, 100, 33, clBlack}));
    EXPECT_EQ(ellipses.back(), (FaceFill{FaceFill::Shape::Ellipse, 37, 12, 38, 13, clWhite}));
    EXPECT_EQ(ellipses[25].color, RuleStep(25, 50, clBlack, clWhite));

    const QImage face = Paint(BareSpec(TGradBtn::gsElliptic, 75, 25, clBlack, clWhite));
    EXPECT_EQ(PixelColor(face, 37, 12), clWhite);
    std::set<TColor> steps;
    for (int i = 0; i <= 50; ++i)
        steps.insert(RuleStep(i, 50, clBlack, clWhite));
    // Demanding an exact step colour at each pixel also rules out antialiased ellipse edges, which
    // would blend two neighbouring steps.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 75; ++x)
            ASSERT_TRUE(steps.count(PixelColor(face, x, y))) << x << "," << y;
    for (int x = 1; x <= 37; ++x)
        EXPECT_GE(RedOf(PixelColor(face, x, 12)), RedOf(PixelColor(face, x - 1, 12))) << "brighter toward the centre";
}

TEST(GradientFills, RectangleBoxesOn75By25)
{
    const std::vector<FaceFill> fills = GradientFills(TGradBtn::gsRectangle, 75, 25, clBlack, clWhite);
    ASSERT_EQ(fills.size(), 256u);
    EXPECT_EQ(fills.front(), (FaceFill{FaceFill::Shape::Rectangle, 0, 0, 76, 26, clBlack}));
    // After step 255 the edges have moved 256 / 510 of the side: 37.6 from the left, and 77 - 37.6
    // = 39.4 from the right. Truncated, that is 37 to 39, so the last rectangle covers columns 37
    // and 38 and, by the same sum, rows 12 and 13.
    EXPECT_EQ(fills.back(), (FaceFill{FaceFill::Shape::Rectangle, 37, 12, 39, 14, clWhite}));

    const QImage face = Paint(BareSpec(TGradBtn::gsRectangle, 75, 25, clBlack, clWhite));
    EXPECT_EQ(PixelColor(face, 38, 13), clWhite);
    EXPECT_EQ(PixelColor(face, 37, 12), clWhite);
    EXPECT_EQ(PixelColor(face, 0, 0), RuleStep(5, 255, clBlack, clWhite)) << "column 0 keeps the sixth rectangle's colour";
}

TEST(GradientFills, RectangleRingsShrinkTowardTheCentre)
{
    const TColor begin = RGBToColor(200, 10, 0);
    const TColor end = RGBToColor(20, 250, 128);
    // 509 is the longest side on which column 0 is still reached by a rectangle, since the first
    // step moves the edge by 509 / 510 and truncation gives 0. The 3 by 3 face and the side of 30
    // bring in the exact hits where two step counts are accepted.
    for (QSize size : {QSize(75, 25), QSize(65, 23), QSize(97, 24), QSize(509, 30), QSize(3, 3)}) {
        const QImage face = Paint(BareSpec(TGradBtn::gsRectangle, size.width(), size.height(), begin, end));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const Reach steps = RectangleSteps(x, y, size);
                const TColor shown = PixelColor(face, x, y);
                bool expected = false;
                // Usually a single step is tried. Where an edge lands exactly on a pixel border,
                // either neighbour's colour passes, because the result depends on floating-point
                // rounding.
                for (int step = steps.fewest; step <= steps.most; ++step)
                    expected = expected || shown == RuleStep(step, 255, begin, end);
                ASSERT_TRUE(expected) << size.width() << "x" << size.height() << " at " << x << "," << y << ": steps "
                                      << steps.fewest << " to " << steps.most;
            }
    }
}

TEST(GradientFills, RectangleOnALargeFaceLeavesNoOldPixels)
{
    // From a side of 510 on, the very first rectangle starts at pixel 1 or later: 600 / 510
    // truncates to 1. The outermost pixels then lie in no rectangle and must still come out in the
    // begin colour instead of what the image held before.
    for (QSize size : {QSize(600, 40), QSize(40, 600), QSize(510, 510), QSize(1000, 3)}) {
        QImage face(size, QImage::Format_RGB32);
        face.fill(Qt::magenta);
        PaintFace(face, BareSpec(TGradBtn::gsRectangle, size.width(), size.height(), clBlack, clWhite));
        EXPECT_EQ(PixelColor(face, 0, 0), clBlack);
        EXPECT_EQ(CountOf(face, RGBToColor(255, 0, 255)), 0u);
    }
}

TEST(GradientFills, NoneFillsWithBeginColourLookingUpSystemColours)
{
    FaceLook look = BareSpec(TGradBtn::gsNone, 65, 23, clBtnFace, clNavy);
    // Puts an unusual colour into the palette, so the result shows that the system colour was
    // looked up there. The end colour, navy, must not appear at all.
    look.palette.setColor(QPalette::Active, QPalette::Button, QColor(12, 34, 56));
    const QImage face = Paint(look);
    EXPECT_EQ(PixelsOf(face, RGBToColor(12, 34, 56)).size(), 65u * 23u);
    EXPECT_EQ(GradientFills(TGradBtn::gsNone, 65, 23, clBtnFace, clNavy).size(), 1u);
}

TEST(GradientFills, GradientsTakeASystemColoursIndexAsRed)
{
    // Unlike the gradient-free style, a gradient reads the colour value's low byte directly as
    // red. For clBtnFace this is 15, hence the almost black (15, 0, 0), whatever the palette says.
    const QImage face = Paint(BareSpec(TGradBtn::gsHorizontal, 65, 23, clBtnFace, clBtnFace));
    EXPECT_EQ(PixelsOf(face, RGBToColor(15, 0, 0)).size(), 65u * 23u);
}

TEST(GradientFills, EqualColoursGiveAFlatFaceInEveryStyle)
{
    const TColor color = RGBToColor(90, 180, 45);
    // With equal ends every step has the same colour, so where the bands fall no longer matters
    // and a wrong pixel means a gap or a wrong colour. The sizes include a single pixel and a side
    // just under 510.
    for (TGradBtn::TGradientStyle style : kAllStyles)
        for (QSize size : {QSize(65, 23), QSize(75, 25), QSize(3, 3), QSize(509, 30), QSize(1, 1)}) {
            const QImage face = Paint(BareSpec(style, size.width(), size.height(), color, color));
            EXPECT_EQ(CountOf(face, color), static_cast<size_t>(size.width() * size.height()))
                << style << " " << size.width() << "x" << size.height();
        }
}

TEST(GradientFills, CentreStylesOnFacesUnderTwoPixelsShowTheBeginColour)
{
    // Half of one pixel is zero steps, so the step colour cannot be computed by dividing by the
    // number of steps. The face falls back to the begin colour, and Scale gives 0 for a zero
    // divisor.
    EXPECT_EQ(PixelColor(Paint(BareSpec(TGradBtn::gsVertCenter, 40, 1, clRed, clBlue)), 20, 0), clRed);
    EXPECT_EQ(PixelColor(Paint(BareSpec(TGradBtn::gsHorizCenter, 1, 40, clRed, clBlue)), 0, 20), clRed);
    EXPECT_EQ(Scale(5, 7, 0), 0);
}

TEST(GradientFills, EveryStyleCoversEveryPixel)
{
    for (TGradBtn::TGradientStyle style : kAllStyles)
        for (QSize size : {QSize(1, 1), QSize(2, 2), QSize(1, 40), QSize(40, 1), QSize(2, 3), QSize(65, 23), QSize(97, 24)}) {
            QImage face(size, QImage::Format_RGB32);
            // Black to white passes through greys only, so magenta left in the image can only be a
            // pixel that no fill reached.
            face.fill(Qt::magenta);
            PaintFace(face, BareSpec(style, size.width(), size.height(), clBlack, clWhite));
            EXPECT_EQ(CountOf(face, RGBToColor(255, 0, 255)), 0u) << style << " " << size.width() << "x" << size.height();
        }
}

TEST(FacePainting, AnySizeFromNothingUpPaints)
{
    for (TGradBtn::TGradientStyle style : kAllStyles)
        for (QSize size : {QSize(0, 0), QSize(0, 30), QSize(30, 0), QSize(-5, -5), QSize(1, 1), QSize(4000, 3)}) {
            FaceLook look = CaptionSpec(QStringLiteral("&OK"));
            look.size = size;
            look.gradientStyle = style;
            // The frame, arrow and focus rectangle are all larger than the smallest faces here, so
            // their coordinates run past the edges or cross over. An empty or negative size must
            // leave the image null.
            look.frameSize = 3;
            look.hasDropdown = true;
            look.drawFocusRect = true;
            QImage face;
            PaintFace(face, look);
            if (!size.isEmpty())
                EXPECT_EQ(face.size(), size);
            else
                EXPECT_TRUE(face.isNull());
        }
}

TEST(FacePainting, FrameRingsAndPressedColours)
{
    FaceLook look = BareSpec(TGradBtn::gsNone, 65, 23, clWhite, clWhite);
    look.frameSize = 1;
    look.btnHiliteClr = clRed;
    look.btnShadowClr = clBlue;
    QImage face = Paint(look);
    Pixels top;
    Pixels bottom;
    // The highlight stops one pixel short at its far ends, at x 63 and y 21. The top right and
    // bottom left corners therefore belong to the shadow, whose right column and bottom row run
    // the full length.
    for (int x = 0; x <= 63; ++x)
        top.insert({x, 0});
    for (int y = 0; y <= 21; ++y)
        top.insert({0, y});
    for (int y = 0; y <= 22; ++y)
        bottom.insert({64, y});
    for (int x = 0; x <= 64; ++x)
        bottom.insert({x, 22});
    EXPECT_EQ(PixelsOf(face, clRed), top);
    EXPECT_EQ(PixelsOf(face, clBlue), bottom);
    look.buttonUp = false;
    face = Paint(look);
    EXPECT_EQ(PixelsOf(face, clBlue), top) << "pressed: the frame colours are exchanged";
    EXPECT_EQ(PixelsOf(face, clRed), bottom);

    look.buttonUp = true;
    look.frameSize = 3;
    face = Paint(look);
    // Ring k is the one-pixel frame moved inward by k, with the corners divided in the same way,
    // so (k, k) is highlight while (64 - k, k) and (k, 22 - k) are shadow.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(PixelColor(face, k, k), clRed) << k;
        EXPECT_EQ(PixelColor(face, 64 - k, k), clBlue) << k;
        EXPECT_EQ(PixelColor(face, k, 22 - k), clBlue) << k;
        EXPECT_EQ(PixelColor(face, 30, 22 - k), clBlue) << k;
    }
    EXPECT_EQ(PixelColor(face, 3, 3), clWhite);
    for (int none : {0, -2}) {
        look.frameSize = none;
        face = Paint(look);
        EXPECT_EQ(PixelsOf(face, clWhite).size(), 65u * 23u) << none;
    }
}

// On a high-density screen every part of the face but the caption is the 1× face,
// each logical pixel a block of device pixels; the caption gains the finer grid.
TEST(FacePainting, HighDensityFacesKeepTheirLogicalPixels)
{
    for (qreal ratio : {1.5, 2.0}) {
        for (TGradBtn::TGradientStyle style : kAllStyles) {
            // Leaves the caption empty, since text is the one part that may differ from the
            // enlarged 1× face.
            FaceLook look = BareSpec(style, 75, 25, clNavy, clYellow);
            look.frameSize = 2;
            look.hasDropdown = true;
            look.drawFocusRect = true;
            const QImage logical = Paint(look);
            look.devicePixelRatio = ratio;
            const QImage device = Paint(look);
            // A fractional size rounds up: at 1.5 the face is 112.5 by 37.5, so the image is 113
            // by 38. Its last column, 112, maps back to 112 / 1.5 = 74.7, which is logical column
            // 74.
            ASSERT_EQ(device.size(), QSize(qCeil(75 * ratio), qCeil(25 * ratio))) << ratio;
            EXPECT_EQ(device.devicePixelRatio(), ratio);
            int wrong = 0;
            for (int y = 0; y < device.height(); ++y) {
                for (int x = 0; x < device.width(); ++x) {
                    const int lx = std::min(static_cast<int>(x / ratio), 74);
                    const int ly = std::min(static_cast<int>(y / ratio), 24);
                    wrong += device.pixel(x, y) != logical.pixel(lx, ly);
                }
            }
            EXPECT_EQ(wrong, 0) << "style " << style << " at " << ratio;
        }
    }

    FaceLook look = CaptionSpec(QStringLiteral("Cancelar"));
    const QImage logical = Paint(look);
    look.devicePixelRatio = 2.0;
    const QImage device = Paint(look);
    // FastTransformation repeats pixels without smoothing, which is what a caption drawn at 1× and
    // enlarged would look like. A real drawing at 2× has to differ from it.
    const QImage blownUp = logical.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(device.convertToFormat(QImage::Format_RGB32), blownUp.convertToFormat(QImage::Format_RGB32))
        << "the caption was drawn at 1x and blown up";
}

TEST(FacePainting, DropdownArrowAndCaptionShift)
{
    FaceLook look = CaptionSpec(QString());
    look.fontColor = clNavy;
    look.hasDropdown = true;
    QImage face;
    const FaceOutcome outcome = PaintFace(face, look);
    EXPECT_EQ(outcome.captionShift, -6);
    Pixels arrow;
    const int y = (23 - 4) / 2;
    // The arrow starts at row (23 - 4) / 2 = 9 and narrows by one pixel on each side per row:
    // columns 51 to 57, 52 to 56, 53 to 55 and finally 54.
    for (int row = 0; row < 4; ++row)
        for (int x = 65 - 14 + row; x <= 65 - 8 - row; ++x)
            arrow.insert({x, y + row});
    EXPECT_EQ(PixelsOf(face, clNavy), arrow);
    look.buttonUp = false;
    EXPECT_EQ(PixelsOf(Paint(look), clNavy), arrow) << "the arrow does not move when pressed";
    look.hasDropdown = false;
    QImage plain;
    EXPECT_EQ(PaintFace(plain, look).captionShift, 0);
}

TEST(FacePainting, CaptionSitsWhereTheFormulaPutsIt)
{
    const QFontMetrics metrics = CaptionMetrics();
    const QString caption = QStringLiteral("Cancelar");
    const int tw = metrics.horizontalAdvance(caption);
    const int th = metrics.height();
    struct Case {
        TGradBtn::TJustification justification;
        bool dropdown;
        int x;
    };
    // The dropdown shift of 6 applies to centred and right-aligned text, while left-aligned text
    // stays at 2 with or without the arrow.
    const std::vector<Case> cases = {
        {TGradBtn::jCenter, false, (65 - tw) / 2},
        {TGradBtn::jCenter, true, (65 - tw) / 2 - 6},
        {TGradBtn::jLeft, false, 2},
        {TGradBtn::jLeft, true, 2},
        {TGradBtn::jRight, false, 65 - tw - 8},
        {TGradBtn::jRight, true, 65 - tw - 8 - 6},
    };
    for (const Case& c : cases) {
        for (bool pressed : {false, true}) {
            FaceLook look = CaptionSpec(caption);
            look.justification = c.justification;
            look.hasDropdown = c.dropdown;
            look.fontColor = clBlack;
            look.buttonUp = !pressed;
            const int o = pressed ? 1 : 0;
            const QPoint corner(c.x + o, (23 - th) / 2 + o);
            Pixels drawn = PixelsOf(Paint(look), clBlack);
            if (c.dropdown) {
                // The arrow is painted in the caption's colour, so it is found by painting the
                // same look without text and then taken out of the set. This relies on the two not
                // sharing a pixel. For right alignment the text box ends before column 65 - 8 - 6
                // = 51, where the arrow begins.
                const QImage arrowOnly = Paint([&] {
                    FaceLook s = look;
                    s.caption.clear();
                    return s;
                }());
                drawn = Without(drawn, PixelsOf(arrowOnly, clBlack));
            }
            EXPECT_EQ(drawn, InsideFace(ReferenceCaption(caption, corner, QSize(65, 23)), QSize(65, 23)))
                << c.justification << " dropdown " << c.dropdown << " pressed " << pressed;
        }
    }
}

TEST(FacePainting, PassesOfEachTextStyle)
{
    const Pixels plain = PixelsOf(Paint(CaptionSpec(QStringLiteral("&Gravar"))), clBlack);
    ASSERT_FALSE(plain.empty());
    const Pixels up = Moved(plain, -1, -1);
    const Pixels down = Moved(plain, 1, 1);
    struct Case {
        TGradBtn::TTextStyle style;
        TGradBtn::TShadeType shade;
        bool enabled;
        Pixels red;
        Pixels blue;
        TColor finalColour;
    };
    // The sets encode the paint order. Where the copies overlap, the one moved down and right wins
    // over the one moved up and left, and the caption covers both. Raised puts red above and blue
    // below, inset the reverse. A disabled caption takes the inset layout even when the style is
    // raised, and its final pass is lime.
    const std::vector<Case> cases = {
        {TGradBtn::tsRaised, TGradBtn::stLight, true, Without(up, plain), {}, clBlack},
        {TGradBtn::tsRaised, TGradBtn::stHeavy, true, Without(Without(up, down), plain), Without(down, plain), clBlack},
        {TGradBtn::tsInset, TGradBtn::stLight, true, Without(down, plain), {}, clBlack},
        {TGradBtn::tsInset, TGradBtn::stHeavy, true, Without(down, plain), Without(Without(up, down), plain), clBlack},
        {TGradBtn::tsNormal, TGradBtn::stLight, false, Without(down, plain), {}, clLime},
        {TGradBtn::tsNormal, TGradBtn::stHeavy, false, Without(down, plain), Without(Without(up, down), plain), clLime},
        {TGradBtn::tsRaised, TGradBtn::stLight, false, Without(down, plain), {}, clLime},
    };
    for (const Case& c : cases) {
        FaceLook look = CaptionSpec(QStringLiteral("&Gravar"));
        look.textStyle = c.style;
        look.textShadeType = c.shade;
        look.enabled = c.enabled;
        const QImage face = Paint(look);
        EXPECT_EQ(PixelsOf(face, c.finalColour), plain) << c.style << c.shade << c.enabled;
        EXPECT_EQ(PixelsOf(face, clRed), InsideFace(c.red, face.size())) << c.style << c.shade << c.enabled;
        EXPECT_EQ(PixelsOf(face, clBlue), InsideFace(c.blue, face.size())) << c.style << c.shade << c.enabled;
    }
}

TEST(FacePainting, DoubledAmpersandIsDrawnWhole)
{
    const QString caption = QStringLiteral("&&Salvar");
    const Pixels drawn = PixelsOf(Paint(CaptionSpec(caption)), clBlack);
    const QFontMetrics metrics = CaptionMetrics();
    // The width comes from the display text, &Salvar, with one ampersand. Measuring the raw
    // caption would count both and put the expected corner too far left.
    const int tw = metrics.horizontalAdvance(DisplayCaptionOf(caption));
    const QPoint corner((65 - tw) / 2, (23 - metrics.height()) / 2);
    EXPECT_EQ(drawn, InsideFace(ReferenceCaption(caption, corner, QSize(65, 23)), QSize(65, 23)));
}

TEST(FacePainting, DisplayCaptionDropsAcceleratorMarks)
{
    // One rule fits the whole table: an ampersand is dropped when another character that is not an
    // ampersand follows it. In &&&x the first two stay and the third goes, giving &&x; in OK&
    // nothing follows, so it stays.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("&OK"), QStringLiteral("OK")},
        {QStringLiteral("&&A"), QStringLiteral("&A")},
        {QStringLiteral("OK&"), QStringLiteral("OK&")},
        {QString(), QString()},
        {QStringLiteral("&"), QStringLiteral("&")},
        {QStringLiteral("&&&"), QStringLiteral("&&&")},
        {QStringLiteral("a&b&c"), QStringLiteral("abc")},
        {QStringLiteral("&&&x"), QStringLiteral("&&x")},
        {QStringLiteral("Ca&ncelar"), QStringLiteral("Cancelar")},
    };
    for (const auto& [caption, display] : cases)
        EXPECT_EQ(DisplayCaptionOf(caption), display) << caption.toStdString();
}

TEST(FacePainting, FocusRectangleInvertsEveryOtherPixelOfItsOutline)
{
    FaceLook look = CaptionSpec(QString());
    look.drawFocusRect = true;
    const QImage face = Paint(look);
    Pixels expected;
    // The outline lies two pixels inside the face, from 2 to 62 across and 2 to 20 down. Inverting
    // white gives black, and with no caption the dots are the only black pixels.
    for (int y = 2; y <= 20; ++y)
        for (int x = 2; x <= 62; ++x) {
            const bool outline = x == 2 || x == 62 || y == 2 || y == 20;
            if (outline && (x + y) % 2 == 0)
                expected.insert({x, y});
        }
    EXPECT_EQ(PixelsOf(face, clBlack), expected);
    EXPECT_EQ(PixelColor(face, 2, 2), clBlack);
    EXPECT_EQ(PixelColor(face, 3, 2), clWhite);
}

TEST(FacePainting, AnyCaptionPaints)
{
    // These captions go through every alignment with heavy raised and inset copies as well as
    // plain text. They include text far wider than the face, right-to-left script, characters
    // outside the basic plane, control characters and an unpaired surrogate. The check is only
    // that painting finishes with a face of the right size.
    const std::vector<QString> captions = {
        QString(),
        QStringLiteral("&"),
        QStringLiteral("&&&&"),
        QString(5000, QLatin1Char('W')),
        QStringLiteral("名前を&入力"),
        QStringLiteral("عربى"),
        QStringLiteral("😀&😀"),
        QStringLiteral("a\nb&"),
        QStringLiteral("\t&\r"),
        QString(QChar(0xD800)),
    };
    for (const QString& caption : captions)
        for (TGradBtn::TJustification justification : {TGradBtn::jLeft, TGradBtn::jCenter, TGradBtn::jRight})
            for (TGradBtn::TTextStyle style : {TGradBtn::tsNormal, TGradBtn::tsRaised, TGradBtn::tsInset}) {
                FaceLook look = CaptionSpec(caption);
                look.justification = justification;
                look.textStyle = style;
                look.textShadeType = TGradBtn::stHeavy;
                const QImage face = Paint(look);
                EXPECT_EQ(face.size(), QSize(65, 23));
            }
}

// Holds a real button inside a shown, active window. The host owns the other widget as its Qt
// parent, so the raw pointers are not deleted here. A failed wait in SetUp is an ASSERT, which
// keeps the test body from running against a window that is not ready.
class StandardButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<QWidget>();
        host_->resize(120, 60);
        other_ = new QWidget(host_.get());
        other_->setFocusPolicy(Qt::StrongFocus);
        button_ = CreateDialogButton(host_.get(), QStringLiteral("btnOK"), QStringLiteral("OK"), 20, 15, 65, 23);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        host_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        // Focus can only be settled once the window is active, so this comes after both waits.
        // Giving it to the other widget makes the tests start with a button that has no focus
        // rectangle.
        other_->setFocus();
        QCoreApplication::processEvents();
    }

    QImage Shot()
    {
        // Lets pending focus changes and updates take effect before the grab. The conversion to
        // RGB32 gives the shot the same format as the converted fixture, so the two images compare
        // directly.
        QCoreApplication::processEvents();
        return button_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Compares with the picture kept among the fixtures; a differing picture is left
    // beside the test program for a look.
    void ExpectLooksLike(const QImage& shot, const QString& name)
    {
        // The macro must expand to a string literal, because it is joined to its neighbour at
        // compile time. A missing picture loads as a null image and counts as a difference, so the
        // shot is saved and the test fails. The saved name is relative and lands in the current
        // directory.
        const QImage expected(QStringLiteral(QUINTAVO_FIXTURES "/controls/") + name);
        const bool same = !expected.isNull() && expected.convertToFormat(QImage::Format_RGB32) == shot;
        if (!same)
            shot.save(QStringLiteral("actual_") + name);
        EXPECT_TRUE(same) << name.toStdString();
    }

    std::unique_ptr<QWidget> host_;
    QWidget* other_ = nullptr;
    TGradBtn* button_ = nullptr;
};

TEST_F(StandardButton, AtRest)
{
    const QImage shot = Shot();
    const QPalette& palette = button_->palette();
    const QRgb face = QColor(255, 255, 188).rgb();
    EXPECT_EQ(shot.pixel(30, 3), face);
    EXPECT_EQ(shot.pixel(0, 0), ResolveColor(clBtnHighlight, palette).rgb());
    EXPECT_EQ(shot.pixel(64, 0), ResolveColor(clBtnShadow, palette).rgb());
    EXPECT_EQ(shot.pixel(10, 22), ResolveColor(clBtnShadow, palette).rgb());
    const QFontMetrics metrics = CaptionMetrics();
    const QPoint corner((65 - metrics.horizontalAdvance(QStringLiteral("OK"))) / 2, (23 - metrics.height()) / 2);
    // The caption must be the only black on the resting button, since the whole set of black
    // pixels is compared with the text drawn separately.
    EXPECT_EQ(PixelsOf(shot, clBlack), ReferenceCaption(QStringLiteral("OK"), corner, QSize(65, 23)));
    ExpectLooksLike(shot, QStringLiteral("standard_rest.png"));
}

TEST_F(StandardButton, Pressed)
{
    const Pixels atRest = PixelsOf(Shot(), clBlack);
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(30, 10));
    const QImage shot = Shot();
    // If the press also gives the button the focus, its dots do not disturb this set: inverting
    // (255, 255, 188) gives (0, 0, 67), which is not black.
    EXPECT_EQ(PixelsOf(shot, clBlack), Moved(atRest, 1, 1));
    EXPECT_EQ(shot.pixel(0, 0), ResolveColor(clBtnShadow, button_->palette()).rgb());
    EXPECT_EQ(shot.pixel(30, 3), QColor(255, 255, 188).rgb()) << "the face fill does not change";
    // Drops any focus gained by the press, so that the stored picture contains no focus rectangle.
    button_->clearFocus();
    ExpectLooksLike(Shot(), QStringLiteral("standard_pressed.png"));
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(30, 10));
}

TEST_F(StandardButton, Focused)
{
    button_->setFocus();
    const QImage shot = Shot();
    // At (2, 2) the coordinates add up to an even number, so the pixel is inverted; (3, 2) is odd
    // and keeps the face colour.
    EXPECT_EQ(shot.pixel(2, 2), QColor(0, 0, 0xFF - 188).rgb()) << "inverted";
    EXPECT_EQ(shot.pixel(3, 2), QColor(255, 255, 188).rgb());
    ExpectLooksLike(shot, QStringLiteral("standard_focused.png"));
    button_->SetDesigning(true);
    button_->update();
    EXPECT_EQ(Shot().pixel(2, 2), QColor(255, 255, 188).rgb()) << "no focus rectangle in design mode";
    // Design mode is switched off before the next check, so that the hidden rectangle there can
    // only be due to SetShowFocus. The button keeps the focus throughout.
    button_->SetDesigning(false);
    button_->SetShowFocus(false);
    button_->update();
    EXPECT_EQ(Shot().pixel(2, 2), QColor(255, 255, 188).rgb());
}

TEST_F(StandardButton, Disabled)
{
    const Pixels enabled = PixelsOf(Shot(), clBlack);
    button_->setEnabled(false);
    const QImage shot = Shot();
    EXPECT_EQ(PixelsOf(shot, clSilver), enabled);
    EXPECT_EQ(PixelsOf(shot, clBlack), Pixels());
    // The highlight copy sits one pixel down and right, and the silver text is painted over it, so
    // only the part not covered by text is expected to show.
    const Pixels light = Without(Moved(enabled, 1, 1), enabled);
    const QRgb highlight = ResolveColor(clBtnHighlight, button_->palette()).rgb();
    for (const auto& [x, y] : light)
        EXPECT_EQ(shot.pixel(x, y), highlight) << x << "," << y;
    ExpectLooksLike(shot, QStringLiteral("standard_disabled.png"));
}

TEST_F(StandardButton, PaintLeavesItsOutcomes)
{
    QMenu menu;
    button_->SetCaption(QStringLiteral("&Mais"));
    button_->SetDropdownMenu(&menu);
    // The getters are read after a paint, so each change of menu or size is followed by a shot
    // before the next check.
    Shot();
    EXPECT_EQ(button_->CaptionShift(), -6);
    EXPECT_EQ(button_->DisplayCaption(), QStringLiteral("Mais"));
    EXPECT_EQ(button_->FaceBitmap().size(), QSize(65, 23));
    button_->resize(80, 30);
    Shot();
    EXPECT_EQ(button_->FaceBitmap().size(), QSize(80, 30));
    // The menu is a local that is destroyed before the fixture's button, so the button ends the
    // test without it.
    button_->SetDropdownMenu(nullptr);
    Shot();
    EXPECT_EQ(button_->CaptionShift(), 0);
}

TEST_F(StandardButton, EachGradientStyle)
{
    // The look of a new button: grey to silver, raised black caption.
    button_->SetBeginColor(clGray);
    button_->SetEndColor(clSilver);
    button_->SetTextStyle(TGradBtn::tsRaised);
    button_->resize(97, 24);
    for (TGradBtn::TGradientStyle style : kAllStyles) {
        button_->SetGradientStyle(style);
        const QImage shot = Shot();
        FaceLook look = BareSpec(style, 97, 24, clGray, clSilver);
        const QImage bare = Paint(look);
        // The two sample points lie near opposite corners, inside the frame and away from the
        // short centred caption, so the real button can be compared with a face that has neither.
        EXPECT_EQ(shot.pixel(5, 4), bare.pixel(5, 4)) << style;
        EXPECT_EQ(shot.pixel(90, 20), bare.pixel(90, 20)) << style;
        // The file name carries the numeric value of the style, so renumbering the enum would pair
        // styles with the wrong stored pictures.
        const QString name = QStringLiteral("style_%1.png").arg(static_cast<int>(style));
        ExpectLooksLike(shot, name);
    }
}

}  // namespace
