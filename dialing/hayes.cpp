/*
 * Turns dial strings into modem commands and raw modem output back into result codes. Outgoing
 * text is reduced to an allowed character set before it is framed as a command. Incoming bytes
 * gather in a buffer, come out as lines, and are then matched against one table for both verbose
 * and numeric codes. That buffer is the only state kept from one call to the next.
 */
#include "hayes.h"

#include <utility>

namespace Hayes {

namespace {

bool IsDialCharacter(QChar c)
{
    static const QString allowed = QStringLiteral("0123456789*#+ABCDTPW,!@");
    return allowed.contains(c);
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

}  // namespace

QString DialCharacters(const QString& dialString)
{
    // Upper-casing first lets a lower-case modifier through: "t 555-0123;" becomes "T5550123".
    QString kept;
    for (const QChar c : dialString.toUpper()) {
        if (IsDialCharacter(c))
            kept.append(c);
    }
    return kept;
}

QByteArray DialCommand(const QString& dialString)
{
    return "ATD" + DialCharacters(dialString).toLatin1() + ";\r";
}

std::optional<Reply> ParseReply(const QByteArray& line)
{
    // The verbose result codes, then the numeric ones.
    static const std::pair<const char*, Reply> codes[] = {
        {"OK", Reply::Ok},
        {"RING", Reply::Ring},
        {"NO CARRIER", Reply::NoCarrier},
        {"ERROR", Reply::Error},
        {"NO DIALTONE", Reply::NoDialtone},
        {"NO DIAL TONE", Reply::NoDialtone},
        {"BUSY", Reply::Busy},
        {"NO ANSWER", Reply::NoAnswer},
        {"0", Reply::Ok},
        {"1", Reply::Connect},
        {"2", Reply::Ring},
        {"3", Reply::NoCarrier},
        {"4", Reply::Error},
        {"6", Reply::NoDialtone},
        {"7", Reply::Busy},
        {"8", Reply::NoAnswer},
    };
    // The table is compared with the whole line, so an echoed "ATD5550123;" matches nothing
    // although it contains digits.
    const QByteArray text = line.trimmed().toUpper();
    for (const auto& [code, reply] : codes) {
        if (text == code)
            return reply;
    }
    // CONNECT may carry the line speed ("CONNECT 33600"); mobile modems report their
    // errors with a reason ("+CME ERROR: 30").
    if (text == "CONNECT" || text.startsWith("CONNECT "))
        return Reply::Connect;
    if (text.startsWith("+CME ERROR"))
        return Reply::Error;
    return std::nullopt;
}

void ReplyLines::Append(const QByteArray& bytes)
{
    pending_.append(bytes);
}

std::optional<QByteArray> ReplyLines::TakeLine()
{
    // Each CR or LF ends a line, so a CR LF pair leaves an empty one to skip. From "\r\nOK\r\nBU"
    // the first call returns "OK"; the second drops the leftover LF and keeps "BU" until its line
    // end arrives.
    while (true) {
        qsizetype end = 0;
        while (end < pending_.size() && !IsLineEnd(pending_.at(end)))
            ++end;
        if (end == pending_.size())
            return std::nullopt;
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (!line.isEmpty())
            return line;
    }
}

void ReplyLines::Clear()
{
    pending_.clear();
}

}  // namespace Hayes
