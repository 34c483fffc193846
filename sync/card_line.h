#pragma once

#include "vcard_syntax.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The vCard versions a server's card may have; a card is always written in its own.
enum class CardVersion { V21, V30, V40 };

// The version a VERSION value names; 3.0 where it names none that is known.
CardVersion CardVersionNamed(const QByteArray& value);
QByteArray CardVersionName(CardVersion version);

// A content line taken apart to be written again with another value: the group, the name
// and each parameter stay as the card spelled them.
struct CardLine {
    VcardLine parsed;
    QByteArray name;                     // with its group, as written ("item1.TEL")
    std::vector<QByteArray> parameters;  // each as written, without its ";"
};

// The line, unfolded; none where it is no content line.
std::optional<CardLine> SplitCardLine(const QByteArray& unfolded);

// The line as it stands, unfolded.
QByteArray UnfoldedText(const CardLine& line);

// Removes every parameter that the reader takes for that name (upper case); a bare 2.1
// QUOTED-PRINTABLE counts as ENCODING, a bare CELL as TYPE.
void RemoveParameter(CardLine& line, const char* name);
// Puts the parameter, as written, in the place of the first of its name, or at the end.
void SetParameter(CardLine& line, const char* name, const QByteArray& written);
// Whether a parameter of that name lists the value (compared without case).
bool HasParameterValue(const CardLine& line, const char* name, const char* value, CardVersion version);

// A text as a value, or one component of it, in the version's escapes. 2.1 escapes only the
// semicolon and keeps its line breaks, which make the line quoted-printable; 4.0 has no
// escape for a CR, so every line break goes as \n there.
QByteArray EscapedText(const QString& text, CardVersion version);
// The text of a raw component of the line's value, escapes undone.
QString ComponentText(const CardLine& line, const QByteArray& raw, CardVersion version);
// A raw component of the line's value in the version's escapes, without the line's ENCODING
// and CHARSET: decoded where the line has them, as it stands where it has none.
QByteArray PlainComponent(const CardLine& line, const QByteArray& raw, CardVersion version);

// The line with the value given (in the version's escapes, neither encoded nor folded)
// instead of its own, without its ENCODING and CHARSET. A 2.1 value that is not plain
// ASCII goes as UTF-8 in quoted-printable, as 2.1 readers expect; a 2.1 line is never
// folded or broken, a 3.0 or 4.0 line is folded.
QByteArray WriteCardLine(CardLine line, const QByteArray& value, CardVersion version);
