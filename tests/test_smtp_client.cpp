/*
 * Tests the mail client from the bottom up: first the reader that turns received bytes into SMTP
 * replies, then the whole client talking to scripted local servers. A run sets up a client whose
 * handlers send the message on connecting and disconnect on success, so one Connect call covers
 * the entire exchange. The handlers record events as they are entered and left, and most tests
 * judge a run by that record, by Connect's result and by the commands the server received. The
 * last tests cover waiting, where the client has to keep the event loop turning yet refuse calls
 * made from within it.
 */
#include "scripted_smtp_server.h"
#include "smtp_client.h"
#include "smtp_connection.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Answer = ScriptedSmtpServer::Answer;
using Events = std::vector<std::string>;

namespace {

// ---- the reply reader ----

struct ReplyCase {
    const char* name;
    QByteArray input;
    std::vector<std::pair<int, QString>> replies;
    // Set when the input cannot be SMTP at all; a reply that is merely unfinished is not
    // malformed.
    bool malformed;
};

TEST(SmtpReplyReader, ReadsRepliesAsRfc5321WritesThem)
{
    // A hyphen after the code announces another line and a space ends the reply, so "250-a" and
    // "250-b" alone yield nothing yet. The case with a NUL gives its length, 10, because a plain C
    // string would end at the NUL; its byte ff is not valid UTF-8 and turns into the replacement
    // character.
    const ReplyCase cases[] = {
        {"one line", "220 ready\r\n", {{220, "ready"}}, false},
        {"code alone", "250\r\n", {{250, ""}}, false},
        {"multi-line", "250-first\r\n250-second\r\n250 last\r\n", {{250, "first\nsecond\nlast"}}, false},
        {"bare LF line ends", "221 bye\n", {{221, "bye"}}, false},
        {"two replies at once", "250 a\r\n354 b\r\n", {{250, "a"}, {354, "b"}}, false},
        {"unfinished line waits", "250 no end yet", {}, false},
        {"unfinished multi-line waits", "250-a\r\n250-b\r\n", {}, false},
        {"refusal", "550 5.1.1 no such user\r\n", {{550, "5.1.1 no such user"}}, false},
        {"NUL and high bytes in text", QByteArray("250 a\0b\xff\r\n", 10), {{250, QString::fromUtf8("a\0b\xff", 4)}}, false},
        {"not a reply", "HTTP/1.1 400 Bad Request\r\n", {}, true},
        {"empty line", "\r\n", {}, true},
        {"code of 1yz", "199 odd\r\n", {}, true},
        {"code of 6yz", "600 odd\r\n", {}, true},
        {"no separator after code", "250x\r\n", {}, true},
        {"code changes inside a reply", "250-a\r\n251 b\r\n", {}, true},
    };
    for (const ReplyCase& c : cases) {
        SmtpReplyReader reader;
        reader.Feed(c.input);
        std::vector<std::pair<int, QString>> got;
        // Taking until nothing is left also shows that no surplus reply was made.
        while (const auto reply = reader.TakeReply())
            got.emplace_back(reply->Code, reply->Text);
        EXPECT_EQ(got, c.replies) << c.name;
        EXPECT_EQ(reader.Malformed(), c.malformed) << c.name;
    }
}

TEST(SmtpReplyReader, ReadsAReplyFedByteByByte)
{
    SmtpReplyReader reader;
    for (const char c : QByteArray("250-a\r\n250 b\r\n")) {
        // Checked before each of the 14 bytes, so the reply may appear only after the last line
        // feed.
        EXPECT_FALSE(reader.TakeReply());
        reader.Feed(QByteArray(1, c));
    }
    const auto reply = reader.TakeReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Code, 250);
    EXPECT_EQ(reply->Text, "a\nb");
}

TEST(SmtpReplyReader, KeepsOnlyTheStartOfAnOverlongLine)
{
    SmtpReplyReader reader;
    // The surplus of the long line must be dropped up to its line end and no further, or the 354
    // after it would be lost or misread.
    reader.Feed("250 " + QByteArray(4 * 1024 * 1024, 'x') + "\r\n354 next\r\n");
    const auto first = reader.TakeReply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Code, 250);
    EXPECT_LE(first->Text.size(), SmtpReplyReader::kMaxLineBytes);
    const auto second = reader.TakeReply();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Code, 354);
    EXPECT_EQ(second->Text, "next");
}

TEST(SmtpReplyReader, KeepsOnlyTheStartOfAnEndlessMultiLineReply)
{
    SmtpReplyReader reader;
    QByteArray lines;
    // Each line adds nine bytes of text, about 180,000 in all. The text may be cut short, but the
    // closing line must still be recognised, or the reply would never finish.
    for (int i = 0; i < 20000; ++i)
        lines += "250-more text\r\n";
    reader.Feed(lines + "250 end\r\n");
    const auto reply = reader.TakeReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Code, 250);
    EXPECT_LE(reply->Text.toUtf8().size(), SmtpReplyReader::kMaxTextBytes);
}

TEST(SmtpReplyReader, AFloodOfRepliesIsNotSmtp)
{
    SmtpReplyReader reader;
    QByteArray flood;
    // The loop runs one time more than the limit, and no reply is taken in between, so the last
    // one is too many.
    for (std::size_t i = 0; i <= SmtpReplyReader::kMaxPendingReplies; ++i)
        flood += "250 ok\r\n";
    reader.Feed(flood);
    EXPECT_TRUE(reader.Malformed());
}

// ---- the client against scripted servers ----

MailMessage SampleMessage()
{
    MailMessage message;
    message.FromName = QStringLiteral("Ana Lima");
    message.FromAddress = QStringLiteral("ana@example.com");
    message.ReplyTo = QStringLiteral("ana@example.com");
    message.ToAddress = {QStringLiteral("bruno@example.org")};
    message.Subject = QStringLiteral("Olá");
    message.Date = QDateTime::currentDateTime();
    // Two lines start with a dot, and the last is a lone dot, which would end the message early if
    // it were sent as it stands.
    message.Body = {QStringLiteral("Primeira linha"), QStringLiteral(".ponto no começo"), QStringLiteral(".")};
    return message;
}

// Drives the client as the e-mail dialog does: the message is sent inside OnConnect
// and the connection ended inside OnSuccess. Records the events, with braces around
// the handlers that call the client again, so the nesting shows in the record.
class ClientRun {
public:
    explicit ClientRun(quint16 port, const QString& host = QStringLiteral("127.0.0.1"))
    {
        client.Host = host;
        client.Port = port;
        client.ConnectTimeout = 2s;
        client.ReplyTimeout = 2s;
        client.PostMessage = SampleMessage();
        // The handlers hold a pointer to this object, so a run must stay where it was built.
        client.OnConnect = [this] {
            events.push_back("connect{");
            if (sendOnConnect)
                client.SendMail();
            // Not reached when SendMail throws, so a record that ends in an open brace means the
            // failure came out of the handler.
            events.push_back("}");
        };
        client.OnSuccess = [this] {
            events.push_back("success{");
            client.Disconnect();
            events.push_back("}");
        };
        client.OnDisconnect = [this] { events.push_back("disconnect"); };
        client.OnConnectionFailed = [this] { events.push_back("connection failed"); };
    }

    // Connects; true when Connect returned without a failure.
    bool Connect()
    {
        try {
            // Errors thrown inside OnConnect are expected to come out here as well, so one result
            // covers both connecting and sending.
            client.Connect();
            return true;
        } catch (const SmtpError&) {
            return false;
        }
    }

    SmtpClient client;
    Events events;
    // When false, nothing is sent and nothing disconnects, so the connection stays open after
    // Connect.
    bool sendOnConnect = true;
};

QList<QByteArray> CommandsOf(const ScriptedSmtpServer& server, const QByteArray& verb)
{
    QList<QByteArray> found;
    for (const QByteArray& command : server.Commands()) {
        if (command.startsWith(verb))
            found.append(command);
    }
    return found;
}

// The disconnect falls inside the success handler, which itself runs inside the connect handler,
// hence the two closing braces at the end.
const Events kAccepted = {"connect{", "success{", "disconnect", "}", "}"};
// A failure after the connect handler has begun raises no further event, not even for the
// connection's end.
const Events kRefusedInTransaction = {"connect{"};
// When the greeting or HELO is refused, OnConnect is not called, but the client ends the
// connection and reports that.
const Events kEndedByClient = {"disconnect"};
// Silence, a closed connection or a foreign protocol before OnConnect leaves no event; Connect's
// error is the only sign.
const Events kNone = {};

struct ServerCase {
    const char* name;
    // An empty answer means the server stays silent, and true as the second member makes it close
    // the connection after the text. The verb "." is the answer to the finished message.
    std::vector<std::pair<QByteArray, Answer>> replies;  // verb "" is the greeting
    bool succeeds;
    Events events;
};

void Script(ScriptedSmtpServer& server, const ServerCase& c)
{
    // Steps not named in a case keep the server's own answers, so a case lists just what differs
    // from an accepted message.
    for (const auto& [verb, answer] : c.replies) {
        if (verb.isEmpty())
            server.SetGreeting(answer);
        else
            server.SetReply(verb, answer);
    }
}

TEST(SmtpClient, GivesEachOutcomeWithItsEventsInOrder)
{
    // A refused recipient does not by itself fail the sending: the client goes on to DATA, and the
    // answer there decides. That is why the same 550 to RCPT appears once with success and once,
    // together with a 554 to DATA, with failure.
    const ServerCase cases[] = {
        {"accepted", {}, true, kAccepted},
        {"multi-line replies", {{"", {"220-hello\r\n220 ready\r\n"}}, {"HELO", {"250-a\r\n250 b\r\n"}}}, true, kAccepted},
        {"a reply line of 300 kB", {{"", {"220 " + QByteArray(300 * 1024, 'y') + "\r\n"}}}, true, kAccepted},
        {"recipient refused, data accepted", {{"RCPT", {"550 no such user\r\n"}}}, true, kAccepted},
        {"greeting refused", {{"", {"554 no service here\r\n"}}}, false, kEndedByClient},
        {"greeting refused for now", {{"", {"421 busy, try later\r\n"}}}, false, kEndedByClient},
        {"HELO refused", {{"HELO", {"501 who are you\r\n"}}}, false, kEndedByClient},
        {"sender refused", {{"MAIL", {"550 sender rejected\r\n"}}}, false, kRefusedInTransaction},
        {"recipient refused",
         {{"RCPT", {"550 no such user\r\n"}}, {"DATA", {"554 no valid recipients\r\n"}}},
         false,
         kRefusedInTransaction},
        {"data refused", {{"DATA", {"451 local error\r\n"}}}, false, kRefusedInTransaction},
        {"message refused", {{".", {"552 too much mail\r\n"}}}, false, kRefusedInTransaction},
        {"never greets", {{"", {}}}, false, kNone},
        {"never answers HELO", {{"HELO", {}}}, false, kNone},
        {"never answers the sender", {{"MAIL", {}}}, false, kRefusedInTransaction},
        {"never answers the message", {{".", {}}}, false, kRefusedInTransaction},
        {"closes in the greeting", {{"", {"220-half a rep", true}}}, false, kNone},
        {"closes in the reply to DATA", {{"DATA", {"354-go", true}}}, false, kRefusedInTransaction},
        {"closes after the message", {{".", {"", true}}}, false, kRefusedInTransaction},
        {"speaks no SMTP", {{"", {"HTTP/1.1 400 Bad Request\r\n"}}}, false, kNone},
    };
    for (const ServerCase& c : cases) {
        ScriptedSmtpServer server;
        Script(server, c);
        ClientRun run(server.Port());
        // The silent servers make the client wait the full time, so a short limit keeps these
        // cases quick.
        run.client.ReplyTimeout = 300ms;
        EXPECT_EQ(run.Connect(), c.succeeds) << c.name;
        EXPECT_EQ(run.events, c.events) << c.name;
        EXPECT_FALSE(run.client.Connected()) << c.name;
    }
}

TEST(SmtpClient, SpeaksHeloAndOneTransaction)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.PostMessage.ToCarbonCopy = {QStringLiteral("carla@example.net")};
    run.client.PostMessage.ToBlindCarbonCopy = {QStringLiteral("davi@example.net")};
    ASSERT_TRUE(run.Connect());
    // Recipients go out in the order To, copy, blind copy, one RCPT each, and HELO carries the
    // default name.
    const QList<QByteArray> expected = {"HELO Anonymous",
                                        "MAIL FROM:<ana@example.com>",
                                        "RCPT TO:<bruno@example.org>",
                                        "RCPT TO:<carla@example.net>",
                                        "RCPT TO:<davi@example.net>",
                                        "DATA",
                                        "QUIT"};
    EXPECT_EQ(server.Commands(), expected);
    ASSERT_EQ(server.Messages().size(), 1);
    const QByteArray message = server.Messages().first();
    // A leading dot is doubled on the wire, so ".ponto" becomes "..ponto" and the lone dot "..".
    // The ç is sent as its two UTF-8 bytes in quoted-printable form.
    EXPECT_TRUE(message.contains("\r\nPrimeira linha\r\n..ponto no come=C3=A7o\r\n..\r\n")) << message.constData();
    EXPECT_FALSE(message.contains("davi@example.net")) << "a blind copy shows in the headers";
}

TEST(SmtpClient, SendsUserIdInHelo)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.UserID = QStringLiteral("estacao7");
    ASSERT_TRUE(run.Connect());
    // value(0) gives an empty array if no command came, so the test fails instead of reading past
    // the list.
    EXPECT_EQ(server.Commands().value(0), "HELO estacao7");
}

TEST(SmtpClient, SendsNoBareCarriageReturnOrLineFeed)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    // The line breaks sit inside body lines, where joining the lines with CR LF would not touch
    // them.
    run.client.PostMessage.Body = {QStringLiteral("um\rdois"), QStringLiteral("três\nquatro"), QStringLiteral("fim")};
    ASSERT_TRUE(run.Connect());
    const QByteArray wire = server.Received();
    for (qsizetype i = 0; i < wire.size(); ++i) {
        if (wire[i] == '\r') {
            // A CR as the very last byte fails too, since mid then returns one byte and not two.
            ASSERT_EQ(wire.mid(i, 2), "\r\n") << "bare CR at " << i;
        }
        if (wire[i] == '\n') {
            ASSERT_TRUE(i > 0 && wire[i - 1] == '\r') << "bare LF at " << i;
        }
    }
}

TEST(SmtpClient, PassesOverEmptyRecipients)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.PostMessage.ToAddress = {QString(), QStringLiteral("bruno@example.org"), QString()};
    ASSERT_TRUE(run.Connect());
    EXPECT_EQ(CommandsOf(server, "RCPT"), QList<QByteArray>{"RCPT TO:<bruno@example.org>"});
}

TEST(SmtpClient, WithoutRecipientsTheServerRefusesTheData)
{
    ScriptedSmtpServer server;
    // The client leaves the judgement to the server: without recipients it still sends DATA, and
    // this answer makes the sending fail.
    server.SetReply("DATA", {"503 need RCPT first\r\n"});
    ClientRun run(server.Port());
    run.client.PostMessage.ToAddress = {QStringLiteral("")};
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, kRefusedInTransaction);
    EXPECT_TRUE(CommandsOf(server, "RCPT").isEmpty());
}

TEST(SmtpClient, AnEmptySenderFailsBeforeAnyCommand)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    // The connection and HELO still take place, as the connect event shows; the failure comes when
    // the message is about to be sent.
    run.client.PostMessage.FromAddress.clear();
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, kRefusedInTransaction);
    EXPECT_TRUE(CommandsOf(server, "MAIL").isEmpty());
}

TEST(SmtpClient, EmptiesTheRecipientListsAfterAcceptance)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.PostMessage.ToCarbonCopy = {QStringLiteral("carla@example.net")};
    ASSERT_TRUE(run.Connect());
    EXPECT_TRUE(run.client.PostMessage.ToAddress.isEmpty());
    EXPECT_TRUE(run.client.PostMessage.ToCarbonCopy.isEmpty());
    // Only the recipients are emptied; subject and body stay in place for another sending.
    EXPECT_EQ(run.client.PostMessage.Subject, QStringLiteral("Olá"));
    EXPECT_EQ(run.client.PostMessage.Body.size(), 3);
}

TEST(SmtpClient, KeepsTheRecipientsWithoutClearParams)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.ClearParams = false;
    ASSERT_TRUE(run.Connect());
    EXPECT_EQ(run.client.PostMessage.ToAddress, QStringList{QStringLiteral("bruno@example.org")});
}

TEST(SmtpClient, ConnectsAgainAfterARefusal)
{
    ScriptedSmtpServer server;
    server.SetReply("MAIL", {"550 sender rejected\r\n"});
    ClientRun run(server.Port());
    EXPECT_FALSE(run.Connect());
    EXPECT_FALSE(run.client.Connected());

    // The same client is used again. Its recipients are still there, because they are emptied only
    // after a message was accepted.
    server.SetReply("MAIL", {"250 sender ok\r\n"});
    run.events.clear();
    EXPECT_TRUE(run.Connect());
    EXPECT_EQ(run.events, kAccepted);
    EXPECT_EQ(server.Connections(), 2);
    // One QUIT belongs to the refused attempt and one to the accepted message. The first shows
    // that a refusal closes the connection properly, though no event reports it.
    EXPECT_EQ(CommandsOf(server, "QUIT").size(), 2) << "the refused connection was not ended";
}

TEST(SmtpClient, RefusesASecondConnectWhileOneIsOpen)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.sendOnConnect = false;
    ASSERT_TRUE(run.Connect());
    ASSERT_TRUE(run.client.Connected());
    run.events.clear();
    // The second call must fail without an event or a new connection, and the open one must
    // survive it.
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, kNone);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(run.client.Connected());
}

TEST(SmtpClient, DisconnectWithoutAConnectionDoesNothing)
{
    // Port 0 serves as a filler here, as this test never connects.
    ClientRun run(0);
    run.client.Disconnect();
    EXPECT_EQ(run.events, kNone);
}

TEST(SmtpClient, SendWithoutAConnectionFails)
{
    ClientRun run(0);
    EXPECT_THROW(run.client.SendMail(), SmtpError);
    EXPECT_EQ(run.events, kNone);
}

struct UnsafeCase {
    const char* name;
    std::function<void(MailMessage&)> spoil;
};

TEST(SmtpClient, TextWithLineBreaksOrNulNeverReachesTheServer)
{
    // Sent as it stands, the line break would end the current command and the rest would be read
    // as a command of its own. The odd name in it serves as a marker to look for in the received
    // bytes.
    const QString forged = QStringLiteral("x\r\nRCPT TO:<intruso@example.com>");
    const UnsafeCase cases[] = {
        {"recipient with CR LF", [&](MailMessage& m) { m.ToAddress = {QStringLiteral("bruno@example.org") + forged}; }},
        {"recipient with LF", [&](MailMessage& m) { m.ToAddress = {QStringLiteral("b@x\nRCPT TO:<intruso@example.com>")}; }},
        {"recipient with CR", [&](MailMessage& m) { m.ToAddress = {QStringLiteral("b@x\rRCPT TO:<intruso@example.com>")}; }},
        {"recipient with NUL", [&](MailMessage& m) { m.ToAddress = {QStringLiteral("b@x") + QChar(0) + forged}; }},
        {"copy with CR LF", [&](MailMessage& m) { m.ToCarbonCopy = {forged}; }},
        {"blind copy with CR LF", [&](MailMessage& m) { m.ToBlindCarbonCopy = {forged}; }},
        {"sender address", [&](MailMessage& m) { m.FromAddress += forged; }},
        {"sender name", [&](MailMessage& m) { m.FromName += forged; }},
        {"reply address", [&](MailMessage& m) { m.ReplyTo += forged; }},
        {"subject", [&](MailMessage& m) { m.Subject = QStringLiteral("Oi\r\nBcc: intruso@example.com"); }},
    };
    for (const UnsafeCase& c : cases) {
        ScriptedSmtpServer server;
        ClientRun run(server.Port());
        c.spoil(run.client.PostMessage);
        EXPECT_FALSE(run.Connect()) << c.name;
        EXPECT_EQ(run.events, kRefusedInTransaction) << c.name;
        EXPECT_FALSE(server.Received().contains("intruso")) << c.name;
        // Nothing of the transaction may have begun: even a bad subject, which belongs to the
        // later message text, must be found before MAIL is sent.
        EXPECT_TRUE(CommandsOf(server, "MAIL").isEmpty()) << c.name;
        EXPECT_FALSE(run.client.Connected()) << c.name;
    }
}

TEST(SmtpClient, AUserIdWithALineBreakConnectsNowhere)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port());
    run.client.UserID = QStringLiteral("Anonymous\r\nMAIL FROM:<x@y>");
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, kNone);
    // The name for HELO is checked before connecting, unlike the message fields, which are checked
    // only when sending.
    EXPECT_EQ(server.Connections(), 0);
}

TEST(SmtpClient, ANameThatCannotBeLookedUpRaisesNoEvent)
{
    // The ending .invalid is reserved and never resolves. A failed lookup is told apart from a
    // failed connection: only the latter raises OnConnectionFailed.
    ClientRun run(25, QStringLiteral("servidor-que-nao-existe.invalid"));
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, kNone);
}

TEST(SmtpClient, AnAddressWhereNothingListensRaisesConnectionFailed)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, which
        // leaves a port number where nobody listens.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ClientRun run(closedPort);
    EXPECT_FALSE(run.Connect());
    EXPECT_EQ(run.events, Events{"connection failed"});
}

TEST(SmtpClient, ALocalNameIsLookedUp)
{
    ScriptedSmtpServer server;
    ClientRun run(server.Port(), QStringLiteral("localhost"));
    EXPECT_TRUE(run.Connect());
    EXPECT_EQ(run.events, kAccepted);
}

// A listening socket with a full backlog: the kernel drops further connection
// requests, so a connection attempt neither succeeds nor fails until it gives up.
class FullBacklog {
public:
    FullBacklog()
    {
        // The address keeps port 0 for bind, and getsockname then tells which port was given. If
        // any step fails, port_ stays 0 and the test stops at its first check.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // A backlog of 0 still lets the kernel hold a connection, so several sockets are used to
        // fill it. They are kept as members because closing them could free their places.
        for (int i = 0; i < 3; ++i) {
            fillers_.push_back(std::make_unique<QTcpSocket>());
            fillers_.back()->connectToHost(QHostAddress::LocalHost, port_);
        }
        // The sockets connect only while an event loop runs, so it is given 200 ms before the
        // listener is used.
        QEventLoop loop;
        QTimer::singleShot(200ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ~FullBacklog() { ::close(listener_); }
    quint16 Port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

TEST(SmtpClient, AConnectionNotMadeInTimeCountsAsFailed)
{
    FullBacklog backlog;
    ASSERT_NE(backlog.Port(), 0);
    ClientRun run(backlog.Port());
    run.client.ConnectTimeout = 400ms;
    EXPECT_FALSE(run.Connect());
    // Giving up after the time limit raises the same event as a refused connection.
    EXPECT_EQ(run.events, Events{"connection failed"});
}

TEST(SmtpClient, KeepsTheEventLoopRunningWhileItWaits)
{
    ScriptedSmtpServer server;
    server.SetGreeting({});
    ClientRun run(server.Port());
    run.client.ReplyTimeout = 300ms;
    // The ticker can fire only if Connect runs the event loop while waiting for the greeting that
    // never comes; were the wait to block the thread, the count would stay 0.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10ms);
    EXPECT_FALSE(run.Connect());
    EXPECT_GT(ticks, 0);
}

TEST(SmtpClient, RefusesToBeCalledFromInsideItsOwnWait)
{
    ScriptedSmtpServer server;
    server.SetGreeting({});
    ClientRun run(server.Port());
    run.client.ReplyTimeout = 300ms;
    bool refused = false;
    // Fires 20 ms into the outer call's wait of 300 ms, so the client is busy when it is called
    // again. The error is caught here because it must not pass through Qt's event loop.
    QTimer::singleShot(20ms, [&] {
        try {
            run.client.Connect();
        } catch (const SmtpError&) {
            refused = true;
        }
    });
    EXPECT_FALSE(run.Connect());
    EXPECT_TRUE(refused);
    // The inner call must be refused before it opens a connection of its own.
    EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
