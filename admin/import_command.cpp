#include "import_command.h"

#include "backup_command.h"
#include "contact_import.h"
#include "csv_exchange.h"
#include "import_source.h"
#include "ldif_exchange.h"
#include "scratch_file.h"
#include "store_error.h"
#include "vcard_exchange.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kSniffBytes = 4096;

bool IsVcard(const QString& path, QIODevice& file)
{
    // The suffix decides first, in any letter case. Other names are judged by content, and peek
    // leaves the bytes in place, so the reader still starts at the beginning.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard") || LooksLikeVcard(file.peek(kSniffBytes));
}

bool IsLdif(const QString& path, QIODevice& file)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("ldif") || suffix == QLatin1String("ldi") || LooksLikeLdif(file.peek(kSniffBytes));
}

template <typename Message>
QString Line(const Message& message)
{
    return message.place + QStringLiteral(": ") + message.text + QLatin1Char('\n');
}

// The notes of an import, shown at its end: the first ones each on its line, and the rest
// counted under their kinds, so that a file with a note on every line is told in a
// screenful, in little memory.
class NoteDigest {
public:
    void Add(const ExchangeNote& note)
    {
        if (shown_.size() < kShownNotes) {
            shown_ << Line(note);
            return;
        }
        const auto counted =
            std::find_if(counts_.begin(), counts_.end(), [&](const auto& kind) { return kind.first == note.kind; });
        if (counted != counts_.end())
            ++counted->second;
        else
            counts_.emplace_back(note.kind, 1);
    }

    void WriteTo(QTextStream& err) const
    {
        for (const QString& line : shown_)
            err << line;
        for (const auto& [kind, count] : counts_)
            err << "mais " << count << (count == 1 ? " vez: " : " vezes: ") << kind << "\n";
    }

private:
    static constexpr qsizetype kShownNotes = 50;
    QStringList shown_;
    std::vector<std::pair<QString, qint64>> counts_;  // in the order each kind first came past the shown ones
};

// Lines kept aside on disk until the import ends, however many there are.
class Spool {
public:
    void Write(const QString& line)
    {
        file_.Append(line.toUtf8());
        // Counts calls, not line breaks, so each call must pass one whole line with its own '\n'.
        ++count_;
    }

    void CopyTo(QTextStream& err)
    {
        file_.ForEachLine([&](const QByteArray& line) { err << QString::fromUtf8(line); });
    }

    int Count() const { return count_; }

private:
    ScratchFile file_;
    int count_ = 0;
};

QString Contacts(int count, const char* one, const char* many)
{
    // Only exactly 1 takes the singular: 0 gives "0 contatos importados".
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

class ImportRun {
public:
    ImportRun(bool skipDuplicates, const ImportSource& source, QTextStream& err)
        : import_(skipDuplicates), source_(source), err_(err)
    {}

    // Takes what the reader found in one record or card. Once the file cannot be read,
    // what the reader makes of a file cut short there is no news.
    void Take(ContactsRead& read)
    {
        if (source_.Error()) {
            read = ContactsRead{};
            return;
        }
        for (const ExchangeProblem& problem : read.problems)
            err_ << Line(problem);
        if (!read.problems.empty()) {
            err_.flush();
            fileHasProblems_ = true;
        }
        for (const ExchangeNote& note : read.notes)
            notes_.Add(note);
        // Once the file is known to be refused, only its own problems are still looked for.
        if (!fileHasProblems_) {
            for (const PlacedContact& placed : read.contacts)
                Add(placed);
        }
        // Cleared, not made anew: the reader fills them again for every record or card.
        read.contacts.clear();
        read.problems.clear();
        read.notes.clear();
    }

    int Finish()
    {
        if (fileHasProblems_)
            return NothingImported();
        if (refused_.Count() > 0) {
            refused_.CopyTo(err_);
            import_.Finish(false);
            return NothingImported();
        }
        import_.Finish(true);
        notes_.WriteTo(err_);
        skipped_.CopyTo(err_);
        err_ << Contacts(import_.Added(), "contato importado", "contatos importados");
        if (skipped_.Count() > 0)
            err_ << "; " << Contacts(skipped_.Count(), "repetido ficou de fora", "repetidos ficaram de fora");
        err_ << ".\n";
        return 0;
    }

private:
    // A refusal does not stop the run. Later contacts are still offered, so that Finish can list
    // the refusals together.
    void Add(const PlacedContact& placed)
    {
        ExchangeProblem problem;
        switch (import_.Add(placed, problem)) {
        case ContactImport::Outcome::Added:
            break;
        case ContactImport::Outcome::Skipped:
            skipped_.Write(placed.place + QStringLiteral(": o nome \"") + placed.contact[Field::Nome] +
                           QStringLiteral("\" já existe; o contato ficou de fora\n"));
            break;
        case ContactImport::Outcome::Refused:
            refused_.Write(Line(problem));
            break;
        }
    }

    int NothingImported()
    {
        err_ << "Nenhum contato foi importado.\n";
        return 1;
    }

    ContactImport import_;
    const ImportSource& source_;
    QTextStream& err_;
    NoteDigest notes_;
    Spool skipped_;
    Spool refused_;
    bool fileHasProblems_ = false;
};

int CannotRead(const QString& path, const ImportSource& source, QTextStream& err)
{
    err << "Não foi possível ler " << ImportSource::ShownName(path) << ": " << SystemErrorText(source.Error().value_or(0))
        << "\n";
    return 1;
}

}  // namespace

int ImportFile(const QString& path, bool skipDuplicates, QTextStream& err)
{
    ImportSource source;
    const auto waiting = [&] {
        err << "Esperando que outro programa escreva em " << path << " (Ctrl+C desiste)...\n";
        err.flush();
    };
    if (!source.Open(path, waiting))
        return CannotRead(path, source, err);
    KeepCopyBeforeImport();
    ImportRun run(skipDuplicates, source, err);
    const ReadTaker take = [&](ContactsRead& read) { run.Take(read); };
    if (IsVcard(path, source))
        ReadContactsVcard(source, take);
    else if (IsLdif(path, source))
        ReadContactsLdif(source, take);
    else
        ReadContactsCsv(source, take);
    if (source.Error())
        return CannotRead(path, source, err);
    return run.Finish();
}
