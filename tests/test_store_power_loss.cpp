/*
 * Posts contacts through a SQLite file layer that can lose power, then opens the files left behind
 * and checks that the posts that returned are still there. A first run without a cut counts the
 * changes the layer sees, and the rounds draw their cut points from 1 to that count.
 * PostUntilThePowerGoes drives the table and fills Expected; Losses later compares the reopened
 * table with it. The layer object must live around each posting run, and its files are taken
 * before it goes out of scope.
 */
#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"
#include "power_loss_vfs.h"

#include <sqlite3.h>

#include <QDir>

#include <map>
#include <optional>
#include <random>

namespace {

constexpr int kRounds = 300;
constexpr int kPosts = 12;
constexpr unsigned kSeed = 20261216;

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

// Whether the table passes the integrity check.
bool Intact(const ContactDb& db)
{
    Statement check(db.Handle(), "PRAGMA integrity_check");
    const QString verdict = check.Step() ? check.Text(0) : QStringLiteral("(não foi possível verificar)");
    EXPECT_EQ(verdict, QStringLiteral("ok"));
    return verdict == QStringLiteral("ok");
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

using StorePowerLoss = StoreFixture;

TEST_F(StorePowerLoss, EveryReturnedPostOutlivesAPowerLossAtAnyPoint)
{
    int changes = 0;
    {
        PowerLossVfs uncut(kSeed);
        const Expected all = PostUntilThePowerGoes(table);
        // Twelve posts, four of them edits, leave eight names. A smaller count would mean that
        // this run stopped early and its count of changes is too low.
        ASSERT_EQ(all.phones.size(), static_cast<size_t>(kPosts - kPosts / 3));
        changes = uncut.Changes();
    }
    std::mt19937 random(kSeed);
    int roundsWithLosses = 0;
    int contactsLost = 0;
    int roundsDamaged = 0;
    for (int round = 0; round < kRounds; ++round) {
        Expected expected;
        std::map<QString, QByteArray> left;
        {
            PowerLossVfs vfs(kSeed + static_cast<unsigned>(round));
            vfs.CutPowerAt(std::uniform_int_distribution<int>(1, changes)(random));
            expected = PostUntilThePowerGoes(table);
            // A round in which the power stayed on would prove nothing.
            ASSERT_TRUE(vfs.PowerCut());
            left = vfs.Left();
        }
        const QString folder = Scratch() + QStringLiteral("/round-%1").arg(round);
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteFilesInto(left, folder);
        {
            // The block closes the database before its folder is removed.
            const ContactDb db = ContactDb::Open(folder, QStringLiteral("quintavo.db"));
            roundsDamaged += Intact(db) ? 0 : 1;
            const QStringList losses = Losses(expected, Contents(db));
            EXPECT_TRUE(losses.isEmpty()) << "round " << round << ": " << losses.join(QStringLiteral(", ")).toStdString();
            roundsWithLosses += losses.isEmpty() ? 0 : 1;
            contactsLost += static_cast<int>(losses.size());
        }
        QDir(folder).removeRecursively();
    }
    std::printf("power losses: %d rounds over %d changes; %d tables damaged; %d rounds lost %d contacts\n", kRounds, changes,
                roundsDamaged, roundsWithLosses, contactsLost);
}

}  // namespace
