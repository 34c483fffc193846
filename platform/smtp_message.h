#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The message record that the SMTP client sends: the fields a caller fills before
// each send.
struct MailMessage {
    QString FromName;
    QString FromAddress;
    QString ReplyTo;
    QStringList ToAddress;
    QStringList ToCarbonCopy;
    QStringList ToBlindCarbonCopy;
    QString Subject;
    // The moment the message is dated with; an invalid value dates it when it is built.
    QDateTime Date;
    // One entry per line, without line ends.
    QStringList Body;
    // Files to attach. The program never attaches any, and the builder refuses them.
    QStringList Attachments;
};

namespace SmtpMessage {

// True when the text holds no CR, LF or NUL: only such a text may go into a header
// line or an SMTP command, where those characters would end or forge a line.
bool IsSafeLineText(const QString& text);
// The name of the first field whose text would go into a header or a command unsafely
// (an address list names its field); empty when every one is safe.
QString FirstUnsafeField(const MailMessage& message);

// The message after RFC 5322 and MIME: From (display name and address), Reply-To,
// To, Cc, Subject, Date with its zone, Message-ID, MIME-Version, and a text/plain
// UTF-8 body in quoted-printable. Every line ends in CR LF; empty recipient entries
// are left out. Throws std::invalid_argument when a field is unsafe (see
// FirstUnsafeField) or attachments are asked for.
QByteArray Build(const MailMessage& message);

// What goes out after DATA: the message with every line ended by CR LF (a CR or LF
// standing alone becomes CR LF), a full stop doubled at the start of a line, and
// the closing line of one full stop.
QByteArray DataTransfer(const QByteArray& message);

}  // namespace SmtpMessage
