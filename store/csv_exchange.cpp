#include "csv_exchange.h"

#include "exchange_value.h"
#include "foreign_csv.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>

#include <optional>

namespace {

QString Place(int line)
{
    return QStringLiteral("linha %1").arg(line);
}

constexpr qint64 kChunkBytes = 64 * 1024;

// The text of a file, decoded a piece at a time, so that a file of any size is read in
// little memory.
class DecodedText {
public:
    DecodedText(QIODevice& device, QStringDecoder decoder) : device_(device), decoder_(std::move(decoder))
    {
        if (Has(0) && Peek() == QChar(0xFEFF))
            Skip();
    }

    // Whether the character `ahead` places after the current one is there.
    bool Has(qsizetype ahead)
    {
        while (pos_ + ahead >= buffer_.size() && !device_.atEnd())
            buffer_ += decoder_(device_.read(kChunkBytes));
        return pos_ + ahead < buffer_.size();
    }
    QChar Peek(qsizetype ahead = 0) const { return buffer_.at(pos_ + ahead); }
    QChar Take() { return buffer_.at(pos_++); }
    // Appends to `to` the characters before the first one `stops` holds for, or up to the
    // end of the text: a run at a time, as a character at a time costs most of a read.
    template <typename Stop>
    void TakeUntil(QString& to, Stop stops)
    {
        while (Has(0)) {
            const qsizetype start = pos_;
            while (pos_ < buffer_.size() && !stops(buffer_.at(pos_)))
                ++pos_;
            to += QStringView(buffer_).mid(start, pos_ - start);
            if (pos_ < buffer_.size())
                return;
        }
    }
    void Skip() { ++pos_; }
    // Lets go of the text already read, once there is enough of it to be worth moving
    // the rest.
    void Drop()
    {
        if (pos_ < kChunkBytes)
            return;
        buffer_.remove(0, pos_);
        pos_ = 0;
    }

private:
    QIODevice& device_;
    QStringDecoder decoder_;
    QString buffer_;
    qsizetype pos_ = 0;
};

class CsvScanner {
public:
    CsvScanner(DecodedText& in, std::vector<ExchangeProblem>& problems)
        : in_(in), problems_(problems), separator_(SeparatorOfHeader(in))
    {}

    // The next record that is not blank; none at the end of the text.
    std::optional<CsvRecord> Next()
    {
        while (in_.Has(0)) {
            in_.Drop();
            CsvRecord record{line_, {}};
            if (!ReadRecord(record.fields))
                continue;
            if (!(record.fields.size() == 1 && record.fields.front().isEmpty()))
                return record;
        }
        return std::nullopt;
    }

private:
    // Reads fields up to the end of the record; false after an unrecoverable problem.
    bool ReadRecord(QStringList& fields)
    {
        for (;;) {
            QString field;
            if (!ReadField(field))
                return false;
            fields << field;
            if (!in_.Has(0))
                return true;
            const QChar separator = in_.Take();
            if (separator == separator_)
                continue;
            if (separator == QLatin1Char('\r') && in_.Has(0) && in_.Peek() == QLatin1Char('\n'))
                in_.Skip();
            ++line_;
            return true;
        }
    }

    bool ReadField(QString& field)
    {
        if (in_.Has(0) && in_.Peek() == QLatin1Char('"'))
            return ReadQuoted(field);
        in_.TakeUntil(field, [this](QChar c) { return IsSeparator(c) || c == QLatin1Char('"'); });
        if (in_.Has(0) && in_.Peek() == QLatin1Char('"')) {
            problems_.push_back({Place(line_), QStringLiteral("aspas no meio de um campo sem aspas")});
            SkipLine();
            return false;
        }
        return true;
    }

    bool ReadQuoted(QString& field)
    {
        const int startLine = line_;
        in_.Skip();
        for (;;) {
            in_.TakeUntil(field, [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\n'); });
            if (!in_.Has(0)) {
                problems_.push_back({Place(startLine), QStringLiteral("aspas abertas e nunca fechadas")});
                return false;
            }
            const QChar c = in_.Take();
            if (c == QLatin1Char('"')) {
                if (in_.Has(0) && in_.Peek() == QLatin1Char('"')) {
                    field += c;
                    in_.Skip();
                    continue;
                }
                if (in_.Has(0) && !IsSeparator(in_.Peek())) {
                    problems_.push_back({Place(line_), QStringLiteral("texto depois das aspas que fecham um campo")});
                    SkipLine();
                    return false;
                }
                return true;
            }
            if (c == QLatin1Char('\n'))
                ++line_;
            field += c;
        }
    }

    bool IsSeparator(QChar c) const { return c == separator_ || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

    // Spreadsheets in a language that writes decimals with a comma separate fields with a
    // semicolon, and some programs with a tab: the one used most in the header row wins,
    // the comma when none is.
    static QChar SeparatorOfHeader(DecodedText& in)
    {
        constexpr qsizetype kHeaderLook = 64 * 1024;
        const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
        int counts[] = {0, 0, 0};
        bool quoted = false;
        for (qsizetype i = 0; i < kHeaderLook && in.Has(i); ++i) {
            const QChar c = in.Peek(i);
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            if (quoted)
                continue;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                break;
            for (int k = 0; k < 3; ++k)
                counts[k] += c == candidates[k] ? 1 : 0;
        }
        const int most = static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
        return candidates[most];
    }

    // Passes over the rest of a bad line, so that later lines are still checked.
    void SkipLine()
    {
        while (in_.Has(0) && in_.Peek() != QLatin1Char('\n'))
            in_.Skip();
        if (in_.Has(0)) {
            in_.Skip();
            ++line_;
        }
    }

    DecodedText& in_;
    std::vector<ExchangeProblem>& problems_;
    const QChar separator_;
    int line_ = 1;
};

// How many bytes at the end of the chunk start a UTF-8 sequence that goes on in the next.
qsizetype UnfinishedSequence(const QByteArray& chunk)
{
    for (qsizetype back = 1; back <= 3 && back <= chunk.size(); ++back) {
        const auto byte = static_cast<unsigned char>(chunk.at(chunk.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Reads the whole file once without keeping it. Each piece is checked on its own, as the
// decoder flags a bad sequence only then, with a sequence cut at its end carried over.
bool IsUtf8(QIODevice& device)
{
    QByteArray carried;
    while (!device.atEnd()) {
        QByteArray chunk = carried + device.read(kChunkBytes);
        const qsizetype unfinished = device.atEnd() ? 0 : UnfinishedSequence(chunk);
        carried = chunk.right(unfinished);
        chunk.chop(unfinished);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(chunk);
        if (decoder.hasError())
            return false;
    }
    return true;
}

QByteArray Quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const bool needsQuotes = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                             value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    return (needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped).toUtf8();
}

// A header names each column once: a second column of the same name would replace, or
// be replaced by, the first one's values without a word.
bool HasRepeatedTitles(const CsvRecord& header, std::vector<ExchangeProblem>& problems)
{
    QStringList seen;
    bool repeated = false;
    for (const QString& title : header.fields) {
        const QString trimmed = title.trimmed();
        if (seen.contains(trimmed, Qt::CaseInsensitive) && !trimmed.isEmpty()) {
            problems.push_back({Place(header.line),
                                QStringLiteral("a coluna %1 aparece mais de uma vez no cabeçalho").arg(ShownValue(trimmed))});
            repeated = true;
        }
        seen << trimmed;
    }
    return repeated;
}

QString ExpectedHeader()
{
    return QString::fromUtf8(CsvHeader().trimmed());
}

// One message for the whole header: a list of every column it does not know helps less
// than the header it should have.
void RefuseUnknownHeader(const CsvRecord& header, const QStringList& unknown, std::vector<ExchangeProblem>& problems)
{
    constexpr qsizetype kListed = 3;
    QStringList listed;
    for (const QString& title : unknown.mid(0, kListed))
        listed << ShownValue(title);
    if (unknown.size() > kListed)
        listed << QStringLiteral("e mais %1").arg(unknown.size() - kListed);
    problems.push_back(
        {Place(header.line),
         QStringLiteral("o cabeçalho não é o do Quintavo Prontix nem o de uma exportação do Google Contatos, do Outlook "
                        "ou do Thunderbird (colunas desconhecidas: %1). O cabeçalho esperado é %2. Se os contatos vêm "
                        "de outra agenda, exporte-os dela em vCard (.vcf) e importe esse arquivo")
             .arg(listed.join(QStringLiteral(", ")), ExpectedHeader())});
}

// The columns of a header in this program's own names; none after a problem.
std::optional<std::vector<std::optional<Field>>> OwnColumns(const CsvRecord& header, std::vector<ExchangeProblem>& problems)
{
    std::vector<std::optional<Field>> columns;
    QStringList unknown;
    for (const QString& title : header.fields) {
        const std::optional<Field> field = FieldNamed(title.trimmed());
        if (!field)
            unknown << title.trimmed();
        columns.push_back(field);
    }
    if (!unknown.isEmpty()) {
        RefuseUnknownHeader(header, unknown, problems);
        return std::nullopt;
    }
    if (std::find(columns.cbegin(), columns.cend(), Field::Nome) == columns.cend())
        problems.push_back({Place(header.line), QStringLiteral("o cabeçalho não tem a coluna \"Nome\"")});
    return columns;
}

bool HasHeaderWidth(const CsvRecord& row, qsizetype columns, std::vector<ExchangeProblem>& problems)
{
    if (row.fields.size() == columns)
        return true;
    problems.push_back(
        {Place(row.line), QStringLiteral("%1 campos, mas o cabeçalho tem %2").arg(row.fields.size()).arg(columns)});
    return false;
}

Contact OwnRow(const CsvRecord& row, const std::vector<std::optional<Field>>& columns)
{
    Contact contact;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i])
            contact[*columns[i]] = row.fields.at(static_cast<qsizetype>(i));
    }
    return contact;
}

// The columns of the header: another program's, or else this program's own.
struct HeaderLayout {
    std::optional<ForeignCsv> foreign;
    std::vector<std::optional<Field>> own;
    qsizetype width = 0;
};

// None after a problem.
std::optional<HeaderLayout> LayoutOf(const CsvRecord& header, std::vector<ExchangeProblem>& problems)
{
    if (HasRepeatedTitles(header, problems))
        return std::nullopt;
    HeaderLayout layout{ForeignCsv::Recognise(header.fields), {}, header.fields.size()};
    if (layout.foreign)
        return layout;
    std::optional<std::vector<std::optional<Field>>> own = OwnColumns(header, problems);
    if (!own)
        return std::nullopt;
    layout.own = std::move(*own);
    return layout;
}

// A file in this program's own form keeps its line breaks, so that the table comes back as
// it was; in another program's file the lines of a value are joined.
void ReadRow(const CsvRecord& row, const HeaderLayout& layout, ContactsRead& read)
{
    if (!HasHeaderWidth(row, layout.width, read.problems))
        return;
    Contact contact = layout.foreign ? layout.foreign->ReadRow(row, read) : OwnRow(row, layout.own);
    CheckReadFields(
        contact, [&](Field) { return Place(row.line); }, layout.foreign ? LineBreaks::Joined : LineBreaks::Kept, read);
    if (TrimControls(contact[Field::Nome]).isEmpty())
        read.problems.push_back({Place(row.line), QStringLiteral("o nome está em branco")});
    read.contacts.push_back({Place(row.line), contact});
}

// Outlook writes Windows-1252, and so does a spreadsheet on Windows that saves this
// program's own CSV; the other programs' text must be UTF-8.
QStringDecoder DecoderFor(QIODevice& device, bool& windows1252)
{
    const qint64 start = device.pos();
    windows1252 = !IsUtf8(device);
    device.seek(start);
    return windows1252 ? QStringDecoder("windows-1252") : QStringDecoder(QStringDecoder::Utf8);
}

bool AcceptsEncoding(bool windows1252, const std::optional<HeaderLayout>& layout)
{
    return !windows1252 || (layout && (!layout->foreign || layout->foreign->WritesWindows1252()));
}

}  // namespace

ContactsRead ReadWhole(const QByteArray& data, FileReader reader)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    ContactsRead whole;
    reader(buffer, [&](ContactsRead& part) {
        std::move(part.contacts.begin(), part.contacts.end(), std::back_inserter(whole.contacts));
        std::move(part.problems.begin(), part.problems.end(), std::back_inserter(whole.problems));
        std::move(part.notes.begin(), part.notes.end(), std::back_inserter(whole.notes));
        part = ContactsRead{};
    });
    return whole;
}

std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (!IsUtf8(buffer)) {
        problems.push_back({QStringLiteral("arquivo"), QStringLiteral("o texto não está em UTF-8")});
        return {};
    }
    buffer.seek(0);
    DecodedText text(buffer, QStringDecoder(QStringDecoder::Utf8));
    CsvScanner scanner(text, problems);
    std::vector<CsvRecord> records;
    while (std::optional<CsvRecord> record = scanner.Next())
        records.push_back(std::move(*record));
    return records;
}

void ReadContactsCsv(QIODevice& device, const ReadTaker& take)
{
    ContactsRead read;
    bool windows1252 = false;
    DecodedText text(device, DecoderFor(device, windows1252));
    CsvScanner scanner(text, read.problems);
    const std::optional<CsvRecord> header = scanner.Next();
    const std::optional<HeaderLayout> layout = header ? LayoutOf(*header, read.problems) : std::nullopt;
    if (!AcceptsEncoding(windows1252, layout)) {
        read = ContactsRead{};
        read.problems.push_back({QStringLiteral("arquivo"), QStringLiteral("o texto não está em UTF-8")});
    } else if (!header && read.problems.empty()) {
        read.problems.push_back({QStringLiteral("linha 1"), QStringLiteral("falta a linha de cabeçalho")});
    } else if (layout) {
        while (std::optional<CsvRecord> row = scanner.Next()) {
            ReadRow(*row, *layout, read);
            take(read);
        }
    }
    take(read);
}

ContactsRead ReadContactsCsv(const QByteArray& data)
{
    return ReadWhole(data, ReadContactsCsv);
}

QByteArray CsvHeader()
{
    QByteArray line;
    for (Field field : kAllFields)
        line += (field == Field::Nome ? QByteArray() : QByteArray(",")) + FieldName(field).toUtf8();
    return line + "\r\n";
}

QByteArray CsvLine(const Contact& contact)
{
    QByteArray line;
    for (int i = 0; i < kFieldCount; ++i)
        line += (i ? QByteArray(",") : QByteArray()) + Quoted(contact.fields[i]);
    return line + "\r\n";
}
