/*
 * Paints the notebook picture from back to front on one opaque canvas: leather, two sheets of
 * paper, rules and shading, the wire binding, the icons with their captions, and last the turned
 * corners. Later steps cover earlier ones, which fixes the order. Coordinates are logical pixels,
 * which the canvas maps to device pixels, so the same numbers serve both scales. Steps that take
 * the image itself open their own painter or write its pixels directly, so no other painter may be
 * active on it when they run.
 */
#include "main_background.h"

#include "artwork_fonts.h"
#include "notebook_details.h"
#include "ruled_paper.h"
#include "surface_effects.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace MainBackground {

namespace {

// The binding sits in the gap between the two columns of cards.
constexpr int kLeftPageRight = 292;
constexpr int kRightPageLeft = 299;
// Each line of holes lies 8 pixels inside its page, 292 - 284 on the left and 307 - 299 on the
// right, so the coil spans the gap evenly.
constexpr int kLeftHoleX = 284;
constexpr int kRightHoleX = 307;
constexpr int kRuleStep = 14;
// Gives 26 rules, from 14 to 26 × 14 = 364, and leaves 14 pixels between the last one and the
// icons at 378.
constexpr int kLastRuleY = 364;

const QColor kPaper(250, 246, 235);
const QColor kLeather(86, 54, 34);
const QColor kCaptionInk(70, 56, 42);

const QRect kLeftPage(0, 0, kLeftPageRight, kSize.height());
const QRect kRightPage(kRightPageLeft, 0, kSize.width() - kRightPageLeft, kSize.height());

void PaintLeather(QImage& image)
{
    QPainter painter(&image);
    painter.fillRect(SurfaceEffects::LogicalRect(image), kLeather);
    // End the painter before the effects, which write to the image's pixels directly.
    painter.end();
    SurfaceEffects::AddMottle(image, SurfaceEffects::LogicalRect(image), 3, 10, 0x1EA7E5u);
    SurfaceEffects::AddGrain(image, SurfaceEffects::LogicalRect(image), 4, 0x5EEDu);
}

void PaintPages(QImage& image)
{
    QPainter painter(&image);
    for (const QRect& page : {kLeftPage, kRightPage})
        painter.fillRect(page, kPaper);
    painter.end();
    // Each page has its own seed, so the grain on the left is not repeated on the right.
    SurfaceEffects::AddGrain(image, kLeftPage, 2, 0xA11CEu);
    SurfaceEffects::AddGrain(image, kRightPage, 2, 0xB0Bu);
}

void PaintRules(QPainter& painter)
{
    QColor rule = RuledPaper::kRuleColour;
    rule.setAlpha(200);
    painter.setPen(QPen(rule, 1.0));
    for (int y = kRuleStep; y <= kLastRuleY; y += kRuleStep) {
        // The half pixel puts the middle of the 1-pixel pen on the middle of row y. On a whole y,
        // antialiasing would spread the line over two rows at half strength.
        painter.drawLine(QPointF(0, y + 0.5), QPointF(kLeftPageRight, y + 0.5));
        painter.drawLine(QPointF(kRightPageLeft, y + 0.5), QPointF(kSize.width(), y + 0.5));
    }
}

// The paper curves down into the binding, so it darkens towards the gap.
void PaintGutterShade(QPainter& painter)
{
    constexpr int kDepth = 26;
    // Over 26 pixels the alpha climbs slowly to 26 near x 284, then quickly to 70 at the page
    // edge, x 292. The right page mirrors this by running its gradient backwards, from 325 to 299.
    QLinearGradient left(kLeftPageRight - kDepth, 0, kLeftPageRight, 0);
    left.setColorAt(0, QColor(90, 60, 30, 0));
    left.setColorAt(0.7, QColor(90, 60, 30, 26));
    left.setColorAt(1, QColor(90, 60, 30, 70));
    painter.fillRect(QRect(kLeftPageRight - kDepth, 0, kDepth, kSize.height()), left);
    QLinearGradient right(kRightPageLeft + kDepth, 0, kRightPageLeft, 0);
    right.setColorAt(0, QColor(90, 60, 30, 0));
    right.setColorAt(0.7, QColor(90, 60, 30, 26));
    right.setColorAt(1, QColor(90, 60, 30, 70));
    painter.fillRect(QRect(kRightPageLeft, 0, kDepth, kSize.height()), right);
}

// The outer edges of the pages catch a little less light than their middle.
void PaintOuterEdges(QPainter& painter)
{
    constexpr int kDepth = 8;
    QLinearGradient left(0, 0, kDepth, 0);
    left.setColorAt(0, QColor(120, 90, 50, 40));
    left.setColorAt(1, QColor(120, 90, 50, 0));
    painter.fillRect(QRect(0, 0, kDepth, kSize.height()), left);
    QLinearGradient right(kSize.width(), 0, kSize.width() - kDepth, 0);
    right.setColorAt(0, QColor(120, 90, 50, 40));
    right.setColorAt(1, QColor(120, 90, 50, 0));
    painter.fillRect(QRect(kSize.width() - kDepth, 0, kDepth, kSize.height()), right);
    // Half as deep as the sides. It overlaps them in the corners, where the two shades add up.
    QLinearGradient bottom(0, kSize.height(), 0, kSize.height() - kDepth / 2);
    bottom.setColorAt(0, QColor(120, 90, 50, 30));
    bottom.setColorAt(1, QColor(120, 90, 50, 0));
    painter.fillRect(QRect(0, kSize.height() - kDepth / 2, kSize.width(), kDepth / 2), bottom);
}

QImage IconWithShadow(CommandIcons::Command command, int scale)
{
    // Room for the shadow: the blur spreads 3 pixels and the offset adds up to 2.
    constexpr int kMargin = 5;
    constexpr int kSide = CommandIcons::kBox + 2 * kMargin;
    QImage icon = SurfaceEffects::Canvas({kSide, kSide}, scale, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter iconPainter(&icon);
    iconPainter.translate(kMargin, kMargin);
    CommandIcons::Paint(iconPainter, command);
    iconPainter.end();

    QImage composed = SurfaceEffects::Canvas({kSide, kSide}, scale, QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    painter.drawImage(1, 2, SurfaceEffects::SoftShadow(icon, 2, QColor(60, 40, 20, 90)));
    painter.drawImage(0, 0, icon);
    return composed;
}

void PaintCommand(QPainter& painter, const CommandSpot& spot, int scale)
{
    // Fixed rows, not rows taken from the spot, keep icons and captions in line although the first
    // spot starts one pixel higher, at 375.
    constexpr int kIconTop = 378;
    constexpr int kCaptionBaseline = 419;
    const QImage icon = IconWithShadow(spot.command, scale);
    // What the icon picture has beyond the bare box on each side, 5 pixels. Taking it off the
    // position puts the box itself, not its margin, at iconLeft and kIconTop.
    const int margin = (SurfaceEffects::LogicalSize(icon).width() - CommandIcons::kBox) / 2;
    const int iconLeft = spot.place.left() + (spot.place.width() - CommandIcons::kBox) / 2;
    painter.drawImage(iconLeft - margin, kIconTop - margin, icon);

    const QFont font = ArtworkFonts::Sans(10);
    const QString caption = CommandIcons::Caption(spot.command);
    const qreal width = QFontMetricsF(font).horizontalAdvance(caption);
    painter.setFont(font);
    painter.setPen(kCaptionInk);
    const qreal left = spot.place.left() + (spot.place.width() - width) / 2.0;
    painter.drawText(QPointF(qRound(left), kCaptionBaseline), caption);
}

}  // namespace

QImage Draw(int scale)
{
    QImage image = SurfaceEffects::Canvas(kSize, scale, QImage::Format_RGB32);
    PaintLeather(image);
    PaintPages(image);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintRules(painter);
        PaintGutterShade(painter);
        PaintOuterEdges(painter);
    }
    NotebookDetails::PaintSpiralBinding(image, kLeftHoleX, kRightHoleX);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const CommandSpot& spot : kCommandSpots)
            PaintCommand(painter, spot, scale);
    }
    // The next-page spot runs past the window's right edge; both corners take the
    // size of its visible part, so that they match.
    const QSize corner = kNextPageSpot.intersected(QRect(QPoint(0, 0), kSize)).size();
    // The visible part of the next-page spot is 592 - 576 = 16 wide, so both corners are 16 by 21.
    NotebookDetails::PaintTurnedCorner(image, QRect(kPreviousPageSpot.topLeft(), corner), NotebookDetails::Side::Left);
    NotebookDetails::PaintTurnedCorner(image, QRect(kNextPageSpot.topLeft(), corner), NotebookDetails::Side::Right);
    return image;
}

}  // namespace MainBackground
