#pragma once

#include "power_loss_disk.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <random>
#include <set>

struct sqlite3_vfs;

// SQLite's file layer over a PowerLossDisk; the default layer while it lives. A file
// it has not seen before is read from the real disk when it is first looked for, as
// lasting; nothing written through it reaches the real disk. The power goes at the
// chosen change (a creation, write, resize, sync or removal, counted from 1): what the
// disk then holds is kept, and that call and every later one fails.
class PowerLossVfs {
public:
    explicit PowerLossVfs(unsigned seed);
    ~PowerLossVfs();
    PowerLossVfs(const PowerLossVfs&) = delete;
    PowerLossVfs& operator=(const PowerLossVfs&) = delete;

    void CutPowerAt(int change) { cutAt_ = change; }
    int Changes() const { return changes_; }
    bool PowerCut() const { return powerCut_; }
    // The files left by the power loss, by full path.
    const std::map<QString, QByteArray>& Left() const { return left_; }

    // For the file layer's calls.
    PowerLossDisk::FileRef Find(const QString& path);
    PowerLossDisk& Disk() { return disk_; }
    // False once the power is gone; counts the change otherwise.
    bool Change();
    bool Powered() const { return !powerCut_; }

private:
    PowerLossDisk disk_;
    std::set<QString> looked_;
    std::mt19937 random_;
    int changes_ = 0;
    int cutAt_ = 0;
    bool powerCut_ = false;
    std::map<QString, QByteArray> left_;
    sqlite3_vfs* vfs_ = nullptr;
};
