/*
 * Gives the status label an accessible interface of its own, through a factory that the first
 * label constructed registers with Qt.
 */
#include "StatusLine.h"

namespace {

QAccessibleInterface* StatusLineInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<StatusLine*>(object));
    // Null leaves the object to other factories.
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(StatusLineInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

StatusLineAccessible::StatusLineAccessible(StatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

QString StatusLineAccessible::text(QAccessible::Text t) const
{
    // An accessible name set on the widget wins over the shown text.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const StatusLine*>(widget())->text();
    return QAccessibleWidget::text(t);
}
