/*
 * Puts a TGradBtn in a shown, active window and checks what Qt's accessibility layer reports about
 * it and what its press action sets off. The fixture writes key events, mouse signals and clicks
 * into one log, so the sequence made by the space bar can be compared entry by entry with the one
 * made by a screen reader's press. A second focusable widget holds the focus at the start, which
 * lets a test see whether the button gains it. A queued press reaches the log only once the test
 * runs the event loop.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "GradBtn.h"

namespace {

using Log = std::vector<std::string>;

// Records the key events that reach the button, in the order the button sees them.
class KeyLog : public QObject {
public:
    // The log is held by reference, so it has to outlive this filter.
    explicit KeyLog(Log& log) : log_(log) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // An unmodified space bar press is logged as "KeyDown 32 ' ' 0": key code, text, then
            // modifier bits. Auto-repeat is part of the entry, so a repeated key does not compare
            // equal to a first press.
            log_.push_back(std::string(event->type() == QEvent::KeyPress ? "KeyDown " : "KeyUp ") +
                           std::to_string(key->key()) + " '" + key->text().toStdString() + "' " +
                           std::to_string(key->modifiers().toInt()) + (key->isAutoRepeat() ? " repeat" : ""));
        }
        // Returning false passes the event on, so logging does not change what the button does.
        return false;
    }

private:
    Log& log_;
};

class GradBtnAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<QWidget>();
        host_->resize(300, 200);
        // The host owns both child widgets; the fixture's raw pointers are valid only while host_
        // lives.
        button_ = new TGradBtn(host_.get());
        button_->setGeometry(100, 80, 65, 23);
        button_->SetCaption(QStringLiteral("&Enviar"));
        other_ = new QWidget(host_.get());
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(10, 10, 20, 20);
        host_->show();
        // Focus changes take effect only in an active window, so the checks on focus depend on
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        other_->setFocus();
        button_->installEventFilter(&keys_);
        QObject::connect(button_, &TGradBtn::OnMouseDown,
                         [this](Qt::MouseButton b, Qt::MouseButtons bs, Qt::KeyboardModifiers m, int x, int y) {
                             log_.push_back("Down " + std::to_string(b) + " " + std::to_string(bs.toInt()) + " " +
                                            std::to_string(m.toInt()) + " " + std::to_string(x) + "," + std::to_string(y));
                         });
        QObject::connect(button_, &TGradBtn::OnMouseUp,
                         [this](Qt::MouseButton b, Qt::MouseButtons bs, Qt::KeyboardModifiers m, int x, int y) {
                             log_.push_back("Up " + std::to_string(b) + " " + std::to_string(bs.toInt()) + " " +
                                            std::to_string(m.toInt()) + " " + std::to_string(x) + "," + std::to_string(y));
                         });
        // The click entry notes the focus at that very moment, so equal logs also prove that focus
        // arrived before the click.
        QObject::connect(button_, &TGradBtn::OnClick,
                         [this] { log_.push_back(std::string("Click") + (button_->hasFocus() ? " focused" : "")); });
    }

    QAccessibleInterface* Reader() const { return QAccessible::queryAccessibleInterface(button_); }

    std::unique_ptr<QWidget> host_;
    TGradBtn* button_ = nullptr;
    QWidget* other_ = nullptr;
    Log log_;
    // Members are destroyed in reverse order, so the filter goes before the log it refers to.
    KeyLog keys_{log_};
};

TEST_F(GradBtnAccessibleTest, ReadsAsAPushButtonNamedByItsCaption)
{
    const struct {
        const char* caption;
        const char* name;
    } cases[] = {
        {"OK", "OK"}, {"&Cancelar", "Cancelar"}, {"Sal&var", "Salvar"}, {"A && B", "A & B"}, {"", ""},
    };
    for (const auto& c : cases) {
        button_->SetCaption(QString::fromUtf8(c.caption));
        QAccessibleInterface* reader = Reader();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::Button) << c.caption;
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), c.name) << c.caption;
    }
}

TEST_F(GradBtnAccessibleTest, StatesFollowTheButton)
{
    // One interface is kept through the whole test; each state() call has to reflect the button as
    // it is then.
    QAccessibleInterface* reader = Reader();
    EXPECT_TRUE(reader->state().focusable);
    EXPECT_FALSE(reader->state().focused);
    EXPECT_FALSE(reader->state().pressed);
    EXPECT_FALSE(reader->state().disabled);

    button_->setFocus();
    EXPECT_TRUE(reader->state().focused);
    // A press without its release holds the button down long enough to read the pressed state.
    QTest::keyPress(button_, Qt::Key_Space);
    EXPECT_TRUE(reader->state().pressed);
    QTest::keyRelease(button_, Qt::Key_Space);
    EXPECT_FALSE(reader->state().pressed);

    button_->SetTabStop(false);
    other_->setFocus();
    EXPECT_FALSE(reader->state().focusable);
    button_->setEnabled(false);
    EXPECT_TRUE(reader->state().disabled);
}

TEST_F(GradBtnAccessibleTest, PressActionRunsWhatTheSpaceBarRuns)
{
    button_->setFocus();
    QTest::keyClick(button_, Qt::Key_Space);
    // A copy is needed because log_ is cleared and filled again by the second press.
    const Log bySpaceBar = log_;
    ASSERT_FALSE(bySpaceBar.empty());

    // Focus is moved away again, so the action has to bring it back itself to produce the same
    // log.
    other_->setFocus();
    log_.clear();
    QAccessibleActionInterface* actions = Reader()->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The reader's call comes back at once; the press follows from the event loop.
    EXPECT_TRUE(log_.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(log_, bySpaceBar);
    EXPECT_TRUE(button_->hasFocus());
}

TEST_F(GradBtnAccessibleTest, DisabledButtonOffersNoPress)
{
    button_->setEnabled(false);
    QAccessibleActionInterface* actions = Reader()->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The action is requested although it is not listed, and the event loop is run, so a press
    // queued in spite of the disabled state would show up in the log.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log_.empty());
}

// A program's own subclass of the button is read the same way.
class NamedButton : public TGradBtn {
    Q_OBJECT
public:
    using TGradBtn::TGradBtn;
};

TEST_F(GradBtnAccessibleTest, SubclassesAreReadAsButtonsToo)
{
    // Being a local, the button is destroyed before the host and removes itself from the host's
    // children, so it is not deleted twice.
    NamedButton derived(host_.get());
    derived.SetCaption(QStringLiteral("&Sim"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&derived);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Sim"));
}

}  // namespace

#include "test_gradbtn_accessible.moc"
