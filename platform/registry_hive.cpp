/*
 * Reads a hive file into an ordered list of entries, looks up and edits keys and values in that
 * list, and prints it back. The nested parser decodes the bytes, checks the header and turns the
 * lines into entries that keep their source lines beside what was decoded from them. Values and
 * sections are searched from the end, so that the last duplicate counts. An edit empties the
 * source lines of the entry it changes or adds entries, and only entries without source lines are
 * formatted anew on output.
 */
#include "registry_hive.h"

#include "registry_hive_text.h"

#include <QSet>

#include <cctype>

namespace {

const QString kRegedit4Header = QStringLiteral("REGEDIT4");
const QString kVersion5Header = QStringLiteral("Windows Registry Editor Version 5.00");

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The backslash test keeps siblings apart: "HKEY_USERS\AB" starts with "HKEY_USERS\A" but has a
// "B" where the backslash is due. The size test comes first because it guards the index; it also
// means that no key lies below itself.
bool IsBelow(const QString& keyPath, const QString& ancestor)
{
    return keyPath.size() > ancestor.size() && keyPath[ancestor.size()] == QLatin1Char('\\') &&
           keyPath.startsWith(ancestor, Qt::CaseInsensitive);
}

bool IsStringType(quint32 type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

qsizetype SkipBlanks(const QString& line, qsizetype pos)
{
    while (pos < line.size() && (line[pos] == QLatin1Char(' ') || line[pos] == QLatin1Char('\t')))
        ++pos;
    return pos;
}

bool OnlyBlanksFrom(const QString& line, qsizetype pos)
{
    return SkipBlanks(line, pos) == line.size();
}

// A REG_SZ that a quoted string can carry: one final NUL and no line break.
bool FitsQuotedString(const QByteArray& data)
{
    // indexOf finds the first NUL, so "a\0b\0" gives 1 instead of 3 and is refused. Empty data
    // needs its own test, because both sides of the comparison would then be -1. Line breaks are
    // refused because the parser reads a quoted string from a single line.
    return !data.isEmpty() && data.indexOf('\0') == data.size() - 1 && !data.contains('\r') && !data.contains('\n');
}

std::optional<quint32> ParseHexNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    for (QChar c : digits) {
        // Checked digit by digit because toUInt would also accept blanks around the number. The
        // range test comes first, since isxdigit is defined only for values that fit an unsigned
        // char.
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
            return std::nullopt;
    }
    bool ok = false;
    const quint32 number = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return number;
}

QByteArray DwordBytes(quint32 number)
{
    // Lowest byte first, whatever the machine's own byte order: 0x12345678 becomes 78 56 34 12.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
}

// Undoes DwordBytes. It reads exactly four bytes without looking at the size, so the caller must
// check that first, as FormatValue does.
quint32 DwordFromBytes(const QByteArray& bytes)
{
    quint32 number = 0;
    for (int i = 3; i >= 0; --i)
        number = (number << 8) | static_cast<uchar>(bytes[i]);
    return number;
}

}  // namespace

class RegistryHive::Parser {
public:
    explicit Parser(const QByteArray& bytes) : text_(HiveText::DecodeFile(bytes)) { hive_.entries_.clear(); }

    // A single line that cannot be read gives up the whole file, so a returned hive never lacks
    // part of what its file held. The loop ends because each successful ParseLine moves next_ on
    // by at least one line.
    std::optional<RegistryHive> Run()
    {
        SplitLines();
        if (!ParseHeader())
            return std::nullopt;
        // A new hive is returned rather than hive_, which holds the blank lines but no header to
        // write.
        if (blankOnly_)
            return RegistryHive();
        while (next_ < lines_.size()) {
            if (!ParseLine())
                return std::nullopt;
        }
        return std::move(hive_);
    }

private:
    void SplitLines()
    {
        const qsizetype firstBreak = text_.indexOf(QLatin1Char('\n'));
        if (firstBreak > 0 && text_[firstBreak - 1] == QLatin1Char('\r'))
            hive_.newline_ = QStringLiteral("\r\n");
        lines_ = text_.split(QLatin1Char('\n'));
        text_.clear();
        // Text ending in a line break splits into one empty piece too many: "a\nb\n" gives "a",
        // "b" and "". ToBytes puts a break after every line, so keeping that piece would add a
        // blank line with each save.
        if (!lines_.isEmpty() && lines_.last().isEmpty())
            lines_.removeLast();
        for (QString& line : lines_) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        }
    }

    bool ParseHeader()
    {
        while (next_ < lines_.size() && lines_[next_].trimmed().isEmpty())
            AddText(lines_[next_++]);
        if (next_ == lines_.size()) {
            blankOnly_ = true;
            return true;
        }
        const QString header = lines_[next_].trimmed();
        if (header == kRegedit4Header)
            hive_.format_ = Format::Regedit4;
        else if (header == kVersion5Header)
            hive_.format_ = Format::Version5;
        else
            return false;
        AddText(lines_[next_++]);
        return true;
    }

    bool ParseLine()
    {
        const QString& line = lines_[next_];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            AddText(lines_[next_++]);
            return true;
        }
        if (trimmed.startsWith(QLatin1Char('[')))
            return ParseKey(trimmed);
        return ParseValue();
    }

    bool ParseKey(const QString& trimmed)
    {
        if (!trimmed.endsWith(QLatin1Char(']')))
            return false;
        const QString path = trimmed.sliced(1, trimmed.size() - 2);
        // "[-key]" asks an import to delete the key; a hive holds no such request.
        if (path.isEmpty() || path.startsWith(QLatin1Char('-')))
            return false;
        currentKey_ = path;
        Entry entry;
        entry.kind = Kind::Key;
        entry.keyPath = path;
        entry.lines.append(lines_[next_++]);
        hive_.entries_.push_back(std::move(entry));
        return true;
    }

    bool ParseValue()
    {
        if (currentKey_.isEmpty())
            return false;
        const QString& line = lines_[next_];
        Entry entry;
        entry.kind = Kind::Value;
        entry.keyPath = currentKey_;
        entry.lines.append(line);
        qsizetype pos = SkipBlanks(line, 0);
        if (pos < line.size() && line[pos] == QLatin1Char('@')) {
            ++pos;
        } else {
            const std::optional<QString> name = HiveText::Unquote(line, pos);
            if (!name)
                return false;
            entry.valueName = *name;
        }
        pos = SkipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return false;
        pos = SkipBlanks(line, pos + 1);
        // Moved on before the data is read, because JoinContinuedLines takes further lines from
        // next_. The reference to the current line stays valid, as lines_ itself does not change.
        ++next_;
        if (!ParseData(line, pos, entry))
            return false;
        hive_.entries_.push_back(std::move(entry));
        return true;
    }

    bool ParseData(const QString& line, qsizetype pos, Entry& entry)
    {
        const QStringView data = QStringView(line).sliced(pos);
        if (data.startsWith(QLatin1Char('"')))
            return ParseString(line, pos, entry.value);
        if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive))
            return ParseDword(data.sliced(6), entry.value);
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
            return ParseHex(data.sliced(3), entry);
        return false;
    }

    static bool ParseString(const QString& line, qsizetype pos, HiveValue& value)
    {
        const std::optional<QString> text = HiveText::Unquote(line, pos);
        if (!text || !OnlyBlanksFrom(line, pos))
            return false;
        value.type = REG_SZ;
        // The quoted form leaves out the final NUL that belongs to the data, so it is put back:
        // "ab" becomes three bytes and "" becomes one.
        value.data = text->toUtf8();
        value.data.append('\0');
        return true;
    }

    static bool ParseDword(QStringView digits, HiveValue& value)
    {
        const std::optional<quint32> number = ParseHexNumber(digits.trimmed());
        if (!number)
            return false;
        value.type = REG_DWORD;
        value.data = DwordBytes(*number);
        return true;
    }

    // The number in brackets is hexadecimal, so "hex(b):" gives type 11, REG_QWORD. Without
    // brackets the type is REG_BINARY.
    bool ParseHex(QStringView rest, Entry& entry)
    {
        quint32 type = REG_BINARY;
        if (rest.startsWith(QLatin1Char('('))) {
            const qsizetype close = rest.indexOf(QLatin1Char(')'));
            if (close < 0)
                return false;
            const std::optional<quint32> number = ParseHexNumber(rest.sliced(1, close - 1));
            if (!number)
                return false;
            type = *number;
            rest = rest.sliced(close + 1);
        }
        if (!rest.startsWith(QLatin1Char(':')))
            return false;
        std::optional<QString> list = JoinContinuedLines(rest.sliced(1), entry.lines);
        if (!list)
            return false;
        std::optional<QByteArray> bytes = HiveText::ParseHexList(*list);
        if (!bytes)
            return false;
        entry.value.type = type;
        if (IsStringType(type)) {
            // Version 5 files hold string data as UTF-16LE. REGEDIT4 files hold 8-bit text, but
            // FormatValue may have written UTF-16LE there too, so the bytes themselves are
            // examined.
            const bool wide = hive_.format_ == Format::Version5 || HiveText::LooksLikeUtf16(*bytes);
            entry.value.data = HiveText::StringDataToUtf8(*bytes, wide);
        } else {
            entry.value.data = std::move(*bytes);
        }
        return true;
    }

    // A list of hex bytes goes on over the next lines while a line ends in a
    // backslash. A file that ends where another line is due was cut short.
    std::optional<QString> JoinContinuedLines(QStringView firstPart, QStringList& entryLines)
    {
        // Each piece is trimmed before it is joined, so blanks after a backslash do not hide it:
        // "01,02,\" followed by "  03" gives "01,02,03".
        QString list = firstPart.trimmed().toString();
        while (list.endsWith(QLatin1Char('\\'))) {
            list.chop(1);
            if (next_ >= lines_.size())
                return std::nullopt;
            entryLines.append(lines_[next_]);
            list.append(QStringView(lines_[next_++]).trimmed());
        }
        return list;
    }

    void AddText(const QString& line)
    {
        Entry entry;
        entry.lines.append(line);
        hive_.entries_.push_back(std::move(entry));
    }

    QString text_;
    QStringList lines_;
    qsizetype next_ = 0;
    bool blankOnly_ = false;
    QString currentKey_;
    RegistryHive hive_;
};

RegistryHive::RegistryHive()
{
    entries_.push_back(Entry{Kind::Text, {}, {}, {}, {kRegedit4Header}});
    entries_.push_back(BlankLine());
}

// The list holds one empty string. A list without any strings would mark the entry as changed, and
// EntryLines would then format it as a value.
RegistryHive::Entry RegistryHive::BlankLine()
{
    return Entry{Kind::Text, {}, {}, {}, {QString()}};
}

std::optional<RegistryHive> RegistryHive::Parse(const QByteArray& fileBytes)
{
    return Parser(fileBytes).Run();
}

QByteArray RegistryHive::ToBytes() const
{
    QString text;
    for (const Entry& entry : entries_) {
        for (const QString& line : EntryLines(entry)) {
            text += line;
            text += newline_;
        }
    }
    return text.toUtf8();
}

bool RegistryHive::KeyExists(const QString& keyPath) const
{
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Key && (SameName(entry.keyPath, keyPath) || IsBelow(entry.keyPath, keyPath)))
            return true;
    }
    return false;
}

void RegistryHive::CreateKey(const QString& keyPath)
{
    if (!KeyExists(keyPath))
        AppendSection(keyPath);
}

void RegistryHive::DeleteKey(const QString& keyPath)
{
    // Text entries are left out, so comments inside the key's section are kept. Values are matched
    // by their own path, so those after such a comment are still removed.
    const auto inKey = [&](const Entry& entry) {
        return entry.kind != Kind::Text && (SameName(entry.keyPath, keyPath) || IsBelow(entry.keyPath, keyPath));
    };
    std::vector<Entry> kept;
    bool removing = false;
    for (Entry& entry : entries_) {
        if (inKey(entry)) {
            removing = true;
            continue;
        }
        // Blank lines go only while they directly follow something removed; the first other entry
        // ends the run. A blank line ahead of the deleted key therefore stays as the separator.
        const bool blank = entry.kind == Kind::Text && EntryLines(entry).constLast().trimmed().isEmpty();
        if (removing && blank)
            continue;
        removing = false;
        kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
}

std::optional<HiveValue> RegistryHive::Value(const QString& keyPath, const QString& valueName) const
{
    const qsizetype index = FindValueEntry(keyPath, valueName);
    if (index < 0)
        return std::nullopt;
    return entries_[index].value;
}

void RegistryHive::SetValue(const QString& keyPath, const QString& valueName, const HiveValue& value)
{
    const qsizetype existing = FindValueEntry(keyPath, valueName);
    if (existing >= 0) {
        Entry& entry = entries_[existing];
        // Storing an equal value keeps the source lines, so its spelling in the file does not
        // change.
        if (entry.value == value)
            return;
        entry.value = value;
        entry.lines.clear();
        return;
    }
    // KeyExists would not do here, since it is also true for a parent key that has no section to
    // put the value in.
    qsizetype keyEntry = LastKeyEntry(keyPath);
    if (keyEntry < 0)
        keyEntry = AppendSection(keyPath);
    Entry added{Kind::Value, entries_[keyEntry].keyPath, valueName, value, {}};
    entries_.insert(entries_.begin() + EndOfSection(keyEntry), std::move(added));
}

QStringList RegistryHive::ValueNames(const QString& keyPath) const
{
    QStringList names;
    // Names that differ only in case are one value, listed once in the spelling and place of its
    // first appearance.
    QSet<QString> seen;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Value && SameName(entry.keyPath, keyPath)) {
            const QString folded = entry.valueName.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(folded);
                names.append(entry.valueName);
            }
        }
    }
    return names;
}

QStringList RegistryHive::KeyPaths() const
{
    QStringList paths;
    QSet<QString> seen;
    for (const Entry& entry : entries_) {
        const QString folded = entry.keyPath.toCaseFolded();
        if (entry.kind == Kind::Key && !seen.contains(folded)) {
            seen.insert(folded);
            paths.append(entry.keyPath);
        }
    }
    return paths;
}

qsizetype RegistryHive::FindValueEntry(const QString& keyPath, const QString& valueName) const
{
    for (qsizetype i = static_cast<qsizetype>(entries_.size()) - 1; i >= 0; --i) {
        const Entry& entry = entries_[i];
        if (entry.kind == Kind::Value && SameName(entry.valueName, valueName) && SameName(entry.keyPath, keyPath))
            return i;
    }
    return -1;
}

// A new section starts after a blank line and ends with one, as the registry
// editor separates its sections.
qsizetype RegistryHive::AppendSection(const QString& keyPath)
{
    // The list cannot be empty here, because the header is a text entry and DeleteKey keeps it.
    if (!EntryLines(entries_.back()).constLast().trimmed().isEmpty())
        entries_.push_back(BlankLine());
    entries_.push_back(Entry{Kind::Key, keyPath, {}, {}, {}});
    entries_.push_back(BlankLine());
    return static_cast<qsizetype>(entries_.size()) - 2;
}

qsizetype RegistryHive::LastKeyEntry(const QString& keyPath) const
{
    for (qsizetype i = static_cast<qsizetype>(entries_.size()) - 1; i >= 0; --i) {
        if (entries_[i].kind == Kind::Key && SameName(entries_[i].keyPath, keyPath))
            return i;
    }
    return -1;
}

// New values go after the last value of the key's section, ahead of the blank
// lines and comments that separate it from the next section.
qsizetype RegistryHive::EndOfSection(qsizetype keyEntry) const
{
    qsizetype end = keyEntry + 1;
    for (qsizetype i = keyEntry + 1; i < static_cast<qsizetype>(entries_.size()); ++i) {
        if (entries_[i].kind == Kind::Key)
            break;
        if (entries_[i].kind == Kind::Value)
            end = i + 1;
    }
    return end;
}

// Source lines win over formatting. Text entries always have some, so past the first test the
// entry is a key or a value.
QStringList RegistryHive::EntryLines(const Entry& entry) const
{
    if (!entry.lines.isEmpty())
        return entry.lines;
    if (entry.kind == Kind::Key)
        return {QLatin1Char('[') + entry.keyPath + QLatin1Char(']')};
    return FormatValue(entry.valueName, entry.value);
}

QStringList RegistryHive::FormatValue(const QString& valueName, const HiveValue& value) const
{
    const QString name = (valueName.isEmpty() ? QStringLiteral("@") : HiveText::Quote(valueName)) + QLatin1Char('=');
    if (value.type == REG_SZ && FitsQuotedString(value.data))
        return {name + HiveText::Quote(QString::fromUtf8(value.data.chopped(1)))};
    // A REG_DWORD whose data is not four bytes long falls through to "hex(4):", which can carry
    // any length. arg() applies to the literal alone, so a "%1" in the value name is left as it
    // is.
    if (value.type == REG_DWORD && value.data.size() == 4)
        return {name + QStringLiteral("dword:%1").arg(DwordFromBytes(value.data), 8, 16, QLatin1Char('0'))};
    const QString prefix =
        name + (value.type == REG_BINARY ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(value.type, 0, 16));
    // 8-bit data that would read as UTF-16LE goes out as UTF-16LE, which reads back
    // the same: its first character is then ASCII, and so the second byte of the
    // wide form is 0 as well.
    const bool wide = format_ == Format::Version5 || HiveText::LooksLikeUtf16(value.data);
    const QByteArray bytes = IsStringType(value.type) ? HiveText::Utf8ToStringData(value.data, wide) : value.data;
    // The prefix length lets the first line break in time. At least one line comes back even for
    // no bytes, so first() is valid and empty data is written as the bare prefix.
    QStringList lines = HiveText::FormatHexList(bytes, prefix.size());
    lines.first().prepend(prefix);
    return lines;
}
