// quintavo-admin: prepares the alias folder and the contact table, as an installer
// would, and moves contacts in and out of the table.

#include "app_paths.h"
#include "backup_command.h"
#include "contact_db.h"
#include "contact_import.h"
#include "csv_exchange.h"
#include "exported_cards.h"
#include "import_command.h"
#include "ldif_exchange.h"
#include "query_command.h"
#include "store_error.h"
#include "sync_command.h"
#include "sync_error.h"
#include "vcard_exchange.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <optional>
#include <unistd.h>

namespace {

// Kept apart from 1, which a failed command gives and a query that finds nothing, so that a script
// can tell a mistyped command from the rest.
constexpr int kUsageError = 2;

// One stream for the whole program, so that text from different commands shares a buffer and keeps
// its order. It is made at the first call, which comes after main has dealt with closed standard
// files. Text waits in it until a flush: Usage and ReportFailure do their own, and main flushes
// after Run.
QTextStream& Err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Written without allocating: there is no memory left to build a message with.
void ReportOutOfMemory()
{
    static const char text[] = "Falta memória para concluir o comando.\n";
    // The size of the array counts its closing zero byte, which is left out of what is written.
    std::fwrite(text, 1, sizeof text - 1, stderr);
    std::fflush(stderr);
}

// A command that failed: its reason, and the exit status.
int ReportFailure(const QString& text)
{
    // The reason comes without its final period, which is added here; a text that already had one
    // would end in two.
    Err() << text << ".\n";
    Err().flush();
    return 1;
}

// Shared by Help and Usage. Nothing ties this text to the parsers below, so an option changed
// there has to be changed here by hand.
QString UsageText()
{
    return QStringLiteral("Uso:\n"
                          "  quintavo-admin init\n"
                          "      cria a pasta de dados e uma tabela de contatos vazia\n"
                          "  quintavo-admin import [--skip-duplicates] ARQUIVO\n"
                          "      importa contatos de um vCard (.vcf, versões 2.1, 3.0 e 4.0), de um LDIF\n"
                          "      (.ldif, como o Thunderbird exporta) ou de um CSV\n"
                          "      com cabeçalho (o deste programa, ou o do Google Contatos, do Outlook ou do\n"
                          "      Thunderbird); se um nome já existe, se um contato não tem nome\n"
                          "      ou se um valor não cabe no campo, nada é importado; com --skip-duplicates,\n"
                          "      os nomes que já existem ficam de fora, são listados, e o resto é importado;\n"
                          "      antes, uma cópia da tabela é guardada na pasta copias/ (as 10 últimas);\n"
                          "      ARQUIVO pode ser - (a entrada padrão) ou um FIFO\n"
                          "  quintavo-admin export [--vcard [--version 3.0|4.0] | --ldif]\n"
                          "      escreve a tabela na saída padrão: em CSV, em vCard (4.0 se a versão\n"
                          "      não for dada) ou em LDIF, que o Thunderbird importa\n"
                          "  quintavo-admin backup ARQUIVO\n"
                          "      grava uma cópia da tabela em ARQUIVO, mesmo com o programa aberto\n"
                          "  quintavo-admin restore ARQUIVO\n"
                          "      confere a cópia e a põe no lugar da tabela, com o programa fechado; a\n"
                          "      tabela substituída fica na pasta copias/, ao lado da tabela\n"
                          "  quintavo-admin query [--no-status-line] TEXTO\n"
                          "      lista, no formato do query_command do mutt, os e-mails dos contatos que\n"
                          "      têm o texto em algum campo (sem diferença de maiúsculas nem de acentos):\n"
                          "      uma linha de status, depois \"e-mail TAB nome TAB cidade\"; sem a linha de\n"
                          "      status com --no-status-line (para o aerc); termina com 1 se nada achar\n"
                          "  quintavo-admin sync setup URL [--user NOME] [--addressbook CAMINHO]\n"
                          "                               [--fingerprint SHA256]\n"
                          "      liga a tabela a um catálogo de endereços CardDAV: a URL do catálogo, ou a do\n"
                          "      servidor, onde ele é procurado (RFC 6764); pede a senha e a confere; com\n"
                          "      vários catálogos, lista-os e pede --addressbook; um certificado que o\n"
                          "      sistema não reconhece só é aceito pela impressão SHA-256 dada; outro\n"
                          "      catálogo que não o da última sincronia desfaz os vínculos com aquele (os\n"
                          "      contatos ficam), e a sincronia seguinte é como uma primeira\n"
                          "  quintavo-admin sync [--confirm] [--full]\n"
                          "      sincroniza a tabela com o catálogo, nos dois sentidos; uma sincronia que\n"
                          "      excluiria mais da metade dos contatos de um lado só roda com --confirm;\n"
                          "      --full lê a listagem inteira do servidor, não só as mudanças\n"
                          "  quintavo-admin sync status\n"
                          "      mostra o servidor, a última sincronia e as mudanças a enviar\n"
                          "  quintavo-admin sync forget\n"
                          "      desfaz a ligação e apaga a senha; os contatos ficam\n");
}

// Returns the status as well as printing, so that a caller can end with it in one expression.
int Usage()
{
    Err() << UsageText();
    Err().flush();
    return kUsageError;
}

// Asked for, the usage is the command's output and no error.
int Help()
{
    QTextStream out(stdout);
    out << UsageText();
    out.flush();
    // Read only after the flush: before it, the text may still sit in the buffer with no write
    // tried, and the status would say Ok too early.
    return out.status() == QTextStream::Ok ? 0 : 1;
}

// The confirmation goes to the error stream, as the messages of an import do, and the standard
// output stays empty.
int Init()
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    Err() << "Tabela de contatos criada em " << AppPaths::TableFile() << "\n";
    return 0;
}

struct ImportRequest {
    QString path;
    bool skipDuplicates = false;
};

// The flag and the path may come in either order, each once: a second flag or a second path falls
// through to the refusal. A lone "-" passes as a path, since only two dashes mark an option; a
// file whose name begins with "--" has to be given as ./--name.
std::optional<ImportRequest> ParseImport(const QStringList& arguments)
{
    ImportRequest request;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--skip-duplicates") && !request.skipDuplicates)
            request.skipDuplicates = true;
        else if (request.path.isEmpty() && !argument.startsWith(QLatin1String("--")))
            request.path = argument;
        else
            return std::nullopt;
    }
    // An empty argument is stored as an empty path in the loop, and is refused here together with
    // a missing one.
    return request.path.isEmpty() ? std::nullopt : std::optional(request);
}

int Import(const ImportRequest& request)
{
    return ImportFile(request.path, request.skipDuplicates, Err());
}

// With neither flag set the export is CSV. ParseExport never sets both, and the version counts for
// vCard alone.
struct ExportRequest {
    bool vcard = false;
    bool ldif = false;
    VcardVersion version = VcardVersion::V40;

    // The uid goes into vCards only. The vCard is written straight onto the buffer, while LDIF and
    // CSV take the decoded contact and build their bytes first.
    void AppendEntry(QByteArray& to, const ContactUtf8& contact, QByteArrayView uid) const
    {
        if (vcard)
            AppendContactVcard(to, contact, version, uid);
        else
            to += ldif ? WriteContactLdif(contact.Decoded()) : CsvLine(contact.Decoded());
    }
};

std::optional<ExportRequest> ParseExport(const QStringList& arguments)
{
    ExportRequest request;
    // The version field starts at 4.0, so it cannot tell a version asked for from the default;
    // this flag can.
    bool versionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--vcard") && !request.vcard && !request.ldif) {
            request.vcard = true;
        } else if (argument == QLatin1String("--ldif") && !request.vcard && !request.ldif) {
            request.ldif = true;
        } else if (argument == QLatin1String("--version") && !versionGiven && i + 1 < arguments.size()) {
            versionGiven = true;
            // Steps over the value, so that the loop does not meet it again as an option; the test
            // above made sure there is one.
            const QString version = arguments.at(++i);
            if (version == QLatin1String("3.0"))
                request.version = VcardVersion::V30;
            else if (version != QLatin1String("4.0"))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Checked after the loop because the order is free: "--version 3.0 --vcard" passes, while
    // "--ldif --version 4.0" and a lone "--version 4.0" are refused.
    return versionGiven && !request.vcard ? std::nullopt : std::optional(request);
}

// A write to the standard output that failed, with the system's error number.
struct OutputFailed {
    int error = 0;
};

// The standard output, written in large pieces; every write is checked, so that a full
// disk or a closed pipe ends the export with a message instead of a cut-short file.
class StandardOutput {
public:
    // Room for a piece not yet full plus one more entry. With 65,000 bytes waiting, an entry of
    // 2,000 brings them to 67,000, past the 65,536 of a piece, and they are flushed without the
    // buffer having grown.
    StandardOutput() { pending_.reserve(2 * kPieceSize); }

    void Write(const QByteArray& bytes)
    {
        Append([&](QByteArray& pending) { pending += bytes; });
    }

    // Lets `append` write straight onto the end of what is waiting to be written.
    template <typename Appender>
    void Append(const Appender& append)
    {
        // The buffer may already hold entries that are still unwritten, so the callback must only
        // add to its end.
        append(pending_);
        if (pending_.size() >= kPieceSize)
            Flush();
    }

    // Has to be called once more after the last entry: no destructor does it, and a tail shorter
    // than a piece would otherwise stay in memory.
    void Flush()
    {
        qsizetype done = 0;
        while (done < pending_.size()) {
            // A write may take only part of what it is given, above all on a pipe. Of 70,000 bytes
            // it may take 65,536; the next turn then starts at that offset with the 4,464 left.
            const ssize_t count =
                ::write(STDOUT_FILENO, pending_.constData() + done, static_cast<size_t>(pending_.size() - done));
            // A signal came before anything was written: the same bytes are tried again.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw OutputFailed{errno};
            done += count;
        }
        pending_.resize(0);  // keeps the buffer, which the next piece fills again
    }

private:
    static constexpr qsizetype kPieceSize = 64 * 1024;
    QByteArray pending_;
};

// Nothing is written before the table is open and read: a table that cannot be read
// must not leave a file that looks like an empty address book.
int Export(const ExportRequest& request)
{
    StandardOutput out;
    bool started = false;
    // Called before each contact and once after the last; the flag lets the heading out only the
    // first time. The call after the loop is for an empty table, whose CSV or LDIF still gets its
    // heading. A vCard export has none, so an empty table gives no output.
    const auto start = [&] {
        if (!request.vcard && !request.ldif && !started)
            out.Write(CsvHeader());
        if (request.ldif && !started)
            out.Write("version: 1\n\n");
        started = true;
    };
    // Only a failed write is caught here. An error in reading the table goes on up to main, which
    // reports it.
    try {
        ExportContactsWithUid([&](const ContactUtf8& contact, QByteArrayView uid) {
            start();
            out.Append([&](QByteArray& pending) { request.AppendEntry(pending, contact, uid); });
        });
        start();
        out.Flush();
    } catch (const OutputFailed& failure) {
        return ReportFailure(QStringLiteral("Não foi possível escrever os contatos na saída padrão: ") +
                             SystemErrorText(failure.error));
    }
    return 0;
}

struct QueryRequest {
    QString text;
    bool statusLine = true;
};

// The flag counts only before the text, and once. After that the next argument is the text
// whatever it looks like, so a text that begins with dashes can be looked for; anything following
// the text is refused.
std::optional<QueryRequest> ParseQuery(const QStringList& arguments)
{
    QueryRequest request;
    // Kept apart from the text itself, so that an empty text given on the command line still
    // counts as given.
    bool textGiven = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--no-status-line") && request.statusLine && !textGiven)
            request.statusLine = false;
        else if (textGiven)
            return std::nullopt;
        else {
            request.text = argument;
            textGiven = true;
        }
    }
    return textGiven ? std::optional(request) : std::nullopt;
}

int Query(const QueryRequest& request)
{
    QTextStream out(stdout);
    return QueryContacts(request.text, request.statusLine, out);
}

// An option takes the argument after it as its value, whatever that looks like. As the last
// argument it has no value, fails its own test and then the one for the URL, and is refused.
std::optional<SyncSetupRequest> ParseSyncSetup(const QStringList& arguments)
{
    SyncSetupRequest request;
    bool userGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--user") && !userGiven && i + 1 < arguments.size()) {
            userGiven = true;
            request.user = arguments.at(++i);
        } else if (argument == QLatin1String("--addressbook") && request.addressBook.isEmpty() && i + 1 < arguments.size()) {
            request.addressBook = arguments.at(++i);
        } else if (argument == QLatin1String("--fingerprint") && request.fingerprint.isEmpty() && i + 1 < arguments.size()) {
            request.fingerprint = arguments.at(++i);
        } else if (request.url.isEmpty() && !argument.startsWith(QLatin1String("--"))) {
            request.url = argument;
        } else {
            return std::nullopt;
        }
    }
    // An absent --user leaves the field empty, and SyncSetup then takes the login name. An empty
    // one given outright is refused here, so that it is not silently replaced by that name.
    return request.url.isEmpty() || (userGiven && request.user.isEmpty()) ? std::nullopt : std::optional(request);
}

int Sync(const QStringList& arguments)
{
    QTextStream out(stdout);
    const QString action = arguments.value(0);
    const QStringList options = arguments.mid(1);
    // Used by index below: the first is passed as the confirmation, the second as the full
    // reading, in the order SyncNow takes them.
    const QStringList flags{QStringLiteral("--confirm"), QStringLiteral("--full")};
    // True for an empty list too, which is how a bare "sync" comes to run a sync. The flags may
    // come in either order, and one given twice does no harm.
    if (std::all_of(arguments.cbegin(), arguments.cend(), [&](const QString& flag) { return flags.contains(flag); }))
        return SyncNow(arguments.contains(flags[0]), arguments.contains(flags[1]), out, Err());
    if (action == QLatin1String("setup")) {
        const std::optional<SyncSetupRequest> request = ParseSyncSetup(options);
        return request ? SyncSetup(*request, out, Err()) : Usage();
    }
    if (action == QLatin1String("status") && options.isEmpty())
        return SyncStatus(out, Err());
    if (action == QLatin1String("forget") && options.isEmpty())
        return SyncForget(out, Err());
    // Reached by an unknown action, by "status" or "forget" with anything after it, and by a sync
    // flag mixed with other words.
    return Usage();
}

int Run(const QStringList& arguments)
{
    // The first argument is the program's own name. Both value and mid accept a list that is too
    // short, so with no command at all this is an empty string, which matches nothing below and
    // ends in Usage.
    const QString command = arguments.value(1);
    const QStringList options = arguments.mid(2);
    if ((command == QLatin1String("--help") || command == QLatin1String("-h")) && options.isEmpty())
        return Help();
    if (command == QLatin1String("init") && options.isEmpty())
        return Init();
    if (command == QLatin1String("import")) {
        const std::optional<ImportRequest> request = ParseImport(options);
        return request ? Import(*request) : Usage();
    }
    if (command == QLatin1String("export")) {
        const std::optional<ExportRequest> request = ParseExport(options);
        return request ? Export(*request) : Usage();
    }
    // The dashes are tested so that "backup --help" shows the usage instead of writing a table to
    // a file of that name.
    if ((command == QLatin1String("backup") || command == QLatin1String("restore")) && options.size() == 1 &&
        !options.front().startsWith(QLatin1String("--"))) {
        // Flushed by its destructor when this block is left, after the command has returned its
        // status.
        QTextStream out(stdout);
        return command == QLatin1String("backup") ? BackupTable(options.front(), out)
                                                  : RestoreTable(options.front(), out, Err());
    }
    if (command == QLatin1String("query")) {
        const std::optional<QueryRequest> request = ParseQuery(options);
        return request ? Query(*request) : Usage();
    }
    if (command == QLatin1String("sync"))
        return Sync(options);
    return Usage();
}

// A standard file that the caller closed (export >&-) would be taken by the next file the
// program opens, Qt's own or the table's, and the contacts written into it. /dev/null
// holds its place instead, opened the other way round, so that using it fails and says so.
void HoldClosedStandardFiles()
{
    // In rising order, since open gives the lowest free number: with the lower ones already
    // filled, the new descriptor normally lands on the very number that was missing.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // Asking for the flags changes nothing and fails with EBADF only for a descriptor that is
        // not open.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        // When open gave the wanted number there is nothing to move, and closing it would undo the
        // work.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

}  // namespace

// Exit statuses meet here: 0 for success, 1 for a failure, a query without matches or a command
// turned away, 2 for wrong usage. A failed write of an export does not arrive as an exception, as
// Export turns it into a status itself.
int main(int argc, char** argv)
{
    // Before the application object, which may open files of its own and would be given the free
    // numbers.
    HoldClosedStandardFiles();
    QCoreApplication application(argc, argv);
    try {
        const int status = Run(QCoreApplication::arguments());
        Err().flush();
        return status;
    } catch (const StoreError& error) {
        return ReportFailure(error.Text());
    } catch (const SyncError& error) {
        return ReportFailure(error.Text());
    } catch (const std::bad_alloc&) {
        // Not through ReportFailure, whose QString and stream would need memory themselves.
        ReportOutOfMemory();
        return 1;
    }
}
