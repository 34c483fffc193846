#include "isolated_folders.h"

#include "app_paths.h"
#include "backup_command.h"
#include "contact_db.h"
#include "import_command.h"
#include "power_loss_system_calls.h"
#include "power_loss_tally.h"
#include "power_loss_vfs.h"
#include "quintavo_dados.h"
#include "store_error.h"
#include "table_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

namespace {

constexpr int kRounds = 300;
const QString kTableFile = QStringLiteral("quintavo.db");
const QString kAddedAfter = QStringLiteral("Depois do Comando");
using Names = std::set<QString>;

Names Numbered(const QString& prefix, int count)
{
    Names names;
    for (int number = 0; number < count; ++number)
        names.insert(QStringLiteral("%1 %2").arg(prefix).arg(number, 3, 10, QLatin1Char('0')));
    return names;
}

// The table as it is before each round, and the one the restore brings back.
const Names kBefore = Numbered(QStringLiteral("Antes"), 60);
const Names kRestored = Numbered(QStringLiteral("Restaurado"), 40);
const Names kImported = Numbered(QStringLiteral("Importado"), 30);

Names Without(Names names, const QString& name)
{
    names.erase(name);
    return names;
}

Names Joined(Names names, const Names& more)
{
    names.insert(more.cbegin(), more.cend());
    return names;
}

// The contacts in one set and not in the other.
int Differences(const Names& found, const Names& wanted)
{
    Names differing;
    std::set_symmetric_difference(found.cbegin(), found.cend(), wanted.cbegin(), wanted.cend(),
                                  std::inserter(differing, differing.end()));
    return static_cast<int>(differing.size());
}

// A table file a power loss left: whether it is there, whether it opens and passes the
// integrity check (a failure of the test when it does not), and its names.
struct Found {
    bool there = false;
    bool intact = false;
    Names names;
};

Found Look(const QString& file)
{
    Found found;
    found.there = QFileInfo::exists(file);
    if (!found.there)
        return found;
    const QFileInfo info(file);
    if (const std::optional<ContactDb> db = OpenIntactTable(info.path(), info.fileName())) {
        found.intact = true;
        Statement select(db->Handle(), "SELECT Nome FROM contatos");
        while (select.Step())
            found.names.insert(select.Text(0));
    }
    return found;
}

// What one round lost, and whether it found a file damaged.
struct Verdict {
    int lost = 0;
    bool damaged = false;
};

// A command of quintavo-admin, run as the user runs it: whether it said it was done.
using Command = std::function<bool()>;
// What a round left: the folder where its files are, as they were under the test's root,
// and whether the command said it was done.
using Judge = std::function<Verdict(const QString& round, bool reportedDone)>;

// A table with contacts, and the commands that copy it and put a copy back, cut by a
// power loss at any point. The copies' folders and files are made and renamed through the
// system calls the power-loss disk is told of; the table's writes through its file layer.
class BackupPowerLoss : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        root_ = QFileInfo(DataHome()).canonicalPath();
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + QStringLiteral("/data")));
        ContactDb::Create(AppPaths::AliasFolder(), kTableFile);
        AddNames(kRestored);
        TableBackup::CopyTo(ContactDb::Open(AppPaths::AliasFolder(), kTableFile), Source());
        ContactDb::Open(AppPaths::AliasFolder(), kTableFile).Execute("DELETE FROM contatos", QStringLiteral("limpar"));
        AddNames(kBefore);
        QDir(TableBackup::CopiesFolder()).removeRecursively();
    }

    void TearDown() override
    {
        table_.CloseTable();
        IsolatedFolders::TearDown();
    }

    void AddNames(const Names& names)
    {
        TableSession session(table_);
        for (const QString& name : names) {
            table_.BeginInsert();
            table_.SetField(Field::Nome, name);
            table_.SetField(Field::Endereco, QStringLiteral("Rua das Flores, %1").arg(name));
            table_.PostRecord();
        }
    }

    // Adds a contact once the command is done, so that the power may also go after it
    // said so.
    bool ThenAdd(const Command& command)
    {
        const bool done = command();
        try {
            AddNames({kAddedAfter});
        } catch (const StoreError&) {
        }
        return done;
    }

    QString Source() const { return root_ + QStringLiteral("/scratch/copia-de-antes.db"); }
    QString Target() const { return root_ + QStringLiteral("/scratch/copia.db"); }
    // A path under the test's root, in the folder where a round put what the power loss left.
    QString InRound(const QString& round, const QString& path) const { return round + path.mid(root_.size()); }

    // The command on the power-loss disk. What it really did to the folders is undone: only
    // the disk's model counts.
    bool RunOnDisk(PowerLossVfs& vfs, const Command& command)
    {
        bool done = false;
        copyKept_ = false;
        {
            const PowerLossSystemCalls calls(vfs, root_);
            try {
                done = command();
            } catch (const StoreError&) {
            }
        }
        QDir(TableBackup::CopiesFolder()).removeRecursively();
        QFile::remove(Target());
        for (const QString& folder : {AppPaths::AliasFolder(), root_ + QStringLiteral("/scratch")}) {
            for (const QFileInfo& left : QDir(folder).entryInfoList({QStringLiteral(".*.novo-*")}, QDir::Files | QDir::Hidden))
                QFile::remove(left.absoluteFilePath());
        }
        return done;
    }

    void CountRound(PowerLossTally& tally, const QString& round, const std::map<QString, QByteArray>& left, bool reportedDone,
                    const Judge& judge)
    {
        WriteFilesUnder(left, root_, round);
        const Verdict verdict = judge(round, reportedDone);
        EXPECT_EQ(verdict.lost, 0) << (reportedDone ? "reported done" : "reported failed");
        tally.Count(verdict.lost, verdict.damaged);
        QDir(round).removeRecursively();
    }

    // Cuts the power at a random point of the command, or of the write after it.
    void CutAtRandom(const QString& path, const Command& command, const Judge& judge)
    {
        int changes = 0;
        {
            PowerLossVfs uncut(0);
            ASSERT_TRUE(RunOnDisk(uncut, [&] { return ThenAdd(command); }));
            changes = uncut.Changes();
        }
        PowerLossTally tally(path);
        SCOPED_TRACE(tally.Figures().toStdString());
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const auto after = RunWithPowerCutAt(tally.RoundSeed(round), tally.CutPoint(changes), [&](PowerLossVfs& vfs) {
                return RunOnDisk(vfs, [&] { return ThenAdd(command); });
            });
            EXPECT_TRUE(after.cutWhileRunning);
            CountRound(tally, Scratch() + QStringLiteral("/round-%1").arg(round), after.left, after.result, judge);
        }
        ReportTally(tally);
    }

    // Fails each sync of the command in turn, then cuts the power.
    void FailEachSync(const QString& path, const Command& command, const Judge& judge)
    {
        int syncs = 0;
        {
            PowerLossVfs uncut(0);
            ASSERT_TRUE(RunOnDisk(uncut, command));
            syncs = uncut.Syncs();
        }
        ASSERT_GT(syncs, 0);
        PowerLossTally tally(path);
        for (int sync = 1; sync <= syncs; ++sync) {
            SCOPED_TRACE(sync);
            const auto after =
                RunWithSyncFailing(tally.RoundSeed(sync), sync, [&](PowerLossVfs& vfs) { return RunOnDisk(vfs, command); });
            EXPECT_FALSE(after.result) << "the command said it was done although a sync failed";
            CountRound(tally, Scratch() + QStringLiteral("/sync-%1").arg(sync), after.left, after.result, judge);
        }
        ReportTally(tally);
    }

    // The table the round left, with the contact added after the command left out: damaged
    // when it is missing or fails the check.
    Names TableNames(const QString& round, Verdict& verdict) const
    {
        const Found found = Look(InRound(round, AppPaths::TableFile()));
        verdict.damaged = verdict.damaged || !found.intact;
        return Without(found.names, kAddedAfter);
    }

    // The automatic copies for the reason that the round left: each must be whole and hold
    // the table as it was before; with `needed`, one must be there.
    void JudgeCopies(const QString& round, const QString& reason, bool needed, Verdict& verdict) const
    {
        const QString folder = InRound(round, TableBackup::CopiesFolder());
        const QStringList copies =
            QDir(folder).entryList({QStringLiteral("quintavo-*_") + reason + QStringLiteral(".db")}, QDir::Files);
        bool wholeOne = false;
        for (const QString& copy : copies) {
            const Found found = Look(folder + QLatin1Char('/') + copy);
            verdict.damaged = verdict.damaged || !found.intact;
            verdict.lost += found.intact ? Differences(found.names, kBefore) : 0;
            wholeOne = wholeOne || (found.intact && found.names == kBefore);
        }
        EXPECT_TRUE(wholeOne || !needed) << "no whole copy of the table as it was is left, and one was needed";
        verdict.lost += needed && !wholeOne ? static_cast<int>(kBefore.size()) : 0;
    }

    // The backup leaves the table as it was, and under the backup's name either nothing
    // or a whole copy of it; one reported written must be there.
    Judge BackupJudge() const
    {
        return [this](const QString& round, bool done) {
            Verdict verdict;
            verdict.lost += Differences(TableNames(round, verdict), kBefore);
            const Found copy = Look(InRound(round, Target()));
            verdict.damaged = verdict.damaged || (copy.there && !copy.intact);
            EXPECT_TRUE(copy.there || !done) << "the backup was reported written, and it is not there";
            verdict.lost += done && !copy.there ? static_cast<int>(kBefore.size()) : 0;
            verdict.lost += copy.intact ? Differences(copy.names, kBefore) : 0;
            return verdict;
        };
    }

    // The table is the old one or the restored one, never a mix; the restored one if the
    // restore said so. Once the table is the restored one, the copy of the old one it
    // was reported kept in must be there, whole.
    Judge RestoreJudge() const
    {
        return [this](const QString& round, bool done) {
            Verdict verdict;
            const Names found = TableNames(round, verdict);
            const bool restored = found == kRestored;
            if (!verdict.damaged && (done || !restored))
                verdict.lost += done ? Differences(found, kRestored)
                                     : std::min(Differences(found, kBefore), Differences(found, kRestored));
            JudgeCopies(round, QStringLiteral("antes-de-restaurar"), restored, verdict);
            const Found source = Look(InRound(round, Source()));
            verdict.lost += source.intact ? Differences(source.names, kRestored) : 0;
            verdict.damaged = verdict.damaged || !source.intact;
            return verdict;
        };
    }

    // Whatever the command changed in the table, all or none of it, is changed only once a
    // whole copy of the table as it was is kept for the reason; a copy said to be kept is.
    Judge CopyJudge(const QString& reason, const Names& added) const
    {
        return [this, reason, added](const QString& round, bool done) {
            Verdict verdict;
            const Names found = TableNames(round, verdict);
            const Names after = Joined(kBefore, added);
            if (!verdict.damaged)
                verdict.lost +=
                    done ? Differences(found, after) : std::min(Differences(found, kBefore), Differences(found, after));
            JudgeCopies(round, reason, copyKept_ || (!verdict.damaged && found != kBefore), verdict);
            return verdict;
        };
    }

    Command Backup()
    {
        return [this] {
            QString said;
            QTextStream out(&said);
            const int status = BackupTable(Target(), out);
            out.flush();
            EXPECT_EQ(status == 0, said.startsWith(QStringLiteral("Cópia da tabela gravada"))) << said.toStdString();
            return status == 0;
        };
    }

    Command Restore()
    {
        return [this] {
            QString said;
            QTextStream out(&said);
            QTextStream err(&said);
            const int status = RestoreTable(Source(), out, err);
            out.flush();
            err.flush();
            EXPECT_EQ(status == 0, said.startsWith(QStringLiteral("Tabela restaurada"))) << said.toStdString();
            return status == 0;
        };
    }

    QString CsvFile()
    {
        QByteArray csv = "Nome,Endereco\n";
        for (const QString& name : kImported)
            csv += (name + QStringLiteral(",Rua Nova\n")).toUtf8();
        return ScratchFile(QStringLiteral("novos.csv"), csv);
    }

    Command Import()
    {
        const QString csv = CsvFile();
        return [csv] {
            QString said;
            QTextStream err(&said);
            return ImportFile(csv, false, err) == 0;
        };
    }

    // What a sync does before the table's one transaction: the copy of the day, then the
    // transaction, here one that adds a contact.
    Command SyncWrite()
    {
        return [this] {
            KeepCopyBeforeSyncWrites();
            copyKept_ = true;
            AddNames({QStringLiteral("Da Sincronia")});
            return true;
        };
    }

    QString root_;
    TTableDados table_;
    bool copyKept_ = false;  // in the round under way, the copy of the day said it was kept
};

TEST_F(BackupPowerLoss, ABackupCutAtAnyPointIsWholeOrNotThere)
{
    CutAtRandom(QStringLiteral("backup"), Backup(), BackupJudge());
}

TEST_F(BackupPowerLoss, ABackupWhoseSyncFailsIsAnErrorNeverASuccess)
{
    FailEachSync(QStringLiteral("backup, failing sync"), Backup(), BackupJudge());
}

TEST_F(BackupPowerLoss, ARestoreCutAtAnyPointLeavesTheOldTableOrTheRestoredOne)
{
    CutAtRandom(QStringLiteral("restore"), Restore(), RestoreJudge());
}

TEST_F(BackupPowerLoss, ARestoreWhoseSyncFailsIsAnErrorNeverASuccess)
{
    FailEachSync(QStringLiteral("restore, failing sync"), Restore(), RestoreJudge());
}

TEST_F(BackupPowerLoss, TheCopyBeforeAnImportOutlivesAnyCutThatKeepsTheImport)
{
    CutAtRandom(QStringLiteral("copy before import"), Import(), CopyJudge(QStringLiteral("importacao"), kImported));
}

TEST_F(BackupPowerLoss, AnImportWhoseSyncFailsIsAnErrorAndKeepsItsCopy)
{
    FailEachSync(QStringLiteral("copy before import, failing sync"), Import(),
                 CopyJudge(QStringLiteral("importacao"), kImported));
}

TEST_F(BackupPowerLoss, TheCopyBeforeASyncWritesOutlivesAnyCutThatKeepsTheWrite)
{
    CutAtRandom(QStringLiteral("copy before sync"), SyncWrite(),
                CopyJudge(QStringLiteral("sincronia"), {QStringLiteral("Da Sincronia")}));
}

TEST_F(BackupPowerLoss, ASyncWriteWhoseSyncFailsIsAnErrorAndKeepsItsCopy)
{
    FailEachSync(QStringLiteral("copy before sync, failing sync"), SyncWrite(),
                 CopyJudge(QStringLiteral("sincronia"), {QStringLiteral("Da Sincronia")}));
}

}  // namespace
