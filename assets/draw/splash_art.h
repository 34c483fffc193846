#pragma once

#include <QImage>
#include <QSize>

// The start-up window's picture: a leather band with the icon and the product's
// name above a plain paper panel, where the window writes the credits in black
// (x 31 to 281, y 86 to 132); nothing is drawn there.
namespace SplashArt {

inline constexpr QSize kSize{297, 149};

// At `scale` device pixels per logical pixel: 1 for ordinary screens, 2 for the
// high-density variant.
QImage Draw(int scale);

}  // namespace SplashArt
