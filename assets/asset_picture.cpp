/*
 * Loads a picture in the pixel density a screen needs. Above ratio 1 LoadPicture relies on
 * LoadPictureImage, which tries the 2× file first and the 1× file when that cannot be read. A 2×
 * picture is tagged with its pixel ratio, so that it is laid out at the 1× size.
 */
#include "asset_picture.h"

#include <cmath>

namespace {

constexpr qreal kVariantRatio = 2.0;

}  // namespace

QString HighDensityVariant(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QPixmap LoadPicture(const QString& path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return QPixmap(path);
    return QPixmap::fromImage(LoadPictureImage(path, devicePixelRatio));
}

QImage LoadPictureImage(const QString& path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return QImage(path);
    QImage picture(HighDensityVariant(path));
    if (picture.isNull())
        return QImage(path);
    if (devicePixelRatio >= kVariantRatio) {
        picture.setDevicePixelRatio(kVariantRatio);
        return picture;
    }
    // Whole screen pixels that cover the logical size, so no edge is left unpainted.
    const QSizeF logical = QSizeF(picture.size()) / kVariantRatio;
    // A variant of 594 × 298 at ratio 1.5 is 297 × 149 logical, then 445.5 × 223.5, rounded up to
    // 446 × 224.
    const QSize pixels(static_cast<int>(std::ceil(logical.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logical.height() * devicePixelRatio)));
    QImage fitted = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return fitted;
}
