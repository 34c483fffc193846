/*
 * Hands out fixed Qt resource names, whose leading colon makes Qt read from the resources linked
 * into the program instead of the disk.
 */
#include "asset_paths.h"

namespace AssetPaths {

QString MainBackground()
{
    return QStringLiteral(":/assets/fundo_principal.png");
}

QString Splash()
{
    return QStringLiteral(":/assets/splash.png");
}

QString RuledPaper()
{
    return QStringLiteral(":/assets/papel_pautado.png");
}

QString WideRuledPaper()
{
    return QStringLiteral(":/assets/papel_pautado_largo.png");
}

QString ApplicationIcon()
{
    return QStringLiteral(":/assets/quintavo.png");
}

}  // namespace AssetPaths
