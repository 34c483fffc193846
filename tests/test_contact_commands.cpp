/*
 * Fills the table with seven contacts that differ in which numbers they have, then clicks the dial
 * and e-mail hot spots or drops cards on them. A dialled number is read from the file the dialer
 * leaves and from NumberToDial, which can hold a value even when nothing was started. Mail is
 * checked through the recipient field of its dialog and MailRecipient. Showing the window loads
 * the settings, so tests that need a certain prefix set it afterwards.
 */
#include "main_window_fixture.h"

#include "event_loop_idle.h"
#include "modal_answer.h"
#include "quintavo_dialing.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_settings.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

// A row of the contact list. An empty string means no number, whereas a number made of spaces is
// stored as it stands and still counts as an entry when a choice is offered.
struct PhoneCase {
    const char* name;
    const char* fone;
    const char* celular;
};

}  // namespace

// The dial and e-mail commands, driven through the main window against the real store
// and, for dialling, a recording program standing in for the dialer.
class ContactCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The initials A to G make name order and insertion order agree, so A is record 1 and G is
        // record 7, and tests can refer to contacts by number.
        const PhoneCase contacts[] = {
            {"A Fone", "5550123", ""},          {"B Celular", "", "95550123"},
            {"C Ambos", "5550111", "95550222"}, {"D Nenhum", "", ""},
            {"E Brancos", "   ", ""},           {"F Brancos e celular", "  ", "95550333"},
            {"G Iguais", "5550444", "5550444"},
        };
        TableSession session(table);
        for (const PhoneCase& c : contacts) {
            table.BeginInsert();
            table.SetField(Field::Nome, QString::fromUtf8(c.name));
            table.SetField(Field::Fone, QString::fromUtf8(c.fone));
            table.SetField(Field::Celular, QString::fromUtf8(c.celular));
            // A has a proper address, B has three spaces and the others have none, which covers
            // the cases the mail test tells apart.
            table.SetField(Field::IMeio, c.name[0] == 'A'   ? QStringLiteral("ana@example.com")
                                         : c.name[0] == 'B' ? QStringLiteral("   ")
                                                            : QString());
            table.PostRecord();
        }
    }

    QString RecordFile() const { return RuntimeDir() + QStringLiteral("/DIALER.EXE.args"); }

    // The arguments the dialer was started with; none when it was not started.
    QStringList DialerArguments(int waitMs = 10000)
    {
        // The dialer is a separate process, so its file is waited for. Tests that expect no start
        // pass a short wait, because they always sit through all of it.
        if (!QTest::qWaitFor([&] { return QFile::exists(RecordFile()); }, waitMs))
            return {};
        QFile record(RecordFile());
        record.open(QIODevice::ReadOnly);
        QStringList arguments = QString::fromUtf8(record.readAll()).split(QChar(0));
        // Each argument ends in a zero byte, so the split leaves an empty piece at the end: one
        // argument gives two pieces.
        arguments.removeLast();
        record.close();
        // Removed so that the next call waits for a new start and does not read this one again.
        QFile::remove(RecordFile());
        return arguments;
    }

    // Selects the card of the contact on `number` (records 1..4 on page 1, 5..7 on page 2).
    void SelectRecord(int number)
    {
        // For record 6 one click moves the start from 1 to 5, and the slot is 6 - 5 + 1 = 2.
        // Paging goes forward only, so a test must not ask for a record on an earlier page, and
        // the record must exist for the loop to end.
        while (Main().FirstRecord + 3 < number)
            ClickHotSpot("ImgProximo");
        PressCard(number - Main().FirstRecord + 1);
    }

    // Call it after ShowMainWindow, which would otherwise load the stored settings over these
    // values.
    void SetDialSettings(const char* disca, const char* extLine)
    {
        Disca = QString::fromLatin1(disca);
        ExtLineNumber = QString::fromLatin1(extLine);
    }
};

TEST_F(ContactCommands, DialWithoutASelectionStartsNothing)
{
    ShowMainWindow();
    ClickHotSpot("ImgDiscar");
    EXPECT_TRUE(DialerArguments(500).isEmpty());
}

TEST_F(ContactCommands, TheFirstExampleReachesTheDialerAsOneArgument)
{
    ShowMainWindow();
    SetDialSettings("T", "0");
    SelectRecord(1);
    ClickHotSpot("ImgDiscar");
    EXPECT_EQ(DialerArguments(), QStringList{QStringLiteral("T0,5550123")});
    EXPECT_EQ(NumberToDial, QStringLiteral("T0,5550123"));
}

TEST_F(ContactCommands, WhichNumberIsDialledWithoutAChoice)
{
    // With an outside line set, the number gets the dialling letter, the line and a comma in
    // front; without one it gets no prefix, not even the letter. A space counts as a line, giving
    // "P ,95550123". Records 4 and 5 have no usable number, so nothing starts, yet NumberToDial
    // still changes.
    const struct {
        int record;
        const char* disca;
        const char* extLine;
        const char* dialled;  // empty: nothing started
        const char* numberToDial;
    } cases[] = {
        {1, "P", "9", "P9,5550123", "P9,5550123"},
        {2, "T", "", "95550123", "95550123"},
        {2, "P", " ", "P ,95550123", "P ,95550123"},
        {4, "T", "0", "", "T0,"},
        {5, "T", "", "", "   "},
    };
    ShowMainWindow();
    for (const auto& c : cases) {
        SetDialSettings(c.disca, c.extLine);
        SelectRecord(c.record);
        ClickHotSpot("ImgDiscar");
        const QStringList expected = *c.dialled ? QStringList{QString::fromUtf8(c.dialled)} : QStringList{};
        EXPECT_EQ(DialerArguments(*c.dialled ? 10000 : 500), expected) << c.record;
        EXPECT_EQ(NumberToDial, QString::fromUtf8(c.numberToDial)) << c.record;
    }
}

TEST_F(ContactCommands, BothNumbersAreOfferedInOrderAndTheChoiceIsDialled)
{
    ShowMainWindow();
    SetDialSettings("T", "");
    SelectRecord(3);
    QStringList offered;
    int selected = -1;
    // Runs while the click below is blocked in the dialog. It picks the second entry, because
    // leaving the preselected first one would not show that the choice matters.
    ModalAnswer choose([&](QWidget*) {
        for (int i = 0; i < FormEscolheTelefone->Combo->count(); ++i)
            offered << FormEscolheTelefone->Combo->itemText(i);
        selected = FormEscolheTelefone->Combo->currentIndex();
        FormEscolheTelefone->Combo->setCurrentIndex(1);
        ModalAnswer::PressButton(FormEscolheTelefone, QStringLiteral("OK"));
    });
    ClickHotSpot("ImgDiscar");
    EXPECT_EQ(offered, (QStringList{QStringLiteral("5550111"), QStringLiteral("95550222")}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(DialerArguments(), QStringList{QStringLiteral("95550222")});

    // The card is still selected, so the same contact is offered again, this time with a prefix
    // set.
    ModalAnswer cancel(QStringLiteral("Cancelar"));
    SetDialSettings("P", "9");
    ClickHotSpot("ImgDiscar");
    ASSERT_TRUE(cancel.Answered());
    EXPECT_EQ(NumberToDial, QStringLiteral("P9,5550111")) << "the prefix is added even when nothing is dialled";
    EXPECT_TRUE(DialerArguments(500).isEmpty());
}

// Record 6 has a phone of two spaces, which is listed first and preselected, so OK takes the blank
// entry although a usable mobile number stands below it. Record 7 has the same number twice, and
// the two are not merged.
TEST_F(ContactCommands, ABlankEntryChosenStartsNothingAndTwinNumbersAreListedTwice)
{
    ShowMainWindow();
    SetDialSettings("T", "");
    SelectRecord(6);
    ModalAnswer blank(QStringLiteral("OK"));
    ClickHotSpot("ImgDiscar");
    ASSERT_TRUE(blank.Answered());
    EXPECT_TRUE(DialerArguments(500).isEmpty());

    SelectRecord(7);
    int listed = 0;
    ModalAnswer twins([&](QWidget*) {
        listed = FormEscolheTelefone->Combo->count();
        ModalAnswer::PressButton(FormEscolheTelefone, QStringLiteral("OK"));
    });
    ClickHotSpot("ImgDiscar");
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(DialerArguments(), QStringList{QStringLiteral("5550444")});
}

TEST_F(ContactCommands, ACardDroppedOnTheDialIconDials)
{
    ShowMainWindow();
    SetDialSettings("T", "0");
    // Nothing is selected beforehand, so the drop itself has to determine the contact.
    DropCardOn(2, "ImgDiscar");
    EXPECT_EQ(DialerArguments(), QStringList{QStringLiteral("T0,95550123")});
}

TEST_F(ContactCommands, MailOpensTheDialogOnlyForAContactWithAnAddress)
{
    ShowMainWindow();
    {
        // Gone before the next answer waits, so that it cannot take the dialog.
        ModalAnswer none(QStringLiteral("Cancelar"), 300);
        ClickHotSpot("ImgEMail");
        // Record 3 has phone numbers but no address, so this click covers the second way to get no
        // dialog.
        SelectRecord(3);
        ClickHotSpot("ImgEMail");
        ASSERT_TRUE(RunEventLoopUntilIdle());
        EXPECT_FALSE(none.Answered()) << "no selection, or no address: no dialog";
    }

    QString recipientShown;
    ModalAnswer dialog([&](QWidget*) {
        recipientShown = FormSendIMeio->EditDestinatario->text();
        ModalAnswer::PressButton(FormSendIMeio, QStringLiteral("Cancelar"));
    });
    SelectRecord(1);
    ClickHotSpot("ImgEMail");
    EXPECT_EQ(recipientShown, QStringLiteral("ana@example.com"));
    EXPECT_EQ(MailRecipient, QStringLiteral("ana@example.com"));

    ModalAnswer spaces([&](QWidget*) {
        recipientShown = FormSendIMeio->EditDestinatario->text();
        ModalAnswer::PressButton(FormSendIMeio, QStringLiteral("Cancelar"));
    });
    // The address of record 2 is three spaces and reaches the field untrimmed, whereas a phone
    // number of spaces starts no dialling.
    DropCardOn(2, "ImgEMail");
    EXPECT_TRUE(spaces.Answered()) << "an address of spaces still opens the dialog";
    EXPECT_EQ(recipientShown, QStringLiteral("   "));
}
