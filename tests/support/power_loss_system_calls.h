#pragma once

#include <QString>

class PowerLossVfs;

// While it lives, the file calls a command makes itself, outside SQLite, in one folder and
// the folders under it are told to the power-loss disk under `vfs` as well: making a
// temporary file or a folder, renaming, removing, and syncing a file or a folder. They
// count as changes, so the power can go at any of them, and a sync can be made to fail as
// the disk's syncs do. The real call still runs, so that the command finds the names it
// made, but for the sync, which only the model needs. Every other call goes straight to
// the system.
//
// The calls are taken by defining them in the test program, ahead of the C library: link
// this file into no program but the tests that need it.
class PowerLossSystemCalls {
public:
    // `folder` as the system names it: absolute, with no link in it.
    PowerLossSystemCalls(PowerLossVfs& vfs, const QString& folder);
    ~PowerLossSystemCalls();
    PowerLossSystemCalls(const PowerLossSystemCalls&) = delete;
    PowerLossSystemCalls& operator=(const PowerLossSystemCalls&) = delete;
};
