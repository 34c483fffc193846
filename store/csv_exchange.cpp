#include "csv_exchange.h"

#include "exchange_value.h"
#include "foreign_csv.h"

#include <QBuffer>
#include <QStringDecoder>

#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace {

// Every record read gets its place, so it is put together without arg's parsing.
QString Place(int line)
{
    return QStringLiteral("linha ") + QString::number(line);
}

constexpr qint64 kChunkBytes = 64 * 1024;

// No field of the table holds more than a hundred characters; a value this long cannot be
// one of them in any form a program writes it, and is refused once it gets there.
constexpr qsizetype kLongestValue = 64 * 1024;
// A value that goes to no field is only quoted in a note: its start is enough.
constexpr qsizetype kNotedStart = 1024;
// Outlook, the widest of the programs read, writes 92 columns.
constexpr qsizetype kMostColumns = 1000;
constexpr qsizetype kLongestTitle = 1024;

// The text of a field, kept up to a length: what comes after is passed over, and only
// remembered as being there, or, where a longer text is refused, left unread.
struct BoundedText {
    qsizetype keep = 0;
    bool refuseLonger = false;
    QString text;
    bool cut = false;

    bool Refused() const { return cut && refuseLonger; }

    void Append(QStringView part)
    {
        const qsizetype room = keep - text.size();
        if (part.size() > room) {
            cut = true;
            part = part.left(std::max<qsizetype>(room, 0));
        }
        text += part;
    }
};

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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

// The text of a file, decoded a piece at a time, so that a file of any size is read in
// little memory, and read once, so that a pipe reads as a file does. Outlook writes
// Windows-1252, everything else UTF-8: text is UTF-8 until a piece is not, and a piece that
// is not, while all before it was ASCII, makes the text Windows-1252 from its start on,
// as ASCII reads the same in both.
// Whether the first byte outside ASCII starts a sequence that is UTF-8: then the text
// before the first fault of the piece was UTF-8 outside ASCII, however the file was cut
// into pieces.
bool OpensWithUtf8(const QByteArray& piece)
{
    const auto first = std::find_if(piece.cbegin(), piece.cend(), [](char byte) { return (byte & 0x80) != 0; });
    const qsizetype at = first - piece.cbegin();
    for (qsizetype length = 2; length <= 4 && at + length <= piece.size(); ++length) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString sequence = utf8(piece.mid(at, length));
        if (!utf8.hasError())
            return true;
    }
    return false;
}

class DecodedText {
public:
    explicit DecodedText(QIODevice& device) : device_(device)
    {
        if (Has(0) && Peek() == QChar(0xFEFF))
            Skip();
    }

    // Whether the character `ahead` places after the current one is there.
    bool Has(qsizetype ahead)
    {
        while (pos_ + ahead >= buffer_.size()) {
            if (!More())
                return false;
        }
        return true;
    }
    QChar Peek(qsizetype ahead = 0) const { return buffer_.at(pos_ + ahead); }
    QChar Take() { return buffer_.at(pos_++); }
    // Appends to `to` the characters before the first one `stops` holds for, or up to the
    // end of the text: a run at a time, as a character at a time costs most of a read.
    template <typename Stop>
    void TakeUntil(BoundedText& to, Stop stops)
    {
        while (Has(0)) {
            const qsizetype start = pos_;
            while (pos_ < buffer_.size() && !stops(buffer_.at(pos_)))
                ++pos_;
            to.Append(QStringView(buffer_).mid(start, pos_ - start));
            if (pos_ < buffer_.size() || to.Refused())
                return;
            Drop();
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

    bool IsWindows1252() const { return encoding_ == Encoding::Windows1252; }
    // Whether a piece that is not UTF-8 came after UTF-8 text outside ASCII.
    bool IsBrokenUtf8() const { return broken_; }

private:
    enum class Encoding { Ascii, Utf8, Windows1252 };

    // Decodes the next piece; false at the end of the file. Each piece is checked on its
    // own, as the decoder flags a bad sequence only then, with a sequence cut at its end
    // carried over.
    bool More()
    {
        const QByteArray read = ReadPiece(device_);
        if (read.isEmpty() && carried_.isEmpty())
            return false;
        QByteArray piece = carried_ + read;
        const qsizetype unfinished = read.isEmpty() ? 0 : UnfinishedSequence(piece);
        carried_ = piece.right(unfinished);
        piece.chop(unfinished);
        buffer_ += Decoded(piece);
        return true;
    }

    QString Decoded(const QByteArray& piece)
    {
        if (encoding_ != Encoding::Windows1252) {
            // Each piece is decoded afresh, so a BOM that opens a piece is kept: only the one
            // that opens the file is no text, and the constructor passes over that one.
            QStringDecoder utf8(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QString text = utf8(piece);
            if (!utf8.hasError()) {
                if (encoding_ == Encoding::Ascii && !IsAscii(piece))
                    encoding_ = Encoding::Utf8;
                return text;
            }
            if (encoding_ == Encoding::Utf8 || OpensWithUtf8(piece)) {
                encoding_ = Encoding::Utf8;
                broken_ = true;
                return text;
            }
            encoding_ = Encoding::Windows1252;
        }
        return windows1252_(piece);
    }

    QIODevice& device_;
    Encoding encoding_ = Encoding::Ascii;
    bool broken_ = false;
    QStringDecoder windows1252_{"windows-1252"};
    QByteArray carried_;
    QString buffer_;
    qsizetype pos_ = 0;
};

// How much of a field the scanner keeps, and whether a longer one is a problem.
struct FieldLimit {
    qsizetype keep = kLongestValue;
    bool refuseLonger = true;
};

// How much of a record the scanner holds, so that no file makes it hold more.
struct RecordLimits {
    qsizetype fields = std::numeric_limits<qsizetype>::max();  // those after are counted, not kept
    bool refuseMoreFields = false;                             // a record with more refuses the file at once
    bool firstProblemStops = false;                            // a header: no later record takes its place
    std::function<FieldLimit(qsizetype column)> limitOf = [](qsizetype) { return FieldLimit{}; };
};

RecordLimits Unlimited()
{
    return {std::numeric_limits<qsizetype>::max(), false, false, [](qsizetype) {
                return FieldLimit{std::numeric_limits<qsizetype>::max(), false};
            }};
}

RecordLimits HeaderLimits()
{
    return {kMostColumns, true, true, [](qsizetype) { return FieldLimit{kLongestTitle, true}; }};
}

class CsvScanner {
public:
    CsvScanner(DecodedText& in, std::vector<ExchangeProblem>& problems)
        : in_(in), problems_(problems), separator_(SeparatorOfHeader(in))
    {}

    // The next record that is not blank; none at the end of the text, or once a problem
    // of a record that `limits` says stops the reading.
    std::optional<CsvRecord> Next(const RecordLimits& limits)
    {
        while (!stopped_ && in_.Has(0)) {
            in_.Drop();
            CsvRecord record{line_, {}};
            if (!ReadRecord(record, limits)) {
                stopped_ = stopped_ || limits.firstProblemStops;
                continue;
            }
            if (!(record.fields.size() == 1 && record.fields.front().isEmpty() && record.extraFields == 0))
                return record;
        }
        return std::nullopt;
    }

private:
    // Reads fields up to the end of the record; false after a problem.
    bool ReadRecord(CsvRecord& record, const RecordLimits& limits)
    {
        for (qsizetype column = 0;; ++column) {
            const bool kept = column < limits.fields;
            if (!kept && limits.refuseMoreFields) {
                problems_.push_back({Place(record.line), QStringLiteral("o cabeçalho tem mais de %1 colunas, e nenhuma "
                                                                        "agenda escreve tantas")
                                                             .arg(limits.fields)});
                stopped_ = true;
                return false;
            }
            const FieldLimit limit = kept ? limits.limitOf(column) : FieldLimit{0, false};
            BoundedText field{limit.keep, limit.refuseLonger, {}, false};
            if (!ReadField(field))
                return false;
            if (field.Refused())
                return RefuseTooLong(record.line, column, limit.keep);
            if (kept)
                record.fields << field.text;
            else
                ++record.extraFields;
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

    // A value that no field could hold is no address book's: whatever follows it, the file
    // is refused there, and none of the rest is read.
    bool RefuseTooLong(int line, qsizetype column, qsizetype length)
    {
        problems_.push_back({Place(line), QStringLiteral("a coluna %1 tem um valor de mais de %2 caracteres, muito mais "
                                                         "do que cabe em um campo; o arquivo não foi lido além dele")
                                              .arg(column + 1)
                                              .arg(length)});
        stopped_ = true;
        return false;
    }

    bool ReadField(BoundedText& field)
    {
        if (in_.Has(0) && in_.Peek() == QLatin1Char('"'))
            return ReadQuoted(field);
        in_.TakeUntil(field, [this](QChar c) { return IsSeparator(c) || c == QLatin1Char('"'); });
        if (field.Refused())
            return true;
        if (in_.Has(0) && in_.Peek() == QLatin1Char('"')) {
            problems_.push_back({Place(line_), QStringLiteral("aspas no meio de um campo sem aspas")});
            SkipLine();
            return false;
        }
        return true;
    }

    bool ReadQuoted(BoundedText& field)
    {
        const int startLine = line_;
        in_.Skip();
        for (;;) {
            in_.TakeUntil(field, [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\n'); });
            if (field.Refused())
                return true;
            if (!in_.Has(0)) {
                problems_.push_back({Place(startLine), QStringLiteral("aspas abertas e nunca fechadas")});
                return false;
            }
            const QChar c = in_.Take();
            if (c == QLatin1Char('"')) {
                if (in_.Has(0) && in_.Peek() == QLatin1Char('"')) {
                    field.Append(QStringView(&c, 1));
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
            field.Append(QStringView(&c, 1));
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
        BoundedText passed;
        in_.TakeUntil(passed, [](QChar c) { return c == QLatin1Char('\n'); });
        if (in_.Has(0)) {
            in_.Skip();
            ++line_;
        }
    }

    DecodedText& in_;
    std::vector<ExchangeProblem>& problems_;
    const QChar separator_;
    int line_ = 1;
    bool stopped_ = false;
};

// Appends the value as one field of a line: in quotes, with its quotes doubled, where it
// holds a comma, a quote or a line break. Every field of every contact exported comes here.
void AppendQuoted(QByteArray& line, const QString& value)
{
    const auto needsQuotes = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    if (std::none_of(value.cbegin(), value.cend(), needsQuotes)) {
        line += value.toUtf8();
        return;
    }
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    line += '"' + escaped.toUtf8() + '"';
}

// A header names each column once: a second column of the same name would replace, or
// be replaced by, the first one's values without a word. Each repeated title is told once.
bool HasRepeatedTitles(const CsvRecord& header, std::vector<ExchangeProblem>& problems)
{
    QSet<QString> seen;
    QSet<QString> told;
    for (const QString& title : header.fields) {
        const QString trimmed = title.trimmed();
        const QString key = trimmed.toCaseFolded();
        if (!trimmed.isEmpty() && seen.contains(key) && !told.contains(key)) {
            problems.push_back({Place(header.line),
                                QStringLiteral("a coluna %1 aparece mais de uma vez no cabeçalho").arg(ShownValue(trimmed))});
            told.insert(key);
        }
        seen.insert(key);
    }
    return !told.isEmpty();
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
    const qsizetype width = row.fields.size() + row.extraFields;
    if (width == columns)
        return true;
    problems.push_back({Place(row.line), QStringLiteral("%1 campos, mas o cabeçalho tem %2").arg(width).arg(columns)});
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

// A row holds a value whole where it goes to a field, and only its start where a note
// quotes it; past the header's width, fields are only counted.
RecordLimits RowLimits(const HeaderLayout& layout)
{
    RecordLimits limits;
    limits.fields = layout.width;
    if (layout.foreign) {
        const ForeignCsv& foreign = *layout.foreign;
        limits.limitOf = [&foreign](qsizetype column) {
            return foreign.GoesToAField(column) ? FieldLimit{} : FieldLimit{kNotedStart, false};
        };
    }
    return limits;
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
bool AcceptsEncoding(const DecodedText& text, const std::optional<HeaderLayout>& layout)
{
    if (text.IsBrokenUtf8())
        return false;
    return !text.IsWindows1252() || (layout && (!layout->foreign || layout->foreign->WritesWindows1252()));
}

const ExchangeProblem kNotUtf8{QStringLiteral("arquivo"), QStringLiteral("o texto não está em UTF-8")};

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

QByteArray ReadPiece(QIODevice& device)
{
    QByteArray piece(kChunkBytes, Qt::Uninitialized);
    const qint64 count = device.read(piece.data(), kChunkBytes);
    piece.resize(std::max<qint64>(count, 0));
    return piece;
}

std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    DecodedText text(buffer);
    std::vector<ExchangeProblem> found;
    CsvScanner scanner(text, found);
    std::vector<CsvRecord> records;
    while (std::optional<CsvRecord> record = scanner.Next(Unlimited()))
        records.push_back(std::move(*record));
    if (text.IsWindows1252() || text.IsBrokenUtf8()) {
        problems.push_back(kNotUtf8);
        return {};
    }
    problems.insert(problems.end(), found.begin(), found.end());
    return records;
}

// The encoding is known for sure only at the end: a row read after the text turned out
// not to be UTF-8 ends the reading with that one problem.
void ReadContactsCsv(QIODevice& device, const ReadTaker& take)
{
    ContactsRead read;
    DecodedText text(device);
    CsvScanner scanner(text, read.problems);
    const std::optional<CsvRecord> header = scanner.Next(HeaderLimits());
    const std::optional<HeaderLayout> layout =
        header && read.problems.empty() ? LayoutOf(*header, read.problems) : std::nullopt;
    if (!AcceptsEncoding(text, layout)) {
        read = ContactsRead{};
        read.problems.push_back(kNotUtf8);
    } else if (!header && read.problems.empty()) {
        read.problems.push_back({QStringLiteral("linha 1"), QStringLiteral("falta a linha de cabeçalho")});
    } else if (layout) {
        const RecordLimits rowLimits = RowLimits(*layout);
        while (std::optional<CsvRecord> row = scanner.Next(rowLimits)) {
            if (!AcceptsEncoding(text, layout)) {
                take(read);
                read.problems.push_back(kNotUtf8);
                break;
            }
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
    line.reserve(256);
    for (int i = 0; i < kFieldCount; ++i) {
        if (i)
            line += ',';
        AppendQuoted(line, contact.fields[i]);
    }
    line += "\r\n";
    return line;
}
