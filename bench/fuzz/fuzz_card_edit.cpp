// Feeds arbitrary bytes, as a CardDAV server's card, to the card reader and the card edit,
// and through them to the content line reader. The input is the card, then optionally a
// NUL and the edit: two bytes of changed fields (bit 0 Nome ... bit 9 IMeio), then the new
// value of each changed field, in field order, each ended by a byte 0x1F. Beyond not
// crashing: each line of the card, taken apart, goes together again byte for byte; editing
// the card to the values it holds changes no byte; and after the edit a card that ends
// with END:VCARD, in text that a server's XML can hold, reads back with exactly the values
// written for the changed fields and, for every other field, the value it read before (a
// property emptied aside).
#include "fuzz_property.h"
#include "card_edit.h"
#include "card_line.h"
#include "code_points.h"
#include "exchange_value.h"
#include "vcard_exchange.h"
#include "vcard_syntax.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Edit {
    Contact values;
    ChangedFields changed{};
};

// Values a user could have typed into the table: one line each, without control
// characters, each within its field and a name that is not blank. None for any other.
std::optional<Edit> EditFrom(const QByteArray& choice, const Contact& before)
{
    Edit edit{before, {}};
    if (choice.size() < 2)
        return std::nullopt;
    const unsigned mask = static_cast<uint8_t>(choice[0]) | (static_cast<uint8_t>(choice[1]) & 0x03) << 8;
    const QList<QByteArray> texts = choice.mid(2).split('\x1F');
    qsizetype next = 0;
    for (Field field : kAllFields) {
        const int index = static_cast<int>(field);
        if (!(mask & (1u << index)))
            continue;
        const QString value = QString::fromUtf8(texts.value(next++));
        if (HasLineBreak(value) || CharacterCount(value) > FieldWidth(field))
            return std::nullopt;
        edit.values[field] = value;
        edit.changed[index] = true;
    }
    ContactsRead checked;
    Contact values = edit.values;
    CheckReadFields(
        values, [](Field) { return QString(); }, LineBreaks::Kept, checked);
    if (!checked.problems.empty() || TrimControls(edit.values[Field::Nome]).isEmpty())
        return std::nullopt;
    return edit;
}

// The sync edits a card as the server's XML holds it: UTF-8 text of the characters XML
// allows, so never one that looks like UTF-16.
bool IsXmlText(const QByteArray& card)
{
    const QString text = QString::fromUtf8(card);
    if (text.toUtf8() != card)
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || code == 0xFFFE || code == 0xFFFF;
    });
}

// 2.1 escapes only the semicolon, so a backslash before one, or at the end of one part of
// an address or a name, runs into the next part; no 2.1 card can carry it as it stands,
// neither written by the edit nor kept at the end of the card's own address or name.
bool WritesBackslashIn21(const Edit& edit, const QByteArray& card, const VcardCard& read)
{
    if (CardVersionNamed(read.version) != CardVersion::V21)
        return false;
    const bool written = std::any_of(kAllFields.cbegin(), kAllFields.cend(), [&](Field field) {
        return edit.changed[static_cast<int>(field)] && edit.values[field].contains(QLatin1Char('\\'));
    });
    const std::vector<VcardRawLine> lines = UnfoldVcard(card);
    return written || std::any_of(lines.cbegin(), lines.cend(), [](const VcardRawLine& raw) {
               const std::optional<CardLine> line = SplitCardLine(raw.text);
               return line && (line->parsed.name == "ADR" || line->parsed.name == "N") && line->parsed.value.endsWith('\\');
           });
}

// The fields that one property of a card carries.
std::vector<Field> PropertyFields(Field field)
{
    switch (field) {
    case Field::Endereco:
    case Field::Bairro:
    case Field::Cidade:
    case Field::Estado:
    case Field::CEP:
        return {Field::Endereco, Field::Bairro, Field::Cidade, Field::Estado, Field::CEP};
    case Field::Fone:
    case Field::FRamal:
        return {Field::Fone, Field::FRamal};
    default:
        return {field};
    }
}

// Whether the edit empties the property of the field, which takes its line off the card: the
// reader then takes the card's next line of that property, which the edit keeps as it keeps
// every line it does not write.
bool Removed(Field field, const Edit& edit)
{
    bool changed = false;
    for (Field part : PropertyFields(field)) {
        if (!edit.values[part].isEmpty())
            return false;
        changed = changed || edit.changed[static_cast<int>(part)];
    }
    return changed;
}

// With the field and both values on the log, for whoever reads the finding.
void RequireSameField(Field field, const QString& expected, const QString& actual)
{
    if (expected != actual)
        std::fprintf(stderr, "%s: expected \"%s\", read \"%s\"\n", qPrintable(FieldName(field)), qPrintable(expected),
                     qPrintable(actual));
    REQUIRE(expected == actual);
}

void RequireLinesRewriteAsThemselves(const QByteArray& card)
{
    for (const VcardRawLine& raw : UnfoldVcard(card)) {
        const std::optional<CardLine> line = SplitCardLine(raw.text);
        if (!line)
            continue;
        REQUIRE(UnfoldedText(*line) == raw.text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.lastIndexOf('\0');
    const QByteArray card = split < 0 ? bytes : bytes.left(split);
    const QByteArray choice = split < 0 ? QByteArray() : bytes.mid(split + 1);

    RequireLinesRewriteAsThemselves(card);
    const CardContent before = ReadCard(card);
    ChangedFields all{};
    all.fill(true);
    REQUIRE(EditCard(card, before.values, all) == card);

    // A card that never ends has no place for a property it lacks.
    const std::optional<VcardCard> read = ReadFirstVcard(card);
    const std::optional<Edit> edit = EditFrom(choice, before.values);
    if (!edit || !read || read->endLine == 0 || !IsXmlText(card) || WritesBackslashIn21(*edit, card, *read))
        return 0;
    const CardContent after = ReadCard(EditCard(card, edit->values, edit->changed));
    for (Field field : kAllFields) {
        if (Removed(field, *edit))
            continue;
        const bool changed = edit->changed[static_cast<int>(field)];
        RequireSameField(field, changed ? edit->values[field] : before.values[field], after.values[field]);
    }
    REQUIRE(after.uid == before.uid);
    return 0;
}
