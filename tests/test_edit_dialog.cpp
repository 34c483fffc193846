/*
 * Drives the contact edit dialog as a user would, with keys, clicks and the clipboard, and checks
 * its results, messages, limits, focus and layout. ShowModal returns only when the dialog has
 * ended, so each test that shows it first sets up a ModalAnswer whose callback acts inside the
 * modal loop and finally presses a button. What the callback sees is copied to local variables and
 * compared after ShowModal has returned.
 */
#include "GradBtn.h"
#include "event_loop_idle.h"
#include "limited_edit.h"
#include "modal_answer.h"
#include "qt_printers.h"
#include "quintavo_inclui_edita.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

// Each test gets a dialog of its own, but several runs within one test share it, so texts set in
// one run are still there in the next unless they are replaced.
class EditDialog : public ::testing::Test {
protected:
    void SetUp() override { dialog = std::make_unique<TformEditaDados>(); }

    // Shows the dialog modally; `whileOpen` runs inside, then `button` is pressed.
    int RunWith(const std::function<void()>& whileOpen, const QString& button)
    {
        // This must exist before ShowModal blocks. The references it captures stay valid because
        // the modal run ends before this method returns.
        ModalAnswer answer([&](QWidget*) {
            whileOpen();
            ModalAnswer::PressButton(dialog.get(), button);
        });
        return dialog->ShowModal();
    }

    std::unique_ptr<TformEditaDados> dialog;
};

TEST_F(EditDialog, BlankNamesAreRefusedWithTheMessageAndNamesKeepTheirBlanks)
{
    // Blank means nothing but spaces and tabs, or nothing at all. Blanks around a real name are
    // neither refused nor trimmed: "  Ana  " must still be in the box afterwards.
    const struct {
        QString name;
        bool refused;
    } cases[] = {{QString(), true},
                 {QStringLiteral("   "), true},
                 {QStringLiteral("\t \t"), true},
                 {QStringLiteral("  Ana  "), false},
                 {QStringLiteral("Ana"), false}};
    for (const auto& c : cases) {
        QString shown;
        bool stayedOpen = false;
        QWidget* focusAfter = nullptr;
        bool wholeNameSelected = false;
        const int result = RunWith(
            [&] {
                dialog->Nome()->setText(c.name);
                ModalAnswer notice(QStringLiteral("OK"), c.refused ? 10000 : 200);
                // This is the first of two presses of OK: here the name under test is judged, and
                // RunWith presses again once the callback is done.
                ModalAnswer::PressButton(dialog.get(), QStringLiteral("OK"));
                shown = notice.Text();
                stayedOpen = dialog->isVisible();
                // The dialog's own focusWidget names the box that has its focus even while another
                // window is active, so it can be read before the activation is back.
                focusAfter = dialog->focusWidget();
                // The window manager gives the dialog back the activation the message took.
                dialog->activateWindow();
                // hasFocus is true only in the active window, and activation may arrive late,
                // hence the wait. For the empty name an empty selection already equals the whole
                // name.
                wholeNameSelected = QTest::qWaitFor(
                    [&] { return dialog->Nome()->hasFocus() && dialog->Nome()->selectedText() == c.name; }, 2000);
                // A refused name is replaced so that the second OK can end the dialog; with the
                // blank one still there it would be refused again and ShowModal would not return.
                dialog->Nome()->setText(c.refused ? QStringLiteral("Agora sim") : c.name);
            },
            QStringLiteral("OK"));
        EXPECT_EQ(result, TformEditaDados::mrOk) << c.name.toStdString();
        if (c.refused) {
            EXPECT_EQ(shown, QStringLiteral("Você deve preencher o nome ou cancelar a alteração"));
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(focusAfter, dialog->Nome());
            EXPECT_TRUE(wholeNameSelected) << "the blanks are selected, so the name typed next replaces them";
        } else {
            EXPECT_TRUE(shown.isEmpty()) << "no message for a name that is not blank";
            EXPECT_EQ(dialog->Nome()->text(), c.name);
        }
    }
}

TEST(EditDialogNotice, IsThePlainMessageBox)
{
    // The dialog is never shown here: the handler is called directly, so the message is the only
    // window to answer, and the notice must be waiting before the call.
    TformEditaDados dialog;
    ModalAnswer notice(QStringLiteral("OK"));
    dialog.Nome()->clear();
    dialog.btnOKClick();
    ASSERT_TRUE(notice.Answered());
    EXPECT_EQ(notice.Title(), QStringLiteral("Quintavo Prontix"));
    EXPECT_EQ(notice.Icon(), QMessageBox::NoIcon);
    // A refusal leaves the modal result unset, which is what keeps a shown dialog open.
    EXPECT_EQ(dialog.ModalResult(), TformEditaDados::mrNone);
}

TEST_F(EditDialog, CancelEndsWithoutAnyTestAndOtherClosesAreCancel)
{
    // The name is emptied first, so a blank test on this path would bring up the message instead
    // of ending with mrCancel.
    EXPECT_EQ(RunWith([&] { dialog->Nome()->clear(); }, QStringLiteral("Cancelar")), TformEditaDados::mrCancel);
    ModalAnswer close([&](QWidget*) { dialog->close(); });
    EXPECT_EQ(dialog->ShowModal(), TformEditaDados::mrCancel);
}

TEST_F(EditDialog, EnterAndEscapeEndNothing)
{
    // Becomes 2 only if the dialog is still open after both keys, so a callback that never ran
    // fails the test as well.
    int keysSent = 0;
    ModalAnswer keys([&](QWidget*) {
        dialog->Nome()->setText(QStringLiteral("Ana"));
        QTest::keyClick(dialog->Nome(), Qt::Key_Return);
        QTest::keyClick(dialog->Nome(), Qt::Key_Escape);
        // A close that a key had merely queued must take effect before the visibility is read.
        EXPECT_TRUE(RunEventLoopUntilIdle());
        keysSent = dialog->isVisible() ? 2 : 0;
        ModalAnswer::PressButton(dialog.get(), QStringLiteral("Cancelar"));
    });
    dialog->ShowModal();
    EXPECT_EQ(keysSent, 2);
}

TEST_F(EditDialog, MaximumLengthsLimitTypingButNeverCutACallersText)
{
    const struct {
        Field field;
        int limit;
    } cases[] = {{Field::Estado, 2}, {Field::CEP, 9}, {Field::FRamal, 5}, {Field::Nome, 100}, {Field::IMeio, 100}};
    for (const auto& c : cases) {
        LimitedEdit* box = dialog->Box(c.field);
        box->SetText(QString());
        // Three characters too many are typed: for Estado five sevens go in and two remain.
        QTest::keyClicks(box, QString(c.limit + 3, QLatin1Char('7')));
        EXPECT_EQ(box->text().size(), c.limit) << FieldName(c.field).toStdString();
        const QString longer(c.limit + 4, QLatin1Char('x'));
        // Text set by the program may pass the limit: Estado then holds six characters, all of
        // which must survive.
        box->SetText(longer);
        EXPECT_EQ(box->text(), longer);
        box->setFocus();
        // Moving to the end without marking drops any selection; otherwise the typed keys would
        // replace the text instead of adding to it.
        box->end(false);
        QTest::keyClicks(box, QStringLiteral("yy"));
        EXPECT_EQ(box->text(), longer) << "no more typing past the limit";
        // One character fewer is still over the limit, five against two for Estado, so the "z"
        // must not get in either.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("z"));
        EXPECT_EQ(box->text().size(), longer.size() - 1);
    }
    LimitedEdit* state = dialog->Box(Field::Estado);
    state->SetText(QString());
    QApplication::clipboard()->setText(QStringLiteral("SPRJMG"));
    // Pasting counts as typing and is cut to what fits: "SPRJMG" leaves "SP".
    state->paste();
    EXPECT_EQ(state->text(), QStringLiteral("SP"));
}

TEST_F(EditDialog, LayoutTabOrderAndFirstFocus)
{
    EXPECT_EQ(dialog->size(), QSize(301, 311));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quintavo Prontix"));
    // These are object names, compared with their case: the box of Field::IMeio is called "Imeio".
    // The first entry is where the focus starts, so eleven Tabs visit the other names.
    const char* const order[] = {"Nome", "Endereco", "Bairro",  "Cidade", "Estado", "CEP",
                                 "Fone", "FRamal",   "Celular", "Imeio",  "btnOK",  "BtnCancelar"};
    std::vector<QString> visited;
    ModalAnswer walk([&](QWidget*) {
        dialog->Nome()->setText(QStringLiteral("Ana"));
        visited.push_back(QApplication::focusWidget()->objectName());
        for (size_t i = 1; i < std::size(order); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget()->objectName());
        }
        ModalAnswer::PressButton(dialog.get(), QStringLiteral("Cancelar"));
    });
    dialog->Nome()->setText(QStringLiteral("Beto"));
    dialog->ShowModal();
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(visited.size(), std::size(order));
    for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ(visited[i], QString::fromLatin1(order[i]));
    // Each rectangle is left, top, width and height. Cidade ends at 5 + 212 = 217 and Estado
    // starts at 224 on the same row.
    const std::pair<const char*, QRect> places[] = {{"Nome", {6, 17, 286, 21}},     {"Cidade", {5, 119, 212, 21}},
                                                    {"Estado", {224, 119, 67, 21}}, {"FRamal", {211, 187, 80, 21}},
                                                    {"btnOK", {154, 281, 65, 23}},  {"BtnCancelar", {226, 281, 65, 23}}};
    for (const auto& [name, place] : places)
        EXPECT_EQ(dialog->findChild<QWidget*>(QString::fromLatin1(name))->geometry(), place) << name;
}

TEST_F(EditDialog, NameIsSelectedWhenShown)
{
    QString selected;
    ModalAnswer look([&](QWidget*) {
        selected = dialog->Nome()->selectedText();
        ModalAnswer::PressButton(dialog.get(), QStringLiteral("Cancelar"));
    });
    // Set before the dialog is shown, because the selection under test is made by the showing.
    dialog->Nome()->SetText(QStringLiteral("Maria Souza"));
    dialog->ShowModal();
    EXPECT_EQ(selected, QStringLiteral("Maria Souza"));
}

TEST_F(EditDialog, EveryLabelShowsItsWholeText)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // The text is measured in the label's own font, so a wider font or a longer caption fails
        // here; the bound of 60 keeps a label from being widened without end.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
        EXPECT_LE(label->width(), 60) << label->text().toStdString();
    }
}

TEST_F(EditDialog, ABoxReachedByTheKeyboardSelectsItsTextAClickedOneDoesNot)
{
    QString tabbedSelection, clickedSelection;
    ModalAnswer walk([&](QWidget*) {
        dialog->Box(Field::Endereco)->SetText(QStringLiteral("Rua das Flores, 12"));
        dialog->Box(Field::Bairro)->SetText(QStringLiteral("Centro"));
        // Endereco follows Nome in the tab order, so one Tab reaches it.
        QTest::keyClick(dialog->Nome(), Qt::Key_Tab);
        tabbedSelection = dialog->Box(Field::Endereco)->selectedText();
        QTest::mouseClick(dialog->Box(Field::Bairro), Qt::LeftButton, Qt::NoModifier, QPoint(4, 10));
        clickedSelection = dialog->Box(Field::Bairro)->selectedText();
        ModalAnswer::PressButton(dialog.get(), QStringLiteral("Cancelar"));
    });
    dialog->ShowModal();
    EXPECT_EQ(tabbedSelection, QStringLiteral("Rua das Flores, 12"));
    EXPECT_TRUE(clickedSelection.isEmpty()) << clickedSelection.toStdString();
}

TEST_F(EditDialog, ARestoreAfterMinimisingLeavesTheNameAsTheUserLeftIt)
{
    // Starts as true, so the test fails if the callback never runs.
    bool selectedAfterRestore = true;
    QString textAfter;
    ModalAnswer restore([&](QWidget*) {
        // The name is selected when the dialog appears; without this the typed " Filho" would
        // replace it.
        dialog->Nome()->end(false);
        QTest::keyClicks(dialog->Nome(), QStringLiteral(" Filho"));
        dialog->setWindowState(Qt::WindowMinimized);
        dialog->setWindowState(Qt::WindowNoState);
        selectedAfterRestore = dialog->Nome()->hasSelectedText();
        // Shows where the cursor is: the mark lands behind "Filho" only if the restore neither
        // moved the cursor nor selected the text.
        QTest::keyClicks(dialog->Nome(), QStringLiteral("!"));
        textAfter = dialog->Nome()->text();
        ModalAnswer::PressButton(dialog.get(), QStringLiteral("Cancelar"));
    });
    dialog->Nome()->SetText(QStringLiteral("Maria Souza"));
    dialog->ShowModal();
    EXPECT_FALSE(selectedAfterRestore);
    EXPECT_EQ(textAfter, QStringLiteral("Maria Souza Filho!"));
}
