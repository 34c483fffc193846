#include "csv_exchange.h"

#include "exchange_value.h"
#include "foreign_csv.h"

#include <QStringDecoder>

#include <algorithm>

#include <optional>

namespace {

QString Place(int line)
{
    return QStringLiteral("linha %1").arg(line);
}

class CsvScanner {
public:
    CsvScanner(const QString& text, std::vector<ExchangeProblem>& problems)
        : text_(text), problems_(problems), separator_(SeparatorOfHeader(text))
    {
    }

    std::vector<CsvRecord> Records()
    {
        std::vector<CsvRecord> records;
        while (pos_ < text_.size()) {
            CsvRecord record{line_, {}};
            if (!ReadRecord(record.fields))
                continue;
            if (!(record.fields.size() == 1 && record.fields.front().isEmpty()))
                records.push_back(std::move(record));
        }
        return records;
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
            if (pos_ >= text_.size())
                return true;
            const QChar separator = text_.at(pos_++);
            if (separator == separator_)
                continue;
            if (separator == QLatin1Char('\r') && pos_ < text_.size() && text_.at(pos_) == QLatin1Char('\n'))
                ++pos_;
            ++line_;
            return true;
        }
    }

    bool ReadField(QString& field)
    {
        if (pos_ < text_.size() && text_.at(pos_) == QLatin1Char('"'))
            return ReadQuoted(field);
        while (pos_ < text_.size() && !IsSeparator(text_.at(pos_))) {
            if (text_.at(pos_) == QLatin1Char('"')) {
                problems_.push_back({Place(line_), QStringLiteral("aspas no meio de um campo sem aspas")});
                SkipLine();
                return false;
            }
            field += text_.at(pos_++);
        }
        return true;
    }

    bool ReadQuoted(QString& field)
    {
        const int startLine = line_;
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) {
                problems_.push_back({Place(startLine), QStringLiteral("aspas abertas e nunca fechadas")});
                return false;
            }
            const QChar c = text_.at(pos_++);
            if (c == QLatin1Char('"')) {
                if (pos_ < text_.size() && text_.at(pos_) == QLatin1Char('"')) {
                    field += c;
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && !IsSeparator(text_.at(pos_))) {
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
    static QChar SeparatorOfHeader(const QString& text)
    {
        const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
        int counts[] = {0, 0, 0};
        bool quoted = false;
        for (const QChar c : text) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            if (quoted)
                continue;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                break;
            for (int i = 0; i < 3; ++i)
                counts[i] += c == candidates[i] ? 1 : 0;
        }
        const int most = static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
        return candidates[most];
    }

    // Passes over the rest of a bad line, so that later lines are still checked.
    void SkipLine()
    {
        while (pos_ < text_.size() && text_.at(pos_) != QLatin1Char('\n'))
            ++pos_;
        if (pos_ < text_.size()) {
            ++pos_;
            ++line_;
        }
    }

    const QString& text_;
    std::vector<ExchangeProblem>& problems_;
    const QChar separator_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

std::optional<QString> DecodeUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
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
            problems.push_back({Place(header.line), QStringLiteral("a coluna %1 aparece mais de uma vez no cabeçalho").arg(ShownValue(trimmed))});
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

bool HasHeaderWidth(const CsvRecord& row, size_t columns, std::vector<ExchangeProblem>& problems)
{
    if (row.fields.size() == static_cast<qsizetype>(columns))
        return true;
    problems.push_back({Place(row.line), QStringLiteral("%1 campos, mas o cabeçalho tem %2").arg(row.fields.size()).arg(columns)});
    return false;
}

// A file in this program's own form keeps its line breaks: the table comes back as it was.
void ReadOwnRow(const CsvRecord& row, const std::vector<std::optional<Field>>& columns, ContactsRead& read)
{
    Contact contact;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i])
            contact[*columns[i]] = row.fields.at(static_cast<qsizetype>(i));
    }
    CheckReadFields(contact, [&](Field) { return Place(row.line); }, LineBreaks::Kept, read);
    if (TrimControls(contact[Field::Nome]).isEmpty())
        read.problems.push_back({Place(row.line), QStringLiteral("o nome está em branco")});
    read.contacts.push_back({Place(row.line), contact});
}

void ReadRows(const std::vector<CsvRecord>& records, ContactsRead& read)
{
    const CsvRecord& header = records.front();
    if (HasRepeatedTitles(header, read.problems))
        return;
    const std::optional<ForeignCsv> foreign = ForeignCsv::Recognise(header.fields);
    const std::optional<std::vector<std::optional<Field>>> own =
        foreign ? std::nullopt : OwnColumns(header, read.problems);
    if (!foreign && !own)
        return;
    for (size_t i = 1; i < records.size(); ++i) {
        if (!HasHeaderWidth(records[i], static_cast<size_t>(header.fields.size()), read.problems))
            continue;
        if (foreign)
            foreign->ReadRow(records[i], read);
        else
            ReadOwnRow(records[i], *own, read);
    }
}

std::vector<CsvRecord> Records(const QString& text, std::vector<ExchangeProblem>& problems)
{
    return CsvScanner(text, problems).Records();
}

// Outlook writes Windows-1252; text in any other form must be UTF-8.
std::optional<std::vector<CsvRecord>> Windows1252Records(const QByteArray& data, std::vector<ExchangeProblem>& problems)
{
    QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    std::vector<ExchangeProblem> ownProblems;
    std::vector<CsvRecord> records = Records(text, ownProblems);
    const bool outlook = !records.empty() && ForeignCsv::Recognise(records.front().fields).has_value() &&
                         ForeignCsv::Recognise(records.front().fields)->WritesWindows1252();
    if (!outlook)
        return std::nullopt;
    problems.insert(problems.end(), ownProblems.begin(), ownProblems.end());
    return records;
}

}  // namespace

std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems)
{
    const std::optional<QString> text = DecodeUtf8(data);
    if (text)
        return Records(*text, problems);
    if (std::optional<std::vector<CsvRecord>> records = Windows1252Records(data, problems))
        return std::move(*records);
    problems.push_back({QStringLiteral("arquivo"), QStringLiteral("o texto não está em UTF-8")});
    return {};
}

ContactsRead ReadContactsCsv(const QByteArray& data)
{
    ContactsRead read;
    const std::vector<CsvRecord> records = ParseCsv(data, read.problems);
    if (records.empty()) {
        if (read.problems.empty())
            read.problems.push_back({QStringLiteral("linha 1"), QStringLiteral("falta a linha de cabeçalho")});
        return read;
    }
    ReadRows(records, read);
    return read;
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
