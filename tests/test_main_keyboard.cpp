/*
 * Sends key presses to the main window and checks where the focus, the selection, the page and the
 * focus mark end up. The focused widget, SelectedCard and FirstRecord are separate: a page turn
 * can clear the selection while a card has the focus. The fixture shows and activates the window,
 * then sends each key to the focused widget, so the steps of a test build on one another. Where a
 * dialog is expected, a ModalAnswer is set up first and has answered it by the time the key press
 * or click returns.
 */
#include "main_window_fixture.h"

#include "find_dialog.h"
#include "focus_mark.h"
#include "hot_spot.h"
#include "limited_edit.h"
#include "main_keys.h"
#include "modal_answer.h"
#include "quintavo_inclui_edita.h"
#include "quintavo_escolhe_telefone.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>


class MainKeyboard : public MainWindowFixture {
protected:
    // The wait matters because QApplication::focusWidget() reports nothing until the window is
    // active, and the tests read the focus from there.
    void ShowAndActivate(int records)
    {
        AddNames(NumberedNames(records));
        ShowMainWindow();
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    }

    // A real key, to whatever has the focus, as the keyboard would send it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Looked up anew for each key, since the key before may have moved the focus. With no
        // focus the main window itself gets the key.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &Main(), static_cast<Qt::Key>(key), modifiers);
    }

    QWidget* CardWidget(int slot) { return Main().Card(slot).PanelBase; }
    // Slots count from 1, so 0 is free to mean that the focus is on a hot spot or nowhere.
    int FocusedSlot()
    {
        for (int slot = 1; slot <= 4; ++slot) {
            if (QApplication::focusWidget() == CardWidget(slot))
                return slot;
        }
        return 0;
    }
    QString FocusedName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
    FocusMark* Mark() { return Main().Keys()->Mark(); }
};

TEST_F(MainKeyboard, TabGoesThroughTheCardsShownThenTheHotSpotsFromLeftToRight)
{
    ShowAndActivate(6);
    // The window's activation puts the focus on the first card, without a mark.
    EXPECT_EQ(FocusedSlot(), 1);
    EXPECT_FALSE(Mark()->isVisible());

    // A full round of fourteen stops: the three cards after the first, the ten hot spots, then
    // back to the first card.
    const QStringList order = {"PanelBase2", "PanelBase3", "PanelBase4", "ImgAnterior", "ImgAdiciona",
                               "ImgProcura", "ImgAltera",  "ImgOpcoes",  "ImgEMail",    "ImgDiscar",
                               "ImgExcluir", "ImgSair",    "ImgProximo", "PanelBase1"};
    QStringList visited;
    for (qsizetype i = 0; i < order.size(); ++i) {
        Press(Qt::Key_Tab);
        visited << FocusedName();
    }
    EXPECT_EQ(visited, order);
    // Going back from the first card wraps to ImgProximo, which the Space below then presses to
    // turn the page.
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(FocusedName(), QStringLiteral("ImgProximo"));

    // The second page shows two cards; the hidden ones are passed over.
    Press(Qt::Key_Space);
    ASSERT_EQ(Main().FirstRecord, 5);
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), QStringLiteral("PanelBase1"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), QStringLiteral("PanelBase2"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedName(), QStringLiteral("ImgAnterior"));
}

TEST_F(MainKeyboard, TheMarkShowsOnlyOnceTheKeyboardHasMovedTheFocus)
{
    // Six records give the second page that the two clicks need; they end on the first page again,
    // so slot 3 is filled.
    ShowAndActivate(6);
    // The mouse moves the focus too, and turns pages under it: no mark.
    ClickHotSpot("ImgProximo");
    ClickHotSpot("ImgAnterior");
    PressCard(3);
    EXPECT_EQ(FocusedSlot(), 3);
    EXPECT_FALSE(Mark()->isVisible());

    Press(Qt::Key_Tab);
    ASSERT_TRUE(Mark()->isVisible());
    // On a card the mark lies 3 pixels inside each edge; on a hot spot it covers the same
    // rectangle as the hot spot.
    EXPECT_EQ(Mark()->geometry(), CardWidget(4)->geometry().adjusted(3, 3, -3, -3));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Mark()->geometry(), Main().HotSpot(QStringLiteral("ImgAnterior"))->geometry());
    // Once shown, it follows the focus wherever it goes, a click's included.
    PressCard(2);
    EXPECT_TRUE(Mark()->isVisible());
    EXPECT_EQ(Mark()->geometry(), CardWidget(2)->geometry().adjusted(3, 3, -3, -3));
}

TEST_F(MainKeyboard, ArrowsAndPageKeysMoveTheFocusTheSelectionAndThePage)
{
    // Nine records make pages starting at 1, 5 and 9, the last with a single card.
    ShowAndActivate(9);
    // State expected after each key, starting from the one before. Slots run down the columns, 1
    // and 2 on the left, 3 and 4 on the right: Right goes from 2 to 4 but stays put on 3. Down
    // from 4 turns to the page at record 5 and lands on slot 1, and Up from there returns to slot
    // 4.
    const struct {
        int key;
        int firstRecord;
        int selected;
        int focused;
    } steps[] = {
        {Qt::Key_Space, 1, 1, 1},    {Qt::Key_Down, 1, 2, 2},     {Qt::Key_Right, 1, 4, 4},  {Qt::Key_Left, 1, 2, 2},
        {Qt::Key_Up, 1, 1, 1},       {Qt::Key_Up, 1, 1, 1},       {Qt::Key_Right, 1, 3, 3},  {Qt::Key_Right, 1, 3, 3},
        {Qt::Key_Down, 1, 4, 4},     {Qt::Key_Down, 5, 1, 1},     {Qt::Key_Up, 1, 4, 4},     {Qt::Key_PageDown, 5, 4, 4},
        {Qt::Key_PageDown, 9, 0, 1}, {Qt::Key_Down, 9, 0, 1},     {Qt::Key_PageUp, 5, 0, 1}, {Qt::Key_End, 9, 1, 1},
        {Qt::Key_Home, 1, 1, 1},     {Qt::Key_PageDown, 5, 1, 1}, {Qt::Key_Up, 1, 4, 4},     {Qt::Key_PageUp, 1, 4, 4},
    };
    int step = 0;
    // Paging keeps the slot when it is filled. From slot 4 on page 5, PageDown reaches page 9,
    // where slot 4 is empty: the selection becomes 0 and the focus falls to slot 1. PageUp does
    // not bring the selection back; End selects again.
    for (const auto& s : steps) {
        Press(s.key);
        ++step;
        EXPECT_EQ(Main().FirstRecord, s.firstRecord) << "step " << step;
        EXPECT_EQ(Main().SelectedCard, s.selected) << "step " << step;
        EXPECT_EQ(FocusedSlot(), s.focused) << "step " << step;
    }
    EXPECT_TRUE(Mark()->isVisible());
}

TEST_F(MainKeyboard, EnterAltersAndDeleteDeletesTheFocusedCardWithItsQuestion)
{
    ShowAndActivate(6);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusedSlot(), 3);
    {
        QString shownName;
        // The name is copied out while the dialog is open, because the press on Cancelar ends it.
        ModalAnswer cancel([&](QWidget* modal) {
            shownName = formEditaDados->Box(Field::Nome)->text();
            ModalAnswer::PressButton(modal, QStringLiteral("Cancelar"));
        });
        Press(Qt::Key_Return);
        ASSERT_TRUE(cancel.Answered());
        EXPECT_EQ(shownName, QStringLiteral("Contato 03"));
    }
    // The card that Enter worked on stays selected although the dialog was cancelled.
    EXPECT_EQ(Main().SelectedCard, 3);

    QString description;
    auto readAndAnswer = [&](const QString& answer) {
        // The inner lambda runs after readAndAnswer has returned, so it holds its own copy of the
        // answer; description is shared by reference and overwritten by each question.
        return [&description, answer](QWidget* modal) {
            description = modal->accessibleDescription();
            ModalAnswer::PressButton(modal, answer);
        };
    };
    {
        ModalAnswer no(readAndAnswer(QStringLiteral("Não")));
        Press(Qt::Key_Delete);
        ASSERT_TRUE(no.Answered());
        EXPECT_EQ(no.Text(), QStringLiteral("Deseja realmente excluir este registro?"));
        EXPECT_EQ(description, QStringLiteral("Registro: Contato 03"));
    }
    EXPECT_EQ(NamesInOrder().size(), 6);
    {
        ModalAnswer yes(readAndAnswer(QStringLiteral("Sim")));
        // Declining left the focus on slot 3, so Down moves to slot 4 and the question must name
        // the new card.
        Press(Qt::Key_Down);
        Press(Qt::Key_Delete);
        ASSERT_TRUE(yes.Answered());
        EXPECT_EQ(description, QStringLiteral("Registro: Contato 04"));
    }
    EXPECT_FALSE(NamesInOrder().contains(QStringLiteral("Contato 04")));
    // The contact after the deleted one moves up into its slot.
    EXPECT_EQ(Main().Card(4).Nome->text(), QStringLiteral("Contato 05"));
}

TEST_F(MainKeyboard, SpaceOrEnterOnAHotSpotRunsItsCommandAndCtrlFFinds)
{
    ShowAndActivate(6);
    Main().HotSpot(QStringLiteral("ImgProximo"))->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space);
    EXPECT_EQ(Main().FirstRecord, 5);
    Main().HotSpot(QStringLiteral("ImgAnterior"))->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Enter);
    EXPECT_EQ(Main().FirstRecord, 1);
    {
        ModalAnswer cancel(QStringLiteral("Cancelar"));
        Main().HotSpot(QStringLiteral("ImgAdiciona"))->setFocus(Qt::TabFocusReason);
        Press(Qt::Key_Return);
        ASSERT_TRUE(cancel.Answered());
        EXPECT_EQ(cancel.ClassName(), QStringLiteral("TformEditaDados"));
    }
    // Each command keeps its own rules: nothing selected, nothing to alter.
    Main().HotSpot(QStringLiteral("ImgAltera"))->setFocus(Qt::TabFocusReason);
    // No ModalAnswer waits here, since the command is expected to return without opening a dialog.
    Press(Qt::Key_Space);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    EXPECT_FALSE(Main().Find()->isVisible());
    // The focus is still on a hot spot, and the shortcut must work from there. The find window is
    // visible once the key press returns, so it does not block as the edit dialog does.
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Main().Find()->isVisible());
}

TEST_F(MainKeyboard, TheChoosePhoneListSaysWhichNumberIsWhich)
{
    {
        TableSession session(table);
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("Ana"));
        table.SetField(Field::Fone, QStringLiteral("5550-0101"));
        table.SetField(Field::Celular, QStringLiteral("95550-0202"));
        table.PostRecord();
    }
    ShowMainWindow();
    // Dialling works on the selected record, so the card is selected before the hot spot is
    // clicked.
    PressCard(1);
    QStringList texts, descriptions;
    ModalAnswer look([&](QWidget* modal) {
        // The combo is read while its dialog is open. The item text holds the bare number and the
        // accessible description says which kind it is; the two filled phone fields give two
        // entries.
        QComboBox* combo = FormEscolheTelefone->Combo;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            descriptions << combo->itemData(i, Qt::AccessibleDescriptionRole).toString();
        }
        ModalAnswer::PressButton(modal, QStringLiteral("Cancelar"));
    });
    ClickHotSpot("ImgDiscar");
    ASSERT_TRUE(look.Answered());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("5550-0101"), QStringLiteral("95550-0202")}));
    EXPECT_EQ(descriptions, (QStringList{QStringLiteral("Telefone"), QStringLiteral("Celular")}));
}
