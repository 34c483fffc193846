/*
 * Builds the text of a mail message with GMime and prepares it for the SMTP data phase. Build
 * rejects fields that could break a header line, then fills a GMime message and writes it out as
 * bytes; DataTransfer turns those bytes into what follows the DATA command. GMime objects are
 * reference-counted, and each helper releases what it creates or hands it to its caller.
 */
#include "smtp_message.h"

#include <gmime/gmime.h>

#include <memory>
#include <stdexcept>

namespace {

// Drops one reference, so an object that a message or part has also taken lives on.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// For strings allocated by GLib, which must go back through g_free.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

void InitGMimeOnce()
{
    // A local static runs its initialiser once, on the first call, even when threads race for it.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
}

bool ListIsSafe(const QStringList& texts)
{
    for (const QString& text : texts) {
        if (!SmtpMessage::IsSafeLineText(text))
            return false;
    }
    return true;
}

void AddMailbox(GMimeMessage* message, GMimeAddressType type, const QString& name, const QString& address)
{
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray addressUtf8 = address.toUtf8();
    InternetAddress* mailbox = internet_address_mailbox_new(nameUtf8.constData(), addressUtf8.constData());
    // Without a charset GMime picks the narrowest one that fits; UTF-8 everywhere keeps
    // the encoded words uniform.
    internet_address_set_charset(mailbox, "UTF-8");
    internet_address_list_add(g_mime_message_get_addresses(message, type), mailbox);
    // The list holds its own reference, so this releases only the one from the constructor.
    g_object_unref(mailbox);
}

void AddRecipients(GMimeMessage* message, GMimeAddressType type, const QStringList& addresses)
{
    for (const QString& address : addresses) {
        if (!address.isEmpty())
            AddMailbox(message, type, QString(), address);
    }
}

// Keeps the zone of the given moment and drops its milliseconds: 14:05:09.750 at two hours ahead
// of UTC gives an offset of 7200 seconds and the time 14:05:09. The caller must unref the result.
GDateTime* NewGDateTime(const QDateTime& moment)
{
    const QDateTime when = moment.isValid() ? moment : QDateTime::currentDateTime();
    GTimeZone* zone = g_time_zone_new_offset(when.offsetFromUtc());
    const QDate date = when.date();
    const QTime time = when.time();
    GDateTime* result = g_date_time_new(zone, date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                        static_cast<gdouble>(time.second()));
    g_time_zone_unref(zone);
    return result;
}

void SetDate(GMimeMessage* message, const QDateTime& moment)
{
    GDateTime* date = NewGDateTime(moment);
    g_mime_message_set_date(message, date);
    g_date_time_unref(date);
}

// The sender's own domain names the message, as mail programs usually do.
QByteArray MessageIdDomain(const QString& fromAddress)
{
    // Without an "@" section returns the whole text, so "ann" would pass for a domain but for the
    // contains test below.
    const QString domain = fromAddress.section(QLatin1Char('@'), -1);
    if (fromAddress.contains(QLatin1Char('@')) && !domain.isEmpty()) {
        bool plain = true;
        // isLetterOrNumber accepts letters beyond ASCII, such as "ü", so the limit of 128 is
        // needed as well; one such character makes the result "localhost".
        for (QChar c : domain)
            plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'));
        if (plain)
            return domain.toLatin1();
    }
    return QByteArrayLiteral("localhost");
}

void SetMessageId(GMimeMessage* message, const QString& fromAddress)
{
    const std::unique_ptr<char, GFree> id(g_mime_utils_generate_message_id(MessageIdDomain(fromAddress).constData()));
    g_mime_message_set_message_id(message, id.get());
}

// Ends every line with LF, the last one too: "a", "", "b" give "a\n\nb\n", and an empty list gives
// no text.
QByteArray BodyText(const QStringList& lines)
{
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toUtf8();
        text += '\n';
    }
    return text;
}

GMimeObject* NewTextPart(const QStringList& lines)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_charset(part, "UTF-8");
    const QByteArray text = BodyText(lines);
    const GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.constData(), text.size()));
    // DEFAULT marks the stream as not encoded yet; the encoding set below applies when the message
    // is written.
    const GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), content.get());
    // HELO negotiates no 8-bit transport, so the body travels in 7-bit form.
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

QByteArray WriteWithCrLf(GMimeMessage* message)
{
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const std::unique_ptr<char, GFree> text(g_mime_object_to_string(GMIME_OBJECT(message), options));
    g_mime_format_options_free(options);
    return QByteArray(text.get());
}

}  // namespace

namespace SmtpMessage {

bool IsSafeLineText(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

// With several unsafe fields the table's order decides: a bad FromName is named before a bad
// Subject. Body is not checked, as its lines go into no header or command.
QString FirstUnsafeField(const MailMessage& message)
{
    const std::pair<const char*, bool> checks[] = {
        {"FromName", IsSafeLineText(message.FromName)},     {"FromAddress", IsSafeLineText(message.FromAddress)},
        {"ReplyTo", IsSafeLineText(message.ReplyTo)},       {"ToAddress", ListIsSafe(message.ToAddress)},
        {"ToCarbonCopy", ListIsSafe(message.ToCarbonCopy)}, {"ToBlindCarbonCopy", ListIsSafe(message.ToBlindCarbonCopy)},
        {"Subject", IsSafeLineText(message.Subject)},
    };
    for (const auto& [name, safe] : checks) {
        if (!safe)
            return QString::fromLatin1(name);
    }
    return QString();
}

QByteArray Build(const MailMessage& message)
{
    // Checked here as well, so the rule holds for a caller that has not tested the fields itself.
    const QString unsafe = FirstUnsafeField(message);
    if (!unsafe.isEmpty())
        throw std::invalid_argument("line break or NUL in the message field " + unsafe.toStdString());
    if (!message.Attachments.isEmpty())
        throw std::invalid_argument("attachments are not supported");
    InitGMimeOnce();
    const GObjectPtr<GMimeMessage> mime(g_mime_message_new(TRUE));
    AddMailbox(mime.get(), GMIME_ADDRESS_TYPE_FROM, message.FromName, message.FromAddress);
    if (!message.ReplyTo.isEmpty())
        AddMailbox(mime.get(), GMIME_ADDRESS_TYPE_REPLY_TO, QString(), message.ReplyTo);
    AddRecipients(mime.get(), GMIME_ADDRESS_TYPE_TO, message.ToAddress);
    AddRecipients(mime.get(), GMIME_ADDRESS_TYPE_CC, message.ToCarbonCopy);
    // ToBlindCarbonCopy gets no header, which every recipient could read; its addresses reach the
    // server only as RCPT TO commands.
    g_mime_message_set_subject(mime.get(), message.Subject.toUtf8().constData(), "UTF-8");
    SetDate(mime.get(), message.Date);
    SetMessageId(mime.get(), message.FromAddress);
    const GObjectPtr<GMimeObject> body(NewTextPart(message.Body));
    g_mime_message_set_mime_part(mime.get(), body.get());
    return WriteWithCrLf(mime.get());
}

// For example, ".a\nb" becomes "..a\r\nb\r\n.\r\n". The doubling keeps a text line of one full
// stop from ending the message early. An empty message yields only the closing line.
QByteArray DataTransfer(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 32 + 8);
    bool atLineStart = true;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF counts as one line end, so its LF is skipped; otherwise each such line would
            // be followed by an empty one.
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
                ++i;
            atLineStart = true;
            continue;
        }
        if (atLineStart && c == '.')
            out += '.';
        out += c;
        atLineStart = false;
    }
    if (!atLineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

}  // namespace SmtpMessage
