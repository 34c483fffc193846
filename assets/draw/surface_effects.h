#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

// Pixel effects that QPainter lacks: soft shadows and material grain. All are
// integer arithmetic over a seeded generator, so every run gives the same bytes.
// Areas and radii are in the picture's logical pixels: a picture drawn at 2× for
// high-density screens (device pixel ratio 2) gets them doubled.
namespace SurfaceEffects {

// A picture of the given logical size at `scale` device pixels per logical pixel;
// a painter on it draws in logical pixels.
QImage Canvas(const QSize& size, int scale, QImage::Format format);
// The picture's device pixels per logical pixel.
int Scale(const QImage& image);
// The picture's logical size and area.
QSize LogicalSize(const QImage& image);
QRect LogicalRect(const QImage& image);

// A blurred silhouette of the picture's opaque parts in the given colour, same size
// as the picture; leave a margin of at least the radius round the shape.
QImage SoftShadow(const QImage& shape, int radius, const QColor& colour);

// Brightens or darkens each pixel of the area by up to the strength, at random.
void AddGrain(QImage& image, const QRect& area, int strength, std::uint32_t seed);

// Blotchy grain such as leather or linen: noise blurred by the radius, added with
// up to the strength.
void AddMottle(QImage& image, const QRect& area, int radius, int strength, std::uint32_t seed);

// The picture with straight (not premultiplied) alpha, as a PNG file holds it, the
// same on every processor.
QImage StraightAlpha(const QImage& picture);

}  // namespace SurfaceEffects
