/*
 * Changes 32-bit images pixel by pixel with whole-number arithmetic. Grain and mottle are added in
 * place within an area, while shadows and straight-alpha copies are new images. Blurring goes
 * through a grid of integers that holds either a shape's alpha or a field of noise. Areas and
 * radii are multiplied by the image's scale first, and areas are then clipped to the image.
 */
#include "surface_effects.h"


#include <algorithm>
#include <cstdlib>
#include <vector>

namespace SurfaceEffects {

namespace {

class SeededNoise {
public:
    // Xorshift turns a zero state into zero again for ever, so a seed of 0 is replaced by a fixed
    // non-zero one.
    explicit SeededNoise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}

    // xorshift32: small, fast and the same on every machine.
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    // Both ends are included, and low must not exceed high: Between(-2, 2) takes Next() % 5, which
    // is 0 to 4, and shifts it to -2 to 2.
    int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<std::uint32_t>(high - low + 1)); }

private:
    std::uint32_t state_;
};

struct Plane {
    int width;
    int height;
    std::vector<int> values;

    int& At(int x, int y) { return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A running sum keeps the cost per pixel independent of the radius; the edges
// repeat the outermost value.
void BoxBlurRows(Plane& plane, int radius)
{
    // The result overwrites the plane while later pixels still need the old values, hence the copy
    // of the row.
    std::vector<int> row(static_cast<size_t>(plane.width));
    const int span = 2 * radius + 1;
    const int last = plane.width - 1;
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x)
            row[static_cast<size_t>(x)] = plane.At(x, y);
        auto value = [&](int x) { return row[static_cast<size_t>(std::clamp(x, 0, last))]; };
        int sum = 0;
        for (int k = -radius; k <= radius; ++k)
            sum += value(k);
        // With radius 1 the row 0 0 9 has the sums 0, 9 and 18, the last 9 counted twice at the
        // edge, and becomes 0 3 6.
        for (int x = 0; x < plane.width; ++x) {
            plane.At(x, y) = sum / span;
            sum += value(x + radius + 1) - value(x - radius);
        }
    }
}

// Swaps rows and columns, so that the row pass can also blur vertically; a second call restores
// the layout.
Plane Transposed(Plane& plane)
{
    Plane turned{plane.height, plane.width, std::vector<int>(plane.values.size())};
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x)
            turned.At(y, x) = plane.At(x, y);
    return turned;
}

// Three box passes each way come close to a Gaussian blur.
void Blur(Plane& plane, int radius)
{
    // Radius 8 gives passes of 4; a radius of 0 or 1 still blurs by one pixel.
    const int passRadius = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass)
        BoxBlurRows(plane, passRadius);
    Plane turned = Transposed(plane);
    for (int pass = 0; pass < 3; ++pass)
        BoxBlurRows(turned, passRadius);
    plane = Transposed(turned);
}

int Clamped(int value)
{
    return std::clamp(value, 0, 255);
}

void ShiftPixel(QRgb& pixel, int delta)
{
    pixel = qRgba(Clamped(qRed(pixel) + delta), Clamped(qGreen(pixel) + delta), Clamped(qBlue(pixel) + delta), qAlpha(pixel));
}

// Valid only for formats with 32 bits per pixel.
QRgb* Row(QImage& image, int y)
{
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

// At scale 2 an area at (10, 5) of 20 by 10 becomes (20, 10) of 40 by 20, before clipping.
QRect InPixels(const QImage& image, const QRect& area)
{
    const int scale = Scale(image);
    return QRect(area.topLeft() * scale, area.size() * scale).intersected(image.rect());
}

}  // namespace

int Scale(const QImage& image)
{
    return qRound(image.devicePixelRatio());
}

// The pixels are uninitialised: fill the canvas before blending anything onto it.
QImage Canvas(const QSize& size, int scale, QImage::Format format)
{
    QImage canvas(size * scale, format);
    canvas.setDevicePixelRatio(scale);
    return canvas;
}

QSize LogicalSize(const QImage& image)
{
    return image.size() / Scale(image);
}

QRect LogicalRect(const QImage& image)
{
    return QRect(QPoint(0, 0), LogicalSize(image));
}

// The blurred alpha is weighted by the colour's own: 100 under a colour of alpha 128 gives 100 *
// 128 / 255 = 50.
QImage SoftShadow(const QImage& shape, int radius, const QColor& colour)
{
    const QImage source = shape.convertToFormat(QImage::Format_ARGB32);
    Plane alpha{source.width(), source.height(), std::vector<int>(static_cast<size_t>(source.width() * source.height()))};
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha.At(x, y) = qAlpha(line[x]);
    }
    Blur(alpha, radius * Scale(shape));
    QImage shadow(source.size(), QImage::Format_ARGB32);
    shadow.setDevicePixelRatio(shape.devicePixelRatio());
    for (int y = 0; y < shadow.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x)
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), alpha.At(x, y) * colour.alpha() / 255);
    }
    return shadow;
}

void AddGrain(QImage& image, const QRect& area, int strength, std::uint32_t seed)
{
    SeededNoise noise(seed);
    const QRect clipped = InPixels(image, area);
    // The noise is drawn per device pixel of the clipped area, so another scale or clipping gives
    // another pattern from the same seed.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        QRgb* row = Row(image, y);
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ShiftPixel(row[x], noise.Between(-strength, strength));
    }
}

void AddMottle(QImage& image, const QRect& area, int radius, int strength, std::uint32_t seed)
{
    const QRect clipped = InPixels(image, area);
    SeededNoise noise(seed);
    Plane field{clipped.width(), clipped.height(), std::vector<int>(static_cast<size_t>(clipped.width() * clipped.height()))};
    // Blurring averages the noise towards zero; the wide range leaves enough whole-number steps
    // afterwards.
    for (int& value : field.values)
        value = noise.Between(-1000, 1000);
    Blur(field, radius * Scale(image));
    // Starting at 1 avoids a division by zero. With a peak of 40 and strength 6, a field value of
    // 20 shifts the pixel by 3.
    int peak = 1;
    for (int value : field.values)
        peak = std::max(peak, std::abs(value));
    for (int y = 0; y < clipped.height(); ++y) {
        QRgb* row = Row(image, clipped.top() + y);
        for (int x = 0; x < clipped.width(); ++x)
            ShiftPixel(row[clipped.left() + x], field.At(x, y) * strength / peak);
    }
}

// Not convertToFormat: on x86 Qt divides by alpha with the processor's approximate
// reciprocal (RCPPS), whose last bits differ between Intel and AMD, so a semi-transparent
// pixel that lies halfway between two levels comes out one level apart from one machine
// to the next. qUnpremultiply is integer arithmetic.
QImage StraightAlpha(const QImage& picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage straight(source.size(), QImage::Format_ARGB32);
    straight.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* to = Row(straight, y);
        for (int x = 0; x < source.width(); ++x)
            to[x] = qUnpremultiply(from[x]);
    }
    return straight;
}

}  // namespace SurfaceEffects
