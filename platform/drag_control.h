#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

// A drag inside one window: the source keeps the mouse while its button is held; the
// drag begins once the pointer has moved `threshold` pixels horizontally or vertically,
// and from then on holds the mouse whatever button started it; the widget under the
// pointer is asked whether it accepts; releasing the left or the right button drops
// there, Esc cancels. Not the system's drag and drop.
class DragControl : public QObject {
public:
    using AcceptTest = std::function<bool(QWidget* target, QWidget* source)>;
    using DropHandler = std::function<void(QWidget* target, QWidget* source, const QPoint& position)>;

    DragControl(AcceptTest accepts, DropHandler drop, QObject* parent = nullptr);

    // Arms a drag of `source`, pressed at `pressPosition` (global coordinates).
    void BeginDrag(QWidget* source, const QPoint& pressPosition, int threshold);
    bool Dragging() const { return dragging_; }
    bool Armed() const { return !source_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* TargetAt(const QPoint& globalPosition) const;
    void Move(const QPoint& globalPosition);
    void Drop(const QPoint& globalPosition);
    void End();

    AcceptTest accepts_;
    DropHandler drop_;
    QPointer<QWidget> source_;
    QPoint pressPosition_;
    int threshold_ = 0;
    bool dragging_ = false;
};
