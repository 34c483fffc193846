/*
 * Tests the search by name from the main window: a text goes into the find dialog, and the window
 * turns to the page that holds the nearest name and selects its card. One modeless dialog serves
 * all searches and keeps its text, so helpers clear it before typing. Results are read from the
 * first record of the page, the selected card and the names shown.
 */
#include "main_window_fixture.h"

#include "app_paths.h"
#include "event_loop_idle.h"
#include "find_dialog.h"
#include "modal_answer.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using FindByName = MainWindowFixture;

namespace {

// Each character travels as the text of a key event with no real key code, so it need not exist on
// a keyboard. The box is cleared first because the last search is still in it.
void TypeAndFind(TFindDialog* find, const QString& text)
{
    find->TextBox()->clear();
    for (const QChar c : text) {
        const QString one(c);
        QTest::sendKeyEvent(QTest::KeyAction::Click, find->TextBox(), Qt::Key_unknown, one, Qt::NoModifier);
    }
    QTest::mouseClick(find->FindButton(), Qt::LeftButton);
}

}  // namespace

TEST_F(FindByName, TurnsToThePageOfTheNearestNameAndSelectsIt)
{
    AddNames(NumberedNames(9) << QStringLiteral("João Silva") << QStringLiteral("Zélia"));
    ShowMainWindow();
    // A page has four cards, so pages start at records 1, 5 and 9. "Contato 08" is record 8, card
    // 4 of the page from 5. "joao" matches without case or accent at record 10, card 2 of the page
    // from 9. "Zz" sorts behind every name and falls back to the last, record 11.
    const struct {
        const char* text;
        int firstRecord;
        int selectedCard;
        const char* name;
    } cases[] = {
        {"Contato 08", 5, 4, "Contato 08"}, {"Contato 05", 5, 1, "Contato 05"}, {"Contato 01", 1, 1, "Contato 01"},
        {"Contato 0", 1, 1, "Contato 01"},  {"joao", 9, 2, "João Silva"},       {"Zz", 9, 3, "Zélia"},
        {"", 1, 1, "Contato 01"},           {"J", 9, 2, "João Silva"},
    };
    // Each search starts from the page the last one left, so turning back is covered too: "Contato
    // 01" comes after a search that ended on record 5.
    for (const auto& c : cases) {
        Main().ImgProcuraClick();
        TypeAndFind(Main().Find(), QString::fromUtf8(c.text));
        EXPECT_EQ(Main().FirstRecord, c.firstRecord) << c.text;
        EXPECT_EQ(Main().SelectedCard, c.selectedCard) << c.text;
        EXPECT_EQ(Main().Card(c.selectedCard).Nome->text(), QString::fromUtf8(c.name)) << c.text;
        // The dialog's closing may still be queued, so the loop has to run dry before its
        // visibility is read.
        ASSERT_TRUE(RunEventLoopUntilIdle());
        EXPECT_FALSE(Main().Find()->isVisible()) << "the dialog closes after a find";
    }
}

TEST_F(FindByName, EmptyTableEndsOnAnEmptyFirstPage)
{
    ShowMainWindow();
    Main().Find()->SetFindText(QStringLiteral("Ana"));
    Main().FindFind();
    EXPECT_EQ(Main().FirstRecord, 1);
    // Zero means that no card is selected; cards count from 1.
    EXPECT_EQ(Main().SelectedCard, 0);
    EXPECT_TRUE(VisibleNames().isEmpty());
}

TEST_F(FindByName, DialogOpensOnceKeepsItsTextAndLimitsIt)
{
    ShowMainWindow();
    ClickHotSpot("ImgProcura");
    TFindDialog* find = Main().Find();
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->isModal());
    find->TextBox()->setText(QStringLiteral("Contato"));
    ClickHotSpot("ImgProcura");
    // The second click must bring back the same dialog, or the text kept in it would be lost.
    EXPECT_EQ(Main().findChildren<TFindDialog*>().size(), 1);
    QTest::mouseClick(find->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(find->isVisible());
    ClickHotSpot("ImgProcura");
    EXPECT_EQ(find->FindText(), QStringLiteral("Contato"));
    EXPECT_EQ(find->TextBox()->maxLength(), 255);
}

TEST_F(FindByName, TheBoxSelectsItsTextWhenTheFocusComesBackToItsWindow)
{
    ShowMainWindow();
    ClickHotSpot("ImgProcura");
    TFindDialog* find = Main().Find();
    find->TextBox()->setText(QStringLiteral("Contato"));
    // Drops the selection; if the focus event did not select again, the typing would give
    // "ContatoZeca".
    find->TextBox()->end(false);
    // The window comes to the front with the focus in its box, as after the user has
    // been in the main window since the find window was opened.
    QFocusEvent arrival(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(find->TextBox(), &arrival);
    QTest::keyClicks(find->TextBox(), QStringLiteral("Zeca"));
    EXPECT_EQ(find->FindText(), QStringLiteral("Zeca"));
}

TEST_F(FindByName, AStoreFailureKeepsThePageAndReachesTheErrorReport)
{
    AddNames(NumberedNames(6));
    ShowMainWindow();
    ClickHotSpot("ImgProximo");
    // With the table gone the search fails. The window already stands on the second page, so a
    // page change would show.
    ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
    ModalAnswer report(QStringLiteral("OK"));
    // This name is on the first page, so a search that went through would set FirstRecord to 1 and
    // not leave it at 5.
    Main().Find()->SetFindText(QStringLiteral("Contato 01"));
    Main().ImgProcuraClick();
    QTest::mouseClick(Main().Find()->FindButton(), Qt::LeftButton);
    EXPECT_TRUE(report.Answered());
    EXPECT_EQ(report.Icon(), QMessageBox::Critical);
    EXPECT_EQ(Main().FirstRecord, 5);
    EXPECT_EQ(VisibleNames(), NumberedNames(6).mid(4));
}
