/*
 * Checks how a DialogForm ends, handles keys, is placed and is drawn, using a sample dialog with
 * two edits and two buttons. ShowModal blocks until the dialog ends, so a test prepares its input
 * first: ModalAnswer for a single action, WhileModal for a series of steps run by timers inside
 * the modal loop. The steps leave what they see in local variables, which are compared after
 * ShowModal returns. A series has to contain a step that ends the dialog, or ShowModal would go on
 * waiting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "DialogForm.h"
#include "GradBtn.h"
#include "fonts.h"
#include "modal_answer.h"

namespace {

// A dialog as the program builds them: two edits, "OK" and "Cancelar".
class SampleDialog : public DialogForm {
public:
    // The order of creation is also the tab order, and the tests on first focus and on the focus
    // chain depend on it.
    SampleDialog()
    {
        setWindowTitle(QStringLiteral("Amostra"));
        SetClientSize(300, 120);
        first = new QLineEdit(this);
        first->setGeometry(10, 10, 200, 21);
        second = new QLineEdit(this);
        second->setGeometry(10, 40, 200, 21);
        // The ampersand makes G the accelerator of this button. ModalAnswer still finds it as
        // "Gravar", without the ampersand, and "Cancelar" has no accelerator.
        ok = CreateDialogButton(this, QStringLiteral("btnOK"), QStringLiteral("&Gravar"), 60, 80, 65, 23);
        cancel = CreateDialogButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancelar"), 160, 80, 65, 23);
        QObject::connect(ok, &TGradBtn::OnClick, this, [this] {
            // The count lets a test tell an end by this button from one made by calling
            // SetModalResult directly, since both return mrOk.
            ++okClicks;
            SetModalResult(mrOk);
        });
        QObject::connect(cancel, &TGradBtn::OnClick, this, [this] { SetModalResult(mrCancel); });
    }

    QLineEdit* first;
    QLineEdit* second;
    TGradBtn* ok;
    TGradBtn* cancel;
    int okClicks = 0;
};

// Runs `steps` one after another inside the dialog's modal loop.
void WhileModal(std::vector<std::function<void()>> steps)
{
    // Held by shared pointers, because WhileModal returns before the first timer fires and the
    // steps run later, inside ShowModal.
    auto remaining = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    // The function captures the pointer to itself, which keeps it alive between timers. Clearing
    // it after the last step breaks that cycle; this is possible while it runs because the timer
    // calls a copy.
    auto next = std::make_shared<std::function<void()>>();
    *next = [remaining, next] {
        // Until a modal widget is up, this looks again after 10 ms, so the steps can be queued
        // before ShowModal is called.
        if (remaining->empty() || !QApplication::activeModalWidget()) {
            QTimer::singleShot(10, *next);
            return;
        }
        auto step = remaining->front();
        // Removed before it runs, so the list already holds just the steps that are left when this
        // one acts.
        remaining->erase(remaining->begin());
        step();
        // The next timer is started after the step has returned, which gives events posted by one
        // step a chance to be handled before the following step.
        if (!remaining->empty())
            QTimer::singleShot(10, *next);
        else
            *next = nullptr;
    };
    QTimer::singleShot(10, *next);
}

TEST(DialogForm, OkButtonEndsWithOne)
{
    SampleDialog dialog;
    ModalAnswer answer(QStringLiteral("Gravar"));
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrOk);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Title(), QStringLiteral("Amostra"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogForm, CancelButtonEndsWithTwo)
{
    SampleDialog dialog;
    ModalAnswer answer(QStringLiteral("Cancelar"));
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrCancel);
}

TEST(DialogForm, ClosingAnyOtherWayIsCancel)
{
    // These three endings set no modal result of their own, and ShowModal must report each of them
    // as mrCancel.
    const std::vector<std::function<void(DialogForm&)>> closers = {
        [](DialogForm& d) { d.close(); },
        [](DialogForm& d) { d.reject(); },
        [](DialogForm& d) { d.done(QDialog::Rejected); },
    };
    for (const auto& closeIt : closers) {
        // A new dialog for each ending, so a result left by the previous one cannot satisfy the
        // check.
        SampleDialog dialog;
        ModalAnswer answer([&](QWidget*) { closeIt(dialog); });
        EXPECT_EQ(dialog.ShowModal(), DialogForm::mrCancel);
    }
}

TEST(DialogForm, EnterAndEscapeEndNothing)
{
    SampleDialog dialog;
    bool stillOpen = false;
    // The keys and the look at the result are separate steps, so an end that a key had merely
    // queued would show by the time stillOpen is set.
    WhileModal({
        [&] { QTest::keyClick(dialog.first, Qt::Key_Escape); },
        [&] { QTest::keyClick(dialog.first, Qt::Key_Return); },
        [&] { QTest::keyClick(dialog.first, Qt::Key_Enter); },
        [&] {
            // A focused button is tried as well: Return on it must not count as a click, whereas
            // Space does in the next test.
            dialog.ok->setFocus();
            QTest::keyClick(dialog.ok, Qt::Key_Return);
            QTest::keyClick(dialog.ok, Qt::Key_Escape);
        },
        [&] {
            stillOpen = dialog.isVisible() && dialog.okClicks == 0;
            // mrNone means that there is no end, so the loop must go on until the next step sets
            // the mrOk that ShowModal returns.
            dialog.SetModalResult(DialogForm::mrNone);
        },
        [&] { dialog.SetModalResult(DialogForm::mrOk); },
    });
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrOk);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog.okClicks, 0);
}

TEST(DialogForm, SpaceOnAFocusedButtonClicksIt)
{
    SampleDialog dialog;
    WhileModal({[&] {
        dialog.ok->setFocus();
        QTest::keyClick(dialog.ok, Qt::Key_Space);
    }});
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrOk);
    EXPECT_EQ(dialog.okClicks, 1);
}

TEST(DialogForm, TypedCharacterNotUsedByTheFocusedControlIsAnAccelerator)
{
    SampleDialog dialog;
    QString typedIntoEdit;
    WhileModal({
        [&] {
            dialog.first->setFocus();
            // The edit has a use for both letters and keeps them as text, so neither reaches the
            // accelerator of "Gravar".
            QTest::keyClicks(dialog.first, QStringLiteral("gG"));
            typedIntoEdit = dialog.first->text();
        },
        [&] {
            dialog.cancel->setFocus();
            // "Cancelar" has the focus but no use for a G, so the character goes to the
            // accelerators and clicks "Gravar". The result is therefore mrOk, and okClicks is 1
            // from this key alone.
            QTest::keyClick(dialog.cancel, Qt::Key_G, Qt::ShiftModifier);
        },
    });
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrOk);
    EXPECT_EQ(typedIntoEdit, QStringLiteral("gG")) << "the edit uses the characters typed into it";
    EXPECT_EQ(dialog.okClicks, 1);
}

TEST(DialogForm, AltCharacterInAnEditReachesTheButtons)
{
    SampleDialog dialog;
    WhileModal({[&] {
        dialog.first->setFocus();
        // With Alt the letter is not text for the edit: it stays empty and "Gravar" is clicked,
        // unlike the plain g of the test above.
        QTest::keyClick(dialog.first, Qt::Key_G, Qt::AltModifier);
    }});
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrOk);
    EXPECT_EQ(dialog.first->text(), QString());
}

TEST(DialogForm, DisabledButtonIgnoresItsAccelerator)
{
    SampleDialog dialog;
    dialog.ok->setEnabled(false);
    // OfferAccelerator returns whether a button took the character, and works without the dialog
    // being shown. The final count of 1 belongs to the second call; a click while disabled would
    // have made it 2.
    EXPECT_FALSE(dialog.OfferAccelerator(QStringLiteral("g")));
    dialog.ok->setEnabled(true);
    EXPECT_TRUE(dialog.OfferAccelerator(QStringLiteral("G")));
    EXPECT_EQ(dialog.okClicks, 1);
}

TEST(DialogForm, ButtonsOfAnotherDialogAreNotOffered)
{
    SampleDialog outer;
    SampleDialog inner;
    // Passing the window flags keeps the inner dialog a window of its own although it is now a
    // child, so its buttons lie in the outer dialog's object tree.
    inner.setParent(&outer, inner.windowFlags());
    EXPECT_FALSE(outer.OfferAccelerator(QStringLiteral("x")));
    // The outer dialog loses its own G here, which leaves the inner "&Gravar" as the one button
    // that could answer to g.
    outer.ok->SetCaption(QStringLiteral("OK"));
    EXPECT_FALSE(outer.OfferAccelerator(QStringLiteral("g")));
    EXPECT_EQ(inner.okClicks, 0);
    inner.setParent(nullptr);
}

TEST(DialogForm, FixedClientSizeNoTitleBarButtonsAndCentred)
{
    SampleDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(300, 120));
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 120));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 120));
    // CustomizeWindowHint switches off the default title bar hints, so the title has to be asked
    // for and the buttons stay away unless they are named too.
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    QRect shownAt;
    ModalAnswer answer([&](QWidget*) {
        // Taken inside the modal loop, while the dialog is on the screen, and with the frame,
        // because the frame is what is centred.
        shownAt = dialog.frameGeometry();
        dialog.SetModalResult(DialogForm::mrOk);
    });
    dialog.ShowModal();
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // Integer halves of the space left over: on a screen 1920 wide that starts at 0, a frame of
    // 300 begins at (1920 - 300) / 2 = 810. The whole screen counts, including the part a taskbar
    // covers.
    EXPECT_EQ(shownAt.x(), desktop.x() + (desktop.width() - shownAt.width()) / 2);
    EXPECT_EQ(shownAt.y(), desktop.y() + (desktop.height() - shownAt.height()) / 2);
}

TEST(DialogForm, UsesMsSansSerif8)
{
    SampleDialog dialog;
    EXPECT_EQ(dialog.font(), Fonts::MsSansSerif8());
    // The edit is given no font in the constructor, so it must inherit the dialog's.
    EXPECT_EQ(dialog.first->font(), Fonts::MsSansSerif8());
}

// The file is written only after it is set: it is read when the dialog is drawn.
TEST(DialogForm, BackgroundIsReadWhenDrawnAndDrawnUnscaledFromTheTopLeft)
{
    SampleDialog dialog;
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fundo.png"));
    dialog.SetBackground(file);
    QPixmap background(50, 40);
    background.fill(QColor(10, 200, 30));
    ASSERT_TRUE(background.save(file));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    // A picture of 50 by 40 covers x 0 to 49 and y 0 to 39. Its last pixel is (49, 39), and the
    // neighbours at x 50 and y 40 must already differ, which a stretched or tiled picture would
    // fail.
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(49, 39), QColor(10, 200, 30));
    EXPECT_NE(shot.pixelColor(50, 39), QColor(10, 200, 30));
    EXPECT_NE(shot.pixelColor(49, 40), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(299, 119), dialog.palette().color(QPalette::Window));
    dialog.hide();
}

TEST(DialogForm, FocusReturnsToTheLastFocusedControlOnLaterShowings)
{
    // One object is shown twice, since the last focus is remembered in the dialog. The first
    // showing opens on first and ends on second; the next must open on second.
    SampleDialog dialog;
    QWidget* focusFirstTime = nullptr;
    WhileModal({[&] {
        focusFirstTime = QApplication::focusWidget();
        dialog.second->setFocus();
        dialog.SetModalResult(DialogForm::mrOk);
    }});
    dialog.ShowModal();
    EXPECT_EQ(focusFirstTime, dialog.first) << "the first control in tab order";
    QWidget* focusSecondTime = nullptr;
    WhileModal({[&] {
        focusSecondTime = QApplication::focusWidget();
        dialog.SetModalResult(DialogForm::mrCancel);
    }});
    EXPECT_EQ(dialog.ShowModal(), DialogForm::mrCancel);
    EXPECT_EQ(focusSecondTime, dialog.second);
}

TEST(DialogForm, StandardDialogButtonSettings)
{
    QWidget parent;
    // The caller chooses parent, name, caption and place; the checks below on colours, style and
    // frame pin what the helper sets for the button, so a change there reaches the dialogs built
    // with it.
    TGradBtn* button = CreateDialogButton(&parent, QStringLiteral("btnOK"), QStringLiteral("OK"), 12, 34, 65, 23);
    EXPECT_EQ(button->parentWidget(), &parent);
    EXPECT_EQ(button->objectName(), QStringLiteral("btnOK"));
    EXPECT_EQ(button->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(button->geometry(), QRect(12, 34, 65, 23));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button->DisabledColor(), clSilver);
    EXPECT_EQ(button->BeginColor(), 12386303u);
    EXPECT_EQ(button->EndColor(), clNavy);
    EXPECT_FALSE(button->SwapColors());
    EXPECT_EQ(button->GradientStyle(), TGradBtn::gsNone);
    EXPECT_EQ(button->TextStyle(), TGradBtn::tsNormal);
    EXPECT_EQ(button->font(), Fonts::MsSansSerif8());
    EXPECT_EQ(button->FontColor(), clBlack);
    EXPECT_TRUE(button->TabStop());
    EXPECT_EQ(button->BtnFrameSize(), 1);
    EXPECT_EQ(button->BtnHiliteClr(), clBtnHighlight);
    EXPECT_EQ(button->BtnShadowClr(), clBtnShadow);
    EXPECT_EQ(button->TxtHiliteClr(), clBtnHighlight);
    EXPECT_EQ(button->TxtShadowClr(), clBtnShadow);
    EXPECT_TRUE(button->ShowFocus());
    EXPECT_EQ(button->TextShadeType(), TGradBtn::stLight);
    EXPECT_EQ(button->Justification(), TGradBtn::jCenter);
    EXPECT_EQ(button->Presets(), TGradBtn::None);
    EXPECT_EQ(button->DropdownMenu(), nullptr);
    EXPECT_TRUE(button->isEnabled());
}

TEST(DialogForm, TabOrderFollowsCreation)
{
    SampleDialog dialog;
    // The chain is read directly, without key events, so a widget created between two of these
    // controls would break it.
    EXPECT_EQ(dialog.first->nextInFocusChain(), dialog.second);
    EXPECT_EQ(dialog.second->nextInFocusChain(), dialog.ok);
    EXPECT_EQ(dialog.ok->nextInFocusChain(), dialog.cancel);
}

}  // namespace
