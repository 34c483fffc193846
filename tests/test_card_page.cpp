/*
 * Drives the main window's four-card page with simulated clicks and direct calls against a real
 * table file, then checks the records shown, the selected card and the place of the controls. Most
 * window tests follow one path: fill the table, show the window, click a hot spot, then read
 * FirstRecord, SelectedCard or the visible names. Page starts are one plus a multiple of four, so
 * they run 1, 5, 9. The arithmetic tests need no window, and the last test removes the table file
 * to see that start-up carries on without it.
 */
#include "main_window_fixture.h"

#include "application.h"
#include "app_paths.h"
#include "event_loop_idle.h"
#include "hot_spot.h"
#include "modal_answer.h"
#include "page_arithmetic.h"
#include "quintavo_about.h"
#include "quintavo_settings.h"

#include <QFile>
#include <QLabel>
#include <QTest>

namespace {
// The frame colour that marks the selected card; a card without the selection may have whatever
// other colour it likes.
const QColor kBlue(0, 0, 255);
}

using CardPage = MainWindowFixture;

// Slots count from 1, so a SelectedCard of 0 means that none is selected. FirstRecord stays at 1
// even with no records, which keeps later page sums in range.
TEST_F(CardPage, EmptyTableHidesEveryCardAndPagingStaysPut)
{
    ShowMainWindow();
    EXPECT_TRUE(VisibleNames().isEmpty());
    EXPECT_EQ(Main().FirstRecord, 1);
    EXPECT_EQ(Main().SelectedCard, 0);
    // Neither direction may move: Next would otherwise reach 5 and Previous -3.
    ClickHotSpot("ImgProximo");
    EXPECT_EQ(Main().FirstRecord, 1);
    ClickHotSpot("ImgAnterior");
    EXPECT_EQ(Main().FirstRecord, 1);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_NE(Main().FrameColor(slot), kBlue) << slot;
}

// Five records make one full page and a second page holding a single card.
TEST_F(CardPage, PagingThroughFiveRecords)
{
    AddNames(NumberedNames(5));
    ShowMainWindow();
    EXPECT_EQ(VisibleNames(), NumberedNames(4));
    ClickHotSpot("ImgProximo");
    EXPECT_EQ(Main().FirstRecord, 5);
    EXPECT_EQ(VisibleNames(), QStringList{QStringLiteral("Contato 05")});
    // The next page would start at record 9, past the last of five, so a second click changes
    // nothing.
    ClickHotSpot("ImgProximo");
    EXPECT_EQ(Main().FirstRecord, 5);
    ClickHotSpot("ImgAnterior");
    EXPECT_EQ(Main().FirstRecord, 1);
    EXPECT_EQ(VisibleNames(), NumberedNames(4));
}

TEST_F(CardPage, ClampBringsFirstRecordBackToTheLastPage)
{
    // Each row brings the table to `records`, forces a page start and names the start ShowPage
    // must settle on. With 8 records and start 9 the result is 5, because records 5 to 8 fill the
    // last page. The row {6, 5, 5} is in range already and must stay as it is.
    const struct {
        int records;
        int firstRecord;
        int clamped;
    } cases[] = {{8, 9, 5}, {9, 13, 9}, {4, 5, 1}, {0, 5, 1}, {6, 5, 5}};
    ShowMainWindow();
    int stored = 0;
    for (const auto& c : cases) {
        if (c.records < stored) {
            // The session lives in this block alone, so it has ended before ShowPage reads the
            // table.
            TableSession session(table);
            while (table.CountRecords() > c.records)
                table.DeleteCurrent();
        } else {
            // The rows share one table, so the names already stored are skipped: going from 8 to 9
            // adds just the ninth.
            AddNames(NumberedNames(c.records).mid(stored));
        }
        stored = c.records;
        // Written directly, because clicking Next stops at the last page and could not produce a
        // start beyond it.
        Main().FirstRecord = c.firstRecord;
        Main().ShowPage();
        EXPECT_EQ(Main().FirstRecord, c.clamped) << c.records << " records, first " << c.firstRecord;
    }
}

// The selection belongs to the slot, not to the record: slot 2 is record 2 on the first page and
// record 6 on the second. It is dropped when the new page leaves the slot empty. Slot 4 holds
// record 8 on the second page, but the third page has record 9 in slot 1 and nothing else.
TEST_F(CardPage, SelectionFollowsTheSlotAcrossPages)
{
    AddNames(NumberedNames(9));
    ShowMainWindow();
    PressCard(2);
    EXPECT_EQ(Main().SelectedCard, 2);
    EXPECT_EQ(Main().FrameColor(2), kBlue);
    EXPECT_NE(Main().FrameColor(1), kBlue);
    ClickHotSpot("ImgProximo");
    EXPECT_EQ(Main().SelectedCard, 2);
    EXPECT_EQ(Main().Card(2).Nome->text(), QStringLiteral("Contato 06"));
    PressCard(4);
    ClickHotSpot("ImgProximo");
    EXPECT_EQ(Main().FirstRecord, 9);
    EXPECT_EQ(Main().SelectedCard, 0) << "slot 4 is empty on the last page";
}

// The separator depends on the second part alone. A state without a city gives " - PE", and a city
// without a state gives "Recife" with nothing after it; the phone and its extension follow the
// same rule.
TEST_F(CardPage, CardLinesJoinCityStateAndPhoneExtension)
{
    const struct {
        const char* cidade;
        const char* estado;
        const char* fone;
        const char* ramal;
        const char* cityLine;
        const char* phoneLine;
    } cases[] = {
        {"Recife", "PE", "5550123", "45", "Recife - PE", "5550123 - Ramal: 45"},
        {"Recife", "", "5550123", "", "Recife", "5550123"},
        {"", "PE", "", "45", " - PE", " - Ramal: 45"},
    };
    ShowMainWindow();
    for (const auto& c : cases) {
        {
            TableSession session(table);
            table.FindNearestName(QString());
            // A current number of 0 means there is no record to delete, as on the first pass.
            // Later passes remove the previous Ana, so the new one is the sole record and lands on
            // card 1.
            if (table.CurrentNumber() != 0)
                table.DeleteCurrent();
            table.BeginInsert();
            table.SetField(Field::Nome, QStringLiteral("Ana"));
            table.SetField(Field::Cidade, QString::fromUtf8(c.cidade));
            table.SetField(Field::Estado, QString::fromUtf8(c.estado));
            table.SetField(Field::Fone, QString::fromUtf8(c.fone));
            table.SetField(Field::FRamal, QString::fromUtf8(c.ramal));
            table.PostRecord();
        }
        Main().ShowPage();
        EXPECT_EQ(Main().Card(1).Cidade->text(), QString::fromUtf8(c.cityLine));
        EXPECT_EQ(Main().Card(1).Fone->text(), QString::fromUtf8(c.phoneLine));
    }
}

TEST_F(CardPage, PreviousOnTheFirstPageDoesNotOpenTheTable)
{
    AddNames(NumberedNames(3));
    ShowMainWindow();
    // With the file gone, opening the table would raise an error dialog, so a dialog that never
    // comes shows the table was left alone. The removal has to follow ShowMainWindow, which reads
    // the three names still expected on the cards at the end.
    ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
    ModalAnswer answer(QStringLiteral("OK"), 300);
    ClickHotSpot("ImgAnterior");
    // Lets pending events run first, so that a dialog opened late would still be noticed.
    ASSERT_TRUE(RunEventLoopUntilIdle());
    EXPECT_FALSE(answer.Answered()) << "no error report: the table was not opened";
    EXPECT_EQ(VisibleNames(), NumberedNames(3));
}

// The two paging arrows have no hint but must still show the hand cursor.
TEST_F(CardPage, HotSpotsCarryTheirHintsAndTheHandCursor)
{
    ShowMainWindow();
    const std::pair<const char*, const char*> hints[] = {
        {"ImgAdiciona", "Inclui um novo nome na lista de registros existente"},
        {"ImgProcura", "Localiza um registro cujo nome contenha a expressão digitada"},
        {"ImgAltera", "Altera o registro que estiver selecionado"},
        {"ImgOpcoes", "Permite incluir seu nome, e-mail e outras opções"},
        {"ImgEMail", "Envia uma mensagem via e-mail  o endereço do registro selecionado"},
        {"ImgDiscar", "Disca para um dos telefones do registro selecionado"},
        {"ImgExcluir", "Apaga permanentemente o registro selecionado"},
        {"ImgSair", "Fecha \"Quintavo Prontix\" e retorna ao Windows"},
        {"ImgAnterior", ""},
        {"ImgProximo", ""},
    };
    for (const auto& [name, hint] : hints) {
        HotSpotImage* spot = Main().HotSpot(QString::fromLatin1(name));
        // A fatal check, because the lines after it dereference the spot.
        ASSERT_NE(spot, nullptr) << name;
        EXPECT_EQ(spot->toolTip(), QString::fromUtf8(hint)) << name;
        EXPECT_EQ(spot->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    EXPECT_EQ(Main().size(), QSize(592, 423));
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Quintavo Prontix"));
}

TEST_F(CardPage, HotSpotsCardsAndLabelsLieWhereTheWindowTablesPutThem)
{
    ShowMainWindow();
    const std::pair<const char*, QRect> hotSpots[] = {
        {"ImgAnterior", {0, 402, 18, 21}}, {"ImgProximo", {576, 402, 18, 21}}, {"ImgAdiciona", {31, 375, 53, 47}},
        {"ImgProcura", {93, 376, 53, 47}}, {"ImgAltera", {153, 376, 46, 47}},  {"ImgOpcoes", {207, 376, 68, 47}},
        {"ImgEMail", {331, 376, 74, 47}},  {"ImgDiscar", {417, 376, 46, 47}},  {"ImgExcluir", {471, 376, 46, 47}},
        {"ImgSair", {523, 376, 39, 47}},
    };
    for (const auto& [name, place] : hotSpots)
        EXPECT_EQ(Main().HotSpot(QString::fromLatin1(name))->geometry(), place) << name;

    // Slots run down the left column and then down the right one, so slot 3 is at the top right.
    const QPoint cardCorners[] = {{3, 1}, {3, 187}, {315, 1}, {315, 187}};
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        const PageCard& card = Main().Card(slot);
        EXPECT_EQ(card.PanelBase->geometry(), QRect(cardCorners[slot - 1], QSize(273, 185)));
        // Leaves 2 pixels on each side of the base panel: 269 + 4 = 273 and 181 + 4 = 185.
        EXPECT_EQ(card.PanelDados->geometry(), QRect(2, 2, 269, 181));
        const int phoneWidth = slot == 1 ? 163 : 165;
        // These places are relative to PanelDados, which is why the loop checks the parent as well
        // as the geometry.
        const std::pair<QWidget*, QRect> faceParts[] = {
            {card.Nome, {6, 6, 256, 27}},      {card.Endereco, {6, 38, 256, 27}}, {card.Bairro, {6, 70, 256, 13}},
            {card.Cidade, {6, 88, 203, 13}},   {card.CEP, {6, 105, 256, 13}},     {card.Fone, {6, 123, phoneWidth, 13}},
            {card.Celular, {6, 141, 256, 13}}, {card.IMeio, {6, 160, 256, 13}},   {card.Rec, {0, 0, 269, 181}},
        };
        for (const auto& [part, place] : faceParts) {
            EXPECT_EQ(part->parentWidget(), card.PanelDados) << part->objectName().toStdString();
            EXPECT_EQ(part->geometry(), place) << part->objectName().toStdString();
        }
    }
}

TEST_F(CardPage, ShowLoadsTheSettingsAndArmsTheSplashTakedown)
{
    ShowMainWindow();
    EXPECT_EQ(Disca, QStringLiteral("P")) << "the settings were loaded";
    EXPECT_TRUE(QTest::qWaitFor([] { return !FormAbout->isVisible(); }, 5000)) << "the splash goes at the first activation";
    // Shown again by hand, so that a second takedown would have something to hide.
    FormAbout->show();
    QEvent again(QEvent::WindowActivate);
    QApplication::sendEvent(&Main(), &again);
    EXPECT_TRUE(FormAbout->isVisible()) << "later activations do nothing";
}

// The arguments are the screen height and the window's present top. The tops used are those that
// centre a window 423 pixels high: (600 - 423) / 2 gives 88, and for 480 it gives 28, which is
// replaced by 0.
TEST(MainActivation, OnlyAScreen480PixelsHighMovesTheWindowToTheTop)
{
    EXPECT_EQ(TformMainQuintavo::TopAfterActivation(480, 28), 0);
    EXPECT_EQ(TformMainQuintavo::TopAfterActivation(600, 88), 88);
    EXPECT_EQ(TformMainQuintavo::TopAfterActivation(768, 172), 172);
}

// Records 9 to 12 share the start 9 and record 13 opens a new page; 404 is the last record of the
// page that starts at 401.
TEST(PageArithmetic, TheFirstRecordOfARecordsPage)
{
    const struct {
        int number;
        int firstRecord;
    } cases[] = {
        {1, 1}, {2, 1},  {3, 1},   {4, 1},     {5, 5},     {8, 5},
        {9, 9}, {12, 9}, {13, 13}, {401, 401}, {404, 401}, {0, -3},  // an empty table's count: the page's clamp raises it to 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstRecordOfPage(c.number), c.firstRecord) << "record " << c.number;
}

using CardPageFailure = MainWindowFixture;

TEST_F(CardPageFailure, AMissingTableIsReportedTheSettingsStillLoadAndTheSplashGoes)
{
    // Values that differ from the defaults, such as T where a first run has P, so that finding
    // them later proves they came from storage.
    SMTPServer = QStringLiteral("smtp.exemplo.net");
    ONome = QStringLiteral("Beatriz");
    OIMeio = QStringLiteral("bia@exemplo.net");
    ExtLineNumber = QStringLiteral("0");
    Disca = QStringLiteral("T");
    SaveSettings();
    // Emptied so that the values can come back only by being loaded.
    for (QString* setting : {&SMTPServer, &ExtLineNumber, &ONome, &OIMeio, &Disca})
        setting->clear();
    ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));

    // The report is modal, so its answer must be waiting before the window is shown.
    ModalAnswer report(QStringLiteral("OK"));
    ShowMainWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return report.Answered(); }, 5000));
    EXPECT_EQ(report.Icon(), QMessageBox::Critical);
    EXPECT_TRUE(report.Text().contains(QStringLiteral("quintavo-admin init"))) << report.Text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return !FormAbout->isVisible(); }, 5000)) << "the splash goes at the first activation";

    // OK writes back whatever the dialog's fields hold. Had the missing table kept the settings
    // from loading, this step would overwrite the saved values with blanks, and the reload below
    // would show it.
    ModalAnswer options(QStringLiteral("OK"));
    ClickHotSpot("ImgOpcoes");
    EXPECT_TRUE(options.Answered());
    for (QString* setting : {&SMTPServer, &ExtLineNumber, &ONome, &OIMeio, &Disca})
        setting->clear();
    LoadSettings();
    EXPECT_EQ(SMTPServer, QStringLiteral("smtp.exemplo.net")) << "OK saved what the user saw";
    EXPECT_EQ(ONome, QStringLiteral("Beatriz"));
    EXPECT_EQ(OIMeio, QStringLiteral("bia@exemplo.net"));
    EXPECT_EQ(ExtLineNumber, QStringLiteral("0"));
    EXPECT_EQ(Disca, QStringLiteral("T"));
}
