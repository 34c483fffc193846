#pragma once

#include "contact_db.h"

#include <QString>

#include <optional>
#include <random>

// The rounds of one write path under a simulated power loss: the seed they draw from,
// the cut points, and the figures, printed as one line at the end. The seed is new on
// each run; QUINTAVO_POWER_LOSS_SEED set to a printed seed replays that run.
class PowerLossTally {
public:
    explicit PowerLossTally(QString path);

    unsigned Seed() const { return seed_; }
    // The seed of one round's disk, which decides what the power loss keeps.
    unsigned RoundSeed(int round) const { return seed_ + static_cast<unsigned>(round); }
    // A change from 1 to `changes`, drawn at random.
    int CutPoint(int changes);
    // One round: how many things reported done it lost, and whether the table was damaged.
    void Count(int lost, bool damaged);
    int Rounds() const { return rounds_; }
    int Lost() const { return lost_; }
    int Damaged() const { return damaged_; }
    // "power loss: PATH: N rounds, L lost, D damaged, seed S"
    QString Figures() const;

private:
    QString path_;
    unsigned seed_;
    std::mt19937 random_;
    int rounds_ = 0;
    int lost_ = 0;
    int damaged_ = 0;
};

// Prints the figures, and fails the test where any round lost or damaged something.
void ReportTally(const PowerLossTally& tally);

// The table a power loss left: open, and passing the integrity check. None when it does
// not open or fails the check, which the failure names.
std::optional<ContactDb> OpenIntactTable(const QString& folder, const QString& fileName);
