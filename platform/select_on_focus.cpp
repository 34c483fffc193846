#include "select_on_focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

namespace {

// The focus goes with the window, or to a popup, and comes back the same way.
bool WithTheWindow(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

// Watches one box; the box owns it.
class WholeTextOnFocus : public QObject {
public:
    explicit WholeTextOnFocus(QLineEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && event->type() == QEvent::FocusIn)
            Arrived(static_cast<QFocusEvent*>(event));
        else if (watched == box_ && event->type() == QEvent::FocusOut)
            focusKeptAway_ = WithTheWindow(static_cast<QFocusEvent*>(event));
        return false;
    }

private:
    void Arrived(const QFocusEvent* event)
    {
        const bool cameBackWithTheWindow = focusKeptAway_ && WithTheWindow(event);
        focusKeptAway_ = false;
        if (event->reason() != Qt::MouseFocusReason && !cameBackWithTheWindow)
            box_->selectAll();
    }

    QLineEdit* box_;
    bool focusKeptAway_ = false;
};

}  // namespace

void SelectWholeTextOnFocus(QLineEdit* box)
{
    new WholeTextOnFocus(box);
}
