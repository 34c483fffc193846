/*
 * Paints the pixmap unscaled from the top left corner, once for each rectangle to be repainted.
 */
#include "background_picture.h"

#include <QPaintEvent>
#include <QPainter>

void BackgroundPicture::paintEvent(QPaintEvent* event)
{
    const QPixmap picture = pixmap();
    QPainter painter(this);
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.drawPixmap(0, 0, picture);
    }
}
