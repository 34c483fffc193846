/*
 * Takes vCard content lines apart and writes them again with another value, in the escapes and
 * encoding of version 2.1, 3.0 or 4.0. SplitCardLine keeps two views of one line: the parsed
 * parameters, which lookups and decoding use, and the pieces as spelled, which writing uses.
 * RemoveParameter and SetParameter change both views, so that what is found stays in step with
 * what is written. A new value is first put in the version's escapes, by EscapedText or
 * PlainComponent, and then given to WriteCardLine, which adds the encoding or the folding.
 */
#include "card_line.h"

#include <algorithm>

namespace {

// The header's pieces at each semicolon, the name first, then each parameter. As the reader
// takes them, quotes count only in a parameter's value, after its "=".
std::vector<QByteArray> HeaderPieces(const QByteArray& header)
{
    // For example, TEL;X="a;b";TYPE=CELL gives TEL, X="a;b" and TYPE=CELL: the semicolon between
    // the quotes does not cut. An "=" before the first semicolon belongs to the name and opens no
    // value.
    std::vector<QByteArray> pieces;
    bool inValue = false;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const char c = header.at(i);
        if (c == '"' && inValue) {
            quoted = !quoted;
        } else if (c == '=' && !pieces.empty()) {
            inValue = true;
        } else if (c == ';' && !quoted) {
            pieces.push_back(header.mid(start, i - start));
            start = i + 1;
            inValue = false;
        }
    }
    // The last piece has no semicolon after it. Pushing it here also means the result is never
    // empty, which SplitCardLine needs for its front().
    pieces.push_back(header.mid(start));
    return pieces;
}

// The name the reader gives a parameter as written.
QByteArray ParameterName(const QByteArray& parameter)
{
    // Wrapped in a line of its own, the parameter goes through the same parser as a whole card
    // line, so both views agree on its name. One that does not parse gets an empty name.
    const std::optional<VcardLine> line = ParseVcardLine({0, "X;" + parameter + ':'});
    return line && !line->parameters.empty() ? line->parameters.front().name : QByteArray();
}

QByteArray Header(const CardLine& line)
{
    QByteArray header = line.name;
    for (const QByteArray& parameter : line.parameters)
        header += ';' + parameter;
    return header;
}

bool IsEncoded(const VcardLine& line)
{
    return std::any_of(line.parameters.cbegin(), line.parameters.cend(), [](const VcardParameter& parameter) {
        return parameter.name == "ENCODING" || parameter.name == "CHARSET";
    });
}

QString WithLineBreaks(QString text, const QString& lineBreak)
{
    // The pairs go first: were a lone CR replaced before them, each CR LF would become two line
    // breaks. "a\r\nb\rc" becomes "a\nb\nc", and only then gets the break asked for.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (lineBreak != QStringLiteral("\n"))
        text.replace(QLatin1Char('\n'), lineBreak);
    return text;
}

// 2.1 takes 7-bit text without an encoding; anything else needs quoted-printable.
bool NeedsQuotedPrintable(const QByteArray& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\t') || byte > 126;
    });
}

// A blank that ends the value is lost by some readers: that one is encoded too.
QByteArray QuotedPrintableByte(char c, bool endsValue)
{
    // Unsigned, because a plain char may be negative for a byte above 127, and number() below
    // would then write a minus sign.
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = c == ' ' || c == '\t';
    if ((byte > 32 && byte < 127 && c != '=') || (blank && !endsValue))
        return QByteArray(1, c);
    // The "=" is encoded too, as =3D, since it opens every escape. Two digits are required, so a
    // line feed is padded from A to =0A.
    return '=' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

// Written whole, without soft line breaks: Radicale refuses a card with them, and 2.1
// readers take a long line.
QByteArray QuotedPrintable(const QByteArray& value)
{
    QByteArray encoded;
    for (qsizetype i = 0; i < value.size(); ++i)
        encoded += QuotedPrintableByte(value.at(i), i + 1 == value.size());
    return encoded;
}

}  // namespace

CardVersion CardVersionNamed(const QByteArray& value)
{
    const QByteArray version = value.trimmed();
    // Only the start is compared, so any 2.x counts as 2.1 and any 4.x as 4.0.
    if (version.startsWith("1.") || version.startsWith("2."))
        return CardVersion::V21;
    return version.startsWith("4.") ? CardVersion::V40 : CardVersion::V30;
}

QByteArray CardVersionName(CardVersion version)
{
    switch (version) {
    case CardVersion::V21:
        return QByteArrayLiteral("2.1");
    case CardVersion::V40:
        return QByteArrayLiteral("4.0");
    case CardVersion::V30:
        break;
    }
    return QByteArrayLiteral("3.0");
}

std::optional<CardLine> SplitCardLine(const QByteArray& unfolded)
{
    std::optional<VcardLine> parsed = ParseVcardLine({0, unfolded});
    if (!parsed)
        return std::nullopt;
    // Cuts off the value and its colon, which leaves the header: "item1.TEL;TYPE=CELL:123" loses 4
    // bytes and gives "item1.TEL" and "TYPE=CELL". It has to be done before the parsed line is
    // moved from below.
    const std::vector<QByteArray> pieces = HeaderPieces(unfolded.chopped(parsed->value.size() + 1));
    return CardLine{std::move(*parsed), pieces.front(), {pieces.begin() + 1, pieces.end()}};
}

QByteArray UnfoldedText(const CardLine& line)
{
    return Header(line) + ':' + line.parsed.value;
}

void RemoveParameter(CardLine& line, const char* name)
{
    std::erase_if(line.parameters, [&](const QByteArray& parameter) { return ParameterName(parameter) == name; });
    std::erase_if(line.parsed.parameters, [&](const VcardParameter& parameter) { return parameter.name == name; });
}

void SetParameter(CardLine& line, const char* name, const QByteArray& written)
{
    // The place is kept as an index, as the removal invalidates the iterator. Nothing before the
    // first match is removed, so the index still holds: setting TYPE=WORK in
    // TYPE=HOME;PREF=1;TYPE=CELL gives TYPE=WORK;PREF=1.
    const auto first = std::find_if(line.parameters.begin(), line.parameters.end(),
                                    [&](const QByteArray& parameter) { return ParameterName(parameter) == name; });
    const qsizetype place = first - line.parameters.begin();
    RemoveParameter(line, name);
    line.parameters.insert(line.parameters.begin() + std::min<qsizetype>(place, line.parameters.size()), written);
    // The parsed view gets the new parameter at its end, not in its place: its order may differ
    // from the written one.
    const std::optional<VcardLine> parsed = ParseVcardLine({0, "X;" + written + ':'});
    if (parsed)
        line.parsed.parameters.insert(line.parsed.parameters.end(), parsed->parameters.begin(), parsed->parameters.end());
}

bool HasParameterValue(const CardLine& line, const char* name, const char* value, CardVersion version)
{
    return ParameterValues(line.parsed, name, version == CardVersion::V21).contains(QLatin1String(value), Qt::CaseInsensitive);
}

QByteArray EscapedText(const QString& text, CardVersion version)
{
    switch (version) {
    case CardVersion::V21: {
        QString escaped = WithLineBreaks(text, QStringLiteral("\r\n"));
        // A backslash of the text stays as it is. "a;b\nc" becomes "a\;b\r\nc", whose line break
        // WriteCardLine then encodes as =0D=0A.
        return escaped.replace(QLatin1Char(';'), QStringLiteral("\\;")).toUtf8();
    }
    case CardVersion::V40:
        return EscapeVcardText(WithLineBreaks(text, QStringLiteral("\n"))).toUtf8();
    case CardVersion::V30:
        break;
    }
    return EscapeVcardText(text).toUtf8();
}

// Decoding comes before unescaping, because the escapes lie inside the encoded bytes.
QString ComponentText(const CardLine& line, const QByteArray& raw, CardVersion version)
{
    const QString text = QString::fromUtf8(PlainComponent(line, raw, version));
    return UnescapeVcardText(text, version == CardVersion::V21);
}

QByteArray PlainComponent(const CardLine& line, const QByteArray& raw, CardVersion version)
{
    if (!IsEncoded(line.parsed))
        return raw;
    QString error;
    // A value that cannot be decoded is given back raw, and the error text is dropped: the caller
    // cannot tell this from a line without encoding.
    const std::optional<QString> decoded = DecodeVcardValue(line.parsed, raw, error);
    if (!decoded)
        return raw;
    // Decoding leaves the escapes; the line breaks it gives are the text's own.
    if (version == CardVersion::V21)
        return WithLineBreaks(*decoded, QStringLiteral("\r\n")).toUtf8();
    // A real line feed would end the content line, so it becomes a backslash and an "n".
    return QString(*decoded).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toUtf8();
}

QByteArray WriteCardLine(CardLine line, const QByteArray& value, CardVersion version)
{
    RemoveParameter(line, "ENCODING");
    RemoveParameter(line, "CHARSET");
    if (version != CardVersion::V21)
        return FoldVcardLine(Header(line) + ':' + value);
    if (!NeedsQuotedPrintable(value))
        return Header(line) + ':' + value + "\r\n";
    // The line is a copy, so the caller's keeps its parameters. Only the written pieces get these
    // two, as Header() reads nothing else: "José" ends as
    // ;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9.
    line.parameters.push_back("CHARSET=UTF-8");
    line.parameters.push_back("ENCODING=QUOTED-PRINTABLE");
    return Header(line) + ':' + QuotedPrintable(value) + "\r\n";
}
