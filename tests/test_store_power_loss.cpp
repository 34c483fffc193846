#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"
#include "power_loss_tally.h"
#include "power_loss_vfs.h"
#include "store_error.h"

#include <sqlite3.h>

#include <QDir>

#include <map>
#include <optional>

namespace {

constexpr int kRounds = 300;
constexpr int kPosts = 12;
const QString kTableFile = QStringLiteral("quintavo.db");

// What a round expects of the table: each contact's phone as its last returned post
// wrote it, and the post that was cut short, which may have been written or not.
struct Expected {
    std::map<QString, QString> phones;
    // Set before a post begins and cleared once it returns, so a value left here names the post
    // that the cut interrupted.
    std::optional<std::pair<QString, QString>> inFlight;
    // Empty for an insertion: the state before it is that the name is absent.
    std::optional<QString> phoneBeforeInFlight;
};

QString NameOf(int post)
{
    return QStringLiteral("Contato %1").arg(post, 2, 10, QLatin1Char('0'));
}

// Adds contacts, and every third post changes the phone of an earlier one instead,
// until the power goes or the posts run out.
Expected PostUntilThePowerGoes(TTableDados& table)
{
    Expected expected;
    try {
        TableSession session(table);
        for (int post = 0; post < kPosts; ++post) {
            // Posts 2, 5, 8 and 11 are edits. Post 5 goes back to post 3, so "Contato 03" changes
            // from 3030-0003 to 3030-0005.
            const bool edit = post % 3 == 2;
            const QString name = NameOf(edit ? post - 2 : post);
            const QString phone = QStringLiteral("(11) 3030-%1").arg(post, 4, 10, QLatin1Char('0'));
            expected.inFlight = {name, phone};
            if (edit) {
                expected.phoneBeforeInFlight = expected.phones[name];
                table.FindNearestName(name);
                table.BeginEdit();
            } else {
                expected.phoneBeforeInFlight.reset();
                table.BeginInsert();
                table.SetField(Field::Nome, name);
            }
            table.SetField(Field::Fone, phone);
            table.PostRecord();
            // Recorded only after PostRecord returns; a StoreError thrown earlier leaves the old
            // phone here and the new one in inFlight.
            expected.phones[name] = phone;
            expected.inFlight.reset();
        }
    } catch (const StoreError&) {
    }
    return expected;
}

std::map<QString, QString> Contents(const ContactDb& db)
{
    std::map<QString, QString> contents;
    Statement select(db.Handle(), "SELECT Nome, Fone FROM contatos");
    while (select.Step())
        contents[select.Text(0)] = select.Text(1);
    return contents;
}

// The names lost or damaged: a returned post missing or changed, or a contact that
// was never posted.
QStringList Losses(const Expected& expected, std::map<QString, QString> found)
{
    QStringList losses;
    if (expected.inFlight) {
        const auto& [name, phone] = *expected.inFlight;
        const auto stored = found.find(name);
        // The interrupted post may have gone either way but nothing else: the new phone, or
        // exactly what was there before.
        const bool written = stored != found.end() && stored->second == phone;
        const bool before = expected.phoneBeforeInFlight
                                ? stored != found.end() && stored->second == *expected.phoneBeforeInFlight
                                : stored == found.end();
        if (!written && !before)
            losses << name;
        // Already judged, so it must not reach the last loop, which reports whatever remains as
        // never posted.
        found.erase(name);
    }
    for (const auto& [name, phone] : expected.phones) {
        if (expected.inFlight && expected.inFlight->first == name)
            continue;
        const auto stored = found.find(name);
        if (stored == found.end() || stored->second != phone)
            losses << name;
        if (stored != found.end())
            found.erase(stored);
    }
    for (const auto& entry : found)
        losses << entry.first;
    return losses;
}

// Puts the files a power loss left into a folder of their own and counts what the table
// there lost of the posts that returned.
void CountRound(PowerLossTally& tally, const QString& folder, const std::map<QString, QByteArray>& left,
                const Expected& expected)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFilesInto(left, folder);
    {
        const std::optional<ContactDb> db = OpenIntactTable(folder, kTableFile);
        const QStringList losses = db ? Losses(expected, Contents(*db)) : QStringList();
        EXPECT_TRUE(losses.isEmpty()) << losses.join(QStringLiteral(", ")).toStdString();
        tally.Count(static_cast<int>(losses.size()), !db);
    }
    QDir(folder).removeRecursively();
}

// The files a power loss at the chosen change of the posts leaves, and what they must hold.
std::pair<Expected, std::map<QString, QByteArray>> PostsCutAt(TTableDados& table, int change, unsigned seed)
{
    PowerLossVfs vfs(seed);
    vfs.CutPowerAt(change);
    const Expected expected = PostUntilThePowerGoes(table);
    EXPECT_TRUE(vfs.PowerCut());
    return {expected, vfs.Left()};
}

// Opens the table, as every command does first, rolling back what a cut left half done;
// whether it opened.
bool OpenAfterACut(const QString& folder)
{
    try {
        ContactDb::Open(folder, kTableFile);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

class StorePowerLoss : public StoreFixture {
protected:
    // The changes all the posts make when the power stays on.
    int ChangesOfAllPosts()
    {
        PowerLossVfs uncut(0);
        const Expected all = PostUntilThePowerGoes(table);
        EXPECT_EQ(all.phones.size(), static_cast<size_t>(kPosts - kPosts / 3));
        return uncut.Changes();
    }

    QString RoundFolder(int round, const char* stage) const
    {
        return Scratch() + QStringLiteral("/round-%1-%2").arg(round).arg(QLatin1String(stage));
    }
};

TEST_F(StorePowerLoss, EveryReturnedPostOutlivesAPowerLossAtAnyPoint)
{
    const int changes = ChangesOfAllPosts();
    PowerLossTally tally(QStringLiteral("post"));
    SCOPED_TRACE(tally.Figures().toStdString());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto [expected, left] = PostsCutAt(table, tally.CutPoint(changes), tally.RoundSeed(round));
        CountRound(tally, RoundFolder(round, "cut"), left, expected);
    }
    ReportTally(tally);
}

// A cut that leaves a journal behind is rolled back by the next open; the power goes
// again in the middle of that rollback, and the open after it must still find the table
// as the first cut had to leave it. A cut that leaves nothing to roll back is a round as
// well, with the files as that cut left them: it is where a disk that drops its syncs
// loses the journal, and the table with it.
TEST_F(StorePowerLoss, APowerLossDuringTheRecoveryOfACutLosesNothingEither)
{
    const int changes = ChangesOfAllPosts();
    PowerLossTally tally(QStringLiteral("recovery"));
    SCOPED_TRACE(tally.Figures().toStdString());
    int recoveriesCut = 0;
    // About a third of the cuts leave a rollback: twice as many rounds as that needs keep
    // a seed from running out of them by chance.
    for (int round = 0; recoveriesCut < kRounds && round < 6 * kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto [expected, left] = PostsCutAt(table, tally.CutPoint(changes), tally.RoundSeed(round));
        const QString first = RoundFolder(round, "first");
        ASSERT_TRUE(QDir().mkpath(first));
        WriteFilesInto(left, first);
        int recoveryChanges = 0;
        {
            PowerLossVfs uncut(0);
            OpenAfterACut(first);
            recoveryChanges = uncut.Changes();
        }
        std::map<QString, QByteArray> recovered = left;
        if (recoveryChanges > 0) {
            PowerLossVfs vfs(tally.RoundSeed(round));
            vfs.CutPowerAt(tally.CutPoint(recoveryChanges));
            OpenAfterACut(first);
            EXPECT_TRUE(vfs.PowerCut());
            recovered = vfs.Left();
            ++recoveriesCut;
        }
        CountRound(tally, RoundFolder(round, "second"), recovered, expected);
        QDir(first).removeRecursively();
    }
    EXPECT_GE(recoveriesCut, kRounds) << "too few cuts left a rollback for the power to cut";
    ReportTally(tally);
}

// A rollback of a cut whose sync fails (EIO) fails the open that made it, and the table
// is then still as the first cut had to leave it.
TEST_F(StorePowerLoss, ARecoveryWhoseSyncFailsIsAnErrorNeverASuccess)
{
    constexpr int kCuts = 20;
    const int changes = ChangesOfAllPosts();
    PowerLossTally tally(QStringLiteral("recovery, failing sync"));
    int recovered = 0;
    for (int round = 0; recovered < kCuts && round < 20 * kCuts; ++round) {
        SCOPED_TRACE(round);
        const auto [expected, left] = PostsCutAt(table, tally.CutPoint(changes), tally.RoundSeed(round));
        const QString first = RoundFolder(round, "first");
        ASSERT_TRUE(QDir().mkpath(first));
        WriteFilesInto(left, first);
        int syncs = 0;
        {
            PowerLossVfs uncut(0);
            OpenAfterACut(first);
            syncs = uncut.Syncs();
        }
        recovered += syncs > 0 ? 1 : 0;
        for (int sync = 1; sync <= syncs; ++sync) {
            SCOPED_TRACE(sync);
            const auto after =
                RunWithSyncFailing(tally.RoundSeed(round), sync, [&](PowerLossVfs&) { return OpenAfterACut(first); });
            EXPECT_FALSE(after.result) << "the table opened although the sync of its rollback failed";
            CountRound(tally, RoundFolder(round, "second"), after.left, expected);
        }
        QDir(first).removeRecursively();
    }
    EXPECT_EQ(recovered, kCuts);
    ReportTally(tally);
}

// A sync that fails (EIO) fails the post that asked for it, and the table then holds
// either all of that post or none of it, whatever the power loss after it keeps.
TEST_F(StorePowerLoss, APostWhoseSyncFailsIsAnErrorNeverASuccess)
{
    int syncs = 0;
    {
        PowerLossVfs uncut(0);
        PostUntilThePowerGoes(table);
        syncs = uncut.Syncs();
    }
    ASSERT_GT(syncs, 0);
    PowerLossTally tally(QStringLiteral("post, failing sync"));
    for (int sync = 1; sync <= syncs; ++sync) {
        SCOPED_TRACE(sync);
        const auto after =
            RunWithSyncFailing(tally.RoundSeed(sync), sync, [&](PowerLossVfs&) { return PostUntilThePowerGoes(table); });
        EXPECT_TRUE(after.result.inFlight) << "every post returned although a sync failed";
        CountRound(tally, RoundFolder(sync, "sync"), after.left, after.result);
    }
    ReportTally(tally);
}

}  // namespace
