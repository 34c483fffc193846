/*
 * Converts between the bytes of a hive file and text, and between values and the quoted strings
 * and hex lists that stand for them. A file is decoded by its byte order mark, or else as UTF-8
 * when it is valid and as Windows-1252 when it is not. Unquote undoes Quote, and ParseHexList
 * undoes FormatHexList once the continued lines are joined. No function keeps state between calls.
 * A parse that fails returns nothing, whereas the decoders always give a text.
 */
#include "registry_hive_text.h"

#include <QStringDecoder>

namespace HiveText {

namespace {

constexpr qsizetype kLineLimit = 80;

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. The five bytes that
// code page leaves undefined map to the C1 controls, as Windows maps them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A surrogate without its partner becomes U+FFFD here, as it would on the way to
// UTF-8, so that the text reads the same once written back.
QString DecodeUtf16Le(QByteArrayView bytes)
{
    // An odd byte at the end is left out.
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto low = static_cast<uchar>(bytes[2 * i]);
        const auto high = static_cast<uchar>(bytes[2 * i + 1]);
        out[i] = QChar(static_cast<char16_t>(low | (high << 8)));
    }
    // A valid pair is stepped over as a whole, so that its second half is not taken for a lone
    // surrogate.
    for (qsizetype i = 0; i < units; ++i) {
        if (out[i].isHighSurrogate() && i + 1 < units && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QByteArray EncodeUtf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

int HexDigitValue(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString HexByte(uchar byte)
{
    static const char kDigits[] = "0123456789abcdef";
    const char pair[] = {kDigits[byte >> 4], kDigits[byte & 0x0F]};
    return QString::fromLatin1(pair, 2);
}

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uchar>(bytes[i]);
        out[i] = (byte >= 0x80 && byte <= 0x9F) ? QChar(kWindows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only prepares the conversion; turning its result into a QString runs it. Without
    // that, hasError() would have no error to report for any input.
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUtf16Le(QByteArrayView(bytes).sliced(2));
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    // UTF-8 has to be tried first, because the Windows-1252 decoder accepts every byte sequence
    // and never reports a mismatch.
    return IsValidUtf8(body) ? QString::fromUtf8(body) : DecodeWindows1252(body);
}

QByteArray StringDataToUtf8(const QByteArray& bytes, bool wide)
{
    if (wide)
        return DecodeUtf16Le(bytes).toUtf8();
    return IsValidUtf8(bytes) ? bytes : DecodeWindows1252(bytes).toUtf8();
}

QByteArray Utf8ToStringData(const QByteArray& utf8, bool wide)
{
    // The 8-bit form stays UTF-8, which StringDataToUtf8 passes through unchanged on the next read
    // when it is valid.
    return wide ? EncodeUtf16Le(QString::fromUtf8(utf8)) : utf8;
}

bool LooksLikeUtf16(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    // The first unit must have a zero high byte and the last must be a NUL: 61 00 00 00 matches,
    // while 61 00 62 00 ends in 62 00 and does not.
    return size >= 2 && size % 2 == 0 && bytes[1] == '\0' && bytes[size - 1] == '\0' && bytes[size - 2] == '\0';
}

QString Quote(const QString& text)
{
    QString quoted = text;
    // Backslashes come first; the other way round, the ones put before quotes would be doubled
    // too.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> Unquote(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    // The file may hold megabytes in one string: jump from one quote or
    // backslash to the next rather than stepping through every character.
    const QStringView view(line);
    QString text;
    qsizetype i = pos + 1;
    qsizetype quote = view.indexOf(u'"', i);
    while (quote >= 0) {
        const qsizetype backslash = view.indexOf(u'\\', i);
        if (backslash < 0 || backslash > quote) {
            text.append(view.sliced(i, quote - i));
            pos = quote + 1;
            return text;
        }
        if (backslash + 1 >= view.size())
            return std::nullopt;
        text.append(view.sliced(i, backslash - i));
        const QChar escaped = view[backslash + 1];
        if (escaped != QLatin1Char('\\') && escaped != QLatin1Char('"'))
            text.append(QLatin1Char('\\'));
        text.append(escaped);
        i = backslash + 2;
        // Searched again only when the escape used up this quote. In "a\"b" the quote at 3 is
        // escaped, i becomes 4 and the next quote is at 5, so pos ends at 6.
        if (quote < i)
            quote = view.indexOf(u'"', i);
    }
    return std::nullopt;
}

std::optional<QByteArray> ParseHexList(QStringView list)
{
    const char16_t* chars = list.utf16();
    const qsizetype n = list.size();
    QByteArray bytes;
    bytes.reserve(n / 3 + 1);
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && (chars[i] == u' ' || chars[i] == u'\t'))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        int value = 0;
        int digits = 0;
        int digit = 0;
        // Takes one or two digits: "1,2" reads as 01 02, while "123" fails at the 3, where a comma
        // is due.
        while (i < n && digits < 2 && (digit = HexDigitValue(chars[i])) >= 0) {
            value = value * 16 + digit;
            ++digits;
            ++i;
        }
        if (digits == 0)
            return std::nullopt;
        bytes.append(static_cast<char>(value));
        skipBlanks();
        if (i == n)
            break;
        if (chars[i] != u',')
            return std::nullopt;
        ++i;
        skipBlanks();
    }
    return bytes;
}

QStringList FormatHexList(const QByteArray& bytes, qsizetype firstLineUsed)
{
    QStringList lines;
    QString line;
    qsizetype used = firstLineUsed;
    bool lineHasItem = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        const qsizetype itemLength = last ? 2 : 3;
        // The extra 1 leaves room for the backslash. A continued line starts with 2 blanks, and 25
        // items of 3 characters bring it to 77, or 78 with the backslash. lineHasItem lets a line
        // take one byte even after a prefix that fills it.
        if (lineHasItem && used + itemLength + 1 > kLineLimit) {
            lines.append(line + QLatin1Char('\\'));
            line = QStringLiteral("  ");
            used = line.size();
        }
        line += HexByte(static_cast<uchar>(bytes[i]));
        if (!last)
            line += QLatin1Char(',');
        used += itemLength;
        lineHasItem = true;
    }
    lines.append(line);
    return lines;
}

}  // namespace HiveText
