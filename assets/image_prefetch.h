#pragma once

#include <QPixmap>
#include <QString>

// Artwork the first page needs, decoded on a worker thread while the splash and the
// windows are built, so that the decoding does not hold up the start.
namespace ImagePrefetch {

// Starts decoding the picture for a screen of the given device pixel ratio.
void Start(const QString& file, qreal devicePixelRatio);
// The picture: the one Start decoded for the same ratio, waited for if need be; decoded
// here otherwise. Each prefetched picture is taken once.
QPixmap Take(const QString& file, qreal devicePixelRatio);

}  // namespace ImagePrefetch
