#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// One of the program's pictures for a screen of the given device pixel ratio. Above 1
// it is the 2× variant ("@2x" before the extension), brought down smoothly to the
// screen's own pixels when the ratio lies between 1 and 2, so that a picture is never
// a 1× one blown up. The pixmap's logical size is the 1× picture's. At a ratio of 1,
// windows showing the same picture share one decoding.
QPixmap LoadPicture(const QString& path, qreal devicePixelRatio);
// The same as an image, which unlike a pixmap may be made on any thread.
QImage LoadPictureImage(const QString& path, qreal devicePixelRatio);

// One of the program's pictures as it is, all of which are PNG files. It is read as one,
// without Qt asking each of its image plugins whether it claims the file: that would
// load every plugin, and libjpeg with them, to show PNG pictures.
QImage ReadPicture(const QString& path);

// The name of the 2× variant of a picture.
QString HighDensityVariant(const QString& path);
