#include "hot_spot.h"

#include <QKeyEvent>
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

void HotSpotImage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() & ~Qt::KeypadModifier || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        Q_EMIT OnClick();
}
