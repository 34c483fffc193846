#include "StatusLine.h"

namespace {

QAccessibleInterface* StatusLineInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TStatusLine") && object && object->isWidgetType())
        return new TStatusLineAccessible(static_cast<TStatusLine*>(object));
    return nullptr;
}

}  // namespace

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(StatusLineInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

TStatusLineAccessible::TStatusLineAccessible(TStatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

QString TStatusLineAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const TStatusLine*>(widget())->text();
    return QAccessibleWidget::text(t);
}
