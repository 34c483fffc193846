/*
 * Presents the button to screen readers: a factory gives Qt an interface that reads the caption
 * and the pressed state from the live button and turns the press action into a queued space bar. A
 * reader's press thus takes the same path through the key handlers as a keyboard user's.
 */
#include "GradBtnAccessible.h"

#include "GradBtn.h"
#include "GradBtnFace.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Returning null leaves the object to other factories. The widget test comes before the cast,
// which itself checks nothing.
QAccessibleInterface* GradBtnInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TGradBtn") && object && object->isWidgetType())
        return new GradBtnAccessible(static_cast<TGradBtn*>(object));
    return nullptr;
}

// The reader's call returns before the press: the click may run a modal dialog, and
// the reader must not wait for it to end. The events are those of a real space bar.
void PostSpaceBar(TGradBtn* button)
{
    // The order matters: the button's key release handler acts only when a press is pending. The
    // event queue takes ownership of both events.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(button, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
}

}  // namespace

GradBtnAccessible::GradBtnAccessible(TGradBtn* button) : QAccessibleWidget(button, QAccessible::Button) {}

TGradBtn* GradBtnAccessible::Button() const
{
    return static_cast<TGradBtn*>(widget());
}

QString GradBtnAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
        return DisplayCaptionOf(Button()->Caption());
    return QAccessibleWidget::text(t);
}

QAccessible::State GradBtnAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = !Button()->ButtonUp();
    return state;
}

QStringList GradBtnAccessible::actionNames() const
{
    if (!Button()->isEnabled())
        return {};
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void GradBtnAccessible::doAction(const QString& actionName)
{
    // Tested again here, since the button may have been disabled after the reader fetched the
    // action names.
    if (!Button()->isEnabled())
        return;
    if (actionName == pressAction())
        PostSpaceBar(Button());
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList GradBtnAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void InstallGradBtnAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(GradBtnInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
