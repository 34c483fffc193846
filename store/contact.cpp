/*
 * Describes the ten contact fields by a table of column names and widths, and supplies the helpers
 * that cut, count and trim their texts. Cutting and counting advance through one shared step, so
 * they agree on what a character is.
 */
#include "contact.h"


namespace {
struct FieldInfo {
    const char* name;
    int width;
};

// The rows must stand in the order of the Field enumeration, whose numeric value is the index
// here; a swapped row would give a field another's name and width.
constexpr std::array<FieldInfo, kFieldCount> kFieldInfo = {{{"Nome", 100},
                                                            {"Endereco", 100},
                                                            {"Bairro", 50},
                                                            {"Cidade", 50},
                                                            {"Estado", 2},
                                                            {"CEP", 9},
                                                            {"Fone", 20},
                                                            {"FRamal", 5},
                                                            {"Celular", 20},
                                                            {"IMeio", 100}}};
}  // namespace

QString FieldName(Field field)
{
    return QString::fromLatin1(kFieldInfo[static_cast<int>(field)].name);
}

std::optional<Field> FieldNamed(const QString& name)
{
    for (Field field : kAllFields) {
        if (name == QLatin1String(kFieldInfo[static_cast<int>(field)].name))
            return field;
    }
    return std::nullopt;
}

int FieldWidth(Field field)
{
    return kFieldInfo[static_cast<int>(field)].width;
}

namespace {
// Index just past the character that starts at `index`.
qsizetype NextCharacter(const QString& text, qsizetype index)
{
    // A surrogate without its partner counts as one character, so the step moves on in broken text
    // too.
    const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate();
    return index + (pair ? 2 : 1);
}
}  // namespace

QString KeepFirstCharacters(const QString& text, int width)
{
    qsizetype end = 0;
    // For a letter, a surrogate pair and a letter (four QChars), width 2 stops at index 3 and
    // keeps the pair whole.
    for (int kept = 0; kept < width && end < text.size(); ++kept)
        end = NextCharacter(text, end);
    return text.left(end);
}

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype index = 0; index < text.size(); index = NextCharacter(text, index))
        ++count;
    return count;
}

QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
