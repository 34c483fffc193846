/*
 * Runs the admin program as a child process and judges it from outside: by its exit status, its
 * two outputs and the bytes of the table file. The usual path is init, import, then the names read
 * back through a real export. A `prepare` hook gives the child limits or redirected output, to
 * stand for full disks, little memory or closed descriptors. The tests expect 0 for success, 1 for
 * a failure told in Portuguese and 2 for a wrong call. Opening a table can itself write to it, so
 * the tests compare file bytes before they export again.
 */
#include "file_contents.h"
#include "isolated_folders.h"

#include "app_paths.h"
#include "layout_version.h"
#include "name_collation.h"
#include "previous_layout.h"
#include "raw_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The status of -1 is one that no finished run gives, so a result never filled in cannot pass for
// a success.
struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

class Admin : public IsolatedFolders {
protected:
    AdminRun RunAdmin(const QStringList& arguments)
    {
        return RunAdmin(arguments, [](QProcess&) {});
    }

    // `prepare` sets the child up before it starts: its limits, its output.
    AdminRun RunAdmin(const QStringList& arguments, const std::function<void(QProcess&)>& prepare)
    {
        QProcess process;
        prepare(process);
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        // An expectation does not stop the test: after a timeout the result is still built, from
        // whatever the process has given so far.
        EXPECT_TRUE(process.waitForFinished(30000));
        // A crash is reported as a shell does, 128 plus the signal number: SIGSEGV, 11, gives 139.
        // So it cannot pass for the 1 or 2 that a test expects of an orderly failure.
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // The macro is a string literal, joined to "/store/" by the preprocessor's rules, so it has to
    // be defined with its quotes.
    static QString Fixture(const char* name) { return QStringLiteral(QUINTAVO_FIXTURES "/store/") + QLatin1String(name); }

    // This is a full opening of the table by the admin, with leave to write: a table in need of
    // settling is settled by the call. Take a copy of the file first where its bytes matter.
    QStringList ExportedNames()
    {
        const AdminRun run = RunAdmin({QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return NamesIn(run.out);
    }

    // Records end in CRLF and a line break inside a quoted field is a bare line feed, so such a
    // field is not split here. The first record, the header, is dropped. The name is cut at the
    // first comma with no regard for quotes, so this suits only names that hold neither commas nor
    // quotes: "Ana,Rua 1" gives "Ana".
    static QStringList NamesIn(const QString& csv)
    {
        QStringList names;
        for (const QString& line : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            names << line.section(QLatin1Char(','), 0, 0);
        return names;
    }

    // Runs the admin with the alias folder on a read-only medium.
    AdminRun RunOnReadOnlyMedium(const QStringList& arguments)
    {
        QProcess process;
        // The helper takes its option, the folder to make read-only, and then the command to run
        // with its arguments.
        process.start(
            QStringLiteral(QUINTAVO_OWN_MOUNTS),
            QStringList{QStringLiteral("--read-only"), AppPaths::AliasFolder(), QStringLiteral(QUINTAVO_ADMIN)} + arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        const AdminRun run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                           QString::fromUtf8(process.readAllStandardError())};
        // The helper's own failures also end in a status other than 0. Without this check, a mount
        // that could not be made would look like the admin failing as the test expects.
        EXPECT_FALSE(run.err.startsWith(QStringLiteral("own_mounts:"))) << run.err.toStdString();
        return run;
    }
};

}  // namespace

TEST_F(Admin, InitCreatesTheTableOnceAndRefusesToTouchIt)
{
    EXPECT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    EXPECT_TRUE(QFile::exists(AppPaths::TableFile()));
    const AdminRun again = RunAdmin({QStringLiteral("init")});
    EXPECT_NE(again.status, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já existe"))) << again.err.toStdString();
    // An empty export that succeeds shows that the refused init left a readable table.
    EXPECT_TRUE(ExportedNames().isEmpty());
}

TEST_F(Admin, ImportThenExportGivesNamesInPortugueseOrder)
{
    RunAdmin({QStringLiteral("init")});
    const AdminRun import = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_EQ(import.status, 0) << import.err.toStdString();
    // Accents count only after the letters: Álvaro Reis comes before Alvaro Souza because R
    // precedes S. By bytes, Álvaro, Érico and their like would all follow Zélia.
    EXPECT_EQ(ExportedNames(),
              (QStringList{QStringLiteral("Álvaro Reis"), QStringLiteral("Alvaro Souza"), QStringLiteral("Beatriz Lima"),
                           QStringLiteral("Cecília Matos"), QStringLiteral("Érico Alves"), QStringLiteral("Joana Dias"),
                           QStringLiteral("João Silva"), QStringLiteral("Otávio Nunes"), QStringLiteral("Zélia Prado")}));
    const AdminRun exported = RunAdmin({QStringLiteral("export")});
    // A field with a line break is quoted and keeps the break as it is; one with quotes has them
    // doubled, so Rua "Nova" 7 is written as "Rua ""Nova"" 7".
    EXPECT_TRUE(exported.out.contains(QStringLiteral("\"Rua Dois 2\nBloco B\"")));
    EXPECT_TRUE(exported.out.contains(QStringLiteral("\"Rua \"\"Nova\"\" 7\"")));
}

TEST_F(Admin, ImportWithADuplicateImportsNothing)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    const AdminRun duplicate = RunAdmin({QStringLiteral("import"), Fixture("duplicado_decomposto.csv")});
    EXPECT_NE(duplicate.status, 0);
    EXPECT_TRUE(duplicate.err.contains(QStringLiteral("linha 3"))) << duplicate.err.toStdString();
    // Still the nine of the first import: one duplicate refuses the whole file, not just its own
    // line.
    EXPECT_EQ(ExportedNames().size(), 9);
    EXPECT_FALSE(ExportedNames().contains(QStringLiteral("Ana Costa")));
    const AdminRun twice = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_NE(twice.status, 0);
    // Each duplicate is reported, not only the first: nine contacts, nine messages.
    EXPECT_EQ(twice.err.count(QStringLiteral("já está cadastrado")), 9);
}

TEST_F(Admin, CommandsWithoutATableOrWithBadArgumentsFail)
{
    const AdminRun noTable = RunAdmin({QStringLiteral("export")});
    EXPECT_EQ(noTable.status, 1);
    EXPECT_TRUE(noTable.err.contains(QStringLiteral("ainda não foi preparada"))) << noTable.err.toStdString();
    EXPECT_TRUE(noTable.err.contains(QStringLiteral("\"quintavo-admin init\""))) << noTable.err.toStdString();
    EXPECT_EQ(RunAdmin({QStringLiteral("frobnicate")}).status, 2);
    EXPECT_EQ(RunAdmin({}).status, 2);
    // With a table in place, the failure that follows can come only from the missing file.
    RunAdmin({QStringLiteral("init")});
    EXPECT_EQ(RunAdmin({QStringLiteral("import"), Scratch() + QStringLiteral("/nada.csv")}).status, 1);
}

// Asked for, the usage is output and success; given after a wrong command, it is an
// error, so that a script that calls the admin wrongly notices.
TEST_F(Admin, HelpIsOutputAndAUsageErrorIsNot)
{
    for (const char* option : {"--help", "-h"}) {
        const AdminRun help = RunAdmin({QLatin1String(option)});
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso:"))) << option;
        EXPECT_TRUE(help.out.contains(QStringLiteral("quintavo-admin init"))) << option;
        EXPECT_TRUE(help.err.isEmpty()) << option << help.err.toStdString();
    }
    // The command is right and its option is not: that too is a wrong call, with the usage on the
    // error output and nothing for a reader of the standard output.
    const AdminRun wrong = RunAdmin({QStringLiteral("export"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.startsWith(QStringLiteral("Uso:")));
}

// The texts of the system and of SQLite are English; the admin's messages are not.
TEST_F(Admin, FailuresAreToldInPortuguese)
{
    RunAdmin({QStringLiteral("init")});
    const AdminRun missing = RunAdmin({QStringLiteral("import"), Scratch() + QStringLiteral("/nada.csv")});
    EXPECT_TRUE(missing.err.contains(QStringLiteral("o arquivo ou a pasta não existe"))) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains(QStringLiteral("No such file"))) << missing.err.toStdString();

    // The file stays a sound SQLite database that lacks one table, so the failure arises from a
    // query and not from opening the file. The connection is closed before the admin runs, so no
    // lock of the test's can affect the result.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(AppPaths::TableFile()).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE quintavo_meta", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const AdminRun damaged = RunAdmin({QStringLiteral("export")});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("não é a de uma tabela de contatos"))) << damaged.err.toStdString();
    EXPECT_FALSE(damaged.err.contains(QStringLiteral("no such table"))) << damaged.err.toStdString();
}

// A file size limit stands in for a full disk: the write that crosses it fails.
TEST_F(Admin, AnInitCutShortLeavesNoTableBehind)
{
    const AdminRun full = RunAdmin({QStringLiteral("init")}, [](QProcess& process) {
        // The modifier runs in the child between fork and exec, so the limit never touches the
        // test itself. An ignored signal stays ignored across the exec: a write past the limit
        // then fails with an error the admin can report, where SIGXFSZ would have killed it. 1024
        // bytes is less than one page of SQLite's usual 4096.
        process.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    });
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.contains(QStringLiteral("Não foi possível criar a tabela"))) << full.err.toStdString();
    // Hidden files are listed too, so a leftover journal or temporary file would show. A leftover
    // table would make the next init refuse with "já existe".
    EXPECT_EQ(QDir(AppPaths::AliasFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const AdminRun again = RunAdmin({QStringLiteral("init")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(ExportedNames().isEmpty());
}

// A file size limit stands in for a full disk, for an import large enough that SQLite
// writes part of it into the table before the limit stops it. The admin puts the file back
// as it was before it ends, instead of leaving the table grown and its journal for the
// next opening to play back.
TEST_F(Admin, AnImportCutShortByAFullDiskLeavesTheTableAsItWas)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    // Taken after the nine contacts are in, as the state the failed import has to return to.
    const QByteArray before = ReadFile(AppPaths::TableFile());
    const QString large = Scratch() + QStringLiteral("/muitos.csv");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio\n");
    // About 98 bytes a line makes some 3.9 MB of text, far more than the 512 KiB of growth allowed
    // below.
    for (int i = 0; i < 40000; ++i)
        file.write(QStringLiteral("Contato %1,Rua das Flores %1,Centro,Natal,RN,59000-000,84 3333-0000,,,c%1@exemplo.com.br\n")
                       .arg(i)
                       .toUtf8());
    file.close();

    // The limit is an absolute size for each file the child writes, not an amount of growth, so it
    // starts from the table's present size. The room above it lets part of the import reach the
    // table before a write fails.
    const rlim_t limit = static_cast<rlim_t>(before.size()) + 512 * 1024;
    const AdminRun full = RunAdmin({QStringLiteral("import"), large}, [limit](QProcess& process) {
        process.setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit fileSize{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
        });
    });
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.contains(QStringLiteral("Não foi possível importar os contatos"))) << full.err.toStdString();
    // A journal still here would mean that the undoing had been left to the next opening, even if
    // the names read back correctly.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::TableFile() + QStringLiteral("-journal")));
    EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
    EXPECT_EQ(ExportedNames().size(), 9);
}

// A table that an earlier version wrote to needs settling before it can be read in this
// version's order, and settling writes. On a medium that cannot be written the table is
// still read, in name order, and only a command that writes fails; the next opening that
// can write settles it.
TEST_F(Admin, AnUnsettledTableThatCannotBeWrittenIsStillRead)
{
    // Stored out of order on purpose: reading in record order would give Zélia first, so the
    // expected list can come only from sorting.
    const QStringList names = {QStringLiteral("Zélia Prado"), QStringLiteral("Álvaro Reis"), QStringLiteral("Beatriz Lima"),
                               QStringLiteral("Érico Alves")};
    const QStringList inOrder = {QStringLiteral("Álvaro Reis"), QStringLiteral("Beatriz Lima"), QStringLiteral("Érico Alves"),
                                 QStringLiteral("Zélia Prado")};
    const auto writtenByThePreviousVersion = [&] {
        for (const QString& name : names)
            ASSERT_EQ(RawTable().Run(kPreviousInsert, {name}), SQLITE_DONE) << name.toStdString();
    };
    // Each entry starts from an empty alias folder and leaves a table with the same four names, in
    // need of settling for a different reason.
    const std::pair<const char*, std::function<void()>> tables[] = {
        {"the previous layout",
         [&] {
             ASSERT_EQ(RawTable().Execute(kPreviousLayout), SQLITE_OK);
             // The current collator version is recorded, so the old layout alone is what calls for
             // settling.
             ASSERT_EQ(RawTable().Run("INSERT INTO quintavo_meta (chave, valor) VALUES ('collator', ?1)",
                                      {NameCollation::Version()}),
                       SQLITE_DONE);
             writtenByThePreviousVersion();
         }},
        {"names written without keys",
         [&] {
             // The layout is this version's, but the previous version's insert leaves ChaveNome
             // null.
             ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
             writtenByThePreviousVersion();
         }},
        {"a table of no layout version, never synced",
         [&] {
             ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
             // A user_version of 0 is SQLite's default for a file on which none was set. What is
             // dropped here has to be gone before the names go in, so that the inserts meet the
             // table in that older state.
             ASSERT_EQ(RawTable().Execute("DROP TRIGGER contatos_busca_inclusao; DROP TRIGGER contatos_busca_alteracao;"
                                          "DROP TRIGGER contatos_busca_exclusao; DROP TABLE contatos_busca;"
                                          "DROP TABLE contatos_busca_pendentes; DROP TABLE sincronia_vinculos;"
                                          "DROP TABLE sincronia_estado; DROP TABLE sincronia_listagem;"
                                          "PRAGMA user_version = 0"),
                       SQLITE_OK);
             writtenByThePreviousVersion();
         }},
        {"keys of another collator",
         [&] {
             ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
             writtenByThePreviousVersion();
             // The export gives the rows their keys, and must come before the update, or it would
             // settle the damage made there. Random keys under a collator version of '0.0' then
             // make any reading that relies on the stored keys likely to come out in the wrong
             // order.
             ASSERT_EQ(ExportedNames(), inOrder);
             ASSERT_EQ(RawTable().Execute("UPDATE contatos SET ChaveNome = randomblob(8);"
                                          "UPDATE quintavo_meta SET valor = '0.0' WHERE chave = 'collator'"),
                       SQLITE_OK);
         }},
    };
    // A file size limit stands in for a full disk: the journal cannot be written.
    const struct {
        // `what` names the medium in failure messages, `run` runs the admin on it, and `reason` is
        // the text that a failed import must give.
        const char* what;
        std::function<AdminRun(const QStringList&)> run;
        const char* reason;
    } media[] = {
        {"read-only", [&](const QStringList& arguments) { return RunOnReadOnlyMedium(arguments); },
         "o disco só permite leitura"},
        {"full",
         [&](const QStringList& arguments) {
             return RunAdmin(arguments, [](QProcess& process) {
                 process.setChildProcessModifier([] {
                     std::signal(SIGXFSZ, SIG_IGN);
                     // One byte, so practically any write to a file fails. The limit does not
                     // apply to pipes, so the export can still deliver its output to the test.
                     const rlimit limit{1, 1};
                     ::setrlimit(RLIMIT_FSIZE, &limit);
                 });
             });
         },
         "erro de leitura ou gravação no disco"},
    };
    for (const auto& medium : media) {
        for (const auto& [what, make] : tables) {
            // Two media by four tables make eight cases, and the trace tells which of them failed.
            SCOPED_TRACE(std::string(medium.what) + ", " + what);
            // The folder must be empty for each case: three of the four tables begin with an init,
            // which refuses an existing table.
            ASSERT_TRUE(QDir(AppPaths::AliasFolder()).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(AppPaths::AliasFolder()));
            make();
            // Read once the table is made and before the admin meets the medium, so both the
            // export and the import below are held to it.
            const QByteArray before = ReadFile(AppPaths::TableFile());

            const AdminRun exported = medium.run({QStringLiteral("export")});
            EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
            // The rows cannot be given keys on this medium, yet the order must be right, so it
            // cannot depend on what is stored.
            EXPECT_EQ(NamesIn(exported.out), inOrder);
            const AdminRun import = medium.run({QStringLiteral("import"), Fixture("nove_contatos.csv")});
            EXPECT_EQ(import.status, 1);
            // The copy of the table kept before an import is the first write to meet the medium.
            EXPECT_TRUE(import.err.contains(QString::fromUtf8(medium.reason))) << import.err.toStdString();
            EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
            EXPECT_FALSE(QFileInfo::exists(AppPaths::TableFile() + QStringLiteral("-journal")));

            // Back on the ordinary folder. This opening writes, so it has to follow the byte
            // comparison above, and the two checks below look at what it wrote.
            EXPECT_EQ(ExportedNames(), inOrder);
            EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos WHERE ChaveNome IS NULL"),
                      QStringList{QStringLiteral("0")})
                << "settled by the opening that could write";
            EXPECT_EQ(RawTable().Column("PRAGMA user_version"), QStringList{QString::number(LayoutVersion::Latest())});
        }
    }
}

// An address-space limit (under AddressSanitizer, which needs a vast address space of
// its own, a limit on each allocation) stands for a machine with little memory: a file of
// one endless line is refused where it passes what a field can hold, and is not read on.
TEST_F(Admin, AnEndlessLineIsRefusedInLittleMemory)
{
    RunAdmin({QStringLiteral("init")});
    const QString large = Scratch() + QStringLiteral("/grande.csv");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.write("Nome,Endereco\r\nAna,"));
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const AdminRun run = RunAdmin({QStringLiteral("import"), large}, [](QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Read only by a build with AddressSanitizer: allocations over 16 MB then return null
        // instead of ending the program. Other builds ignore the variable.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=16:detect_leaks=0"));
        process.setProcessEnvironment(environment);
#ifndef __SANITIZE_ADDRESS__
        process.setChildProcessModifier([] {
            // 512 MiB is half the file's size, so neither reading nor mapping it whole can
            // succeed.
            const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#endif
    });
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    // The whole text is compared, so an extra message about memory would fail the test. The field
    // is refused once it passes 65536 characters, a tiny part of the gigabyte that follows.
    EXPECT_EQ(run.err, QStringLiteral("linha 2: a coluna 2 tem um valor de mais de 65536 caracteres, muito mais do que "
                                      "cabe em um campo; o arquivo não foi lido além dele\n"
                                      "Nenhum contato foi importado.\n"));
    EXPECT_TRUE(ExportedNames().isEmpty());
}

TEST_F(Admin, AnExportThatCannotBeWrittenSaysSo)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("export")}, QStringList{QStringLiteral("export"), QStringLiteral("--vcard")}}) {
        // Every write to /dev/full fails with ENOSPC. The output goes there and not to the test,
        // so only the status and the error text can be judged. Both formats are tried.
        const AdminRun full =
            RunAdmin(arguments, [](QProcess& process) { process.setStandardOutputFile(QStringLiteral("/dev/full")); });
        EXPECT_EQ(full.status, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(full.err.contains(QStringLiteral("o disco está cheio"))) << full.err.toStdString();
    }
}

TEST_F(Admin, AnExportWritesNothingWhenTheTableCannotBeRead)
{
    ASSERT_TRUE(QDir().mkpath(AppPaths::AliasFolder()));
    QFile table(AppPaths::TableFile());
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // Two 4096-byte blocks without SQLite's header: a file of plausible size that is not a
    // database.
    table.write(QByteArray(8192, 'x'));
    table.close();
    const AdminRun run = RunAdmin({QStringLiteral("export")});
    EXPECT_EQ(run.status, 1);
    // Not even the header row may appear, or a script could take a failed export for an empty
    // address book.
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(run.err.contains(QStringLiteral("não é uma tabela de contatos"))) << run.err.toStdString();
}

// A folder opens for reading, and its first read fails.
TEST_F(Admin, AFolderEndsTheImportAtOnceWithTheReason)
{
    RunAdmin({QStringLiteral("init")});
    // One name has a vCard suffix and the other has none, so the answer must not depend on what
    // the name suggests.
    for (const char* name : {"pasta", "pasta.vcf"}) {
        const QString folder = Scratch() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const AdminRun run = RunAdmin({QStringLiteral("import"), folder});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.err,
                  QStringLiteral("Não foi possível ler o arquivo %1: o nome é de uma pasta, não de um arquivo\n").arg(folder));
    }
}

namespace {

// Meant for files the test needs as input: one that cannot be opened fails the test and gives
// empty bytes.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Runs an import whose standard input is a pipe that the test writes, and closes unless told.
AdminRun RunWithInput(const QStringList& arguments, const QByteArray& input, bool closeInput = true)
{
    QProcess process;
    process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
    EXPECT_TRUE(process.waitForStarted());
    // This only queues the bytes; they are sent while waitForFinished below runs, so input larger
    // than the pipe holds does not block here.
    process.write(input);
    // Closing takes effect once the queued bytes are written, and is what gives the admin its end
    // of file. Left open, the pipe never ends, and an admin that read to the end would run into
    // the time limit.
    if (closeInput)
        process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

TEST_F(Admin, TheStandardInputAndNamedPipesAreReadAsFiles)
{
    RunAdmin({QStringLiteral("init")});
    const AdminRun dash =
        RunWithInput({QStringLiteral("import"), QStringLiteral("-")}, FileBytes(Fixture("nove_contatos.csv")));
    EXPECT_EQ(dash.status, 0) << dash.err.toStdString();
    // The summary goes to the error output, leaving the standard output free for data.
    EXPECT_EQ(dash.err, QStringLiteral("9 contatos importados.\n"));

    // Neither the path nor an option says that this is a vCard, so the format has to be told from
    // the content.
    const AdminRun vcard =
        RunWithInput({QStringLiteral("import"), QStringLiteral("--skip-duplicates"), QStringLiteral("/dev/stdin")},
                     FileBytes(QStringLiteral(QUINTAVO_FIXTURES "/vcard/thunderbird.vcf")));
    EXPECT_EQ(vcard.status, 0) << vcard.err.toStdString();
    EXPECT_TRUE(vcard.err.endsWith(QStringLiteral("1 contato importado; 1 repetido ficou de fora.\n")))
        << vcard.err.toStdString();
    // The nine from the first import and the one new contact of the second.
    EXPECT_EQ(ExportedNames().size(), 10);
}

// Opening a FIFO waits for a writer; the import says it waits, and reads once one comes.
TEST_F(Admin, AFifoIsWaitedForAndThenRead)
{
    RunAdmin({QStringLiteral("init")});
    const QString fifo = Scratch() + QStringLiteral("/canal.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    // waitForReadyRead watches only the current read channel, and the notice arrives on the error
    // output.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("import"), fifo});
    QByteArray err;
    // Ends when the notice arrives, or when 30 seconds pass or the process ends without more
    // output, so a silent admin cannot hang the test.
    while (!err.contains("Esperando") && process.waitForReadyRead(30000))
        err += process.readAllStandardError();
    EXPECT_EQ(QString::fromUtf8(err),
              QStringLiteral("Esperando que outro programa escreva em %1 (Ctrl+C desiste)...\n").arg(fifo));
    // Opening a FIFO for writing blocks until someone reads it, so the test must not go on to open
    // it if the admin has already ended.
    ASSERT_EQ(process.state(), QProcess::Running);
    QFile writer(fifo);
    // Unbuffered, so the text goes straight into the FIFO; closing the writer is then the reader's
    // end of file.
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    writer.write("Nome,Fone\r\nPedro Alves,3333-4444\r\n");
    writer.close();
    ASSERT_TRUE(process.waitForFinished(30000));
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.endsWith("1 contato importado.\n")) << err.toStdString();
    EXPECT_EQ(ExportedNames(), QStringList{QStringLiteral("Pedro Alves")});
}

// A header is refused at its 1,001st column, before the rest of it is read: from a pipe
// that never ends, the import still ends.
TEST_F(Admin, AHeaderOfTooManyColumnsIsRefusedAtOnce)
{
    RunAdmin({QStringLiteral("init")});
    // "Nome" and 199,999 more make 200,000 columns; the 1,001st is "Coluna 1000", where the
    // refusal is due. The last record has no line end, so it is never complete for a reader that
    // waits for one.
    QByteArray header = "Nome";
    for (int i = 1; i < 200000; ++i)
        header += ",Coluna " + QByteArray::number(i);
    header += "\r\nAna";
    const QString expected = QStringLiteral(
        "linha 1: o cabeçalho tem mais de 1000 colunas, e nenhuma agenda escreve tantas\nNenhum contato foi importado.\n");
    const QString path = Scratch() + QStringLiteral("/largo.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.close();
    const AdminRun fromFile = RunAdmin({QStringLiteral("import"), path});
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_EQ(fromFile.err, expected);
    // The pipe stays open, and the header is far larger than a pipe usually holds. The admin has
    // to give up while input is still on its way, with the same words as for the file.
    const AdminRun fromPipe = RunWithInput({QStringLiteral("import"), QStringLiteral("-")}, header, false);
    EXPECT_EQ(fromPipe.status, 1);
    EXPECT_EQ(fromPipe.err, expected);
}

// With its standard output closed, the next file the admin opened took its number.
TEST_F(Admin, AnExportToAClosedOutputSaysSoInPortuguese)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    // The modifier runs after QProcess has put its pipe on descriptor 1, so the admin starts with
    // that number free. An open takes the lowest free number, so a file opened later could
    // otherwise receive the export's text.
    const AdminRun run = RunAdmin({QStringLiteral("export")},
                                  [](QProcess& process) { process.setChildProcessModifier([] { ::close(STDOUT_FILENO); }); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("Não foi possível escrever os contatos na saída padrão: o arquivo está fechado.\n"));
}
