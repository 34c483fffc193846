/*
 * Draws the cut points of repeated power-loss rounds from one seeded generator, adds up what the
 * rounds lost or damaged, and turns those sums into a printed line and test expectations. A
 * separate helper opens the table that a cut left and lets SQLite check it.
 */
#include "power_loss_tally.h"

#include "store_error.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr const char* kSeedVariable = "QUINTAVO_POWER_LOSS_SEED";

unsigned ChosenSeed()
{
    // A variable that is unset or not an unsigned number leaves given false and a random seed is
    // drawn; 0 counts as given.
    bool given = false;
    const unsigned seed = qEnvironmentVariable(kSeedVariable).toUInt(&given);
    return given ? seed : std::random_device()();
}

}  // namespace

// The generator is seeded from seed_, so seed_ must stay declared before random_ in the class.
PowerLossTally::PowerLossTally(QString path) : path_(std::move(path)), seed_(ChosenSeed()), random_(seed_) {}

int PowerLossTally::CutPoint(int changes)
{
    // Needs changes to be at least 1: the distribution's lower bound may not exceed its upper one.
    return std::uniform_int_distribution<int>(1, changes)(random_);
}

void PowerLossTally::Count(int lost, bool damaged)
{
    ++rounds_;
    lost_ += lost;
    damaged_ += damaged ? 1 : 0;
}

QString PowerLossTally::Figures() const
{
    return QStringLiteral("power loss: %1: %2 rounds, %3 lost, %4 damaged, seed %5")
        .arg(path_)
        .arg(rounds_)
        .arg(lost_)
        .arg(damaged_)
        .arg(seed_);
}

void ReportTally(const PowerLossTally& tally)
{
    std::printf("%s\n", qPrintable(tally.Figures()));
    EXPECT_EQ(tally.Lost(), 0);
    EXPECT_EQ(tally.Damaged(), 0);
}

std::optional<ContactDb> OpenIntactTable(const QString& folder, const QString& fileName)
{
    try {
        ContactDb db = ContactDb::Open(folder, fileName);
        Statement check(db.Handle(), "PRAGMA integrity_check");
        const QString verdict = check.Step() ? check.Text(0) : StoreFailureReason(check.Result());
        if (verdict == QStringLiteral("ok"))
            return db;
        ADD_FAILURE() << "integrity_check: " << verdict.toStdString();
    } catch (const StoreError& error) {
        ADD_FAILURE() << error.what();
    }
    return std::nullopt;
}
