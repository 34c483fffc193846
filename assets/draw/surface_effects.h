#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

// Pixel effects that QPainter lacks: soft shadows and material grain. All are
// integer arithmetic over a seeded generator, so every run gives the same bytes.
namespace SurfaceEffects {

// A blurred silhouette of the picture's opaque parts in the given colour, same size
// as the picture; leave a margin of at least the radius round the shape.
QImage SoftShadow(const QImage& shape, int radius, const QColor& colour);

// Brightens or darkens each pixel of the area by up to the strength, at random.
void AddGrain(QImage& image, const QRect& area, int strength, std::uint32_t seed);

// Blotchy grain such as leather or linen: noise blurred by the radius, added with
// up to the strength.
void AddMottle(QImage& image, const QRect& area, int radius, int strength, std::uint32_t seed);

}  // namespace SurfaceEffects
