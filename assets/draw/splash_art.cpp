/*
 * Builds the start-up picture from two stacked areas that together cover the whole canvas, then
 * puts the icon, the title and the version on top. Band and panel each fill their area, roughen it
 * with seeded noise and only then draw their lines, so the noise does not touch those. They open
 * painters of their own, so Draw creates its painter after both have finished.
 */
#include "splash_art.h"

#include "app_icon.h"
#include "artwork_fonts.h"
#include "surface_effects.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace SplashArt {

namespace {

constexpr int kBandHeight = 76;
const QColor kPaper(250, 246, 235);
const QColor kGold(242, 222, 176);

const QRect kBand(0, 0, kSize.width(), kBandHeight);
const QRect kPanel(0, kBandHeight, kSize.width(), kSize.height() - kBandHeight);

void PaintBand(QImage& image)
{
    {
        QPainter painter(&image);
        QLinearGradient leather(0, 0, 0, kBandHeight);
        leather.setColorAt(0, QColor(124, 78, 46));
        leather.setColorAt(1, QColor(84, 50, 28));
        painter.fillRect(kBand, leather);
    }
    // The block above has ended its painter by now, as these calls write to the pixels directly.
    SurfaceEffects::AddMottle(image, kBand, 3, 10, 0x5A1A5Eu);
    SurfaceEffects::AddGrain(image, kBand, 4, 0xC0FFEEu);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen stitch(QColor(240, 214, 168, 150), 1.0, Qt::DashLine);
    // Counted in pen widths: 3 pixels of thread, 2 of gap.
    stitch.setDashPattern({3.0, 2.0});
    painter.setPen(stitch);
    // The half pixel puts the 1-pixel stitches on whole pixels, 4 in from each edge of the band.
    painter.drawRect(QRectF(4.5, 4.5, kSize.width() - 9.0, kBandHeight - 9.0));
}

void PaintPanel(QImage& image)
{
    {
        QPainter painter(&image);
        painter.fillRect(kPanel, kPaper);
    }
    SurfaceEffects::AddGrain(image, kPanel, 2, 0xFACADEu);

    QPainter painter(&image);
    // The band's shadow falls on the paper.
    QLinearGradient shadow(0, kBandHeight, 0, kBandHeight + 6);
    shadow.setColorAt(0, QColor(70, 40, 20, 90));
    shadow.setColorAt(1, QColor(70, 40, 20, 0));
    painter.fillRect(QRect(0, kBandHeight, kSize.width(), 6), shadow);
    painter.setPen(QColor(196, 160, 96));
    // Drawn after the shadow so that the line keeps its colour over the darkest part.
    painter.drawLine(0, kBandHeight, kSize.width(), kBandHeight);
}

void PaintTitle(QPainter& painter, int scale)
{
    constexpr int kIconSide = 56;
    QImage icon = AppIcon::Draw(kIconSide * scale);
    // The icon has 56 × scale device pixels; the ratio brings it back to 56 logical ones, from y
    // 10 to 66 within the band of 76.
    icon.setDevicePixelRatio(scale);
    painter.drawImage(14, 10, icon);

    const QFont title = ArtworkFonts::Serif(25, true);
    painter.setFont(title);
    painter.setPen(QColor(30, 16, 8, 170));
    // The dark copy, one pixel right and down, goes first so that the gold text leaves only its
    // edge showing.
    painter.drawText(QPointF(79, 41), QStringLiteral("Quintavo Prontix"));
    painter.setPen(kGold);
    painter.drawText(QPointF(78, 40), QStringLiteral("Quintavo Prontix"));

    painter.setFont(ArtworkFonts::Serif(13, false, true));
    painter.setPen(QColor(226, 200, 156));
    painter.drawText(QPointF(80, 60), QString::fromUtf8("Agenda de endereços"));
}

void PaintVersion(QPainter& painter)
{
    const QFont font = ArtworkFonts::Sans(9);
    const QString version = QString::fromUtf8("Versão 1.0");
    painter.setFont(font);
    painter.setPen(QColor(150, 128, 100));
    const int width = qRound(QFontMetricsF(font).horizontalAdvance(version));
    // Right-aligned by the measured width: the text ends about 8 pixels from the edge, at x 289.
    painter.drawText(QPoint(kSize.width() - 8 - width, kSize.height() - 5), version);
}

}  // namespace

QImage Draw(int scale)
{
    QImage image = SurfaceEffects::Canvas(kSize, scale, QImage::Format_RGB32);
    PaintBand(image);
    PaintPanel(image);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintTitle(painter, scale);
    PaintVersion(painter);
    return image;
}

}  // namespace SplashArt
