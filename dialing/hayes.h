#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Hayes (ITU-T V.250) command language spoken over the modem's serial line.
namespace Hayes {

// Hangs up: the modem goes on-hook and stays in command state.
inline constexpr char kHangUp[] = "ATH0\r";
// Brings a modem in data state back to command state, between two guard times.
inline constexpr char kEscape[] = "+++";
// Any character ends a call attempt in progress; a lone carriage return does nothing else.
inline constexpr char kAbortDial[] = "\r";

// The final result codes a modem gives, verbose ("BUSY") or numeric ("7").
enum class Reply { Ok, Connect, Ring, NoCarrier, Error, NoDialtone, Busy, NoAnswer };

// The part of a dial string the modem may see: the dial digits 0-9 * # + A-D and the
// modifiers T P W , ! @. Everything else goes: separators such as blanks and hyphens,
// which a modem ignores anyway, and the characters that would end the dial command or
// add commands of their own to it (";", control characters such as the carriage
// return, letters).
QString DialCharacters(const QString& dialString);

// The voice dial command for a dial string: "ATD", its dial characters, ";" and a
// carriage return. The ";" leaves the modem in command state once it has dialled, with
// the line held for the handset, instead of calling for a data carrier.
QByteArray DialCommand(const QString& dialString);

// The result code of one line of modem output (line ends removed); none for the echo of
// a command, a blank line or any other text.
std::optional<Reply> ParseReply(const QByteArray& line);

// Splits the modem's output into lines; the modem ends each with CR LF, and may put
// CR LF in front as well.
class ReplyLines {
public:
    void Append(const QByteArray& bytes);
    // The next complete, non-empty line, without its line end.
    std::optional<QByteArray> TakeLine();
    void Clear();

private:
    QByteArray pending_;
};

}  // namespace Hayes
