/*
 * Tests the dialer's parts below the window, from text handling up to a whole call. The Hayes
 * functions build dial commands and turn modem output into lines and replies; TelUri and
 * CallThroughDesktop make tel: links and hand them over. The ModemCall tests then join the pieces
 * on a pseudo-terminal: dial, check the bytes sent, let the fake modem answer, and wait for the
 * state and status that follow. State changes after an answer arrive through the event loop, so
 * the tests wait for them instead of reading them at once.
 */
#include <gtest/gtest.h>

#include "fake_modem.h"
#include "hayes.h"
#include "modem_call.h"
#include "tel_link.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

namespace {

using Hayes::Reply;

TEST(Hayes, DialCommandCarriesOnlyTheDialCharacters)
{
    // Characters outside the dial set are dropped and letters become capitals. From
    // "555;&F&W\rATZ\n" the digits and W, A and T remain, giving 555WAT, with the one semicolon
    // and carriage return added at the end. The \x08 string is split in two because a hex escape
    // would otherwise swallow the digits after it.
    const std::pair<const char*, const char*> cases[] = {
        {"T0,5550123", "ATDT0,5550123;\r"},
        {"P9,5550123", "ATDP9,5550123;\r"},
        {"5550123", "ATD5550123;\r"},
        {"T0,(011) 555-0123", "ATDT0,0115550123;\r"},
        {"+55 11 5555 0123", "ATD+551155550123;\r"},
        {"*144#", "ATD*144#;\r"},
        {"t0,w555!@", "ATDT0,W555!@;\r"},
        // Nothing from the number may end the command or add commands to it.
        {"555;&F&W\rATZ\n", "ATD555WAT;\r"},
        {"T ,555\x08\x08"
         "0123",
         "ATDT,5550123;\r"},
    };
    for (const auto& [dialString, command] : cases)
        EXPECT_EQ(Hayes::DialCommand(QString::fromLatin1(dialString)), QByteArray(command)) << dialString;
    EXPECT_TRUE(Hayes::DialCharacters(QStringLiteral(" (--) .. / ")).isEmpty());
}

TEST(Hayes, RecognisesTheFinalResultCodes)
{
    // A reply must be the whole line, apart from case and surrounding blanks: "CONNECT 33600"
    // counts, since a speed may follow, but "CONNECTED" and "OKAY" do not. Digits are the short
    // form of the same codes. An echoed command gives no reply, so a caller can pass over it.
    const std::pair<const char*, std::optional<Reply>> cases[] = {
        {"OK", Reply::Ok},
        {"ok", Reply::Ok},
        {" BUSY ", Reply::Busy},
        {"CONNECT", Reply::Connect},
        {"CONNECT 33600", Reply::Connect},
        {"NO CARRIER", Reply::NoCarrier},
        {"NO DIALTONE", Reply::NoDialtone},
        {"NO DIAL TONE", Reply::NoDialtone},
        {"NO ANSWER", Reply::NoAnswer},
        {"ERROR", Reply::Error},
        {"+CME ERROR: 30", Reply::Error},
        {"RING", Reply::Ring},
        {"0", Reply::Ok},
        {"1", Reply::Connect},
        {"3", Reply::NoCarrier},
        {"4", Reply::Error},
        {"6", Reply::NoDialtone},
        {"7", Reply::Busy},
        {"8", Reply::NoAnswer},
        {"ATDT0,5550123;", std::nullopt},
        {"CONNECTED", std::nullopt},
        {"OKAY", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, reply] : cases)
        EXPECT_EQ(Hayes::ParseReply(QByteArray(line)), reply) << '"' << line << '"';
}

TEST(Hayes, SplitsTheModemOutputIntoLines)
{
    Hayes::ReplyLines lines;
    // Ends in the middle of a word, as a serial read may. The run "\r\r\n" must not give empty
    // lines, and "BU" is held back until "SY\r" completes it.
    lines.Append("ATDT0,555;\r\r\nOK\r\n\r\nBU");
    EXPECT_EQ(lines.TakeLine(), QByteArray("ATDT0,555;"));
    EXPECT_EQ(lines.TakeLine(), QByteArray("OK"));
    EXPECT_EQ(lines.TakeLine(), std::nullopt);
    lines.Append("SY\r");
    EXPECT_EQ(lines.TakeLine(), QByteArray("BUSY"));
    lines.Append("7");
    // Without this the leftover "7" would join the next input and make the line "70".
    lines.Clear();
    lines.Append("0\r");
    EXPECT_EQ(lines.TakeLine(), QByteArray("0"));
    EXPECT_EQ(lines.TakeLine(), std::nullopt);
}

TEST(TelUri, IsE164ForValidNumbersAndTheStoredDigitsOtherwise)
{
    // Punctuation, a trunk 0 and the carrier placeholder 0xx all lead to the same global number.
    // Numbers that stay local carry phone-context=+55 instead. In "*144#" the # is written as %23,
    // because a bare one would start the URL's fragment.
    const std::pair<const char*, const char*> cases[] = {
        {"(11) 5555-0123", "tel:+551155550123"},
        {"011 5555 0123", "tel:+551155550123"},
        {"0xx11 5555-0123", "tel:+551155550123"},
        {"11 98765-4321", "tel:+5511987654321"},
        {"+1 212 555 0100", "tel:+12125550100"},
        // Without its area code the number is local: libphonenumber would make a wrong
        // global number of it.
        {"5550123", "tel:5550123;phone-context=+55"},
        {" 555-0123 ", "tel:5550123;phone-context=+55"},
        {"*144#", "tel:*144%23;phone-context=+55"},
        {"+999 123", "tel:+999123"},
    };
    for (const auto& [number, uri] : cases) {
        const QUrl url = TelUri(QString::fromUtf8(number));
        EXPECT_TRUE(url.isValid()) << number;
        EXPECT_EQ(url.toString(), QString::fromUtf8(uri)) << number;
    }
    // Text without a digit gives an empty URL, which callers can test for before opening anything.
    for (const char* number : {"", "   ", "ramal", "*#"})
        EXPECT_TRUE(TelUri(QString::fromUtf8(number)).isEmpty()) << '"' << number << '"';
}

// Takes tel: links for the whole process while it lives. The destructor has to unregister it,
// since a later test counts on no handler being there.
class TelephoneHandler : public QObject {
    Q_OBJECT
public:
    TelephoneHandler() { QDesktopServices::setUrlHandler(QStringLiteral("tel"), this, "Open"); }
    ~TelephoneHandler() override { QDesktopServices::unsetUrlHandler(QStringLiteral("tel")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void Open(const QUrl& url) { opened.append(url); }
};

TEST(CallThroughDesktop, HandsTheNumberWithoutTheLinePrefixToTheTelephoneHandler)
{
    TelephoneHandler handler;
    const QString status = CallThroughDesktop(QStringLiteral("T0,(11) 5555-0123"));
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened.first().toString(), QStringLiteral("tel:+551155550123"));
    EXPECT_EQ(status, QStringLiteral("Ligação para tel:+551155550123 entregue ao programa de telefone do sistema."));
    // No line prefix this time, so nothing may be cut from the front of the number.
    CallThroughDesktop(QStringLiteral("5550123"));
    ASSERT_EQ(handler.opened.size(), 2);
    EXPECT_EQ(handler.opened.last().toString(), QStringLiteral("tel:5550123;phone-context=+55"));
}

TEST(CallThroughDesktop, SaysSoWhenNothingCanBeCalled)
{
    TelephoneHandler handler;
    EXPECT_EQ(CallThroughDesktop(QStringLiteral("T0,ramal")), QStringLiteral("Não há número para discar."));
    EXPECT_TRUE(handler.opened.isEmpty());
}

TEST(CallThroughDesktop, SaysSoWhenNoTelephoneProgramTakesTheCall)
{
    // The offscreen platform has no handler of its own for tel: links.
    EXPECT_EQ(CallThroughDesktop(QStringLiteral("P9,5550123")),
              QStringLiteral("Nenhum programa de telefone do sistema atende a tel:5550123;phone-context=+55."));
}

// Couples a ModemCall to a fake modem and keeps the latest status text. The modem is declared
// first, so it outlives the call that has its device open.
class ModemCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.IsOpen());
        call = std::make_unique<ModemCall>(modem.Device());
        QObject::connect(call.get(), &ModemCall::StatusChanged, [this](const QString& text) { status = text; });
    }

    // Dials and checks the exact bytes of the dial command.
    void DialAndExpectCommand(const QString& dialString, const QByteArray& command)
    {
        call->Dial(dialString);
        // Dial() must have reached Dialing by the time it returns. The status is printed on
        // failure because it tells why the call did not start.
        ASSERT_EQ(call->CurrentState(), ModemCall::State::Dialing) << status.toStdString();
        EXPECT_EQ(modem.ReceiveUntil("\r"), command);
    }

    void ExpectState(ModemCall::State state)
    {
        // Waiting runs the event loop, without which neither modem input nor timers would be
        // handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return call->CurrentState() == state; }, 10000))
            << "state " << static_cast<int>(call->CurrentState()) << ", status " << status.toStdString();
    }

    FakeModem modem;
    std::unique_ptr<ModemCall> call;
    QString status;
};

TEST_F(ModemCallTest, DialsHoldsTheLineForTheHandsetAndHangsUp)
{
    DialAndExpectCommand(QStringLiteral("T0,5550123"), "ATDT0,5550123;\r");
    EXPECT_EQ(status, QStringLiteral("Discando 5550123..."));
    // A modem with echo on repeats the command before its answer.
    modem.Answer("ATDT0,5550123;\r\r\nOK\r\n");
    ExpectState(ModemCall::State::LineHeld);
    EXPECT_EQ(status, QStringLiteral("Número discado. Tire o fone do gancho e clique em \"Liberar Linha\"."));
    call->HangUp();
    EXPECT_EQ(status, QStringLiteral("Liberando a linha..."));
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    ExpectState(ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("Linha liberada."));
}

TEST_F(ModemCallTest, EveryOtherResultEndsTheAttemptWithItsOwnStatus)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"\r\nBUSY\r\n", "Linha ocupada.", true},
        {"7\r", "Linha ocupada.", true},
        {"\r\nNO CARRIER\r\n", "Ligação não completada.", false},
        {"\r\nNO DIALTONE\r\n", "Sem tom de discagem. Verifique a linha telefônica.", false},
        {"\r\nNO ANSWER\r\n", "O número chamado não atende.", false},
        {"\r\nERROR\r\n", "O modem recusou o comando de discagem.", false},
    };
    for (const auto& [answer, text, busy] : cases) {
        // A new spy for each pass, so its count starts at 0. The ModemCall is kept, which also
        // proves that each result leaves it ready to dial again.
        QSignalSpy lineBusy(call.get(), &ModemCall::LineBusy);
        DialAndExpectCommand(QStringLiteral("P9,5550123"), "ATDP9,5550123;\r");
        // RING is a known code but no result of the dial, so the call has to keep waiting for the
        // answer after it.
        modem.Answer("\r\nRING\r\n");
        modem.Answer(answer);
        ExpectState(ModemCall::State::Idle);
        EXPECT_EQ(status, QString::fromUtf8(text)) << answer;
        EXPECT_EQ(lineBusy.count(), busy ? 1 : 0) << answer;
        // The modem has hung up by itself: nothing more is sent.
        EXPECT_EQ(modem.ReceiveUntilIdle(), QByteArray()) << answer;
    }
}

TEST_F(ModemCallTest, LeavesDataStateThroughTheEscapeBeforeHangingUp)
{
    DialAndExpectCommand(QStringLiteral("5550123"), "ATD5550123;\r");
    // In data state the modem would pass ATH0 on as data, so HangUp() sends +++ first and waits
    // for its OK. The escape has no carriage return, which is why the test reads up to the plus
    // signs.
    modem.Answer("\r\nCONNECT 33600\r\n");
    ExpectState(ModemCall::State::Connected);
    EXPECT_EQ(status, QStringLiteral("Ligação estabelecida."));
    call->HangUp();
    EXPECT_EQ(modem.ReceiveUntil("+++"), QByteArray("+++"));
    modem.Answer("\r\nOK\r\n");
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    ExpectState(ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("Linha liberada."));
}

TEST_F(ModemCallTest, AbortsADialInProgressBeforeHangingUp)
{
    DialAndExpectCommand(QStringLiteral("T0,5550123"), "ATDT0,5550123;\r");
    call->HangUp();
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("\r"));
    // While hanging up, NO CARRIER only confirms that the dial was broken off. It must lead to
    // ATH0 and not to the "Ligação não completada." status it gives during a dial.
    modem.Answer("\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    ExpectState(ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("Linha liberada."));
}

TEST_F(ModemCallTest, ASilentModemEndsTheAttemptWhenTheWaitRunsOut)
{
    DialAndExpectCommand(QStringLiteral("T0,5550123"), "ATDT0,5550123;\r");
    auto* replyTimer = call->findChild<QTimer*>(QStringLiteral("replyTimer"));
    ASSERT_NE(replyTimer, nullptr);
    EXPECT_TRUE(replyTimer->isActive());
    EXPECT_EQ(replyTimer->interval(), ModemCall::kDialReplyMs);
    // Restarting with 0 makes the timer run out on the next turn of the event loop, so the test
    // need not sit through the real limit. It also overwrites the interval, so the check of
    // kDialReplyMs has to come before it.
    replyTimer->start(0);
    ExpectState(ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("O modem não respondeu."));
    // The line is free again: the next dial goes out as the first did.
    DialAndExpectCommand(QStringLiteral("T0,5550123"), "ATDT0,5550123;\r");
}

TEST_F(ModemCallTest, ASilentModemAtHangUpStillFreesTheLine)
{
    DialAndExpectCommand(QStringLiteral("5550123"), "ATD5550123;\r");
    modem.Answer("OK\r\n");
    ExpectState(ModemCall::State::LineHeld);
    call->HangUp();
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    auto* replyTimer = call->findChild<QTimer*>(QStringLiteral("replyTimer"));
    ASSERT_NE(replyTimer, nullptr);
    // Hanging up has a limit of its own, set on the same timer that served the dial.
    EXPECT_EQ(replyTimer->interval(), ModemCall::kHangUpReplyMs);
    replyTimer->start(0);
    // Even without an answer to ATH0 the call returns to Idle; otherwise a dead modem would block
    // each later dial.
    ExpectState(ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("O modem não respondeu."));
}

TEST_F(ModemCallTest, SendsNothingForANumberWithoutDialCharacters)
{
    // Nothing is left once blanks, brackets and dashes are dropped, so Dial() stops before sending
    // a bare ATD.
    call->Dial(QStringLiteral(" (--) "));
    EXPECT_EQ(call->CurrentState(), ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("Não há número para discar."));
    EXPECT_EQ(modem.ReceiveUntilIdle(), QByteArray());
}

TEST(ModemCall, SaysSoWhenTheModemCannotBeOpened)
{
    ModemCall call(QStringLiteral("/nonexistent/ttyQuintavo"));
    QString status;
    QObject::connect(&call, &ModemCall::StatusChanged, [&](const QString& text) { status = text; });
    call.Dial(QStringLiteral("T0,5550123"));
    // A failed open is reported within Dial() itself, so the state can be read without waiting,
    // and the status names the device.
    EXPECT_EQ(call.CurrentState(), ModemCall::State::Idle);
    EXPECT_EQ(status, QStringLiteral("Não foi possível abrir o modem em /nonexistent/ttyQuintavo."));
}

}  // namespace

#include "test_dialer_engine.moc"
