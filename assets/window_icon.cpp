/*
 * Builds one QIcon from four embedded PNG pictures, one pixmap for each side.
 */
#include "window_icon.h"

#include "asset_picture.h"

QIcon WindowIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48, 64})
        icon.addPixmap(
            QPixmap::fromImage(ReadPicture(QStringLiteral(":/assets/icons/hicolor/%1x%1/apps/quintavo.png").arg(side))));
    return icon;
}
