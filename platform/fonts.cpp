#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace Fonts {

namespace {
const QString kDesignFamily = QStringLiteral("MS Sans Serif");
const QString kMappedFamily = QStringLiteral("Liberation Sans");
}  // namespace

QFont MsSansSerif8()
{
    QFont font(kMappedFamily);
    font.setPixelSize(11);
    return font;
}

QFont MsSansSerif10Bold()
{
    QFont font(kMappedFamily);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

void InstallSubstitutions()
{
    QFont::insertSubstitution(kDesignFamily, kMappedFamily);
}

// Fontconfig loads its configuration once per process, and a second caller meanwhile
// loads its own and keeps the first one finished: Qt's reading never waits on this one.
void StartReadingConfiguration()
{
    std::thread([] { FcInit(); }).detach();
}

}  // namespace Fonts
