#include "isolated_folders.h"

#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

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
        EXPECT_TRUE(process.waitForFinished(30000));
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    static QString Fixture(const char* name) { return QStringLiteral(QUINTAVO_FIXTURES "/store/") + QLatin1String(name); }

    QStringList ExportedNames()
    {
        const AdminRun run = RunAdmin({QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        QStringList names;
        for (const QString& line : run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            names << line.section(QLatin1Char(','), 0, 0);
        return names;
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
    EXPECT_TRUE(ExportedNames().isEmpty());
}

TEST_F(Admin, ImportThenExportGivesNamesInPortugueseOrder)
{
    RunAdmin({QStringLiteral("init")});
    const AdminRun import = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_EQ(import.status, 0) << import.err.toStdString();
    EXPECT_EQ(ExportedNames(),
              (QStringList{QStringLiteral("Álvaro Reis"), QStringLiteral("Alvaro Souza"), QStringLiteral("Beatriz Lima"),
                           QStringLiteral("Cecília Matos"), QStringLiteral("Érico Alves"), QStringLiteral("Joana Dias"),
                           QStringLiteral("João Silva"), QStringLiteral("Otávio Nunes"), QStringLiteral("Zélia Prado")}));
    const AdminRun exported = RunAdmin({QStringLiteral("export")});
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
    EXPECT_EQ(ExportedNames().size(), 9);
    EXPECT_FALSE(ExportedNames().contains(QStringLiteral("Ana Costa")));
    const AdminRun twice = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_NE(twice.status, 0);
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
        process.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    });
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.contains(QStringLiteral("Não foi possível criar a tabela"))) << full.err.toStdString();
    EXPECT_EQ(QDir(AppPaths::AliasFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const AdminRun again = RunAdmin({QStringLiteral("init")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(ExportedNames().isEmpty());
}

// An address-space limit (under AddressSanitizer, which needs a vast address space of
// its own, its allocator's limit) makes reading a large file fail.
TEST_F(Admin, AnImportOutOfMemoryEndsWithAMessageNotAnAbort)
{
    RunAdmin({QStringLiteral("init")});
    const QString large = Scratch() + QStringLiteral("/grande.csv");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const AdminRun run = RunAdmin({QStringLiteral("import"), large}, [](QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=32:detect_leaks=0"));
        process.setProcessEnvironment(environment);
#ifndef __SANITIZE_ADDRESS__
        process.setChildProcessModifier([] {
            const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#endif
    });
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Falta memória"))) << run.err.toStdString();
    EXPECT_TRUE(ExportedNames().isEmpty());
}

TEST_F(Admin, AnExportThatCannotBeWrittenSaysSo)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("export")}, QStringList{QStringLiteral("export"), QStringLiteral("--vcard")}}) {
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
    table.write(QByteArray(8192, 'x'));
    table.close();
    const AdminRun run = RunAdmin({QStringLiteral("export")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(run.err.contains(QStringLiteral("não é uma tabela de contatos"))) << run.err.toStdString();
}
