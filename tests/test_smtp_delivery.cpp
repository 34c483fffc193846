/*
 * Sends mail with the real client to a live SMTP server and checks what that server says it
 * received. A test fills in PostMessage and calls Connect; the OnConnect handler then sends, and
 * the OnSuccess handler sets accepted_ and disconnects, so the outcome can be checked as soon as
 * Connect returns. One server serves the whole suite and keeps its messages, so the fixture notes
 * how many were there before each test and looks only at later ones.
 */
#include "smtp_client.h"
#include "smtp_sink.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <memory>

using namespace std::chrono_literals;

namespace {


class SmtpDelivery : public ::testing::Test {
protected:
    // Starting the server once for the suite spares each test a new process; the price is that its
    // message list carries over from test to test.
    static void SetUpTestSuite() { sink_ = std::make_unique<SmtpSink>(); }
    static void TearDownTestSuite() { sink_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(sink_->Ready()) << "aiosmtpd did not start";
        // If earlier tests delivered two messages, already_ is 2 and mid(2) begins with this
        // test's first one.
        already_ = sink_->Messages().size();
        client_.Host = QStringLiteral("127.0.0.1");
        client_.Port = sink_->Port();
        client_.ReplyTimeout = 10s;
        // Sending hangs on the connect callback, so tests call only Connect; an error thrown by
        // SendMail surfaces there too.
        client_.OnConnect = [this] { client_.SendMail(); };
        client_.OnSuccess = [this] {
            accepted_ = true;
            // Disconnecting here ends the session after one message, which is why a test must call
            // Connect again for the next.
            client_.Disconnect();
        };
    }

    // The messages the server received during this test.
    QList<QJsonObject> Received() const { return sink_->Messages().mid(already_); }

    static std::unique_ptr<SmtpSink> sink_;
    qsizetype already_ = 0;
    SmtpClient client_;
    bool accepted_ = false;
};

std::unique_ptr<SmtpSink> SmtpDelivery::sink_;

TEST_F(SmtpDelivery, AMailProgramShowsWhatWasTyped)
{
    MailMessage& message = client_.PostMessage;
    message.FromName = QStringLiteral("Conceição Araújo");
    message.FromAddress = QStringLiteral("conceicao@exemplo.com.br");
    message.ReplyTo = message.FromAddress;
    message.ToAddress = {QStringLiteral("joao@exemplo.org")};
    message.Subject = QStringLiteral("Orçamento da reunião às 15h — versão final, revisada após a conversa de ontem");
    message.Date = QDateTime(QDate(2024, 3, 5), QTime(10, 1, 2), QTimeZone(-3 * 3600));
    // The body lines are chosen to be hard to carry: accents, a literal equals sign, lines that
    // start with or consist of a dot, 120 characters without a space, and trailing blanks. Each
    // must come back exactly as typed.
    message.Body = {QStringLiteral("Olá, João!"),
                    QString(),
                    QStringLiteral("Segue o orçamento: R$ 1.234,56 = preço final."),
                    QStringLiteral(".começa com ponto"),
                    QStringLiteral("."),
                    QStringLiteral("..dois pontos"),
                    QString(120, QLatin1Char('z')),
                    QStringLiteral("Até logo.   ")};
    // Copied before sending, because the client changes PostMessage on delivery: ToAddress, for
    // one, is empty afterwards.
    const QStringList typedBody = message.Body;

    client_.Connect();

    ASSERT_TRUE(accepted_);
    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject& mail = received.first();
    EXPECT_EQ(mail.value("helo").toString(), QStringLiteral("Anonymous"));
    EXPECT_EQ(mail.value("mail_from").toString(), QStringLiteral("conceicao@exemplo.com.br"));
    EXPECT_EQ(Strings(mail.value("rcpt_tos")), QStringList{QStringLiteral("joao@exemplo.org")});
    EXPECT_EQ(mail.value("from_name").toString(), QStringLiteral("Conceição Araújo"));
    EXPECT_EQ(mail.value("from_address").toString(), QStringLiteral("conceicao@exemplo.com.br"));
    EXPECT_EQ(Strings(mail.value("reply_to")), QStringList{QStringLiteral("conceicao@exemplo.com.br")});
    EXPECT_EQ(Strings(mail.value("to")), QStringList{QStringLiteral("joao@exemplo.org")});
    EXPECT_TRUE(Strings(mail.value("cc")).isEmpty());
    EXPECT_EQ(Strings(mail.value("subject")), QStringList{message.Subject});
    // The offset of -3 * 3600 seconds must come back as -03:00 with the local time unchanged, not
    // converted to UTC.
    EXPECT_EQ(mail.value("date").toString(), QStringLiteral("2024-03-05T10:01:02-03:00"));
    EXPECT_TRUE(mail.value("date_has_zone").toBool());
    ASSERT_EQ(Strings(mail.value("message_id")).size(), 1);
    EXPECT_TRUE(Strings(mail.value("message_id")).first().endsWith(QStringLiteral("@exemplo.com.br>")));
    EXPECT_EQ(Strings(mail.value("mime_version")), QStringList{QStringLiteral("1.0")});
    EXPECT_EQ(mail.value("content_type").toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(mail.value("charset").toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(mail.value("transfer_encoding").toString(), QStringLiteral("quoted-printable"));
    EXPECT_EQ(ReceivedBodyLines(mail), typedBody);
    EXPECT_TRUE(mail.value("defects").toArray().isEmpty())
        << QJsonDocument(mail.value("defects").toArray()).toJson().constData();
    const QStringList headerNames = Strings(mail.value("header_names"));
    for (const char* name : {"Date", "From", "Reply-To", "To", "Subject", "Message-Id", "MIME-Version", "Content-Type",
                             "Content-Transfer-Encoding"})
        EXPECT_TRUE(headerNames.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) << name;
    // The loop has found nine different names, so a count of nine also rules out repeated or
    // additional headers.
    EXPECT_EQ(headerNames.size(), 9) << headerNames.join(QLatin1Char(',')).toStdString();
}

TEST_F(SmtpDelivery, EachMessageGoesOverAConnectionOfItsOwn)
{
    client_.PostMessage.FromAddress = QStringLiteral("ana@exemplo.com");
    client_.PostMessage.Subject = QStringLiteral("primeira");
    client_.PostMessage.ToAddress = {QStringLiteral("bia@exemplo.com")};
    client_.Connect();
    ASSERT_TRUE(accepted_);
    EXPECT_FALSE(client_.Connected());
    // Delivery empties the recipient list; otherwise the second message would also go to the first
    // recipient.
    EXPECT_TRUE(client_.PostMessage.ToAddress.isEmpty());

    // Cleared so that the next check proves the second delivery and not the first.
    accepted_ = false;
    client_.PostMessage.Subject = QStringLiteral("segunda");
    client_.PostMessage.ToAddress = {QStringLiteral("caio@exemplo.com")};
    client_.Connect();
    ASSERT_TRUE(accepted_);

    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(Strings(received[0].value("rcpt_tos")), QStringList{QStringLiteral("bia@exemplo.com")});
    EXPECT_EQ(Strings(received[1].value("rcpt_tos")), QStringList{QStringLiteral("caio@exemplo.com")});
    EXPECT_EQ(Strings(received[1].value("subject")), QStringList{QStringLiteral("segunda")});
}

TEST_F(SmtpDelivery, ARefusedRecipientIsPassedOver)
{
    client_.PostMessage.FromAddress = QStringLiteral("ana@exemplo.com");
    // The server refuses the first address. The client must carry on with the second and still
    // count the delivery as a success.
    client_.PostMessage.ToAddress = {QStringLiteral("recusado@exemplo.com"), QStringLiteral("bia@exemplo.com")};
    client_.Connect();
    ASSERT_TRUE(accepted_);
    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(Strings(received[0].value("rcpt_tos")), QStringList{QStringLiteral("bia@exemplo.com")});
}

TEST_F(SmtpDelivery, WithEveryRecipientRefusedNothingIsSent)
{
    client_.PostMessage.FromAddress = QStringLiteral("ana@exemplo.com");
    client_.PostMessage.ToAddress = {QStringLiteral("recusado@exemplo.com")};
    // With no recipient left, the error leaves through Connect, and the client must end up
    // disconnected with nothing delivered.
    EXPECT_THROW(client_.Connect(), SmtpError);
    EXPECT_FALSE(accepted_);
    EXPECT_FALSE(client_.Connected());
    EXPECT_TRUE(Received().isEmpty());

    // The same client object must work again after the failure, without being rebuilt.
    client_.PostMessage.ToAddress = {QStringLiteral("bia@exemplo.com")};
    client_.Connect();
    EXPECT_TRUE(accepted_);
    EXPECT_EQ(Received().size(), 1);
}

}  // namespace
