#include "card_edit.h"

#include "vcard_exchange.h"
#include "vcard_syntax.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The properties that carry the table's fields; a card has at most one of each that counts.
enum class Slot { FormattedName, StructuredName, Address, VoicePhone, CellPhone, Mail, None };
constexpr int kSlotCount = static_cast<int>(Slot::None);

// One logical line with the bytes it takes in the card.
struct Segment {
    std::optional<VcardLine> line;
    QByteArray text;  // unfolded
    QByteArray bytes;
};

QByteArray CardVersion(const std::vector<Segment>& segments)
{
    for (const Segment& segment : segments)
        if (segment.line && segment.line->name == "VERSION")
            return segment.line->value.trimmed();
    return "3.0";
}

// The physical lines of a card, each with its line break.
QList<QByteArray> PhysicalLines(const QByteArray& card)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < card.size()) {
        qsizetype end = card.indexOf('\n', start);
        end = end < 0 ? card.size() : end + 1;
        lines.append(card.mid(start, end - start));
        start = end;
    }
    return lines;
}

// Each logical line with its original bytes; where the card's line breaks are not plain
// LF or CRLF, the line is folded afresh instead.
std::vector<Segment> Segments(const QByteArray& card)
{
    const std::vector<VcardRawLine> raw = UnfoldVcard(card);
    const QList<QByteArray> physical = PhysicalLines(card);
    const bool mapped = !raw.empty() && raw.back().line <= physical.size();
    std::vector<Segment> segments;
    for (size_t i = 0; i < raw.size(); ++i) {
        Segment segment{ParseVcardLine(raw[i]), raw[i].text, {}};
        if (mapped) {
            const qsizetype end = i + 1 < raw.size() ? raw[i + 1].line - 1 : physical.size();
            for (qsizetype p = raw[i].line - 1; p < end; ++p)
                segment.bytes += physical.at(p);
        } else {
            segment.bytes = FoldVcardLine(raw[i].text);
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

// A TEL line is voice or cell as the import takes it: read on a card of its own.
Slot PhoneSlot(const QByteArray& text, const QByteArray& version)
{
    const ContactsRead read =
        ReadContactsVcard("BEGIN:VCARD\r\nVERSION:" + version + "\r\nFN:x\r\n" + text + "\r\nEND:VCARD\r\n");
    if (read.contacts.empty())
        return Slot::None;
    const Contact& contact = read.contacts.front().contact;
    if (!contact[Field::Fone].isEmpty() || !contact[Field::FRamal].isEmpty())
        return Slot::VoicePhone;
    return contact[Field::Celular].isEmpty() ? Slot::None : Slot::CellPhone;
}

Slot SlotOf(const Segment& segment, const QByteArray& version)
{
    if (!segment.line)
        return Slot::None;
    const QByteArray& name = segment.line->name;
    if (name == "FN")
        return Slot::FormattedName;
    if (name == "N")
        return Slot::StructuredName;
    if (name == "ADR")
        return Slot::Address;
    if (name == "EMAIL")
        return Slot::Mail;
    if (name == "TEL")
        return PhoneSlot(segment.bytes.trimmed(), version);
    return Slot::None;
}

std::array<bool, kSlotCount> ChangedSlots(const ChangedFields& changed)
{
    const auto any = [&](std::initializer_list<Field> fields) {
        for (Field field : fields)
            if (changed[static_cast<int>(field)])
                return true;
        return false;
    };
    const bool name = any({Field::Nome});
    return {name,
            name,
            any({Field::Endereco, Field::Bairro, Field::Cidade, Field::Estado, Field::CEP}),
            any({Field::Fone, Field::FRamal}),
            any({Field::Celular}),
            any({Field::IMeio})};
}

// The lines this program would write for the values, by slot; empty where the value is.
std::array<QByteArray, kSlotCount> Replacements(const Contact& values)
{
    std::array<QByteArray, kSlotCount> lines;
    const std::vector<Segment> written = Segments(WriteContactVcard(values, VcardVersion::V30));
    for (const Segment& segment : written) {
        const Slot slot = SlotOf(segment, "3.0");
        if (slot != Slot::None)
            lines[static_cast<int>(slot)] = segment.bytes;
    }
    return lines;
}

// The ADR components the table keeps, by their place in the property.
constexpr std::array<std::pair<int, Field>, 5> kAddressParts{
    {{1, Field::Bairro}, {2, Field::Endereco}, {3, Field::Cidade}, {4, Field::Estado}, {5, Field::CEP}}};
constexpr int kAddressPartCount = 7;
constexpr int kNamePartCount = 5;

// 4.0 has no escape for a CR, so there a line break of any kind goes as \n.
QByteArray EscapedText(const QString& text, const QByteArray& version)
{
    if (version != "4.0")
        return EscapeVcardText(text).toUtf8();
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return EscapeVcardText(lines).toUtf8();
}

// A value written as plain UTF-8 text, into which new components can go as they are.
bool IsPlainText(const VcardLine& line)
{
    return std::none_of(line.parameters.cbegin(), line.parameters.cend(), [](const VcardParameter& parameter) {
        return parameter.name == "ENCODING" || parameter.name == "CHARSET";
    });
}

// Components set anew, by their place in a structured value.
using Components = std::vector<std::pair<int, QByteArray>>;

// The card's own structured line with only the given components set, so that the other
// components and the parameters stay on the server. Empty when nothing is left; none where
// the value is not plain 3.0 or 4.0 text.
std::optional<QByteArray> WithComponents(const Segment& segment, const Components& components, int count,
                                         const QByteArray& version)
{
    if (version == "2.1" || !IsPlainText(*segment.line))
        return std::nullopt;
    QList<QByteArray> parts = SplitUnescaped(segment.line->value, ';');
    while (parts.size() < count)
        parts.append(QByteArray());
    for (const auto& [place, component] : components)
        parts[place] = component;
    if (std::all_of(parts.cbegin(), parts.cend(), [](const QByteArray& part) { return part.isEmpty(); }))
        return QByteArray();
    const QByteArray header = segment.text.chopped(segment.line->value.size() + 1);
    return FoldVcardLine(header + ':' + parts.join(';'));
}

// The PO box, the country and any further component have no field in the table.
std::optional<QByteArray> MergedAddress(const Segment& segment, const Contact& values, const QByteArray& version)
{
    Components components;
    for (const auto& [place, field] : kAddressParts)
        components.emplace_back(place, EscapedText(values[field], version));
    return WithComponents(segment, components, kAddressPartCount, version);
}

// The name fills family, given and additional names as this program writes them; the
// honorific prefixes and suffixes stay unless the new name spells them out itself.
std::optional<QByteArray> MergedName(const Segment& segment, const QByteArray& written, const Contact& values,
                                     const QByteArray& version)
{
    const std::vector<VcardRawLine> raw = UnfoldVcard(written);
    const std::optional<VcardLine> line = raw.empty() ? std::nullopt : ParseVcardLine(raw.front());
    if (!line)
        return std::nullopt;
    const QList<QByteArray> parts = SplitUnescaped(line->value, ';');
    Components components;
    for (int place : {0, 1, 2})
        components.emplace_back(place, EscapedText(UnescapeVcardText(QString::fromUtf8(parts.value(place)), false), version));
    const QList<QByteArray> own = SplitUnescaped(segment.line->value, ';');
    for (int place : {3, 4}) {
        const QString honorific = UnescapeVcardText(QString::fromUtf8(own.value(place)), false);
        if (!honorific.isEmpty() && values[Field::Nome].contains(honorific))
            components.emplace_back(place, QByteArray());
    }
    return WithComponents(segment, components, kNamePartCount, version);
}

// What takes the place of a line whose field changed.
QByteArray ChangedLine(const Segment& segment, Slot slot, const Contact& values, const QByteArray& version,
                       const std::array<QByteArray, kSlotCount>& replacements)
{
    const QByteArray& written = replacements[static_cast<int>(slot)];
    std::optional<QByteArray> merged;
    if (slot == Slot::Address)
        merged = MergedAddress(segment, values, version);
    else if (slot == Slot::StructuredName && !written.isEmpty())
        merged = MergedName(segment, written, values, version);
    return merged.value_or(written);
}

bool IsGroupKind(const VcardLine& line)
{
    return (line.name == "KIND" || line.name == "X-ADDRESSBOOKSERVER-KIND") && line.value.trimmed().toLower() == "group";
}

}  // namespace

CardContent ReadCard(const QByteArray& card)
{
    CardContent content;
    for (const Segment& segment : Segments(card)) {
        if (!segment.line)
            continue;
        if (segment.line->name == "UID")
            content.uid = segment.line->value.trimmed();
        content.group = content.group || IsGroupKind(*segment.line);
    }
    const ContactsRead read = ReadContactsVcard(card);
    if (read.contacts.empty())
        return content;
    content.values = read.contacts.front().contact;
    for (Field field : kAllFields)
        content.values[field] = KeepFirstCharacters(content.values[field], FieldWidth(field));
    content.named = !TrimControls(content.values[Field::Nome]).isEmpty();
    return content;
}

QByteArray NewCard(const Contact& contact, const QByteArray& uid)
{
    QByteArray card = WriteContactVcard(contact, VcardVersion::V30);
    card.insert(card.lastIndexOf("END:VCARD"), FoldVcardLine("UID:" + uid));
    return card;
}

QByteArray EditCard(const QByteArray& card, const Contact& values, const ChangedFields& changed)
{
    const std::vector<Segment> segments = Segments(card);
    const QByteArray version = CardVersion(segments);
    const std::array<bool, kSlotCount> toChange = ChangedSlots(changed);
    const std::array<QByteArray, kSlotCount> replacements = Replacements(values);
    std::array<bool, kSlotCount> done{};
    QByteArray edited;
    for (const Segment& segment : segments) {
        if (segment.line && segment.line->name == "END") {
            for (int slot = 0; slot < kSlotCount; ++slot)
                if (toChange[slot] && !done[slot])
                    edited += replacements[slot];
            done.fill(true);
        }
        const int slot = static_cast<int>(SlotOf(segment, version));
        if (slot < kSlotCount && toChange[slot] && !done[slot]) {
            edited += ChangedLine(segment, static_cast<Slot>(slot), values, version, replacements);
            done[slot] = true;
        } else {
            edited += segment.bytes;
        }
    }
    return edited;
}
