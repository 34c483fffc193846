#include "vcard_syntax.h"

#include "csv_exchange.h"
#include "exchange_value.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A bare 2.1 parameter names an encoding or, like CELL or WORK, a type.
QByteArray ImpliedParameterName(const QByteArray& bare)
{
    // The comparison ignores case: ";quoted-printable" counts as ENCODING and ";cell" as TYPE. The
    // caller stores the value as it was written.
    const QByteArray upper = bare.toUpper();
    const bool encoding = upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT";
    return encoding ? QByteArrayLiteral("ENCODING") : QByteArrayLiteral("TYPE");
}

// The names of the properties and parameters that cards are made of, in the order a card
// mostly has them, and the values their parameters mostly take: a line that holds one
// takes it from here, without a copy of its own. Every line of every card comes here.
const std::array<QByteArray, 17> kCommonNames = {
    QByteArrayLiteral("BEGIN"), QByteArrayLiteral("VERSION"), QByteArrayLiteral("PRODID"),   QByteArrayLiteral("UID"),
    QByteArrayLiteral("FN"),    QByteArrayLiteral("N"),       QByteArrayLiteral("ADR"),      QByteArrayLiteral("TEL"),
    QByteArrayLiteral("TYPE"),  QByteArrayLiteral("VALUE"),   QByteArrayLiteral("EMAIL"),    QByteArrayLiteral("END"),
    QByteArrayLiteral("REV"),   QByteArrayLiteral("PREF"),    QByteArrayLiteral("ENCODING"), QByteArrayLiteral("CHARSET"),
    QByteArrayLiteral("LABEL")};
const std::array<QByteArray, 11> kCommonValues = {
    QByteArrayLiteral("voice"), QByteArrayLiteral("cell"), QByteArrayLiteral("text"), QByteArrayLiteral("uri"),
    QByteArrayLiteral("home"),  QByteArrayLiteral("work"), QByteArrayLiteral("pref"), QByteArrayLiteral("VOICE"),
    QByteArrayLiteral("CELL"),  QByteArrayLiteral("HOME"), QByteArrayLiteral("WORK")};
// The same values as text, for the lists of values that every phone of every card is read
// into.
const std::array<QString, 11> kCommonValueTexts = [] {
    std::array<QString, 11> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = QString::fromLatin1(kCommonValues[i]);
    return texts;
}();

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bytes as a QByteArray, shared with kCommonValues where they are one of them.
QByteArray Word(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    for (const QByteArray& word : kCommonValues) {
        if (word.size() == bytes.size() && word.front() == bytes.front() &&
            std::memcmp(word.constData(), bytes.data(), static_cast<size_t>(bytes.size())) == 0)
            return word;
    }
    return bytes.toByteArray();
}

// The text of a value that Word took from kCommonValues; none for any other.
const QString* CommonValueText(const QByteArray& value)
{
    for (size_t i = 0; i < kCommonValues.size(); ++i) {
        if (value.constData() == kCommonValues[i].constData())
            return &kCommonValueTexts[i];
    }
    return nullptr;
}

// A name in upper case, as toUpper gives it: only ASCII letters change, and no other byte
// becomes an ASCII letter. Only the common names of its size and initial are compared.
QByteArray UpperName(QByteArrayView name)
{
    const auto sameUpper = [](char c, char upper) { return AsciiUpper(c) == upper; };
    if (!name.isEmpty()) {
        const char initial = AsciiUpper(name.front());
        for (const QByteArray& word : kCommonNames) {
            if (word.size() == name.size() && word.front() == initial &&
                std::equal(name.begin(), name.end(), word.begin(), sameUpper))
                return word;
        }
    }
    return name.toByteArray().toUpper();
}

// Reads a parameter value up to the next unquoted semicolon or colon; false when a quote
// is left open.
bool ReadParameterValue(const QByteArray& text, qsizetype& pos, QByteArray& value)
{
    bool quoted = false;
    bool hadQuotes = false;
    const qsizetype start = pos;
    qsizetype run = pos;  // where the characters not yet appended start
    for (; pos < text.size(); ++pos) {
        const char c = text.at(pos);
        if (c == '"') {
            value.append(text.constData() + run, pos - run);
            run = pos + 1;
            quoted = !quoted;
            hadQuotes = true;
            continue;
        }
        if (!quoted && (c == ';' || c == ':'))
            break;
    }
    if (hadQuotes)
        value.append(text.constData() + run, pos - run);
    else
        value = Word(QByteArrayView(text).sliced(start, pos - start));
    return !quoted;
}

constexpr qsizetype kParametersReserved = 4;

// Reads the name and the parameters; the index of the colon that starts the value, or -1.
qsizetype ParseHeader(const QByteArray& text, VcardLine& line)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos) != ';' && text.at(pos) != ':')
        ++pos;
    // Every line of every card comes here: its pieces are looked at in place, and copied
    // only into what the line keeps.
    const QByteArrayView fullName = QByteArrayView(text).first(pos).trimmed();
    if (fullName.isEmpty() || pos >= text.size())
        return -1;
    const qsizetype dot = fullName.lastIndexOf('.');
    line.group = dot < 0 ? QByteArray() : fullName.first(dot).toByteArray();
    line.name = UpperName(fullName.sliced(dot + 1));
    // Room for the parameters at once, as many as a line of a card has (a colon in a quoted
    // value may leave too little); never more, as a line of nothing but semicolons is no
    // reason to take memory.
    if (pos < text.size() && text.at(pos) == ';') {
        const qsizetype colon = text.indexOf(':', pos);
        const qsizetype semicolons = std::count(text.cbegin() + pos, colon < 0 ? text.cend() : text.cbegin() + colon, ';');
        line.parameters.reserve(static_cast<size_t>(std::min(semicolons, kParametersReserved)));
    }
    while (pos < text.size() && text.at(pos) == ';') {
        const qsizetype start = ++pos;
        while (pos < text.size() && text.at(pos) != '=' && text.at(pos) != ';' && text.at(pos) != ':')
            ++pos;
        const QByteArrayView name = QByteArrayView(text).sliced(start, pos - start).trimmed();
        if (pos < text.size() && text.at(pos) == '=') {
            QByteArray value;
            if (!ReadParameterValue(text, ++pos, value))
                return -1;
            line.parameters.push_back({UpperName(name), value});
        } else if (!name.isEmpty()) {
            const QByteArray bare = name.toByteArray();
            line.parameters.push_back({ImpliedParameterName(bare), bare});
        }
    }
    return pos < text.size() && text.at(pos) == ':' ? pos : -1;
}

QByteArray EncodingOf(const VcardLine& line)
{
    for (const VcardParameter& parameter : line.parameters) {
        if (IsName(parameter.name, "ENCODING"))
            return parameter.value.trimmed().toUpper();
    }
    return {};
}

// Unfolding has to know the encoding before the logical line is complete, so the header is parsed
// from the text joined so far. A header that does not parse yet gives an empty encoding, which
// matches none.
QByteArray HeaderEncoding(const QByteArray& text)
{
    VcardLine line;
    return ParseHeader(text, line) < 0 ? QByteArray() : EncodingOf(line);
}

// Some 2.1 writers put the lines of a base64 value under it without indenting them; such a
// value ends at a blank line, and its lines never hold a colon.
bool ContinuesBase64(const QByteArray& text, const QByteArray& next)
{
    return !next.contains(':') && !next.trimmed().isEmpty() && HeaderEncoding(text) == "BASE64";
}

// A byte order mark opens each file that was joined to another with cat; no line of a
// vCard starts with one otherwise.
void DropByteOrderMark(QByteArray& line)
{
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
}

// UTF-16 text without a byte order mark shows as a zero byte beside nearly every ASCII
// character; which side it is on gives the byte order.
std::optional<QStringDecoder::Encoding> Utf16WithoutMark(const QByteArray& data)
{
    // Rounded down to an even size, so that data.at(i + 1) exists for every pair.
    const qsizetype sample = std::min<qsizetype>(data.size(), 512) & ~qsizetype(1);
    if (sample < 2)
        return std::nullopt;
    int evenZeros = 0;
    int oddZeros = 0;
    for (qsizetype i = 0; i < sample; i += 2) {
        evenZeros += data.at(i) == 0 ? 1 : 0;
        oddZeros += data.at(i + 1) == 0 ? 1 : 0;
    }
    const int pairs = static_cast<int>(sample / 2);
    // More than half of the pairs must have a zero on one side, and the other side fewer than a
    // quarter as many. With 512 bytes, or 256 pairs, 200 odd zeros mean little endian as long as
    // there are at most 49 even ones.
    if (oddZeros * 2 > pairs && evenZeros * 4 < oddZeros)
        return QStringDecoder::Utf16LE;
    if (evenZeros * 2 > pairs && oddZeros * 4 < evenZeros)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

std::optional<QStringDecoder::Encoding> Utf16Encoding(const QByteArray& data)
{
    if (data.startsWith("\xFF\xFE"))
        return QStringDecoder::Utf16LE;
    if (data.startsWith("\xFE\xFF"))
        return QStringDecoder::Utf16BE;
    return Utf16WithoutMark(data);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Soft line breaks are gone already (UnfoldVcard); an "=" not followed by two hex digits
// is kept as it stands.
QByteArray DecodeQuotedPrintable(QByteArrayView raw)
{
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '=' && i + 2 < raw.size()) {
            const int first = HexValue(raw.at(i + 1));
            const int second = HexValue(raw.at(i + 2));
            if (first >= 0 && second >= 0) {
                bytes += static_cast<char>(first * 16 + second);
                i += 2;
                continue;
            }
        }
        bytes += raw.at(i);
    }
    return bytes;
}

QByteArray ParameterValue(const VcardLine& line, QByteArrayView name)
{
    for (const VcardParameter& parameter : line.parameters) {
        if (parameter.name == name)
            return parameter.value.trimmed();
    }
    return {};
}

// Windows programs label windows-1252 text as ISO-8859-1 or ASCII, as web browsers learned
// long ago; the C1 controls that a strict reading would give never belong in a contact.
QByteArray DecoderName(const QByteArray& charset)
{
    const QByteArray upper = charset.toUpper();
    for (const char* label : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "L1", "US-ASCII", "ASCII"}) {
        if (upper == label)
            return QByteArrayLiteral("windows-1252");
    }
    return charset;
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString WithLineFeeds(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Pairs go first; otherwise each CR LF would turn into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

// Gives UTF-16 data back as UTF-8, so the byte-wise parsing here can work on it. Other data comes
// back unchanged, in whatever charset it has.
QByteArray VcardBytes(const QByteArray& data)
{
    const std::optional<QStringDecoder::Encoding> utf16 = Utf16Encoding(data);
    if (!utf16)
        return data;
    QStringDecoder decoder(*utf16, QStringDecoder::Flag::Stateless);
    return QString(decoder(data)).toUtf8();
}

VcardLineReader::VcardLineReader(QIODevice& device, qsizetype longest) : device_(device), longest_(longest)
{
    if (const std::optional<QStringDecoder::Encoding> utf16 = Utf16Encoding(device.peek(512)))
        utf16_.emplace(*utf16);
}

bool VcardLineReader::More()
{
    const QByteArray chunk = ReadPiece(device_);
    buffer_ += utf16_ ? QString((*utf16_)(chunk)).toUtf8() : chunk;
    return !chunk.isEmpty();
}

void VcardLineReader::Keep(PhysicalLine& line, qsizetype from, qsizetype to) const
{
    if (to == from)
        return;
    line.last = buffer_.at(to - 1);
    const qsizetype room = std::max<qsizetype>(longest_ - line.text.size(), 0);
    if (to - from > room) {
        line.cut = true;
        to = from + room;
    }
    // Most lines are kept from one piece of the file, made at once.
    if (line.text.isEmpty() && to > from)
        line.text = QByteArray(buffer_.constData() + from, to - from);
    else
        line.text.append(buffer_.constData() + from, to - from);
}

// LF, CR LF, the CR CR LF that iPhones write, and a lone CR each end one line: moves past
// the one that starts at `at`.
void VcardLineReader::PassLineBreak(qsizetype at)
{
    if (buffer_.at(at) == '\n') {
        pos_ = at + 1;
        return;
    }
    // The CR LF of nearly every line of a card, read already.
    if (at + 1 < buffer_.size() && buffer_.at(at + 1) == '\n') {
        pos_ = at + 2;
        return;
    }
    buffer_.remove(0, at);
    qsizetype end = 0;
    for (;;) {
        while (end < buffer_.size() && buffer_.at(end) == '\r')
            ++end;
        if (end < buffer_.size() || !More())
            break;
    }
    pos_ = end < buffer_.size() && buffer_.at(end) == '\n' ? end + 1 : 1;
}

// Where the first CR or LF at `from` or after it is; the end of the buffer where none is.
// Every byte of the file is looked at here. memchr looks at many bytes at a time, and the
// window keeps it from running on through the whole buffer for the kind of line break
// that the file does not use.
qsizetype VcardLineReader::LineBreakFrom(qsizetype from) const
{
    constexpr qsizetype kWindow = 256;
    const char* const data = buffer_.constData();
    for (qsizetype at = from; at < buffer_.size(); at += kWindow) {
        const size_t length = static_cast<size_t>(std::min(kWindow, buffer_.size() - at));
        const auto* const lf = static_cast<const char*>(std::memchr(data + at, '\n', length));
        const size_t beforeLf = lf ? static_cast<size_t>(lf - (data + at)) : length;
        if (const auto* const cr = static_cast<const char*>(std::memchr(data + at, '\r', beforeLf)))
            return cr - data;
        if (lf)
            return lf - data;
    }
    return buffer_.size();
}

// What is kept of a line is handed over, and the rest let go of as it is read, so that a
// line of any length takes no more memory than what is kept of it.
std::optional<VcardLineReader::PhysicalLine> VcardLineReader::NextPhysicalLine()
{
    PhysicalLine line;
    bool started = false;
    for (;;) {
        if (pos_ == buffer_.size()) {
            buffer_.clear();
            pos_ = 0;
            if (!More()) {
                if (!started)
                    return std::nullopt;
                break;
            }
        }
        started = true;
        const qsizetype end = LineBreakFrom(pos_);
        Keep(line, pos_, end);
        pos_ = end;
        if (end < buffer_.size()) {
            PassLineBreak(end);
            break;
        }
    }
    DropByteOrderMark(line.text);
    return line;
}

const std::optional<VcardLineReader::PhysicalLine>& VcardLineReader::PeekPhysical()
{
    if (!peeked_)
        peeked_ = NextPhysicalLine();
    return *peeked_;
}

std::optional<VcardLineReader::PhysicalLine> VcardLineReader::TakePhysical()
{
    PeekPhysical();
    std::optional<PhysicalLine> line = std::move(*peeked_);
    peeked_.reset();
    if (line)
        ++number_;
    return line;
}

void VcardLineReader::Append(VcardRawLine& logical, const QByteArray& piece, bool pieceCut) const
{
    if (logical.cut)
        return;
    const qsizetype room = longest_ - logical.text.size();
    logical.cut = pieceCut || piece.size() > room;
    logical.text += piece.left(room);
}

std::optional<VcardRawLine> VcardLineReader::Next()
{
    for (;;) {
        std::optional<PhysicalLine> first = TakePhysical();
        if (!first)
            return std::nullopt;
        VcardRawLine logical{number_, std::move(first->text), first->cut};
        char last = first->last;
        for (;;) {
            const std::optional<PhysicalLine>& next = PeekPhysical();
            if (!next)
                break;
            // A quoted-printable line ending in "=" goes on, unindented, on the next line.
            if (last == '=' && HeaderEncoding(logical.text) == "QUOTED-PRINTABLE") {
                if (!logical.cut)
                    logical.text.chop(1);
                Append(logical, next->text, next->cut);
            } else if (!next->text.isEmpty() && IsBlank(next->text.at(0))) {
                Append(logical, next->text.mid(1), next->cut);
            } else if (ContinuesBase64(logical.text, next->text)) {
                Append(logical, next->text, next->cut);
            } else {
                break;
            }
            last = next->last;
            TakePhysical();
        }
        if (!QByteArrayView(logical.text).trimmed().isEmpty())
            return logical;
    }
}

std::vector<VcardRawLine> UnfoldVcard(const QByteArray& data)
{
    // Memory goes through the same reader as a device, so both give the same lines and numbers.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    VcardLineReader reader(buffer);
    std::vector<VcardRawLine> lines;
    while (std::optional<VcardRawLine> line = reader.Next())
        lines.push_back(std::move(*line));
    return lines;
}

std::optional<VcardLine> ParseVcardLine(const VcardRawLine& raw)
{
    VcardLine line;
    line.line = raw.line;
    const qsizetype colon = ParseHeader(raw.text, line);
    if (colon < 0)
        return std::nullopt;
    line.value = raw.text.mid(colon + 1);
    line.cut = raw.cut;
    return line;
}

// The value keeps the line's own bytes: what comes before it is let go of in place.
std::optional<VcardLine> ParseVcardLine(VcardRawLine&& raw)
{
    VcardLine line;
    line.line = raw.line;
    const qsizetype colon = ParseHeader(raw.text, line);
    if (colon < 0)
        return std::nullopt;
    line.value = std::move(raw.text);
    line.value.remove(0, colon + 1);
    line.cut = raw.cut;
    return line;
}

namespace {

// A value that splits into itself alone, trimmed and with nothing to decode, as most are:
// ASCII, with no comma, no caret escape and no blank or control at either end.
bool IsPlainParameterValue(QByteArrayView value, bool legacy)
{
    const auto plain = [legacy](char c) { return static_cast<unsigned char>(c) < 0x80 && c != ',' && (legacy || c != '^'); };
    return !value.isEmpty() && static_cast<unsigned char>(value.front()) > 0x20 &&
           static_cast<unsigned char>(value.back()) > 0x20 && std::all_of(value.begin(), value.end(), plain);
}

}  // namespace

QStringList ParameterValues(const VcardLine& line, QByteArrayView name, bool legacy)
{
    QStringList values;
    for (const VcardParameter& parameter : line.parameters) {
        if (parameter.name != name)
            continue;
        if (IsPlainParameterValue(parameter.value, legacy)) {
            const QString* const common = CommonValueText(parameter.value);
            values << (common ? *common : QString::fromLatin1(parameter.value));
            continue;
        }
        QString text = QString::fromUtf8(parameter.value);
        if (!legacy && text.contains(QLatin1Char('^'))) {
            // RFC 6868: ^n is a line break, ^' a double quote, ^^ a caret.
            QString decoded;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
                if (text.at(i) == QLatin1Char('^') && (next == QLatin1Char('n') || next == QLatin1Char('N'))) {
                    decoded += QLatin1Char('\n');
                    ++i;
                } else if (text.at(i) == QLatin1Char('^') && next == QLatin1Char('\'')) {
                    decoded += QLatin1Char('"');
                    ++i;
                } else if (text.at(i) == QLatin1Char('^') && next == QLatin1Char('^')) {
                    decoded += QLatin1Char('^');
                    ++i;
                } else {
                    decoded += text.at(i);
                }
            }
            text = decoded;
        }
        for (const QString& value : text.split(QLatin1Char(','))) {
            const QString trimmed = value.trimmed();
            if (!trimmed.isEmpty())
                values << trimmed;
        }
    }
    return values;
}

// Each part is seen whole, escapes included: every field of every card goes through here.
VcardParts SplitUnescapedViews(QByteArrayView raw, char separator)
{
    VcardParts parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\\') {
            ++i;
        } else if (raw.at(i) == separator) {
            parts.append(raw.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(raw.sliced(start));
    return parts;
}

QList<QByteArray> SplitUnescaped(const QByteArray& raw, char separator)
{
    QList<QByteArray> parts;
    for (const QByteArrayView part : SplitUnescapedViews(raw, separator))
        parts.append(part.toByteArray());
    return parts;
}

VcardValueCoding ValueCodingOf(const VcardLine& line)
{
    return {EncodingOf(line), ParameterValue(line, "CHARSET")};
}

std::optional<QString> DecodeVcardValue(const VcardLine& line, const QByteArray& raw, QString& error)
{
    return DecodeVcardValue(ValueCodingOf(line), raw, error);
}

std::optional<QString> DecodeVcardValue(const VcardValueCoding& coding, QByteArrayView raw, QString& error)
{
    const QByteArray& encoding = coding.encoding;
    const QByteArray& charset = coding.charset;
    // Most values are plain text named in no encoding and no charset: ASCII reads the same in
    // UTF-8 and as Latin-1, and holds no byte order mark and no bad sequence.
    if (encoding.isEmpty() && charset.isEmpty() && IsAscii(raw))
        return WithLineFeeds(QString::fromLatin1(raw));
    // Most of the others are UTF-8 as it should be, which needs no decoder of its own; the
    // decoder keeps a byte order mark that opens the value, which fromUtf8 drops.
    if (encoding.isEmpty() && charset.isEmpty() && !raw.startsWith("\xEF\xBB\xBF") && raw.isValidUtf8())
        return WithLineFeeds(QString::fromUtf8(raw));
    std::optional<QByteArray> transferDecoded;
    if (encoding == "QUOTED-PRINTABLE")
        transferDecoded = DecodeQuotedPrintable(raw);
    else if (encoding == "BASE64" || encoding == "B")
        transferDecoded = QByteArray::fromBase64(raw.toByteArray());
    const QByteArrayView bytes = transferDecoded ? QByteArrayView(*transferDecoded) : raw;
    // A byte order mark inside a value is part of the value; the file's own is gone already.
    const QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder = charset.isEmpty() ? QStringDecoder(QStringDecoder::Utf8, flags)
                                               : QStringDecoder(DecoderName(charset).constData(), flags);
    if (!decoder.isValid()) {
        error = QStringLiteral("CHARSET %1 desconhecido").arg(ShownValue(QString::fromLatin1(charset)));
        return std::nullopt;
    }
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("o texto não está em %1")
                    .arg(charset.isEmpty() ? QStringLiteral("UTF-8") : ShownText(QString::fromLatin1(charset)));
        return std::nullopt;
    }
    return WithLineFeeds(text);
}

// The text between two backslashes is appended in one piece.
QString UnescapeVcardText(const QString& text, bool legacy)
{
    qsizetype backslash = text.indexOf(QLatin1Char('\\'));
    if (backslash < 0)
        return text;
    QString plain;
    plain.reserve(text.size());
    qsizetype start = 0;
    for (; backslash >= 0; backslash = text.indexOf(QLatin1Char('\\'), start)) {
        plain.append(text.constData() + start, backslash - start);
        start = backslash + 1;
        if (backslash + 1 == text.size()) {
            plain += QLatin1Char('\\');
            continue;
        }
        const QChar next = text.at(backslash + 1);
        if (legacy ? next == QLatin1Char(';') : QStringLiteral(",;:\\").contains(next)) {
            plain += next;
            ++start;
        } else if (!legacy && (next == QLatin1Char('n') || next == QLatin1Char('N'))) {
            plain += QLatin1Char('\n');
            ++start;
        } else if (!legacy && next == QLatin1Char('r')) {
            plain += QLatin1Char('\r');
            ++start;
        } else {
            plain += QLatin1Char('\\');
        }
    }
    plain.append(text.constData() + start, text.size() - start);
    return plain;
}

namespace {

constexpr bool CodeNeedsEscape(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\\' || c == u',' || c == u';';
}

bool NeedsEscape(QChar c)
{
    return CodeNeedsEscape(c.unicode());
}

// Every byte of every field exported is looked up here.
constexpr std::array<bool, 256> kEscapedBytes = [] {
    std::array<bool, 256> escaped{};
    for (int byte = 0; byte < 0x80; ++byte)
        escaped[byte] = CodeNeedsEscape(static_cast<char16_t>(byte));
    return escaped;
}();

bool ByteNeedsEscape(char c)
{
    return kEscapedBytes[static_cast<uchar>(c)];
}

}  // namespace

// The text between two escapes is appended in one piece. Each escaped character is ASCII,
// which no byte of a longer UTF-8 sequence is.
void AppendEscapedVcard(QByteArray& to, QByteArrayView utf8)
{
    auto start = utf8.begin();
    for (;;) {
        const auto escaped = std::find_if(start, utf8.end(), ByteNeedsEscape);
        const qsizetype at = to.size();
        const qsizetype run = escaped - start;
        const bool end = escaped == utf8.end();
        to.resize(at + run + (end ? 0 : 2));
        char* out = to.data() + at;
        if (run > 0)
            std::memcpy(out, start, static_cast<size_t>(run));
        if (end)
            return;
        out[run] = '\\';
        out[run + 1] = *escaped == '\n' ? 'n' : *escaped == '\r' ? 'r' : *escaped;
        start = escaped + 1;
    }
}

// Most values need no escape at all: such a value is handed back as it is, without a copy.
QString EscapeVcardText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), NeedsEscape))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (NeedsEscape(c))
            escaped += QLatin1Char('\\');
        escaped += c == QLatin1Char('\n') ? QLatin1Char('n') : c == QLatin1Char('\r') ? QLatin1Char('r') : c;
    }
    return escaped;
}

QByteArray FoldVcardLine(const QByteArray& line)
{
    if (line.size() <= 75)
        return line + "\r\n";
    QByteArray folded;
    folded.reserve(line.size() + line.size() / 24 + 2);
    qsizetype start = 0;
    qsizetype limit = 75;
    while (line.size() - start > limit) {
        qsizetype cut = start + limit;
        while (cut > start + 1 && ((static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80 || line.at(cut - 1) == '\\'))
            --cut;
        folded.append(line.constData() + start, cut - start).append("\r\n ");
        start = cut;
        limit = 74;  // the blank that opens a continuation line counts
    }
    return folded.append(line.constData() + start, line.size() - start).append("\r\n");
}
