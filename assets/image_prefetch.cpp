/*
 * Runs each decoding on a std::async thread and keeps its future in a table by file name until it
 * is taken; the table has no lock, so Start and Take belong on one thread.
 */
#include "image_prefetch.h"

#include "asset_picture.h"

#include <QHash>
#include <QImage>

#include <future>

namespace ImagePrefetch {

namespace {

struct Decoding {
    qreal devicePixelRatio;
    // Shared, because a plain future could not be copied out of the table.
    std::shared_future<QImage> image;
};

QHash<QString, Decoding>& Started()
{
    static QHash<QString, Decoding> started;
    return started;
}

}  // namespace

void Start(const QString& file, qreal devicePixelRatio)
{
    Started().insert(file, {devicePixelRatio, std::async(std::launch::async, [file, devicePixelRatio] {
                                                  return LoadPictureImage(file, devicePixelRatio);
                                              }).share()});
}

QPixmap Take(const QString& file, qreal devicePixelRatio)
{
    const auto found = Started().constFind(file);
    if (found == Started().cend())
        return LoadPicture(file, devicePixelRatio);
    // Copied before the erase, which destroys the entry.
    const Decoding decoding = *found;
    Started().erase(found);
    if (decoding.devicePixelRatio != devicePixelRatio)
        return LoadPicture(file, devicePixelRatio);
    return QPixmap::fromImage(decoding.image.get());
}

}  // namespace ImagePrefetch
