/*
 * Turns a left press followed by a left release inside the widget into one OnClick; pressed_
 * carries the press over to the release and is cleared before the signal goes out.
 */
#include "hot_spot.h"

#include <QMouseEvent>

HotSpotImage::HotSpotImage(QWidget* parent, const QString& name, const QRect& place, const QString& hint) : QWidget(parent)
{
    setObjectName(name);
    setGeometry(place);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
}

void HotSpotImage::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void HotSpotImage::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (clicked)
        Q_EMIT OnClick();
}
