#pragma once

#include <QFont>

// The windows were laid out for "MS Sans Serif"; Liberation Sans at the same pixel
// heights keeps the labels inside the boxes the layouts give them.
namespace Fonts {

// "MS Sans Serif", 8 points: character height 11 pixels.
QFont MsSansSerif8();
// The 10-point bold label of the splash: character height 13 pixels.
QFont MsSansSerif10Bold();
// Maps the family name so that fonts named "MS Sans Serif" by any control resolve too.
void InstallSubstitutions();
// Reads the desktop's font configuration and font caches on a worker thread while the
// program starts. Qt reads them on first drawing a text, which is the splash's first
// line: the splash would show some milliseconds later. Touches nothing of Qt, so it may
// run before the application object exists.
void StartReadingConfiguration();

}  // namespace Fonts
