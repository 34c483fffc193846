#include "contact_utf8.h"

#include <QStringDecoder>

#include <cstring>

namespace {

bool IsContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// Most bytes of most fields are ASCII: they are looked at eight at a time.
bool IsAsciiWord(const uchar* bytes)
{
    quint64 word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return (word & 0x8080808080808080ULL) == 0;
}

// The length of the UTF-8 sequence opened by `lead` with its smallest code point, or 0
// where no sequence opens so.
int SequenceLength(uchar lead, char32_t& smallest)
{
    if ((lead & 0xE0) == 0xC0) {
        smallest = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        smallest = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        smallest = 0x10000;
        return 4;
    }
    return 0;
}

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF. fromUtf8
// reads each such sequence as the character it encodes and nothing else so; only a byte
// order mark at the very start it drops.
bool ComesBackUnchanged(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (size - i >= 8 && IsAsciiWord(data + i)) {
            i += 8;
            continue;
        }
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t smallest = 0;
        const int length = SequenceLength(data[i], smallest);
        if (length == 0 || size - i < length)
            return false;
        char32_t code = data[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if (!IsContinuation(data[i + k]))
                return false;
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

// Every byte comes from toUtf8, so a byte order mark at the start is a character of the
// field's own.
QString ContactUtf8::Text(Field field) const
{
    if (text)
        return (*text)[field];
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder((*this)[field]);
}

Contact ContactUtf8::Decoded() const
{
    Contact contact;
    for (Field field : kAllFields)
        contact[field] = Text(field);
    return contact;
}

QByteArrayView Utf8AsWrittenBack(QByteArrayView bytes, QByteArray& spare)
{
    if (ComesBackUnchanged(bytes))
        return bytes;
    spare = QString::fromUtf8(bytes).toUtf8();
    return spare;
}
