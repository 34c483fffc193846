#pragma once

#include <QPixmap>
#include <QString>

// Artwork the first page needs, decoded on a worker thread while the splash and the
// windows are built, so that the decoding does not hold up the start.
namespace ImagePrefetch {

// Starts decoding the image file.
void Start(const QString& file);
// The image of the file: the one Start decoded, waited for if need be; decoded here when
// Start was not called for it. Each prefetched image is taken once.
QPixmap Take(const QString& file);

}  // namespace ImagePrefetch
