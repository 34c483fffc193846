/*
 * Checks when a text box selects its whole content on gaining focus: on arrival by keyboard,
 * program or first activation, but not by click, nor when focus merely returns with the window or
 * after a popup. Each test shows a real window and waits until it is active, since focus changes
 * take effect only then.
 */
#include <gtest/gtest.h>

#include "select_on_focus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// A window with a button before the box and a box after it, as a dialog has them.
class BoxWindow : public QWidget {
public:
    BoxWindow()
    {
        auto* layout = new QVBoxLayout(this);
        before = new QPushButton(QStringLiteral("Antes"), this);
        box = new QLineEdit(QStringLiteral("localhost"), this);
        SelectWholeTextOnFocus(box);
        layout->addWidget(before);
        layout->addWidget(box);
    }

    QPushButton* before;
    QLineEdit* box;
};

// Sends the event straight to the widget, so a reason tied to window or popup changes can be
// tested without causing one.
void Deliver(QWidget* to, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent event(type, reason);
    QApplication::sendEvent(to, &event);
}

}  // namespace

TEST(SelectOnFocus, EveryArrivalButAClickSelectsTheWholeText)
{
    const struct {
        const char* how;
        std::function<void(BoxWindow&)> arrive;
        bool selected;
    } cases[] = {
        {"Tab", [](BoxWindow& w) { QTest::keyClick(w.before, Qt::Key_Tab); }, true},
        {"Shift+Tab", [](BoxWindow& w) { w.box->setFocus(Qt::BacktabFocusReason); }, true},
        {"the program", [](BoxWindow& w) { w.box->setFocus(Qt::OtherFocusReason); }, true},
        {"a first activation", [](BoxWindow& w) { Deliver(w.box, QEvent::FocusIn, Qt::ActiveWindowFocusReason); }, true},
        {"a click", [](BoxWindow& w) { QTest::mouseClick(w.box, Qt::LeftButton, Qt::NoModifier, QPoint(3, 5)); }, false},
    };
    // A new window for each case, so no earlier arrival affects the next.
    for (const auto& c : cases) {
        BoxWindow window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts elsewhere and nothing is selected, so any selection found later comes from
        // the arrival.
        window.before->setFocus();
        window.box->deselect();
        c.arrive(window);
        EXPECT_EQ(window.box->selectedText() == QStringLiteral("localhost"), c.selected) << c.how;
        // Also catches a partial selection after a click, which the comparison with the whole text
        // would miss.
        EXPECT_EQ(window.box->hasSelectedText(), c.selected) << c.how;
    }
}

TEST(SelectOnFocus, TheFocusBackWithTheWindowKeepsTheCursorWhereTheUserLeftIt)
{
    BoxWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.box->setFocus(Qt::TabFocusReason);
    // Moves the cursor to the end without marking, which drops the selection made on arrival.
    window.box->end(false);
    Deliver(window.box, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // The same reason selected the text in the test above; here a matching focus loss came first,
    // so it is a return.
    Deliver(window.box, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(window.box->hasSelectedText());
    Deliver(window.box, QEvent::FocusOut, Qt::PopupFocusReason);
    Deliver(window.box, QEvent::FocusIn, Qt::PopupFocusReason);
    EXPECT_FALSE(window.box->hasSelectedText());
}

TEST(SelectOnFocus, TypingIntoABoxReachedByTheKeyboardReplacesItsText)
{
    BoxWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.box->setFocus(Qt::OtherFocusReason);
    // Typed into whichever widget has the focus, so the test also fails if the box never got it.
    // Without the selection, the new text would join "localhost".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("smtp.exemplo.org"));
    EXPECT_EQ(window.box->text(), QStringLiteral("smtp.exemplo.org"));
}
