#pragma once

#include "power_loss_disk.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <random>

// The power supply of a PowerLossDisk: counts the changes made to the disk (from 1) and
// cuts the power at the chosen one. What the disk then holds is kept, and that change
// and every later one fails. It also counts the syncs (from 1), and the chosen one fails
// as a disk's EIO does: it returns an error and makes nothing lasting.
//
// QUINTAVO_POWER_LOSS_SYNCS_OFF=1 in the environment makes every sync succeed and make
// nothing lasting, as a disk that ignores them does: a test of a write path then shows
// that it catches what such a disk loses.
class PowerSwitch {
public:
    PowerSwitch(int cutAt, unsigned seed);

    void CutPowerAt(int change) { cutAt_ = change; }
    // Cuts the power before the next change.
    void CutPowerNow();
    // False once the power is gone; counts the change otherwise.
    bool Change();
    void FailSyncAt(int sync) { failSyncAt_ = sync; }
    // False for the sync chosen to fail; counts the sync.
    bool SyncWorks() { return ++syncs_ != failSyncAt_; }
    // Whether a sync that worked makes its file or folder lasting.
    bool SyncLasts() const { return syncsLast_; }
    int Syncs() const { return syncs_; }
    bool Powered() const { return !powerCut_; }
    bool PowerCut() const { return powerCut_; }
    int Changes() const { return changes_; }
    PowerLossDisk& Disk() { return disk_; }
    // The files left by the power loss, by full path.
    const std::map<QString, QByteArray>& Left() const { return left_; }

private:
    PowerLossDisk disk_;
    std::mt19937 random_;
    int changes_ = 0;
    int cutAt_;
    bool powerCut_ = false;
    int syncs_ = 0;
    int failSyncAt_ = 0;
    bool syncsLast_;
    std::map<QString, QByteArray> left_;
};
