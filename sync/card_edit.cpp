#include "card_edit.h"

#include "card_line.h"
#include "code_points.h"
#include "vcard_exchange.h"
#include "vcard_syntax.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The properties that carry the table's fields, as the reader takes them.
using Slot = VcardProperty;
constexpr int kSlotCount = kVcardPropertyCount;

// The fields each property carries, in the order of VcardProperty.
const std::array<std::vector<Field>, kSlotCount> kSlotFields{{
    {Field::Nome},
    {Field::Nome},
    {Field::Endereco, Field::Bairro, Field::Cidade, Field::Estado, Field::CEP},
    {Field::Fone, Field::FRamal},
    {Field::Celular},
    {Field::IMeio},
}};

// One logical line with the bytes it takes in the card.
struct Segment {
    std::optional<VcardLine> line;
    int number = 0;   // of the physical line on which it starts
    QByteArray text;  // unfolded
    QByteArray bytes;
};

// Where the line break that starts at `at` ends, as the card reader takes line breaks: LF,
// CR LF, CR CR LF, or a lone CR.
qsizetype LineBreakEnd(const QByteArray& card, qsizetype at)
{
    if (card.at(at) == '\n')
        return at + 1;
    qsizetype end = at;
    while (end < card.size() && card.at(end) == '\r')
        ++end;
    return end < card.size() && card.at(end) == '\n' ? end + 1 : at + 1;
}

// The physical lines of a card, each with its line break, numbered as the reader numbers
// them.
QList<QByteArray> PhysicalLines(const QByteArray& card)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < card.size(); ++i) {
        if (card.at(i) != '\n' && card.at(i) != '\r')
            continue;
        const qsizetype end = LineBreakEnd(card, i);
        lines.append(card.mid(start, end - start));
        start = end;
        i = end - 1;
    }
    if (start < card.size())
        lines.append(card.mid(start));
    return lines;
}

// A line as the server sent it, ending in CR LF (RFC 6350) whatever it ended in: a card
// read from XML has lost its CRs, since XML normalises every line break to LF.
QByteArray EndingInCrLf(QByteArray line)
{
    if (line.endsWith("\r\n"))
        return line;
    if (line.endsWith('\n'))
        line.chop(1);
    return line + "\r\n";
}

// Each logical line with its original bytes, the blank lines before it included, each
// physical line ending in CR LF; a card in UTF-16, or one whose line breaks are not plain
// LF or CRLF, is written afresh in UTF-8 instead, folded as this program folds.
std::vector<Segment> Segments(const QByteArray& card)
{
    const std::vector<VcardRawLine> raw = UnfoldVcard(card);
    const QList<QByteArray> physical = PhysicalLines(card);
    const bool mapped = VcardBytes(card) == card && !raw.empty() && raw.back().line <= physical.size();
    std::vector<Segment> segments;
    for (size_t i = 0; i < raw.size(); ++i) {
        Segment segment{ParseVcardLine(raw[i]), raw[i].line, raw[i].text, {}};
        if (mapped) {
            const qsizetype begin = i == 0 ? 0 : raw[i].line - 1;
            const qsizetype end = i + 1 < raw.size() ? raw[i + 1].line - 1 : physical.size();
            for (qsizetype p = begin; p < end; ++p)
                segment.bytes += EndingInCrLf(physical.at(p));
        } else {
            segment.bytes = FoldVcardLine(raw[i].text);
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

// What the import reads from one line put on a card of its own, values uncut.
Contact ReadAlone(const QByteArray& text, CardVersion version)
{
    const ContactsRead read =
        ReadContactsVcard("BEGIN:VCARD\r\nVERSION:" + CardVersionName(version) + "\r\nFN:x\r\n" + text + "\r\nEND:VCARD\r\n");
    return read.contacts.empty() ? Contact() : read.contacts.front().contact;
}

// The property the reader took from the line; none where it took none.
std::optional<Slot> SlotAt(const VcardCard& read, int line)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (read.propertyLines[slot] == line)
            return static_cast<Slot>(slot);
    return std::nullopt;
}

// A field is written from the table only where it changed and the table's value is not what
// the card's own gives: a value the table holds cut stays on the server as it is there.
ChangedFields WrittenFields(const Contact& onCard, const Contact& values, const ChangedFields& changed)
{
    ChangedFields written{};
    for (Field field : kAllFields) {
        const int index = static_cast<int>(field);
        written[index] = changed[index] && values[field] != onCard[field];
    }
    return written;
}

bool Touches(Slot slot, const ChangedFields& written)
{
    const std::vector<Field>& fields = kSlotFields[static_cast<int>(slot)];
    return std::any_of(fields.cbegin(), fields.cend(), [&](Field field) { return written[static_cast<int>(field)]; });
}

bool IsWritten(Field field, const ChangedFields& written)
{
    return written[static_cast<int>(field)];
}

// The line this program's export writes for that property, parsed.
std::optional<VcardLine> ExportedLine(const Contact& contact, VcardVersion version, const QByteArray& name)
{
    for (const VcardRawLine& raw : UnfoldVcard(WriteContactVcard(contact, version)))
        if (std::optional<VcardLine> line = ParseVcardLine(raw); line && line->name == name)
            return line;
    return std::nullopt;
}

// The ADR components the table keeps, by their place in the property.
constexpr std::array<std::pair<int, Field>, 5> kAddressParts{
    {{1, Field::Bairro}, {2, Field::Endereco}, {3, Field::Cidade}, {4, Field::Estado}, {5, Field::CEP}}};
constexpr int kAddressPartCount = 7;
constexpr int kNamePartCount = 5;

// Components set anew, by their place in a structured value, in the card's escapes.
using Components = std::vector<std::pair<int, QByteArray>>;

// Whether the component ends in a backslash that escapes nothing, as a reader pairs them.
bool EndsInLoneBackslash(const QByteArray& component)
{
    for (qsizetype i = 0; i < component.size(); ++i) {
        if (component.at(i) != '\\')
            continue;
        if (i + 1 == component.size())
            return true;
        ++i;  // the character it escapes
    }
    return false;
}

// The card's own structured line with only the given components set, so that the other
// components and the parameters stay on the server. Empty when nothing is left. A kept
// component's lone backslash at its end reads as itself only at the end of the value: in
// 3.0 and 4.0 it is written escaped where a component follows, or it would escape the
// semicolon after it. 2.1 has no escape for it.
QByteArray WithComponents(const CardLine& line, const Components& components, int count, CardVersion version)
{
    QList<QByteArray> parts;
    for (const QByteArray& raw : SplitUnescaped(line.parsed.value, ';'))
        parts.append(PlainComponent(line, raw, version));
    while (parts.size() < count)
        parts.append(QByteArray());
    if (version != CardVersion::V21)
        for (qsizetype place = 0; place + 1 < parts.size(); ++place)
            if (EndsInLoneBackslash(parts[place]))
                parts[place] += '\\';
    for (const auto& [place, component] : components)
        parts[place] = component;
    if (std::all_of(parts.cbegin(), parts.cend(), [](const QByteArray& part) { return part.isEmpty(); }))
        return QByteArray();
    return WriteCardLine(line, parts.join(';'), version);
}

// The PO box, the country and any further component have no field in the table.
QByteArray MergedAddress(const CardLine& line, const Contact& values, const ChangedFields& written, CardVersion version)
{
    Components components;
    for (const auto& [place, field] : kAddressParts)
        if (IsWritten(field, written))
            components.emplace_back(place, EscapedText(values[field], version));
    return WithComponents(line, components, kAddressPartCount, version);
}

// The name fills family, given and additional names as this program writes them; the
// honorific prefixes and suffixes stay unless the new name spells them out itself.
QByteArray MergedName(const CardLine& line, const Contact& values, CardVersion version)
{
    const std::optional<VcardLine> exported = ExportedLine(values, VcardVersion::V30, "N");
    if (!exported)
        return QByteArray();
    const QList<QByteArray> parts = SplitUnescaped(exported->value, ';');
    Components components;
    for (int place : {0, 1, 2})
        components.emplace_back(place, EscapedText(UnescapeVcardText(QString::fromUtf8(parts.value(place)), false), version));
    const QList<QByteArray> own = SplitUnescaped(line.parsed.value, ';');
    for (int place : {3, 4}) {
        const QString honorific = ComponentText(line, own.value(place), version);
        if (!honorific.isEmpty() && values[Field::Nome].contains(honorific))
            components.emplace_back(place, QByteArray());
    }
    return WithComponents(line, components, kNamePartCount, version);
}

// The number and extension to write: the table's where they changed, else the line's own.
Contact PhoneValues(const CardLine& line, Slot slot, const Contact& values, const ChangedFields& written, CardVersion version)
{
    const Contact onLine = ReadAlone(UnfoldedText(line), version);
    Contact phone;
    for (Field field : kSlotFields[static_cast<int>(slot)])
        phone[field] = IsWritten(field, written) ? values[field] : onLine[field];
    return phone;
}

bool UsesUri(const CardLine& line, CardVersion version)
{
    if (HasParameterValue(line, "VALUE", "uri", version))
        return true;
    return !HasParameterValue(line, "VALUE", "text", version) && line.parsed.value.trimmed().toLower().startsWith("tel:");
}

// Only the value changes, in the form the line had: a tel: URI where the number can be
// one, else text with the extension after "ramal", as the export writes it.
QByteArray PhoneLine(CardLine line, const Contact& phone, CardVersion version)
{
    const std::optional<VcardLine> text = ExportedLine(phone, VcardVersion::V30, "TEL");
    if (!text)
        return QByteArray();
    RemoveParameter(line, kExtensionLengthParameter);
    if (UsesUri(line, version)) {
        const std::optional<VcardLine> uri = ExportedLine(phone, VcardVersion::V40, "TEL");
        if (uri && ParameterValues(*uri, "VALUE", false).contains(QLatin1String("uri")))
            return WriteCardLine(line, uri->value, version);
        if (HasParameterValue(line, "VALUE", "uri", version))
            SetParameter(line, "VALUE", "VALUE=text");
    }
    for (const VcardParameter& parameter : text->parameters)
        if (parameter.name == kExtensionLengthParameter)
            line.parameters.push_back(parameter.name + '=' + parameter.value);
    const QString number = UnescapeVcardText(QString::fromUtf8(text->value), false);
    return WriteCardLine(line, EscapedText(number, version), version);
}

// A property of one text value: only the value changes; none is no line at all.
QByteArray TextLine(const CardLine& line, const QString& value, CardVersion version)
{
    return value.isEmpty() ? QByteArray() : WriteCardLine(line, EscapedText(value, version), version);
}

// What takes the place of a line whose fields changed; empty where nothing is left of it.
QByteArray RewrittenLine(const CardLine& line, Slot slot, const Contact& values, const ChangedFields& written,
                         CardVersion version)
{
    switch (slot) {
    case Slot::FormattedName:
        return TextLine(line, values[Field::Nome], version);
    case Slot::StructuredName:
        return MergedName(line, values, version);
    case Slot::Address:
        return MergedAddress(line, values, written, version);
    case Slot::VoicePhone:
    case Slot::CellPhone:
        return PhoneLine(line, PhoneValues(line, slot, values, written, version), version);
    case Slot::Email:
        return TextLine(line, values[Field::IMeio], version);
    }
    return QByteArray();
}

// The empty property a card without one gets, in the version's own style of parameters.
QByteArray EmptyProperty(Slot slot, CardVersion version)
{
    const bool legacy = version == CardVersion::V21;
    switch (slot) {
    case Slot::FormattedName:
        return "FN:";
    case Slot::StructuredName:
        return "N:";
    case Slot::Address:
        return "ADR:";
    case Slot::VoicePhone:
        return legacy ? "TEL;VOICE:" : version == CardVersion::V40 ? "TEL;VALUE=uri;TYPE=voice:" : "TEL;TYPE=voice:";
    case Slot::CellPhone:
        return legacy ? "TEL;CELL:" : version == CardVersion::V40 ? "TEL;VALUE=uri;TYPE=cell:" : "TEL;TYPE=cell:";
    case Slot::Email:
        return legacy ? "EMAIL;INTERNET:" : "EMAIL:";
    }
    return QByteArray();
}

// A property the card lacks: every field it carries comes from the table.
QByteArray AddedLine(Slot slot, const Contact& values, CardVersion version)
{
    const std::optional<CardLine> line = SplitCardLine(EmptyProperty(slot, version));
    ChangedFields all{};
    all.fill(true);
    return line ? RewrittenLine(*line, slot, values, all, version) : QByteArray();
}

// Each value as the table keeps it: a longer one cut to its field.
Contact CutToTable(Contact contact)
{
    for (Field field : kAllFields)
        contact[field] = KeepFirstCharacters(contact[field], FieldWidth(field));
    return contact;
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
    const std::optional<VcardCard> read = ReadFirstVcard(card);
    if (!read)
        return content;
    content.values = CutToTable(read->contact);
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
    const std::optional<VcardCard> read = ReadFirstVcard(card);
    if (!read)
        return card;
    const ChangedFields written = WrittenFields(CutToTable(read->contact), values, changed);
    if (std::none_of(written.cbegin(), written.cend(), [](bool field) { return field; }))
        return card;
    const std::vector<Segment> segments = Segments(card);
    const CardVersion version = CardVersionNamed(read->version);
    QByteArray edited;
    for (const Segment& segment : segments) {
        if (segment.number == read->endLine)
            for (int slot = 0; slot < kSlotCount; ++slot)
                if (read->propertyLines[slot] == 0 && Touches(static_cast<Slot>(slot), written))
                    edited += AddedLine(static_cast<Slot>(slot), values, version);
        const std::optional<Slot> slot = SlotAt(*read, segment.number);
        const std::optional<CardLine> line = slot && Touches(*slot, written) ? SplitCardLine(segment.text) : std::nullopt;
        edited += line ? RewrittenLine(*line, *slot, values, written, version) : segment.bytes;
    }
    return edited;
}
