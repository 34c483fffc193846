#pragma once

#include "power_switch.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <utility>

struct sqlite3_vfs;

// SQLite's file layer over a PowerLossDisk; the default layer while it lives. A file
// it has not seen before is read from the real disk when it is first looked for, as
// lasting; nothing written through it reaches the real disk. The power goes at the
// chosen change (a creation, write, resize, sync or removal, counted from 1): what the
// disk then holds is kept, and that call and every later one fails. The chosen sync
// fails with SQLITE_IOERR_FSYNC and makes nothing lasting.
class PowerLossVfs {
public:
    explicit PowerLossVfs(unsigned seed);
    ~PowerLossVfs();
    PowerLossVfs(const PowerLossVfs&) = delete;
    PowerLossVfs& operator=(const PowerLossVfs&) = delete;

    void CutPowerAt(int change) { power_.CutPowerAt(change); }
    void CutPowerNow() { power_.CutPowerNow(); }
    void FailSyncAt(int sync) { power_.FailSyncAt(sync); }
    int Changes() const { return power_.Changes(); }
    int Syncs() const { return power_.Syncs(); }
    bool PowerCut() const { return power_.PowerCut(); }
    // The files left by the power loss, by full path.
    const std::map<QString, QByteArray>& Left() const { return power_.Left(); }

    // For the file layer's calls.
    PowerLossDisk::FileRef Find(const QString& path);
    // A name the disk now keeps itself, never to be read from the real disk.
    void Own(const QString& path) { looked_.insert(path); }
    PowerLossDisk& Disk() { return power_.Disk(); }
    bool Change() { return power_.Change(); }
    bool SyncWorks() { return power_.SyncWorks(); }
    bool SyncLasts() const { return power_.SyncLasts(); }
    bool Powered() const { return power_.Powered(); }

private:
    PowerSwitch power_;
    std::set<QString> looked_;
    sqlite3_vfs* vfs_ = nullptr;
};

// What a command returned, whether the power went while it ran, and the files it left.
template <typename Result>
struct AfterTheCut {
    Result result{};
    bool cutWhileRunning = false;
    std::map<QString, QByteArray> left;
};

// Runs the command on a new disk that `arm` has set up, then cuts the power where it is
// still on. The disk is gone by the return, so that what it left is judged on the real one.
template <typename Arm, typename Command>
auto RunOnPowerLossDisk(unsigned seed, const Arm& arm, const Command& command)
{
    AfterTheCut<decltype(command(std::declval<PowerLossVfs&>()))> after;
    PowerLossVfs vfs(seed);
    arm(vfs);
    after.result = command(vfs);
    after.cutWhileRunning = vfs.PowerCut();
    vfs.CutPowerNow();
    after.left = vfs.Left();
    return after;
}

// The power goes at change number `change` of the command.
template <typename Command>
auto RunWithPowerCutAt(unsigned seed, int change, const Command& command)
{
    return RunOnPowerLossDisk(
        seed, [change](PowerLossVfs& vfs) { vfs.CutPowerAt(change); }, command);
}

// Sync number `sync` of the command fails, and the power goes after it.
template <typename Command>
auto RunWithSyncFailing(unsigned seed, int sync, const Command& command)
{
    return RunOnPowerLossDisk(
        seed, [sync](PowerLossVfs& vfs) { vfs.FailSyncAt(sync); }, command);
}
