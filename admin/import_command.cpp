#include "import_command.h"

#include "backup_command.h"
#include "contact_import.h"
#include "csv_exchange.h"
#include "ldif_exchange.h"
#include "scratch_file.h"
#include "store_error.h"
#include "vcard_exchange.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>

namespace {

constexpr qint64 kSniffBytes = 4096;

bool IsVcard(const QString& path, QIODevice& file)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard") || LooksLikeVcard(file.peek(kSniffBytes));
}

bool IsLdif(const QString& path, QIODevice& file)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("ldif") || suffix == QLatin1String("ldi") || LooksLikeLdif(file.peek(kSniffBytes));
}

QString Line(const ExchangeProblem& problem)
{
    return problem.place + QStringLiteral(": ") + problem.text + QLatin1Char('\n');
}

// Lines kept aside on disk until the import ends, however many there are.
class Spool {
public:
    void Write(const QString& line)
    {
        file_.Append(line.toUtf8());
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
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

class ImportRun {
public:
    ImportRun(bool skipDuplicates, QTextStream& err) : import_(skipDuplicates), err_(err) {}

    // Takes what the reader found in one record or card.
    void Take(ContactsRead& read)
    {
        for (const ExchangeProblem& problem : read.problems)
            err_ << Line(problem);
        if (!read.problems.empty()) {
            err_.flush();
            fileHasProblems_ = true;
        }
        for (const ExchangeNote& note : read.notes)
            notes_.Write(Line(note));
        // Once the file is known to be refused, only its own problems are still looked for.
        if (!fileHasProblems_) {
            for (const PlacedContact& placed : read.contacts)
                Add(placed);
        }
        read = ContactsRead{};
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
        notes_.CopyTo(err_);
        skipped_.CopyTo(err_);
        err_ << Contacts(import_.Added(), "contato importado", "contatos importados");
        if (skipped_.Count() > 0)
            err_ << "; " << Contacts(skipped_.Count(), "repetido ficou de fora", "repetidos ficaram de fora");
        err_ << ".\n";
        return 0;
    }

private:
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
    QTextStream& err_;
    Spool notes_;
    Spool skipped_;
    Spool refused_;
    bool fileHasProblems_ = false;
};

// The system's reason is taken first, before writing the message can change it.
int CannotRead(const QString& path, QTextStream& err)
{
    const int error = errno;
    err << "Não foi possível ler o arquivo " << path << ": " << SystemErrorText(error) << "\n";
    return 1;
}

}  // namespace

int ImportFile(const QString& path, bool skipDuplicates, QTextStream& err)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return CannotRead(path, err);
    KeepCopyBeforeImport();
    ImportRun run(skipDuplicates, err);
    const ReadTaker take = [&](ContactsRead& read) { run.Take(read); };
    if (IsVcard(path, file))
        ReadContactsVcard(file, take);
    else if (IsLdif(path, file))
        ReadContactsLdif(file, take);
    else
        ReadContactsCsv(file, take);
    if (file.error() != QFileDevice::NoError)
        return CannotRead(path, err);
    return run.Finish();
}
