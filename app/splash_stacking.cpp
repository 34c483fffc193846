#include "splash_stacking.h"

#include "quintavo_about.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Marks the dialogs whose stay-on-top flag came from here, so that a flag a dialog
// asked for itself is never taken away.
constexpr char kRaisedAboveSplash[] = "quintavoRaisedAboveSplash";

class SplashStacking : public QObject {
public:
    explicit SplashStacking(TFormAbout* splash) : QObject(splash), splash_(splash) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && IsDialog(widget))
                Restack(widget);
        return QObject::eventFilter(watched, event);
    }

private:
    bool IsDialog(const QWidget* widget) const
    {
        return widget->isWindow() && widget != splash_ && widget->windowType() == Qt::Dialog;
    }

    // The show event comes after the window-system window exists and before it is
    // mapped, so the flag is set on it in time for the window manager.
    void Restack(QWidget* dialog)
    {
        QWindow* window = dialog->windowHandle();
        if (!window)
            return;
        const bool splashShown = splash_ && splash_->isVisible();
        const bool raised = dialog->property(kRaisedAboveSplash).toBool();
        if (splashShown && !raised && !(window->flags() & Qt::WindowStaysOnTopHint)) {
            window->setFlag(Qt::WindowStaysOnTopHint, true);
            dialog->setProperty(kRaisedAboveSplash, true);
        } else if (!splashShown && raised) {
            window->setFlag(Qt::WindowStaysOnTopHint, false);
            dialog->setProperty(kRaisedAboveSplash, false);
        }
    }

    QPointer<TFormAbout> splash_;
};

}  // namespace

void KeepDialogsAboveSplash(TFormAbout* splash)
{
    qApp->installEventFilter(new SplashStacking(splash));
}
