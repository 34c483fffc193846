/*
 * Drives the add, alter, delete and exit commands of the main window through clicks on its icons
 * and through cards dragged onto them. Commands open modal windows that would block the test, so a
 * ModalAnswer is set up before each click or drop and is asked afterwards whether it was used.
 * Results are checked in the table as well as on the cards, because the two can differ until the
 * page is refreshed. Pages hold four cards, and FirstRecord is the position of the record in slot
 * 1.
 */
#include "main_window_fixture.h"

#include "GradBtn.h"
#include "event_loop_idle.h"
#include "hot_spot.h"
#include "layout_version.h"
#include "limited_edit.h"
#include "modal_answer.h"
#include "previous_layout.h"
#include "quintavo_inclui_edita.h"
#include "raw_table.h"

#include <QLabel>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

// Answers the edit dialog: types over the given boxes, then presses a button.
ModalAnswer::Action FillEditDialog(std::vector<std::pair<Field, QString>> values, QString button)
{
    // Boxes that are not listed keep what the command put there. The values are moved into the
    // returned function because it runs later, when the dialog is open and the caller's arguments
    // are gone.
    return [values = std::move(values), button](QWidget*) {
        for (const auto& [field, text] : values)
            formEditaDados->Box(field)->setText(text);
        ModalAnswer::PressButton(formEditaDados, button);
    };
}

// Runs what the drop set going, the command's modal window included.
void Settle()
{
    EXPECT_TRUE(RunEventLoopUntilIdle());
}

}  // namespace

// Nine names make two full pages and a third with one card: FirstRecord is 1, 5 or 9. They are
// added before the window is shown, so that its first page is already filled.
class RecordCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        AddNames(NumberedNames(9));
        ShowMainWindow();
    }
};

TEST_F(RecordCommands, AddOkStoresTheContactAsTypedWithoutMovingThePage)
{
    // The spaces at both ends must survive the store. The leading ones also sort the name ahead of
    // "Contato 01", so it takes slot 1 while FirstRecord stays 1.
    ModalAnswer edit(FillEditDialog({{Field::Nome, QStringLiteral("  Contato 00 ")}, {Field::Cidade, QStringLiteral("Natal")}},
                                    QStringLiteral("OK")));
    ClickHotSpot("ImgAdiciona");
    ASSERT_TRUE(edit.Answered());
    EXPECT_EQ(NamesInOrder().size(), 10);
    EXPECT_TRUE(NamesInOrder().contains(QStringLiteral("  Contato 00 ")));
    EXPECT_EQ(Main().FirstRecord, 1);
    EXPECT_EQ(Main().Card(1).Nome->text(), QStringLiteral("  Contato 00 "));
}

TEST_F(RecordCommands, AddEmptiesTheBoxesFirstAndCancelTouchesNothing)
{
    // Text left in a box from an earlier use; the add command must clear it before the dialog
    // shows. The box is read inside the answer, the moment at which a user would see it.
    formEditaDados->Box(Field::Cidade)->setText(QStringLiteral("restos"));
    QString cityWhenShown;
    ModalAnswer edit([&](QWidget*) {
        cityWhenShown = formEditaDados->Box(Field::Cidade)->text();
        ModalAnswer::PressButton(formEditaDados, QStringLiteral("Cancelar"));
    });
    ClickHotSpot("ImgAdiciona");
    ASSERT_TRUE(edit.Answered());
    EXPECT_TRUE(cityWhenShown.isEmpty());
    EXPECT_EQ(NamesInOrder(), NumberedNames(9));
}

TEST_F(RecordCommands, DuplicateNameOnAddOrAlterShowsItsMessageAndChangesNothing)
{
    const struct {
        const char* hotSpot;
        const char* message;
    } cases[] = {
        {"ImgAdiciona", "Não foi possível incluir o registro. É provável que este nome já esteja cadastrado."},
        {"ImgAltera", "Não foi possível executar a alteração. É provável que este nome já esteja cadastrado."},
    };
    // Only the alter case needs a selection. Adding ignores it, so one press serves both.
    PressCard(1);
    for (const auto& c : cases) {
        ModalAnswer edit(FillEditDialog({{Field::Nome, QStringLiteral("Contato 03")}, {Field::Bairro, QStringLiteral("X")}},
                                        QStringLiteral("OK")));
        std::unique_ptr<ModalAnswer> notice;
        // A command that fails opens two windows in turn, first the dialog and then the message.
        // The zero timer makes the second answer only once an event loop runs during the click, so
        // the answer for the dialog is already waiting by then. If no loop ran, notice is still
        // null, hence the test of the pointer before Answered().
        QTimer::singleShot(0, [&] { notice = std::make_unique<ModalAnswer>(QStringLiteral("OK")); });
        ClickHotSpot(c.hotSpot);
        ASSERT_TRUE(edit.Answered()) << c.hotSpot;
        ASSERT_TRUE(notice && notice->Answered()) << c.hotSpot;
        EXPECT_EQ(notice->Text(), QString::fromUtf8(c.message));
        EXPECT_EQ(notice->Title(), QStringLiteral("Quintavo Prontix"));
        EXPECT_EQ(notice->Icon(), QMessageBox::NoIcon);
        EXPECT_EQ(NamesInOrder(), NumberedNames(9)) << c.hotSpot;
        // Bairro was typed as "X" together with the repeated name. Finding it still empty in
        // "Contato 01" shows that the refused alteration wrote none of its fields.
        TableSession session(table);
        table.FindNearestName(QStringLiteral("Contato 01"));
        EXPECT_TRUE(table.GetField(Field::Bairro).isEmpty());
    }
}

// A table that an earlier version wrote to, left with names without keys, on a full disk:
// a file size limit of this process stands in for it, so that the journal the settling
// needs cannot be written. The cards still show, in name order; add and alter say that
// they could not write, and the next opening that can write settles the table.
class UnsettledTableOnAFullDisk : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Inserted from "Contato 06" down to "Contato 01", so that the order of insertion cannot
        // pass for name order.
        QStringList names = NumberedNames(6);
        std::reverse(names.begin(), names.end());
        for (const QString& name : names)
            ASSERT_EQ(RawTable().Run(kPreviousInsert, {name}), SQLITE_DONE);
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &fileSize_), 0);
        // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets
        // the write fail with an error that the program can report. This must come before the
        // limit is set.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops, to one byte. The hard limit keeps its value, so the soft one
        // can be raised again without privileges.
        const rlimit full{1, fileSize_.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        // Waits for an error window while the main window opens. None may come: showing the cards
        // needs no write.
        const ModalAnswer errorReport(QStringLiteral("OK"));
        ShowMainWindow();
        ASSERT_FALSE(errorReport.Answered()) << errorReport.Text().toStdString();
    }

    // The limit covers the whole process, so it is lifted before the base class cleans up, and
    // also when a test stopped halfway.
    void TearDown() override
    {
        EndFullDisk();
        MainWindowFixture::TearDown();
    }

    // Runs twice when a test has already called it. The second call sets the same saved values
    // again and changes nothing.
    void EndFullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &fileSize_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limit and the handler found at the start, kept for EndFullDisk.
    rlimit fileSize_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(UnsettledTableOnAFullDisk, ShowsItsCardsInNameOrderAndOnlyTheWritesFail)
{
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(Main().Card(slot).Nome->text(), NumberedNames(6).at(slot - 1)) << slot;
    const struct {
        const char* hotSpot;
        const char* message;
    } cases[] = {
        {"ImgAdiciona", "Não foi possível incluir o registro. É provável que este nome já esteja cadastrado."},
        {"ImgAltera", "Não foi possível executar a alteração. É provável que este nome já esteja cadastrado."},
    };
    // Selects "Contato 02" for the alter case. After each failed write the card must still show
    // that name and not the "Contato 99" typed in the dialog.
    PressCard(2);
    for (const auto& c : cases) {
        ModalAnswer edit(FillEditDialog({{Field::Nome, QStringLiteral("Contato 99")}}, QStringLiteral("OK")));
        std::unique_ptr<ModalAnswer> notice;
        QTimer::singleShot(0, [&] { notice = std::make_unique<ModalAnswer>(QStringLiteral("OK")); });
        ClickHotSpot(c.hotSpot);
        ASSERT_TRUE(edit.Answered()) << c.hotSpot;
        ASSERT_TRUE(notice && notice->Answered()) << c.hotSpot;
        EXPECT_EQ(notice->Text(), QString::fromUtf8(c.message));
        EXPECT_EQ(Main().Card(2).Nome->text(), QStringLiteral("Contato 02")) << c.hotSpot;
    }

    // From here on the table can be written. NamesInOrder comes first, as the opening that settles
    // the table; only then can the count of names without a key be 0.
    EndFullDisk();
    EXPECT_EQ(NamesInOrder(), NumberedNames(6));
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos WHERE ChaveNome IS NULL"), QStringList{QStringLiteral("0")});
}

// A table a newer program wrote shows its cards, and add, alter and delete say why they
// write nothing, where a failed add or alter otherwise guesses at a repeated name.
TEST_F(RecordCommands, ATableOfANewerLayoutSaysWhyNothingIsWritten)
{
    // One above the highest layout this program knows. The window is already open with its cards
    // shown, so the commands have to notice the change when they run.
    const QByteArray newer = "PRAGMA user_version = " + QByteArray::number(LayoutVersion::Latest() + 1);
    ASSERT_EQ(RawTable().Execute(newer.constData()), SQLITE_OK);
    const QString why = QStringLiteral("a tabela foi gravada por uma versão mais nova do Quintavo (estrutura %1; esta "
                                       "versão conhece até a %2) e aqui só pode ser lida")
                            .arg(LayoutVersion::Latest() + 1)
                            .arg(LayoutVersion::Latest());
    PressCard(2);
    // The table refuses only at the write, so the edit dialog still opens and takes the name
    // before the message appears.
    for (const char* hotSpot : {"ImgAdiciona", "ImgAltera"}) {
        ModalAnswer edit(FillEditDialog({{Field::Nome, QStringLiteral("Contato 99")}}, QStringLiteral("OK")));
        std::unique_ptr<ModalAnswer> notice;
        QTimer::singleShot(0, [&] { notice = std::make_unique<ModalAnswer>(QStringLiteral("OK")); });
        ClickHotSpot(hotSpot);
        ASSERT_TRUE(edit.Answered()) << hotSpot;
        ASSERT_TRUE(notice && notice->Answered()) << hotSpot;
        EXPECT_EQ(notice->Text(), QStringLiteral("Não foi possível gravar o registro \"Contato 99\": ") + why) << hotSpot;
    }
    ModalAnswer yes(QStringLiteral("Sim"));
    std::unique_ptr<ModalAnswer> report;
    // Deleting also opens two windows, the question and then the report, so the second answer is
    // again made from a zero timer.
    QTimer::singleShot(0, [&] { report = std::make_unique<ModalAnswer>(QStringLiteral("OK")); });
    ClickHotSpot("ImgExcluir");
    ASSERT_TRUE(yes.Answered());
    ASSERT_TRUE(report && report->Answered());
    // The report may say more than the reason, so the text is searched and not compared whole.
    EXPECT_TRUE(report->Text().contains(QStringLiteral("Não foi possível excluir o registro \"Contato 02\": ") + why))
        << report->Text().toStdString();
    EXPECT_EQ(NamesInOrder(), NumberedNames(9));
    EXPECT_EQ(VisibleNames(), NumberedNames(4));
}

TEST_F(RecordCommands, AlterMovesTheRecordAndCancelStillRefreshes)
{
    PressCard(1);
    ModalAnswer edit(FillEditDialog({{Field::Nome, QStringLiteral("Contato 99")}}, QStringLiteral("OK")));
    ClickHotSpot("ImgAltera");
    ASSERT_TRUE(edit.Answered());
    // "Contato 01" became "Contato 99" and went to the end, so the page now shows 02 to 05. Slot 1
    // stays selected and holds "Contato 02".
    EXPECT_EQ(VisibleNames(), NumberedNames(5).mid(1));
    EXPECT_EQ(NamesInOrder().last(), QStringLiteral("Contato 99"));

    QString nameShown;
    QString cardWhileOpen;
    ModalAnswer cancel([&](QWidget*) {
        nameShown = formEditaDados->Nome()->text();
        cardWhileOpen = Main().Card(1).Nome->text();
        ModalAnswer::PressButton(formEditaDados, QStringLiteral("Cancelar"));
    });
    // Adds a record behind the window's back. Position 1 of the table is now "Contato 00" while
    // card 1 still shows "Contato 02", so the dialog tells which of the two the command reads.
    AddNames({QStringLiteral("Contato 00")});
    ClickHotSpot("ImgAltera");
    EXPECT_EQ(nameShown, QStringLiteral("Contato 00")) << "the command reads the table, not the card";
    EXPECT_EQ(cardWhileOpen, QStringLiteral("Contato 02"));
    EXPECT_EQ(Main().Card(1).Nome->text(), QStringLiteral("Contato 00")) << "the page was refreshed";
}

TEST_F(RecordCommands, AlterOrDeleteWithoutASelectionDoesNothing)
{
    // One answer waits over both clicks. The event loop then runs until idle, so that a window
    // opened late would be caught before the check.
    ModalAnswer anything(QStringLiteral("Cancelar"), 300);
    ClickHotSpot("ImgAltera");
    ClickHotSpot("ImgExcluir");
    ASSERT_TRUE(RunEventLoopUntilIdle());
    EXPECT_FALSE(anything.Answered());
}

TEST_F(RecordCommands, DeleteAsksAndRemovesExactlyTheSelectedRecord)
{
    PressCard(3);
    ModalAnswer no(QStringLiteral("Não"));
    ClickHotSpot("ImgExcluir");
    ASSERT_TRUE(no.Answered());
    EXPECT_EQ(no.Text(), QStringLiteral("Deseja realmente excluir este registro?"));
    EXPECT_EQ(no.Title(), QStringLiteral("Quintavo"));
    EXPECT_EQ(no.Icon(), QMessageBox::Question);
    EXPECT_EQ(no.DefaultButton(), QMessageBox::Yes);
    EXPECT_EQ(NamesInOrder().size(), 9);

    ModalAnswer yes(QStringLiteral("Sim"));
    ClickHotSpot("ImgExcluir");
    ASSERT_TRUE(yes.Answered());
    EXPECT_FALSE(NamesInOrder().contains(QStringLiteral("Contato 03")));
    // The selection belongs to the slot, not to the record: slot 3 stays selected and now holds
    // "Contato 04", which moved up.
    EXPECT_EQ(Main().SelectedCard, 3);
    EXPECT_EQ(Main().Card(3).Nome->text(), QStringLiteral("Contato 04"));
}

TEST_F(RecordCommands, DeletingTheOnlyRecordOfTheLastPageMovesBackAndSlot1StaysSelected)
{
    // Two page turns go from record 1 to 5 and then 9, where "Contato 09" stands alone in slot 1.
    ClickHotSpot("ImgProximo");
    ClickHotSpot("ImgProximo");
    ASSERT_EQ(Main().FirstRecord, 9);
    PressCard(1);
    ModalAnswer yes(QStringLiteral("Sim"));
    ClickHotSpot("ImgExcluir");
    // With eight records left, position 9 no longer exists, so the page goes back four to show 05
    // to 08. Slot 1 stays selected but now means "Contato 05".
    EXPECT_EQ(Main().FirstRecord, 5);
    EXPECT_EQ(Main().SelectedCard, 1);
    EXPECT_EQ(VisibleNames(), NumberedNames(8).mid(4));
}

TEST_F(RecordCommands, DeletingTheRecordOfASlotLeftEmptyClearsTheSelection)
{
    // Deleting "Contato 09" first leaves a full last page, 05 to 08, with "Contato 08" in slot 4.
    // The inner block ends the first answer before the second one is made.
    ClickHotSpot("ImgProximo");
    ClickHotSpot("ImgProximo");
    PressCard(1);
    {
        ModalAnswer yes(QStringLiteral("Sim"));
        ClickHotSpot("ImgExcluir");
    }
    ASSERT_EQ(Main().FirstRecord, 5);
    PressCard(4);
    ASSERT_EQ(Main().Card(4).Nome->text(), QStringLiteral("Contato 08"));
    ModalAnswer yes(QStringLiteral("Sim"));
    ClickHotSpot("ImgExcluir");
    // Three records remain on the page, so it stays at 5. No record moves up into slot 4, and a
    // selection left there would point past the end of the table.
    EXPECT_EQ(Main().FirstRecord, 5);
    EXPECT_EQ(Main().SelectedCard, 0) << "slot 4 is empty now";
    EXPECT_EQ(VisibleNames(), NumberedNames(7).mid(4));
    EXPECT_TRUE(Main().Card(4).PanelBase->isHidden());
}

TEST_F(RecordCommands, AMiddleButtonDragHoldsTheMouseUntilALeftReleaseDropsWhereThePointerIs)
{
    QWidget* rec = Main().Card(1).Rec;
    const QPoint start(100, 100);
    // The events are sent to the card, so the centre of the icon is translated from the window's
    // coordinates to the card's.
    const QPoint overOptions = rec->mapFrom(&Main(), Main().HotSpot(QStringLiteral("ImgOpcoes"))->geometry().center());
    QTest::mousePress(rec, Qt::MiddleButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, overOptions, rec->mapToGlobal(overOptions), Qt::NoButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QApplication::sendEvent(rec, &move);
    // The middle button is already up in this event, so it is named as the button that changed
    // while the buttons still held are none.
    QMouseEvent up(QEvent::MouseButtonRelease, overOptions, rec->mapToGlobal(overOptions), Qt::MiddleButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(rec, &up);
    EXPECT_EQ(QWidget::mouseGrabber(), rec) << "the drag goes on and holds the mouse";
    EXPECT_NE(QApplication::overrideCursor(), nullptr);

    {
        // Gone before the next answer waits, so that it cannot take the question.
        ModalAnswer anything(QStringLiteral("Cancelar"), 300);
        ClickHotSpot("ImgOpcoes");
        ASSERT_TRUE(RunEventLoopUntilIdle());
        EXPECT_FALSE(anything.Answered()) << "the left release dropped the card on the options icon, which refuses it";
    }
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Grabber and cursor are free again; a full drag to the delete icon now shows that no other
    // state of the old one is left.
    ModalAnswer question(QStringLiteral("Não"));
    DropCardOn(2, "ImgExcluir");
    Settle();
    EXPECT_TRUE(question.Answered()) << "a new drag after the drop works as ever";
}

TEST_F(RecordCommands, ACardDroppedOnACommandIconRunsThatCommand)
{
    ModalAnswer question(QStringLiteral("Não"));
    // The answer is set up before the drop, and Settle then runs the event loop, because the
    // command need not have run when the drop returns.
    DropCardOn(2, "ImgExcluir");
    Settle();
    ASSERT_TRUE(question.Answered());
    EXPECT_EQ(question.Text(), QStringLiteral("Deseja realmente excluir este registro?"));
    EXPECT_EQ(Main().SelectedCard, 2);

    ModalAnswer edit(QStringLiteral("Cancelar"));
    DropCardOn(4, "ImgAltera");
    Settle();
    ASSERT_TRUE(edit.Answered());
    EXPECT_EQ(formEditaDados->Nome()->text(), QStringLiteral("Contato 04"));
}

TEST_F(RecordCommands, DropsElsewhereAreRefused)
{
    // A fresh answer for each icon keeps one failure from hiding the next. The window staying
    // visible covers ImgSair, and FirstRecord still at 1 after the loop covers the two paging
    // icons.
    for (const char* refusing : {"ImgAdiciona", "ImgProcura", "ImgOpcoes", "ImgSair", "ImgAnterior", "ImgProximo"}) {
        ModalAnswer anything(QStringLiteral("Cancelar"), 200);
        DropCardOn(1, refusing);
        ASSERT_TRUE(RunEventLoopUntilIdle());
        EXPECT_FALSE(anything.Answered()) << refusing;
        EXPECT_TRUE(Main().isVisible()) << refusing;
    }
    // Asks the drag-over handler directly about two cards: a card is no place to drop another one.
    EXPECT_FALSE(Main().ImgImgDragOver(Main().Card(3).Rec, Main().Card(1).Rec));
    EXPECT_EQ(Main().FirstRecord, 1);
}

TEST_F(RecordCommands, ShortMovesAndEscapeDoNotDrop)
{
    ModalAnswer anything(QStringLiteral("Não"), 300);
    QWidget* rec = Main().Card(1).Rec;
    const QPoint toDelete = rec->mapFrom(&Main(), Main().HotSpot(QStringLiteral("ImgExcluir"))->geometry().center());
    // The first attempt moves just 39 pixels before the release. The second goes all the way to
    // the delete icon, but Escape comes between the move and the release, so the release must find
    // no drag to finish.
    DragCard(1, QPoint(39, 0));
    QTest::mousePress(rec, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent far(QEvent::MouseMove, toDelete, rec->mapToGlobal(toDelete), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rec, &far);
    QTest::keyClick(&Main(), Qt::Key_Escape);
    QMouseEvent up(QEvent::MouseButtonRelease, toDelete, rec->mapToGlobal(toDelete), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(rec, &up);
    ASSERT_TRUE(RunEventLoopUntilIdle());
    EXPECT_FALSE(anything.Answered());
    EXPECT_EQ(Main().SelectedCard, 1);
}

TEST_F(RecordCommands, ReleasingTheRightButtonAlsoDrops)
{
    ModalAnswer question(QStringLiteral("Não"));
    QWidget* rec = Main().Card(1).Rec;
    const QPoint target = rec->mapFrom(&Main(), Main().HotSpot(QStringLiteral("ImgExcluir"))->geometry().center());
    // DragCard takes a distance, not a place, so the starting point (100, 100) on the card is
    // subtracted from the target.
    DragCard(1, target - QPoint(100, 100), Qt::RightButton);
    Settle();
    EXPECT_TRUE(question.Answered());
}

TEST_F(RecordCommands, ExitClosesTheMainWindow)
{
    // No answer waits here: the window must close on the click without asking anything.
    ClickHotSpot("ImgSair");
    EXPECT_FALSE(Main().isVisible());
}
