/*
 * Decodes PNG pictures to suit a screen's pixel ratio. Both loaders read through ReadPicture. Up
 * to a ratio of 1, LoadPicture keeps the decoded pixmap in QPixmapCache; above 1 it hands over to
 * LoadPictureImage and caches nothing. That function prefers the 2× variant and falls back to the
 * plain picture when the variant cannot be read.
 */
#include "asset_picture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>

#include <cmath>

namespace {

constexpr qreal kVariantRatio = 2.0;

// The file as it is now: a picture rewritten in place is decoded again.
QString CacheKey(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("quintavo-picture:%1:%2:%3")
        .arg(file.absoluteFilePath())
        .arg(file.lastModified().toMSecsSinceEpoch())
        .arg(file.size());
}

}  // namespace

QString HighDensityVariant(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QImage ReadPicture(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap LoadPicture(const QString& path, qreal devicePixelRatio)
{
    if (devicePixelRatio > 1.0)
        return QPixmap::fromImage(LoadPictureImage(path, devicePixelRatio));
    const QString key = CacheKey(path);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap::fromImage(ReadPicture(path));
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QImage LoadPictureImage(const QString& path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return ReadPicture(path);
    QImage picture = ReadPicture(HighDensityVariant(path));
    if (picture.isNull())
        return ReadPicture(path);
    // A ratio of 3 also gets the 2× pixels, still marked as 2, so the logical size stays right.
    if (devicePixelRatio >= kVariantRatio) {
        picture.setDevicePixelRatio(kVariantRatio);
        return picture;
    }
    // Whole screen pixels that cover the logical size, so no edge is left unpainted.
    const QSizeF logical = QSizeF(picture.size()) / kVariantRatio;
    // A 594 × 298 variant at 1.25 is 297 × 149 logically, so 371.25 × 186.25 rounds up to 372 ×
    // 187.
    const QSize pixels(static_cast<int>(std::ceil(logical.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logical.height() * devicePixelRatio)));
    QImage fitted = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(devicePixelRatio);
    return fitted;
}
