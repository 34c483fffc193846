#pragma once

#include <QWidget>

// The ring that shows where the keyboard's focus is on the main window: laid over the
// focused card or hot spot, it lets the mouse through and takes no focus itself. It
// stays hidden until the keyboard has moved the focus, so that a mouse user sees the
// window exactly as it always looked.
class FocusMark : public QWidget {
    Q_OBJECT

public:
    explicit FocusMark(QWidget* window);

    // From now on the ring is drawn wherever the focus goes.
    void Reveal();
    bool Revealed() const { return revealed_; }
    // Lays the ring over this area of the window; an empty area takes it away.
    void Follow(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateVisibility();

    bool revealed_ = false;
    QRect area_;
};
