#include "csv_exchange.h"

#include <QStringDecoder>

#include <optional>

namespace {

QString Place(int line)
{
    return QStringLiteral("linha %1").arg(line);
}

class CsvScanner {
public:
    CsvScanner(const QString& text, std::vector<ExchangeProblem>& problems) : text_(text), problems_(problems) {}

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
            if (separator == QLatin1Char(','))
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

    static bool IsSeparator(QChar c)
    {
        return c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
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

std::vector<std::optional<Field>> HeaderColumns(const CsvRecord& header, std::vector<ExchangeProblem>& problems)
{
    std::vector<std::optional<Field>> columns;
    bool hasName = false;
    for (const QString& title : header.fields) {
        const std::optional<Field> field = FieldNamed(title.trimmed());
        if (!field)
            problems.push_back({Place(header.line), QStringLiteral("coluna desconhecida \"%1\"").arg(title)});
        hasName = hasName || field == Field::Nome;
        columns.push_back(field);
    }
    if (!hasName)
        problems.push_back({Place(header.line), QStringLiteral("o cabeçalho não tem a coluna \"Nome\"")});
    return columns;
}

void ReadRow(const CsvRecord& row, const std::vector<std::optional<Field>>& columns, ContactsRead& read)
{
    if (row.fields.size() != static_cast<qsizetype>(columns.size())) {
        read.problems.push_back({Place(row.line), QStringLiteral("%1 campos, mas o cabeçalho tem %2")
                                                      .arg(row.fields.size())
                                                      .arg(columns.size())});
        return;
    }
    Contact contact;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString& value = row.fields.at(static_cast<qsizetype>(i));
        if (!columns[i])
            continue;
        if (CharacterCount(value) > FieldWidth(*columns[i]))
            read.problems.push_back({Place(row.line), QStringLiteral("%1 tem mais de %2 caracteres: \"%3\"")
                                                          .arg(FieldName(*columns[i]))
                                                          .arg(FieldWidth(*columns[i]))
                                                          .arg(value)});
        contact[*columns[i]] = value;
    }
    if (TrimControls(contact[Field::Nome]).isEmpty())
        read.problems.push_back({Place(row.line), QStringLiteral("o nome está em branco")});
    read.contacts.push_back({Place(row.line), contact});
}

}  // namespace

std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems)
{
    const std::optional<QString> text = DecodeUtf8(data);
    if (!text) {
        problems.push_back({QStringLiteral("arquivo"), QStringLiteral("o texto não está em UTF-8")});
        return {};
    }
    return CsvScanner(*text, problems).Records();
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
    const std::vector<std::optional<Field>> columns = HeaderColumns(records.front(), read.problems);
    for (size_t i = 1; i < records.size(); ++i)
        ReadRow(records[i], columns, read);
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
