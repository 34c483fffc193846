/*
 * Runs the admin program as a separate process through backup, import, export and restore, and
 * judges it by exit status, messages, file modes and what is left on disk. The AdminBackup fixture
 * begins with a table of two imported contacts; a test exports it before and after an action and
 * compares the two outputs byte for byte. The automatic copies are checked through the listing of
 * their folder, whose name order is also time order. The last test calls TableBackup directly with
 * times of its own, so that pruning and the change of day need no waiting.
 */
#include "isolated_folders.h"

#include "app_paths.h"
#include "contact_db.h"
#include "file_contents.h"
#include "layout_version.h"
#include "raw_table.h"
#include "table_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Output stays as raw bytes so that two exports compare exactly; errors are decoded from UTF-8
// because the tests look for accented text in them.
struct AdminRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class AdminBackup : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        Import("Nome,Cidade\r\nAna Costa,Recife\r\nBruno Dias,Curitiba\r\n");
    }

    // Blocks until the child ends, for at most 30 seconds, so both streams are complete when they
    // are read. A refusal is an ordinary result here: callers check the status themselves.
    AdminRun RunAdmin(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }

    // Returns void because ASSERT_EQ leaves the function with a bare return. A failure therefore
    // ends Import, not the test that called it.
    void Import(const QByteArray& csv)
    {
        const AdminRun run = RunAdmin({QStringLiteral("import"), ScratchFile(QStringLiteral("novos.csv"), csv)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }

    // The exported text stands for the table's contents, so two states are equal when their
    // exports are. EXPECT_EQ is used because a function that returns a value cannot hold an
    // ASSERT.
    QByteArray Table()
    {
        const AdminRun run = RunAdmin({QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run.out;
    }

    static int Mode(const QString& path)
    {
        // Zeroed first: EXPECT_EQ does not stop the function, so a failed stat yields mode 0
        // rather than an undefined value.
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return static_cast<int>(status.st_mode & 0777);
    }

    // Names carry a zero-padded date and time right after a fixed prefix, so sorting by name puts
    // the oldest first and back() gives the newest.
    static QStringList Copies()
    {
        return QDir(TableBackup::CopiesFolder()).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    }
};

}  // namespace

// A user's way back: a backup, an import that went wrong, a restore.
TEST_F(AdminBackup, BackupImportRestoreGivesBackTheTableAsItWas)
{
    const QByteArray before = Table();
    const QString copy = Scratch() + QStringLiteral("/copia.db");
    const AdminRun backup = RunAdmin({QStringLiteral("backup"), copy});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    EXPECT_EQ(Mode(copy), 0600);
    // Counted after SetUp's own import and the backup, so the check below measures only what the
    // next import adds.
    const int copiesBefore = static_cast<int>(Copies().size());

    Import("Nome,Cidade\r\nCarla Reis,Manaus\r\n");
    ASSERT_NE(Table(), before);
    ASSERT_EQ(Copies().size(), copiesBefore + 1) << "the import kept the table as it was";
    const QString kept = TableBackup::CopiesFolder() + QLatin1Char('/') + Copies().back();
    EXPECT_TRUE(kept.endsWith(QStringLiteral("_importacao.db"))) << kept.toStdString();
    EXPECT_EQ(Mode(kept), 0600);
    EXPECT_EQ(Mode(TableBackup::CopiesFolder()), 0700);

    // Taken before the restore, because this state must come back when the copy made by the
    // restore is itself restored.
    const QByteArray imported = Table();
    const AdminRun restore = RunAdmin({QStringLiteral("restore"), copy});
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    EXPECT_EQ(Table(), before);

    // The table the restore replaced is kept too, and can itself be put back.
    const QString replaced = TableBackup::CopiesFolder() + QLatin1Char('/') + Copies().back();
    EXPECT_TRUE(replaced.endsWith(QStringLiteral("_antes-de-restaurar.db"))) << replaced.toStdString();
    EXPECT_TRUE(QString::fromUtf8(restore.out).contains(replaced)) << restore.out.constData();
    ASSERT_EQ(RunAdmin({QStringLiteral("restore"), replaced}).status, 0);
    EXPECT_EQ(Table(), imported);
}

// The copy is checked before the table is touched, and a file is never overwritten.
TEST_F(AdminBackup, ARestoreRefusesWhatIsNoSoundCopy)
{
    const QByteArray before = Table();
    QByteArray damaged = ReadFile(AppPaths::TableFile());
    // Keeps the first 4096 bytes, SQLite's header among them, and overwrites the rest at the same
    // length: in a 12288-byte file the last 8192 bytes become 0xff. The file still begins like a
    // database, so it is refused as damaged and not as something else.
    damaged.replace(4096, damaged.size() - 4096, QByteArray(damaged.size() - 4096, '\xff'));
    // Each path goes with a fragment of the message expected for it. The third file is empty,
    // which SQLite opens as a database without tables, so the refusal has to come from the missing
    // contacts. The last path is never created.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {ScratchFile(QStringLiteral("texto.db"), QByteArray(4096, 'x')), "não é uma tabela de contatos"},
        {ScratchFile(QStringLiteral("danificada.db"), damaged), "danificad"},
        {ScratchFile(QStringLiteral("outra.db"), QByteArray()), "não é uma tabela de contatos"},
        {Scratch() + QStringLiteral("/nada.db"), "não existe"},
    };
    for (const auto& c : cases) {
        const AdminRun restore = RunAdmin({QStringLiteral("restore"), c.path});
        EXPECT_EQ(restore.status, 1) << c.path.toStdString();
        EXPECT_TRUE(restore.err.contains(QString::fromUtf8(c.reason))) << restore.err.toStdString();
    }
    // One comparison after the loop covers the four refusals together, since a change made by any
    // of them would still show here.
    EXPECT_EQ(Table(), before);
    const QString existing = ScratchFile(QStringLiteral("existe.db"), "meu arquivo");
    EXPECT_EQ(RunAdmin({QStringLiteral("backup"), existing}).status, 1);
    EXPECT_EQ(ReadFile(existing), QByteArray("meu arquivo"));
    EXPECT_EQ(RunAdmin({QStringLiteral("backup"), AppPaths::TableFile()}).status, 1) << "never over the table";
}

// A table a newer program wrote is only read: it is backed up and exported, but an import
// and a restore say why they cannot, before any automatic copy, and leave it byte for byte.
TEST_F(AdminBackup, ATableOfANewerLayoutIsCopiedButNeverWritten)
{
    const QString copy = Scratch() + QStringLiteral("/copia.db");
    ASSERT_EQ(RunAdmin({QStringLiteral("backup"), copy}).status, 0);
    // Exported while the layout is still the known one, to show at the end that the newer number
    // does not change what an export gives.
    const QByteArray exported = Table();
    const QByteArray newer = "PRAGMA user_version = " + QByteArray::number(LayoutVersion::Latest() + 1);
    ASSERT_EQ(RawTable().Execute(newer.constData()), SQLITE_OK);
    const QByteArray before = ReadFile(AppPaths::TableFile());
    const QStringList copies = Copies();
    const QString why = QStringLiteral("a tabela foi gravada por uma versão mais nova do Quintavo (estrutura %1; esta "
                                       "versão conhece até a %2) e aqui só pode ser lida")
                            .arg(LayoutVersion::Latest() + 1)
                            .arg(LayoutVersion::Latest());
    const struct {
        QStringList arguments;
        QString message;
    } writes[] = {
        {{QStringLiteral("import"), ScratchFile(QStringLiteral("mais.csv"), "Nome\r\nCarla Reis\r\n")},
         QStringLiteral("Não foi possível importar os contatos: ") + why},
        {{QStringLiteral("restore"), copy}, QStringLiteral("Não foi possível restaurar a cópia \"%1\": ").arg(copy) + why},
    };
    for (const auto& write : writes) {
        const AdminRun refused = RunAdmin(write.arguments);
        EXPECT_EQ(refused.status, 1) << write.arguments.join(' ').toStdString();
        // The whole message is compared, not a fragment; trimmed() drops the line end that the
        // program prints after the full stop.
        EXPECT_EQ(refused.err.trimmed(), write.message + QLatin1Char('.'));
    }
    EXPECT_EQ(Copies(), copies);
    EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
    EXPECT_EQ(Table(), exported);
    EXPECT_EQ(RunAdmin({QStringLiteral("backup"), Scratch() + QStringLiteral("/nova.db")}).status, 0);
}

// The program acts on records by their place: the table is never replaced under it.
TEST_F(AdminBackup, ARestoreWaitsForTheProgramToClose)
{
    const QString copy = Scratch() + QStringLiteral("/copia.db");
    ASSERT_EQ(RunAdmin({QStringLiteral("backup"), copy}).status, 0);
    // Makes the table differ from the copy, so a restore that went through despite the running
    // program would show in the comparison below.
    Import("Nome\r\nCarla Reis\r\n");
    const QByteArray imported = Table();
    QProcess program;
    program.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    // Waits for the holder's first output before going on; a restore started earlier could run
    // before the holder was ready.
    ASSERT_TRUE(program.waitForReadyRead(10000));
    const AdminRun refused = RunAdmin({QStringLiteral("restore"), copy});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("feche-o"))) << refused.err.toStdString();
    EXPECT_EQ(Table(), imported);
    EXPECT_EQ(RunAdmin({QStringLiteral("backup"), Scratch() + QStringLiteral("/aberto.db")}).status, 0)
        << "a backup is taken while the program runs";
    program.kill();
    program.waitForFinished();
}

// A copy taken while another program is in the middle of a write holds what was
// committed, whole.
TEST_F(AdminBackup, ABackupDuringAWriteHoldsWhatWasCommitted)
{
    const QByteArray before = Table();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(AppPaths::TableFile()).constData(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the UPDATE stays uncommitted while the
    // backup runs. The copy must therefore still hold Recife and Curitiba, not Belém.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE contatos SET Cidade = 'Belém'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString copy = Scratch() + QStringLiteral("/durante.db");
    const AdminRun backup = RunAdmin({QStringLiteral("backup"), copy});
    // Committed and closed before the backup is judged, so a failed assertion leaves no open
    // connection. The commit also puts Belém in the table and frees the lock, which gives the
    // restore something to undo.
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    ASSERT_EQ(RunAdmin({QStringLiteral("restore"), copy}).status, 0);
    EXPECT_EQ(Table(), before);
}

using AutomaticCopies = IsolatedFolders;

// The copies folder keeps the last ten, by date and time, and knows a day's copy.
TEST_F(AutomaticCopies, TheLastTenAreKept)
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    // Ten seconds before midnight, so the copies fall on two days: with two seconds between them,
    // the first five are of 30 December and the sixth is at 00:00:00 on the 31st.
    const QDateTime start(QDate(2026, 12, 30), QTime(23, 59, 50));
    EXPECT_FALSE(TableBackup::HasCopyOfTheDay(QStringLiteral("sincronia"), start));
    QStringList made;
    for (int i = 0; i < 12; ++i)
        made << QFileInfo(TableBackup::KeepAutomaticCopy(
                              db, i == 0 ? QStringLiteral("sincronia") : QStringLiteral("importacao"), start.addSecs(i * 2)))
                    .fileName();
    const QStringList kept = QDir(TableBackup::CopiesFolder()).entryList(QDir::Files, QDir::Name);
    // Twelve were made, so the first two are gone. The listing has no name filter, so any other
    // file left in the folder would fail this too.
    EXPECT_EQ(kept, made.mid(2));
    EXPECT_EQ(made.front(), QStringLiteral("quintavo-2026-12-30_23-59-50-000_sincronia.db"));
    // Import copies from 23:59:54 to 23:59:58 of the same day remain, so the answer depends on the
    // reason in the name and not on the day alone.
    EXPECT_FALSE(TableBackup::HasCopyOfTheDay(QStringLiteral("sincronia"), start)) << "its copy was the oldest";
    // At 23:59:55 this copy is newer than the oldest one kept, at 23:59:54, so it is not the one
    // pruned.
    TableBackup::KeepAutomaticCopy(db, QStringLiteral("sincronia"), start.addSecs(5));
    EXPECT_TRUE(TableBackup::HasCopyOfTheDay(QStringLiteral("sincronia"), start.addSecs(9)));
    // Twenty seconds after the start is 00:00:10 on the 31st: the calendar day counts, not the
    // hours passed.
    EXPECT_FALSE(TableBackup::HasCopyOfTheDay(QStringLiteral("sincronia"), start.addSecs(20))) << "the next day";
}
