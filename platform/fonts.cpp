/*
 * Gives the windows' fonts in pixel sizes, which do not change with the screen's resolution, and
 * registers the mapped family as Qt's substitute for the design family.
 */
#include "fonts.h"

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

}  // namespace Fonts
