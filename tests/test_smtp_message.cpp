/*
 * Builds messages with SmtpMessage and reads them back through GMime, an independent parser, or
 * checks the raw bytes where the exact wire form matters. Sample() supplies one valid message full
 * of awkward text, and most tests change a single field of it before calling Build. The rest
 * covers what Build must refuse, namely line breaks or NULs in header fields and attachments, and
 * how DataTransfer frames a finished message for the SMTP DATA phase.
 */
#include "smtp_message.h"

#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <QTimeZone>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Lets unique_ptr own GMime objects, which are reference counted: it drops one reference and does
// not free the object outright.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The message as a mail program reads it: parsed back by GMime's own parser.
class ParsedMessage {
public:
    explicit ParsedMessage(const QByteArray& raw)
    {
        // GMime must be initialised before any other call to it; repeating the call for each
        // parsed message does no harm.
        g_mime_init();
        // The memory stream copies the bytes, so callers may pass a temporary QByteArray and go on
        // reading the message after it is gone.
        std::unique_ptr<GMimeStream, GObjectUnref> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), raw.size()));
        std::unique_ptr<GMimeParser, GObjectUnref> parser(g_mime_parser_new_with_stream(stream.get()));
        message_.reset(g_mime_parser_construct_message(parser.get(), nullptr));
    }

    // The parser returns null when it cannot make a message; the other accessors need a non-null
    // one, so tests check this first when in doubt.
    bool Valid() const { return message_ != nullptr; }
    QString Header(const char* name) const
    {
        // A missing header gives a null pointer, which fromUtf8 turns into an empty QString; the
        // X-Mailer check relies on that.
        return QString::fromUtf8(g_mime_object_get_header(GMIME_OBJECT(message_.get()), name));
    }
    QString Subject() const { return QString::fromUtf8(g_mime_message_get_subject(message_.get())); }
    QStringList Addresses(GMimeAddressType type) const
    {
        QStringList found;
        InternetAddressList* list = g_mime_message_get_addresses(message_.get(), type);
        for (int i = 0; i < internet_address_list_length(list); ++i) {
            InternetAddress* address = internet_address_list_get_address(list, i);
            const char* name = internet_address_get_name(address);
            found.append(QString::fromUtf8(name ? name : "") + QLatin1Char('|') +
                         QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        }
        return found;
    }
    // The date still belongs to the message, so the pointer must not be released or outlive this
    // object.
    GDateTime* Date() const { return g_mime_message_get_date(message_.get()); }
    GMimeObject* Body() const { return g_mime_message_get_mime_part(message_.get()); }
    QStringList BodyLines() const
    {
        // GMime undoes the transfer encoding and charset and hands over a new string, which the
        // caller must free.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(Body()));
        QString decoded = QString::fromUtf8(text);
        g_free(text);
        decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = decoded.split(QLatin1Char('\n'));
        // A final line break leaves an empty last piece: "a\nb\n" splits into "a", "b" and "".
        // Dropping it restores the typed lines, and turns an empty body into an empty list.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    std::unique_ptr<GMimeMessage, GObjectUnref> message_;
};

MailMessage Sample()
{
    MailMessage message;
    message.FromName = QStringLiteral("João Conceição");
    message.FromAddress = QStringLiteral("joao@exemplo.com.br");
    message.ReplyTo = QStringLiteral("joao@exemplo.com.br");
    message.ToAddress = {QStringLiteral("maria@exemplo.org")};
    // Accented and long, so that it needs both encoding and folding; the parser must join it back
    // without losing or adding a space.
    message.Subject = QStringLiteral("Reunião às três horas, com ação rápida e um assunto bem comprido para dobrar");
    message.Date = QDateTime(QDate(2024, 3, 5), QTime(10, 1, 2), QTimeZone(-3 * 3600));
    // Covers a leading dot, a lone dot, a line starting with "From ", a literal equals sign, a
    // trailing space and a line too long for one quoted-printable line.
    message.Body = {QStringLiteral("Olá, Maria!"),
                    QString(),
                    QStringLiteral(".começa com ponto"),
                    QStringLiteral("."),
                    QStringLiteral("From here on: = sinal, espaço no fim "),
                    QString(100, QLatin1Char('x'))};
    return message;
}

TEST(SmtpMessage, AMailProgramReadsEveryField)
{
    const MailMessage sample = Sample();
    const ParsedMessage parsed(SmtpMessage::Build(sample));
    ASSERT_TRUE(parsed.Valid());
    EXPECT_EQ(parsed.Addresses(GMIME_ADDRESS_TYPE_FROM), QStringList{QStringLiteral("João Conceição|joao@exemplo.com.br")});
    // Only the From address carries the display name; Reply-To has the bare address, hence nothing
    // before the bar.
    EXPECT_EQ(parsed.Addresses(GMIME_ADDRESS_TYPE_REPLY_TO), QStringList{QStringLiteral("|joao@exemplo.com.br")});
    EXPECT_EQ(parsed.Addresses(GMIME_ADDRESS_TYPE_TO), QStringList{QStringLiteral("|maria@exemplo.org")});
    EXPECT_TRUE(parsed.Addresses(GMIME_ADDRESS_TYPE_CC).isEmpty());
    EXPECT_EQ(parsed.Subject(), sample.Subject);
    EXPECT_EQ(parsed.Header("MIME-Version"), QStringLiteral("1.0"));
    EXPECT_TRUE(parsed.Header("Message-ID").endsWith(QStringLiteral("@exemplo.com.br>")))
        << parsed.Header("Message-ID").toStdString();
    EXPECT_TRUE(parsed.Header("X-Mailer").isEmpty());
    GMimeObject* body = parsed.Body();
    ASSERT_TRUE(GMIME_IS_TEXT_PART(body));
    char* mimeType = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(body));
    EXPECT_STREQ(mimeType, "text/plain");
    g_free(mimeType);
    EXPECT_STREQ(g_mime_object_get_content_type_parameter(body, "charset"), "UTF-8");
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(body)), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    EXPECT_EQ(parsed.BodyLines(), sample.Body);
}

TEST(SmtpMessage, DatesTheMessageWithTimeAndZone)
{
    const QByteArray raw = SmtpMessage::Build(Sample());
    // Two forms are accepted because Date may be the first header, with no line break before it;
    // the order of headers is left open.
    EXPECT_TRUE(raw.contains("\r\nDate: Tue, 05 Mar 2024 10:01:02 -0300\r\n") ||
                raw.startsWith("Date: Tue, 05 Mar 2024 10:01:02 -0300\r\n"))
        << raw.constData();
    const ParsedMessage parsed(raw);
    GDateTime* date = parsed.Date();
    ASSERT_NE(date, nullptr);
    // GLib gives the offset in microseconds: -3 * 3600 * 1,000,000 is -10,800,000,000, which does
    // not fit in 32 bits, hence the LL.
    EXPECT_EQ(g_date_time_get_utc_offset(date), -3LL * 3600 * G_USEC_PER_SEC);
    EXPECT_EQ(g_date_time_get_hour(date), 10);
}

TEST(SmtpMessage, DatesAnUndatedMessageNow)
{
    MailMessage message = Sample();
    message.Date = QDateTime();
    // The Date header holds whole seconds, so a message built at 12:00:00.7 reads as 12:00:00. The
    // second of slack keeps that from looking like a time before the test began.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ParsedMessage parsed(SmtpMessage::Build(message));
    ASSERT_NE(parsed.Date(), nullptr);
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(parsed.Date()));
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, QDateTime::currentDateTime().addSecs(1));
}

TEST(SmtpMessage, IsSevenBitTextInShortCrLfLines)
{
    const QByteArray raw = SmtpMessage::Build(Sample());
    // The cast matters where char is signed: a byte of 128 or more would be negative there and
    // pass the comparison.
    for (const char c : raw)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 128 && c != 0) << "byte " << int(static_cast<unsigned char>(c));
    ASSERT_TRUE(raw.endsWith("\r\n"));
    for (const QByteArray& line : raw.split('\n')) {
        // The split leaves an empty piece after the final line feed. The blank line between
        // headers and body is not skipped, as it still holds its carriage return.
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        // The size still counts the carriage return, so 79 allows 78 characters of text.
        EXPECT_LE(line.size(), 79) << line.constData();
        // With the closing carriage return cut off, any other one in the line would be a stray.
        EXPECT_FALSE(line.chopped(1).contains('\r')) << line.constData();
    }
}

TEST(SmtpMessage, EncodesNamesAndSubjectAsEncodedWords)
{
    const QByteArray raw = SmtpMessage::Build(Sample());
    const QByteArray headers = raw.left(raw.indexOf("\r\n\r\n"));
    EXPECT_TRUE(headers.contains("=?UTF-8?")) << headers.constData();
    // These are the raw UTF-8 bytes of "João"; in the headers they may appear only inside an
    // encoded word.
    EXPECT_FALSE(headers.contains("Jo\xc3\xa3o"));
}

TEST(SmtpMessage, ListsCopiesButNotBlindCopies)
{
    MailMessage message = Sample();
    // The empty entry must be skipped rather than give an empty address in the To header.
    message.ToAddress = {QString(), QStringLiteral("maria@exemplo.org")};
    message.ToCarbonCopy = {QStringLiteral("carla@exemplo.net")};
    message.ToBlindCarbonCopy = {QStringLiteral("oculto@exemplo.net")};
    const QByteArray raw = SmtpMessage::Build(message);
    const ParsedMessage parsed(raw);
    EXPECT_EQ(parsed.Addresses(GMIME_ADDRESS_TYPE_TO), QStringList{QStringLiteral("|maria@exemplo.org")});
    EXPECT_EQ(parsed.Addresses(GMIME_ADDRESS_TYPE_CC), QStringList{QStringLiteral("|carla@exemplo.net")});
    // Searches the raw bytes, not the parsed headers, so a blind copy would be caught wherever it
    // turned up.
    EXPECT_FALSE(raw.contains("oculto"));
}

TEST(SmtpMessage, AnEmptyBodyStaysEmpty)
{
    MailMessage message = Sample();
    message.Body.clear();
    EXPECT_TRUE(ParsedMessage(SmtpMessage::Build(message)).BodyLines().isEmpty());
}

TEST(SmtpMessage, BodyControlCharactersTravelEncoded)
{
    MailMessage message = Sample();
    // In the body these characters are data and travel as =0D and =00, without breaking the line.
    // In header fields the same characters make Build throw.
    message.Body = {QStringLiteral("a\rb"), QStringLiteral("c") + QChar(0) + QStringLiteral("d")};
    const QByteArray raw = SmtpMessage::Build(message);
    EXPECT_TRUE(raw.contains("a=0Db\r\n")) << raw.constData();
    EXPECT_TRUE(raw.contains("c=00d\r\n")) << raw.constData();
}

// Pairs a change that spoils one field of a valid message with the name FirstUnsafeField must then
// report.
struct UnsafeCase {
    const char* field;
    std::function<void(MailMessage&)> spoil;
};

TEST(SmtpMessage, NamesTheFirstFieldWithALineBreakOrNul)
{
    const UnsafeCase cases[] = {
        {"FromName", [](MailMessage& m) { m.FromName += QStringLiteral("\r\nBcc: x@y"); }},
        {"FromAddress", [](MailMessage& m) { m.FromAddress += QStringLiteral("\n"); }},
        {"ReplyTo", [](MailMessage& m) { m.ReplyTo += QStringLiteral("\r"); }},
        {"ToAddress", [](MailMessage& m) { m.ToAddress.append(QStringLiteral("a@b") + QChar(0)); }},
        {"ToCarbonCopy", [](MailMessage& m) { m.ToCarbonCopy = {QStringLiteral("a@b\n")}; }},
        {"ToBlindCarbonCopy", [](MailMessage& m) { m.ToBlindCarbonCopy = {QStringLiteral("a@b\r\n")}; }},
        {"Subject", [](MailMessage& m) { m.Subject = QStringLiteral("Oi\r\nBcc: x@y"); }},
    };
    // An empty result means that no field is unsafe, so the untouched sample has to pass first.
    EXPECT_EQ(SmtpMessage::FirstUnsafeField(Sample()), QString());
    for (const UnsafeCase& c : cases) {
        MailMessage message = Sample();
        c.spoil(message);
        EXPECT_EQ(SmtpMessage::FirstUnsafeField(message), QString::fromLatin1(c.field));
        // Build makes the check itself, so a caller that skips FirstUnsafeField cannot turn a
        // subject such as "Oi\r\nBcc: x@y" into an additional header.
        EXPECT_THROW(SmtpMessage::Build(message), std::invalid_argument) << c.field;
    }
}

TEST(SmtpMessage, RefusesAttachments)
{
    MailMessage message = Sample();
    message.Attachments = {QStringLiteral("/tmp/anexo.txt")};
    // Throwing tells the caller that the attachment cannot go, where sending the text alone would
    // lose it silently.
    EXPECT_THROW(SmtpMessage::Build(message), std::invalid_argument);
}

TEST(SmtpMessage, DataTransferStuffsDotsAndEndsWithALoneDot)
{
    // CRLF, a lone CR and a lone LF each count as one line break and come out as CRLF; a missing
    // final break is added. A dot at the start of a line is doubled, then the lone dot ends the
    // data. So "a\n.b" becomes the lines "a", "..b" and ".". In "a\r\r\nb\r\n" the first CR is a
    // break of its own, which gives a blank line. Empty input yields just the ending dot.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ".\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"a\r\nb", "a\r\nb\r\n.\r\n"},
        {".a\r\n", "..a\r\n.\r\n"},
        {".\r\n", "..\r\n.\r\n"},
        {"a\r\n.\r\n.\r\n", "a\r\n..\r\n..\r\n.\r\n"},
        {"a.b\r\n", "a.b\r\n.\r\n"},
        {"a\nb\n", "a\r\nb\r\n.\r\n"},
        {"a\rb\r", "a\r\nb\r\n.\r\n"},
        {"a\n.b", "a\r\n..b\r\n.\r\n"},
        {"a\r\r\nb\r\n", "a\r\n\r\nb\r\n.\r\n"},
    };
    // Percent encoding makes the CRs and LFs of a failing input visible in the test output.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(SmtpMessage::DataTransfer(input), expected) << input.toPercentEncoding().constData();
}

}  // namespace
