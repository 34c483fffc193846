#pragma once

#include <QList>
#include <QObject>

class FocusMark;
class QKeyEvent;
class QWidget;
class TformMainQuintavo;

// The main window from the keyboard, beside the mouse: Tab goes through the cards
// shown, in slot order, then the ten hot spots from left to right; on a card the
// arrows move the focus and the selection, Space selects, Enter alters and Delete
// deletes; Page Down and Page Up are the page corners, Home and End the first and the
// last page; Ctrl+F finds. The focus mark shows once the keyboard has moved the focus.
class MainWindowKeys : public QObject {
public:
    explicit MainWindowKeys(TformMainQuintavo* window);

    FocusMark* Mark() const { return mark_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTabOrder();
    bool KeyPress(const QKeyEvent* event);
    bool PageKey(int key, int focusedSlot);
    bool CardKey(int key, int slot);
    // The slot of the card that has the focus, 0 when the focus is elsewhere.
    int FocusedSlot() const;
    bool Shown(int slot) const;
    // Down and Up: to the next or the previous slot, over the edge of the page.
    void Step(int slot, int delta);
    // Right and Left: to the slot in the other column, two slots on.
    void Beside(int slot, int delta);
    void SelectAndFocus(int slot);
    void FocusCard(int slot);
    // After a page turn the focus stays on its slot, or goes to the last card shown.
    void KeepFocusOnThePage(int focusedSlot);
    void MarkItem(QWidget* item);

    TformMainQuintavo* window_;
    FocusMark* mark_;
    QList<QWidget*> items_;
    QWidget* marked_ = nullptr;
};
