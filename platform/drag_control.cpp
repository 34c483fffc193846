/*
 * Runs a mouse drag through an event filter on the application object. BeginDrag stores the source
 * and press point and installs the filter; eventFilter then hands moves to Move, releases to Drop
 * and Esc to End. A set source_ means armed, and dragging_ means that the override cursor and the
 * mouse grab are in force, so End undoes those two only then.
 */
#include "drag_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

DragControl::DragControl(AcceptTest accepts, DropHandler drop, QObject* parent)
    : QObject(parent), accepts_(std::move(accepts)), drop_(std::move(drop))
{}

void DragControl::BeginDrag(QWidget* source, const QPoint& pressPosition, int threshold)
{
    // A drag still under way is ended first, so its cursor and mouse grab are undone before
    // source_ is overwritten.
    End();
    source_ = source;
    pressPosition_ = pressPosition;
    threshold_ = threshold;
    qApp->installEventFilter(this);
}

QWidget* DragControl::TargetAt(const QPoint& globalPosition) const
{
    QWidget* window = source_->window();
    return window->childAt(window->mapFromGlobal(globalPosition));
}

void DragControl::Move(const QPoint& globalPosition)
{
    const QPoint moved = globalPosition - pressPosition_;
    // Either axis alone starts the drag: with a threshold of 5, a move of (3, 4) starts nothing,
    // while (-5, 0) does.
    if (!dragging_ && (qAbs(moved.x()) >= threshold_ || qAbs(moved.y()) >= threshold_)) {
        dragging_ = true;
        QApplication::setOverrideCursor(Qt::ForbiddenCursor);
        // Qt holds the mouse for a widget only while the button that went down on it is
        // held; the drag holds it until a drop or Esc, whichever button started it.
        source_->grabMouse();
    }
    if (!dragging_)
        return;
    QWidget* target = TargetAt(globalPosition);
    const bool accepted = target && accepts_(target, source_);
    QApplication::changeOverrideCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void DragControl::Drop(const QPoint& globalPosition)
{
    // End clears source_, which TargetAt needs too, so both widgets are fetched before it. The
    // drop handler then runs with the cursor, mouse and filter already released.
    QWidget* source = source_;
    QWidget* target = TargetAt(globalPosition);
    End();
    if (target && accepts_(target, source))
        drop_(target, source, target->mapFromGlobal(globalPosition));
}

void DragControl::End()
{
    if (dragging_) {
        QApplication::restoreOverrideCursor();
        if (source_)
            source_->releaseMouse();
    }
    dragging_ = false;
    source_.clear();
    qApp->removeEventFilter(this);
}

bool DragControl::eventFilter(QObject* watched, QEvent* event)
{
    // The QPointer turns null when the source widget is destroyed; the next event then ends the
    // drag.
    if (!source_) {
        End();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        if (dragging_ || watched == source_) {
            Move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return dragging_;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The drag holds the mouse: a press starts nothing anywhere else.
        return dragging_;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release before the threshold was a plain click: the drag is disarmed and the widget
        // still gets its event.
        if (!dragging_) {
            if (watched == source_)
                End();
            break;
        }
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
            Drop(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            End();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
