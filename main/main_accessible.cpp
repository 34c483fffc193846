#include "main_accessible.h"

#include "focus_mark.h"
#include "hot_spot.h"
#include "quintavo_main.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

int CardSlotOf(const TformMainQuintavo* window, const QObject* object)
{
    // Slots count from 1, which leaves 0 free to mean that the object is not a card.
    for (int slot = 1; slot <= 4; ++slot) {
        if (window->Card(slot).PanelBase == object)
            return slot;
    }
    return 0;
}

QAccessibleInterface* MainWindowInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TformMainQuintavo"))
        return new MainWindowAccessible(static_cast<TformMainQuintavo*>(object));
    if (className == QLatin1String("HotSpotImage"))
        return new HotSpotAccessible(static_cast<HotSpotImage*>(object));
    if (className == QLatin1String("QWidget")) {
        auto* window = qobject_cast<TformMainQuintavo*>(object->parent());
        if (const int slot = window ? CardSlotOf(window, object) : 0)
            return new PageCardAccessible(static_cast<QWidget*>(object), window, slot);
    }
    // A null result lets Qt go on to its other factories and to the base class's name.
    return nullptr;
}

// The reader's call returns before the command runs: a command may run a modal
// dialog, and the reader must not wait for it to end.
void PostClick(QWidget* target)
{
    // The window's event filter passes the global point on to the drag control, so both positions
    // must be right. postEvent takes ownership of the events.
    const QPointF centre = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(centre);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

}  // namespace

MainWindowAccessible::MainWindowAccessible(TformMainQuintavo* window) : QAccessibleWidget(window, QAccessible::Window) {}

QList<QWidget*> MainWindowAccessible::ShownChildren() const
{
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // The focus mark is a picture of where the focus is, not a thing to read.
        if (child && !child->isWindow() && !child->isHidden() && !qobject_cast<FocusMark*>(child))
            shown.append(child);
    }
    return shown;
}

int MainWindowAccessible::childCount() const
{
    return static_cast<int>(ShownChildren().size());
}

QAccessibleInterface* MainWindowAccessible::child(int index) const
{
    const QList<QWidget*> shown = ShownChildren();
    if (index < 0 || index >= shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
}

int MainWindowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Guards the static_cast below; a widget that is not a shown child also gives -1, through
    // indexOf.
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return static_cast<int>(ShownChildren().indexOf(static_cast<QWidget*>(child->object())));
}

HotSpotAccessible::HotSpotAccessible(HotSpotImage* spot) : QAccessibleWidget(spot, QAccessible::Button) {}

QStringList HotSpotAccessible::actionNames() const
{
    return {pressAction()};
}

void HotSpotAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction())
        QMetaObject::invokeMethod(static_cast<HotSpotImage*>(widget()), &HotSpotImage::OnClick, Qt::QueuedConnection);
}

QString PageCardAccessible::SelectAction()
{
    return QStringLiteral("Select");
}

PageCardAccessible::PageCardAccessible(QWidget* panel, TformMainQuintavo* window, int slot)
    : QAccessibleWidget(panel, QAccessible::ListItem), window_(window), slot_(slot)
{}

// The labels are read as FillCard left them, so the city line already carries the state and the
// phone line its extension. A card with just these two filled gives a description of two lines.
QString PageCardAccessible::text(QAccessible::Text t) const
{
    const PageCard& card = window_->Card(slot_);
    if (t == QAccessible::Name)
        return card.Nome->text();
    if (t == QAccessible::Description) {
        QStringList lines;
        const QLabel* const otherLines[] = {card.Endereco, card.Bairro,  card.Cidade, card.CEP,
                                            card.Fone,     card.Celular, card.IMeio};
        for (const QLabel* label : otherLines) {
            if (!label->text().isEmpty())
                lines.append(label->text());
        }
        return lines.join(QLatin1Char('\n'));
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State PageCardAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = window_->SelectedCard == slot_;
    return state;
}

QStringList PageCardAccessible::actionNames() const
{
    return {SelectAction()};
}

void PageCardAccessible::doAction(const QString& actionName)
{
    // The click goes to Rec, not to the panel, because the window's event filter watches Rec.
    if (actionName == SelectAction())
        PostClick(window_->Card(slot_).Rec);
}

void CardAnnouncer::Announce()
{
    for (int slot = 1; slot <= 4; ++slot)
        AnnounceTexts(slot);
    AnnounceSelection();
}

void CardAnnouncer::AnnounceTexts(int slot)
{
    QWidget* panel = window_->Card(slot).PanelBase;
    if (panel->isHidden())
        return;
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(panel);
    const QString name = card->text(QAccessible::Name);
    const QString description = card->text(QAccessible::Description);
    if (name != names_[slot - 1]) {
        names_[slot - 1] = name;
        QAccessibleEvent changed(panel, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (description != descriptions_[slot - 1]) {
        descriptions_[slot - 1] = description;
        QAccessibleEvent changed(panel, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// The bridge tells the card's selected state as it stands when the event is sent.
void CardAnnouncer::AnnounceSelection()
{
    const int lost = selected_;
    const int gained = window_->SelectedCard;
    if (lost == gained)
        return;
    selected_ = gained;
    if (lost != 0 && !window_->Card(lost).PanelBase->isHidden()) {
        QAccessibleEvent removed(window_->Card(lost).PanelBase, QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&removed);
    }
    if (gained != 0) {
        QAccessibleEvent added(window_->Card(gained).PanelBase, QAccessible::SelectionAdd);
        QAccessible::updateAccessibility(&added);
    }
}

void InstallMainWindowAccessibility()
{
    // A function-local static is initialised once, so later calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(MainWindowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
