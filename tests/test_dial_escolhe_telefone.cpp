/*
 * Drives the phone choice dialog with real mouse and key events and checks the modal result and
 * what is left in the global NumberToDial. The fixture's tests share one dialog, held in
 * FormEscolheTelefone for the whole suite, so list contents and focus carry over between them;
 * those that show it refill the list with Offer first. ShowModal blocks, so the user's part is a
 * callback handed to ModalAnswer beforehand, and the outcome is checked once ShowModal returns.
 * The focus test builds a dialog of its own, because it depends on a first showing.
 */
#include <gtest/gtest.h>

#include "GradBtn.h"
#include "modal_answer.h"
#include "quintavo_dialing.h"
#include "quintavo_escolhe_telefone.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Dark pixels: the glyphs of black text, whatever smoothing drew them.
bool IsInk(QColor c)
{
    // All three channels must be dark, so the pale button face (255, 255, 188) and the light-blue
    // rule (196, 234, 255) never count as text.
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// Both bounds are inclusive, as QRect::bottom() is top + height - 1: a 237 by 30 area visits 7110
// pixels. The area must lie inside the image, since pixelColor gives an invalid colour outside it,
// whose channels read 0 and would pass for ink.
int CountWhere(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

class ChoosePhone : public ::testing::Test {
protected:
    // Built once for the suite, when the tests are already running, because a widget needs an
    // existing QApplication.
    static void SetUpTestSuite() { FormEscolheTelefone = new TFormEscolheTelefone; }
    static void TearDownTestSuite()
    {
        delete FormEscolheTelefone;
        FormEscolheTelefone = nullptr;
    }

    // With the number emptied first, an empty NumberToDial after a dialog means that nothing was
    // written to it.
    void SetUp() override { NumberToDial.clear(); }

    // What the dial command does with both numbers filled: a fresh list, Fone first.
    static void Offer(const QString& fone, const QString& celular)
    {
        // Clearing drops the previous test's entries and selection; the first item added to the
        // empty list then becomes the current one.
        FormEscolheTelefone->Combo->clear();
        FormEscolheTelefone->Combo->addItem(fone);
        FormEscolheTelefone->Combo->addItem(celular);
    }

    // Shows the dialog modally; `user` acts on it while it is on the screen.
    static int ShowAndAct(const std::function<void(TFormEscolheTelefone*)>& user)
    {
        // The answer must exist before ShowModal is entered, as nothing after that call runs until
        // the dialog has ended. Capturing `user` by reference is enough because the answer does
        // not outlive this function.
        ModalAnswer answer([&](QWidget* modal) {
            EXPECT_EQ(modal, FormEscolheTelefone);
            user(FormEscolheTelefone);
            // A dialog the user left open would hang the test: end it as a close would.
            if (FormEscolheTelefone->isVisible())
                FormEscolheTelefone->close();
        });
        const int result = FormEscolheTelefone->ShowModal();
        // If the callback never ran, none of the expectations inside it were checked, so that has
        // to fail the test by itself.
        EXPECT_TRUE(answer.Answered());
        return result;
    }

    // The position is in the widget's own coordinates: a 65 by 23 button is clicked at (32, 11),
    // wherever it sits in the form.
    static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

TEST_F(ChoosePhone, IsLaidOutAsItsTable)
{
    TFormEscolheTelefone* form = FormEscolheTelefone;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Número de Telefone"));
    EXPECT_EQ(form->size(), QSize(243, 87));
    EXPECT_EQ(form->btnOK->objectName(), QStringLiteral("btnOK"));
    EXPECT_EQ(form->btnOK->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(form->btnOK->geometry(), QRect(101, 60, 65, 23));
    EXPECT_EQ(form->BtnCancelar->objectName(), QStringLiteral("BtnCancelar"));
    EXPECT_EQ(form->BtnCancelar->Caption(), QStringLiteral("Cancelar"));
    EXPECT_EQ(form->BtnCancelar->geometry(), QRect(173, 60, 65, 23));
    EXPECT_EQ(form->Combo->objectName(), QStringLiteral("Combo"));
    EXPECT_FALSE(form->Combo->isEditable());
    EXPECT_EQ(form->Combo->geometry(), QRect(4, 32, 237, 21));
    EXPECT_EQ(form->Label1->objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(form->Label1->geometry(), QRect(4, 3, 237, 30));
    EXPECT_TRUE(form->Label1->wordWrap());
    EXPECT_FALSE(form->Label1->autoFillBackground());
    EXPECT_EQ(form->Label1->text(),
              QStringLiteral("Você pode escolher um dos números disponíveis para discar ou cancelar a ligação agora."));
    // The width of the contents rectangle decides where lines break, but the returned height may
    // exceed it. That makes the comparison below notice a font too large for the label's 30
    // pixels.
    const QRect wrapped =
        form->Label1->fontMetrics().boundingRect(form->Label1->contentsRect(), Qt::TextWordWrap, form->Label1->text());
    EXPECT_LE(wrapped.height(), form->Label1->height()) << "the label's text does not fit its box";
    // The focus chain is the Tab order: OK, Cancel, then the list.
    EXPECT_EQ(form->btnOK->nextInFocusChain(), form->BtnCancelar);
    EXPECT_EQ(form->BtnCancelar->nextInFocusChain(), form->Combo);
    EXPECT_EQ(form->Background().size(), QSize(300, 400));
    // The search covers the whole widget tree, so a third button added anywhere in the form fails
    // here.
    EXPECT_EQ(form->findChildren<TGradBtn*>().size(), 2);
}

TEST_F(ChoosePhone, ListsBothNumbersWithTheTelephoneSelectedAndOkDialsIt)
{
    Offer(QStringLiteral("5550123"), QStringLiteral("98765-4321"));
    // Moved to the second entry before showing, so that index 0 inside the callback proves the
    // dialog selects the first entry as it opens.
    FormEscolheTelefone->Combo->setCurrentIndex(1);
    const int result = ShowAndAct([](TFormEscolheTelefone* form) {
        EXPECT_EQ(form->Combo->count(), 2);
        EXPECT_EQ(form->Combo->itemText(0), QStringLiteral("5550123"));
        EXPECT_EQ(form->Combo->itemText(1), QStringLiteral("98765-4321"));
        EXPECT_EQ(form->Combo->currentIndex(), 0);
        Click(form->btnOK);
    });
    EXPECT_EQ(result, DialogForm::mrOk);
    EXPECT_EQ(NumberToDial, QStringLiteral("5550123"));
}

TEST_F(ChoosePhone, OkDialsTheNumberPickedFromTheList)
{
    Offer(QStringLiteral("5550123"), QStringLiteral("98765-4321"));
    const int result = ShowAndAct([](TFormEscolheTelefone* form) {
        form->Combo->setFocus();
        QTest::keyClick(form->Combo, Qt::Key_Down);
        // Checked before the click, to tell a key that did not move the selection from an OK that
        // stored the wrong entry.
        EXPECT_EQ(form->Combo->currentText(), QStringLiteral("98765-4321"));
        Click(form->btnOK);
    });
    EXPECT_EQ(result, DialogForm::mrOk);
    EXPECT_EQ(NumberToDial, QStringLiteral("98765-4321"));
}

TEST_F(ChoosePhone, TheSameNumberTwiceIsListedTwiceAndABlankEntryIsDialledAsItStands)
{
    Offer(QStringLiteral("5550123"), QStringLiteral("5550123"));
    EXPECT_EQ(ShowAndAct([](TFormEscolheTelefone* form) {
                  EXPECT_EQ(form->Combo->count(), 2);
                  Click(form->btnOK);
              }),
              DialogForm::mrOk);
    EXPECT_EQ(NumberToDial, QStringLiteral("5550123"));

    // Three blanks come back as three blanks: the dialog neither trims the entry nor refuses it.
    Offer(QStringLiteral("   "), QStringLiteral("98765-4321"));
    EXPECT_EQ(ShowAndAct([](TFormEscolheTelefone* form) { Click(form->btnOK); }), DialogForm::mrOk);
    EXPECT_EQ(NumberToDial, QStringLiteral("   "));
}

TEST_F(ChoosePhone, CancelLeavesTheNumberAlone)
{
    // The starting value differs from the entry picked below, so storing the selection on Cancel
    // would show as 98765-4321.
    NumberToDial = QStringLiteral("5550123");
    Offer(QStringLiteral("5550123"), QStringLiteral("98765-4321"));
    const int result = ShowAndAct([](TFormEscolheTelefone* form) {
        form->Combo->setFocus();
        QTest::keyClick(form->Combo, Qt::Key_Down);
        Click(form->BtnCancelar);
    });
    EXPECT_EQ(result, DialogForm::mrCancel);
    EXPECT_EQ(NumberToDial, QStringLiteral("5550123"));
}

TEST_F(ChoosePhone, EnterAndEscapeEndNothingAndTheSpaceBarPressesTheFocusedButton)
{
    Offer(QStringLiteral("5550123"), QStringLiteral("98765-4321"));
    const int result = ShowAndAct([](TFormEscolheTelefone* form) {
        // The casts give both pointers one type, which the braced list needs. Each control gets
        // all three keys, as a default button or an ordinary QDialog could react to Enter or
        // Escape.
        for (QWidget* target : {static_cast<QWidget*>(form->btnOK), static_cast<QWidget*>(form->Combo)}) {
            target->setFocus();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(target, key);
                EXPECT_TRUE(form->isVisible()) << "key " << key << " ended the dialog";
            }
        }
        EXPECT_TRUE(NumberToDial.isEmpty());
        // The loop ended with the focus on the list, so it has to return to OK before the space
        // bar can press it.
        form->btnOK->setFocus();
        QTest::keyClick(form->btnOK, Qt::Key_Space);
    });
    EXPECT_EQ(result, DialogForm::mrOk);
    EXPECT_EQ(NumberToDial, QStringLiteral("5550123"));
}

TEST_F(ChoosePhone, ClosingItAnyOtherWayIsCancel)
{
    Offer(QStringLiteral("5550123"), QStringLiteral("98765-4321"));
    // No button is involved, so the result comes from the close itself and NumberToDial must stay
    // empty.
    EXPECT_EQ(ShowAndAct([](TFormEscolheTelefone* form) { form->close(); }), DialogForm::mrCancel);
    EXPECT_TRUE(NumberToDial.isEmpty());
}

// Runs first among the focus tests of a fresh dialog: its own instance, shown for the
// first time.
TEST(ChoosePhoneFocus, StartsOnOkAndLaterReturnsToTheControlThatLastHadIt)
{
    TFormEscolheTelefone form;
    form.Combo->addItems({QStringLiteral("5550123"), QStringLiteral("98765-4321")});
    QWidget* focusedAtShow = nullptr;
    {
        ModalAnswer answer([&](QWidget*) {
            focusedAtShow = QApplication::focusWidget();
            // Tab twice: OK, Cancel, the list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The focused widget is looked up again because the first Tab has moved it from OK to
            // Cancel.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), form.Combo);
            // Ends the dialog while the list has the focus, which is where the second showing must
            // begin.
            form.SetModalResult(DialogForm::mrCancel);
        });
        form.ShowModal();
    }
    EXPECT_EQ(focusedAtShow, form.btnOK);
    {
        ModalAnswer answer([&](QWidget*) {
            focusedAtShow = QApplication::focusWidget();
            // Tab on the last control wraps round to OK. The space bar then presses Cancel,
            // leaving the focus there for the third showing.
            QTest::keyClick(form.Combo, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), form.btnOK);
            QTest::keyClick(form.btnOK, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), form.BtnCancelar);
            QTest::keyClick(form.BtnCancelar, Qt::Key_Space);
        });
        EXPECT_EQ(form.ShowModal(), DialogForm::mrCancel);
    }
    EXPECT_EQ(focusedAtShow, form.Combo);
    {
        ModalAnswer answer([&](QWidget*) {
            focusedAtShow = QApplication::focusWidget();
            form.SetModalResult(DialogForm::mrCancel);
        });
        form.ShowModal();
    }
    EXPECT_EQ(focusedAtShow, form.BtnCancelar);
}

TEST_F(ChoosePhone, RendersAsItsTable)
{
    Offer(QStringLiteral("(11) 5555-0123"), QStringLiteral("(11) 98765-4321"));
    // Shown without ShowModal, which would block before the picture could be taken.
    FormEscolheTelefone->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormEscolheTelefone));
    const QImage image = FormEscolheTelefone->grab().toImage();
    FormEscolheTelefone->hide();
    // The fixed coordinates below count on one image pixel for each form pixel, which this size
    // confirms.
    EXPECT_EQ(image.size(), QSize(243, 87));
    // The ruled paper shows behind the label: white with light-blue rules.
    EXPECT_EQ(image.pixelColor(240, 2), QColor(Qt::white));

    const QColor rule(196, 234, 255);
    // Column 242 is the last one and lies right of every control, the list and label ending at
    // column 240, so only the paper is sampled.
    std::vector<int> ruleRows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(242, y) == rule)
            ruleRows.push_back(y);
    // A fatal check, because with fewer than two rows the loop below would compare nothing and
    // pass.
    ASSERT_GE(ruleRows.size(), 5u) << "rules down the right edge, beside the list and the buttons";
    for (size_t i = 1; i < ruleRows.size(); ++i) {
        // A gap of 1 is two touching rows of the rule colour, that is, one rule drawn two pixels
        // thick.
        const int gap = ruleRows[i] - ruleRows[i - 1];
        EXPECT_TRUE(gap == 1 || (gap >= 13 && gap <= 14)) << "rules about every 13 to 14 pixels: " << gap;
    }

    const QRect label(4, 3, 237, 30);
    EXPECT_GT(CountWhere(image, label, [&](QColor c) { return c == rule; }), 0) << "the label is transparent";
    // Half of 30 is 15, so this half covers rows 3 to 17 and the next check rows 18 to 32, with no
    // row counted twice.
    EXPECT_GT(CountWhere(image, label.adjusted(0, 0, 0, -label.height() / 2), IsInk), 20) << "the label's first line";
    EXPECT_GT(CountWhere(image, label.adjusted(0, label.height() / 2, 0, 0), IsInk), 20) << "its second line";

    // The dialog buttons: a flat pale-yellow face, a black caption.
    const QColor face(255, 255, 188);
    for (const QRect& button : {QRect(101, 60, 65, 23), QRect(173, 60, 65, 23)}) {
        // Three pixels in from a corner is past the button's edge and still clear of the centred
        // caption.
        EXPECT_EQ(image.pixelColor(button.left() + 3, button.top() + 3), face);
        EXPECT_EQ(image.pixelColor(button.right() - 3, button.bottom() - 3), face);
        EXPECT_GT(CountWhere(image, button.adjusted(4, 4, -4, -4), IsInk), 10) << "the caption";
    }
    // Stops at column 155, well short of the drop-down arrow, whose dark pixels could otherwise
    // pass for text.
    EXPECT_GT(CountWhere(image, QRect(6, 34, 150, 17), IsInk), 20) << "the list shows the telephone number";
    EXPECT_EQ(FormEscolheTelefone->Combo->currentText(), QStringLiteral("(11) 5555-0123"));
    // Into the test's working folder, which belongs to whoever runs the tests.
    EXPECT_TRUE(image.save(QStringLiteral("quintavo_escolhe_telefone.png")));
}

}  // namespace
