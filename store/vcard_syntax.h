#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

// The text level of vCard 2.1 (versit), 3.0 (RFC 2425/2426) and 4.0 (RFC 6350):
// lines, parameters, encodings and escapes. What a property means is left to the caller.

// A logical line after unfolding, with the physical line on which it starts.
struct VcardRawLine {
    int line = 0;
    QByteArray text;
    bool cut = false;  // the line went on past what the reader keeps, and the rest was passed over
};

// What an import keeps of one logical line: far more than any field holds in any encoding,
// so that a longer line is either a value with no field (a photo, a sound) or no contact.
inline constexpr qsizetype kLongestVcardLine = 64 * 1024;

// A parameter as written: the name in upper case and the value with its quotes removed.
// A bare 2.1 parameter ("TEL;CELL") gets the name it stands for (TYPE or ENCODING).
struct VcardParameter {
    QByteArray name;
    QByteArray value;
};

// One content line: [group "."] name *(";" parameter) ":" value.
struct VcardLine {
    int line = 0;
    QByteArray group;
    QByteArray name;  // upper case
    std::vector<VcardParameter> parameters;
    QByteArray value;  // still encoded and escaped
    bool cut = false;  // only the start of a longer line: see VcardRawLine
};

// The bytes of a vCard file as UTF-8 where the file is UTF-16 (with or without a byte order
// mark); any other file as it is, its values decoded later after their CHARSET.
QByteArray VcardBytes(const QByteArray& data);

// Splits the text into logical lines: LF, CR LF, CR CR LF and a lone CR each end a line, and
// a byte order mark at the start of a line (files joined with cat) is dropped. Undoes
// folding (a line break followed by a blank or a tab), the soft line breaks of
// quoted-printable values, and the unindented lines that some 2.1 writers put under a
// base64 value. Blank lines are dropped.
std::vector<VcardRawLine> UnfoldVcard(const QByteArray& data);

// The logical lines of a vCard file as UnfoldVcard gives them, read a piece at a time so
// that a file of any size takes little memory. Each line is kept up to `longest` bytes and
// passed over after that, however long it goes on.
class VcardLineReader {
public:
    explicit VcardLineReader(QIODevice& device, qsizetype longest = std::numeric_limits<qsizetype>::max());
    // The next logical line; none at the end of the file.
    std::optional<VcardRawLine> Next();

private:
    struct PhysicalLine {
        QByteArray text;
        bool cut = false;
        char last = 0;  // of the whole line, kept or not
    };

    bool More();
    void Keep(PhysicalLine& line, qsizetype from, qsizetype to) const;
    qsizetype LineBreakFrom(qsizetype from) const;
    void PassLineBreak(qsizetype at);
    std::optional<PhysicalLine> NextPhysicalLine();
    const std::optional<PhysicalLine>& PeekPhysical();
    std::optional<PhysicalLine> TakePhysical();
    void Append(VcardRawLine& logical, const QByteArray& piece, bool pieceCut) const;

    QIODevice& device_;
    const qsizetype longest_;
    std::optional<QStringDecoder> utf16_;
    QByteArray buffer_;  // UTF-8 bytes read and not yet split, from pos_ on
    qsizetype pos_ = 0;
    std::optional<std::optional<PhysicalLine>> peeked_;
    int number_ = 0;  // of the last physical line taken
};

// Whether the bytes are those of the literal, a name such as "TEL": its size is known when
// compiling, so the bytes compare without a call. Every line of every card is named so.
template <std::size_t N>
bool IsName(QByteArrayView bytes, const char (&literal)[N])
{
    return bytes.size() == qsizetype(N - 1) && std::memcmp(bytes.data(), literal, N - 1) == 0;
}

// Parses a logical line; none when it has no name or no colon after its parameters.
std::optional<VcardLine> ParseVcardLine(const VcardRawLine& raw);
// The same, taking the line's text for the value; the rest of `raw` stays as it was.
std::optional<VcardLine> ParseVcardLine(VcardRawLine&& raw);

// The values of every parameter of that name, split on commas, decoded as UTF-8 with the
// RFC 6868 caret escapes (not in 2.1, which knows none).
QStringList ParameterValues(const VcardLine& line, QByteArrayView name, bool legacy);

// Splits a raw value on the separator wherever no backslash escapes it; the escapes stay.
QList<QByteArray> SplitUnescaped(const QByteArray& raw, char separator);
// The same, each part seen in place in `raw`, which must outlive them. The parts of a
// name or an address take no memory of their own.
using VcardParts = QVarLengthArray<QByteArrayView, 8>;
VcardParts SplitUnescapedViews(QByteArrayView raw, char separator);

// What a line's ENCODING (in upper case) and CHARSET parameters say, looked up once for
// all the parts of its value.
struct VcardValueCoding {
    QByteArray encoding;
    QByteArray charset;
};
VcardValueCoding ValueCodingOf(const VcardLine& line);

// Decodes raw bytes of a line's value after its ENCODING and CHARSET parameters (UTF-8 when
// it names none); line breaks come back as LF. On failure, none and the reason in `error`.
std::optional<QString> DecodeVcardValue(const VcardLine& line, const QByteArray& raw, QString& error);
// The same, after the coding of the line the bytes are part of.
std::optional<QString> DecodeVcardValue(const VcardValueCoding& coding, QByteArrayView raw, QString& error);

// Undoes backslash escapes: RFC 6350's \n \N \\ \, \; (and \:, which some writers put),
// and \r, with which this program keeps a CR; 2.1 escapes only the semicolon.
QString UnescapeVcardText(const QString& text, bool legacy);

// Escapes a text value for 3.0 and 4.0; a CR, which no escape of theirs keeps, is written \r.
QString EscapeVcardText(const QString& text);
// The same, for a text in UTF-8, appended to `to`.
void AppendEscapedVcard(QByteArray& to, QByteArrayView utf8);

// Folds a content line into pieces of at most 75 octets, never inside a UTF-8 sequence or
// right after a backslash, each piece ended by CRLF.
QByteArray FoldVcardLine(const QByteArray& line);
