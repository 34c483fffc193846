#include "isolated_folders.h"

#include "contact_db.h"
#include "power_loss_system_calls.h"
#include "power_loss_tally.h"
#include "power_loss_vfs.h"
#include "store_error.h"

#include <QDir>
#include <QFileInfo>


namespace {

constexpr int kRounds = 300;
const QString kTableFile = QStringLiteral("quintavo.db");

// Init into a folder that is there, and into one it makes itself, which a power loss can
// take away with the table in it unless the folder that holds it is synced as well.
struct InitCase {
    bool folderThere;
    const char* path;
};

class InitPowerLoss : public IsolatedFolders, public ::testing::WithParamInterface<InitCase> {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        watched_ = QFileInfo(Scratch()).canonicalFilePath();
        folder_ = watched_ + QStringLiteral("/quintavo");
        MakeFolderIfThere();
    }

    void MakeFolderIfThere() const
    {
        if (GetParam().folderThere) {
            ASSERT_TRUE(QDir().mkpath(folder_));
        }
    }

    QString Path(const char* what = "") const { return QLatin1String(GetParam().path) + QLatin1String(what); }

    // Runs init on the power-loss disk; whether it said the table was made. With
    // `writeAfter`, a first write to the table follows, so that the power may also go
    // once init has said it is done. What init really did to the folder is thrown away:
    // only the disk's model counts.
    bool Init(PowerLossVfs& vfs, bool writeAfter)
    {
        bool done = false;
        {
            const PowerLossSystemCalls calls(vfs, watched_);
            try {
                ContactDb::Create(folder_, kTableFile);
                done = true;
                if (writeAfter)
                    ContactDb::Open(folder_, kTableFile).Execute("PRAGMA user_version = 1", QStringLiteral("depois"));
            } catch (const StoreError&) {
            }
        }
        QDir(folder_).removeRecursively();
        MakeFolderIfThere();
        return done;
    }

    // Puts the files the power loss left in a folder of their own. A table made is there
    // and whole; one not made is not there, or is whole.
    static void CountRound(PowerLossTally& tally, const QString& folder, const std::map<QString, QByteArray>& left,
                           bool reportedDone)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteFilesInto(left, folder);
        const bool there = QFileInfo::exists(folder + QLatin1Char('/') + kTableFile);
        const bool intact = there && OpenIntactTable(folder, kTableFile).has_value();
        EXPECT_TRUE(there || !reportedDone) << "init said the table was made, and it is not there";
        tally.Count(reportedDone && !there ? 1 : 0, there && !intact);
        QDir(folder).removeRecursively();
    }

    QString watched_;
    QString folder_;
};

TEST_P(InitPowerLoss, AnInitCutAtAnyPointLeavesAWholeTableOrNone)
{
    int changes = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_TRUE(Init(uncut, true));
        changes = uncut.Changes();
    }
    PowerLossTally tally(Path());
    SCOPED_TRACE(tally.Figures().toStdString());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto after = RunWithPowerCutAt(tally.RoundSeed(round), tally.CutPoint(changes),
                                             [&](PowerLossVfs& vfs) { return Init(vfs, true); });
        EXPECT_TRUE(after.cutWhileRunning);
        CountRound(tally, Scratch() + QStringLiteral("/round-%1").arg(round), after.left, after.result);
    }
    ReportTally(tally);
}

// Every sync init makes, the table's and the folder's, is one whose failure it reports.
TEST_P(InitPowerLoss, AnInitWhoseSyncFailsIsAnErrorNeverASuccess)
{
    int syncs = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_TRUE(Init(uncut, false));
        syncs = uncut.Syncs();
    }
    ASSERT_GT(syncs, 0);
    PowerLossTally tally(Path(", failing sync"));
    for (int sync = 1; sync <= syncs; ++sync) {
        SCOPED_TRACE(sync);
        const auto after =
            RunWithSyncFailing(tally.RoundSeed(sync), sync, [&](PowerLossVfs& vfs) { return Init(vfs, false); });
        EXPECT_FALSE(after.result) << "init said the table was made although a sync failed";
        CountRound(tally, Scratch() + QStringLiteral("/sync-%1").arg(sync), after.left, after.result);
    }
    ReportTally(tally);
}

INSTANTIATE_TEST_SUITE_P(Folders, InitPowerLoss,
                         ::testing::Values(InitCase{true, "init"}, InitCase{false, "init, new folder"}),
                         [](const ::testing::TestParamInfo<InitCase>& info) {
                             return info.param.folderThere ? "FolderThere" : "FolderMade";
                         });

}  // namespace
