#include "main_keys.h"

#include "application.h"
#include "focus_mark.h"
#include "hot_spot.h"
#include "quintavo_main.h"

#include <QKeyEvent>

#include <algorithm>
#include <limits>

namespace {

// The mark lies on the card's face, apart from the frame that shows the selection:
// the frame's 2 pixels, then a white gap.
constexpr int kMarkInset = 3;

}  // namespace

MainWindowKeys::MainWindowKeys(TformMainQuintavo* window) : QObject(window), window_(window), mark_(new FocusMark(window))
{
    BuildTabOrder();
    window_->installEventFilter(this);
    for (QWidget* item : items_)
        item->installEventFilter(this);
}

void MainWindowKeys::BuildTabOrder()
{
    for (int slot = 1; slot <= 4; ++slot)
        items_.append(window_->Card(slot).PanelBase);
    QList<HotSpotImage*> spots = window_->findChildren<HotSpotImage*>(Qt::FindDirectChildrenOnly);
    std::sort(spots.begin(), spots.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    for (HotSpotImage* spot : spots)
        items_.append(spot);
    // Qt leaves a widget that takes no focus out of the tab order it is given.
    for (QWidget* item : items_)
        item->setFocusPolicy(Qt::StrongFocus);
    for (qsizetype i = 1; i < items_.size(); ++i)
        QWidget::setTabOrder(items_[i - 1], items_[i]);
}

bool MainWindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt moves the focus on Tab itself, once this has let the key through.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            mark_->Reveal();
        else if (watched == window_ && KeyPress(key))
            return true;
        break;
    }
    case QEvent::FocusIn:
        if (watched != window_)
            MarkItem(static_cast<QWidget*>(watched));
        break;
    case QEvent::Hide:
        if (watched == marked_)
            MarkItem(nullptr);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowKeys::MarkItem(QWidget* item)
{
    marked_ = item;
    if (!item) {
        mark_->Follow({});
        return;
    }
    const bool card = items_.indexOf(item) < 4;
    mark_->Follow(card ? item->geometry().adjusted(kMarkInset, kMarkInset, -kMarkInset, -kMarkInset) : item->geometry());
}

bool MainWindowKeys::KeyPress(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        RunCommand([this] { window_->ImgProcuraClick(); });
        return true;
    }
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int slot = FocusedSlot();
    return PageKey(event->key(), slot) || (slot != 0 && CardKey(event->key(), slot));
}

bool MainWindowKeys::PageKey(int key, int focusedSlot)
{
    switch (key) {
    case Qt::Key_PageDown:
        RunCommand([this] { window_->ImgProximoClick(); });
        break;
    case Qt::Key_PageUp:
        RunCommand([this] { window_->ImgAnteriorClick(); });
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        RunCommand([this, key] {
            // Past the last record, the page's clamp brings the first record back to the
            // start of the last page.
            window_->FirstRecord = key == Qt::Key_Home ? 1 : std::numeric_limits<int>::max();
            window_->SelectedCard = 1;
            window_->ShowPage();
        });
        if (focusedSlot != 0)
            FocusCard(1);
        return true;
    default:
        return false;
    }
    KeepFocusOnThePage(focusedSlot);
    return true;
}

bool MainWindowKeys::CardKey(int key, int slot)
{
    switch (key) {
    case Qt::Key_Down:
        Step(slot, 1);
        return true;
    case Qt::Key_Up:
        Step(slot, -1);
        return true;
    case Qt::Key_Right:
        Beside(slot, 2);
        return true;
    case Qt::Key_Left:
        Beside(slot, -2);
        return true;
    case Qt::Key_Space:
        RunCommand([this, slot] {
            window_->SelectedCard = slot;
            window_->HighlightSelection();
        });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
        // As a card dropped on the command: the card is selected, then the command runs.
        RunCommand([this, slot, key] {
            window_->SelectedCard = slot;
            window_->HighlightSelection();
            if (key == Qt::Key_Delete)
                window_->ImgExcluirClick();
            else
                window_->ImgAlteraClick();
        });
        return true;
    default:
        return false;
    }
}

int MainWindowKeys::FocusedSlot() const
{
    const QWidget* focused = window_->focusWidget();
    for (int slot = 1; slot <= 4; ++slot) {
        if (focused && focused == window_->Card(slot).PanelBase)
            return slot;
    }
    return 0;
}

bool MainWindowKeys::Shown(int slot) const
{
    return slot >= 1 && slot <= 4 && !window_->Card(slot).PanelBase->isHidden();
}

void MainWindowKeys::Step(int slot, int delta)
{
    const int target = slot + delta;
    if (Shown(target)) {
        SelectAndFocus(target);
        return;
    }
    const int before = window_->FirstRecord;
    if (target == 5)
        RunCommand([this] { window_->ImgProximoClick(); });
    else if (target == 0)
        RunCommand([this] { window_->ImgAnteriorClick(); });
    if (window_->FirstRecord != before)
        SelectAndFocus(target == 5 ? 1 : 4);
}

void MainWindowKeys::Beside(int slot, int delta)
{
    const int target = slot + delta;
    if (Shown(target))
        SelectAndFocus(target);
}

void MainWindowKeys::SelectAndFocus(int slot)
{
    RunCommand([this, slot] {
        window_->SelectedCard = slot;
        window_->HighlightSelection();
    });
    FocusCard(slot);
}

void MainWindowKeys::FocusCard(int slot)
{
    if (!Shown(slot))
        return;
    mark_->Reveal();
    window_->Card(slot).PanelBase->setFocus(Qt::OtherFocusReason);
}

void MainWindowKeys::KeepFocusOnThePage(int focusedSlot)
{
    if (focusedSlot == 0)
        return;
    mark_->Reveal();
    int slot = focusedSlot;
    while (slot > 1 && !Shown(slot))
        --slot;
    FocusCard(slot);
}
