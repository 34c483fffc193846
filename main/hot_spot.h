#pragma once

#include <QWidget>

// A picture-less image laid over an icon of the background: it shows the hand
// cursor and its hint, and clicks when the left button goes down and up on it, or
// when Space or Enter is pressed while it has the focus.
class HotSpotImage : public QWidget {
    Q_OBJECT
public:
    HotSpotImage(QWidget* parent, const QString& name, const QRect& place, const QString& hint);

Q_SIGNALS:
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressed_ = false;
};
