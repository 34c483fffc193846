#pragma once

#include <QLabel>

// A picture that fills its window behind opaque children, such as the main window's
// cards. What is left of it to paint is then a region of several rectangles, through
// which the paint engine blends a picture pixel by pixel, on worker threads it starts for
// the purpose; through one rectangle it copies the picture's lines. So the picture is
// drawn one rectangle of the region at a time.
class BackgroundPicture : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
