#pragma once

#include <QFont>

// The artwork's lettering comes from Debian's font files themselves, loaded by path,
// so that a desktop's font aliases can never change the pictures.
namespace ArtworkFonts {

// Puts the program's own font configuration in place of the machine's; to be called
// before the application object exists.
void UseOwnConfiguration();
// Loads the font files; false when one of them is missing.
bool Register();
QFont Sans(int pixelSize, bool bold = false);
QFont Serif(int pixelSize, bool bold = false, bool italic = false);

}  // namespace ArtworkFonts
