#include "asset_picture.h"

#include <QImage>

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
    QImage picture(HighDensityVariant(path));
    if (picture.isNull())
        return QPixmap(path);
    if (devicePixelRatio >= kVariantRatio) {
        picture.setDevicePixelRatio(kVariantRatio);
        return QPixmap::fromImage(picture);
    }
    // Whole screen pixels that cover the logical size, so no edge is left unpainted.
    const QSizeF logical = QSizeF(picture.size()) / kVariantRatio;
    const QSize pixels(static_cast<int>(std::ceil(logical.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logical.height() * devicePixelRatio)));
    QImage fitted = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(fitted);
}
