/*
 * Registers a SQLite file layer whose reads and writes go to a simulated disk, and whose changing
 * calls first ask the power switch whether they may happen. SQLite reaches the free functions
 * through kMethods and vfs_; those that need the disk find their PowerLossVfs through the handle's
 * owner or through pAppData. Open builds an OpenFile in memory that SQLite supplies, and Close
 * destroys it. Lookups by path go through PowerLossVfs::Find, which first brings in the bytes of a
 * real file.
 */
#include "power_loss_vfs.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxPathname = 1024;
constexpr int kSectorSize = 512;

struct OpenFile {
    // Must stay the first member: SQLite knows the handle only as a sqlite3_file, and Opened casts
    // that pointer back to the whole struct.
    sqlite3_file base;
    PowerLossVfs* owner;
    PowerLossDisk::FileRef file;
    QString path;
    bool deleteOnClose;
    // A new journal's first sync also syncs its folder, as SQLite's own unix layer does.
    bool syncsFolder;
};

PowerLossVfs* Owner(sqlite3_vfs* vfs)
{
    return static_cast<PowerLossVfs*>(vfs->pAppData);
}

OpenFile* Opened(sqlite3_file* file)
{
    return reinterpret_cast<OpenFile*>(file);
}

sqlite3_vfs* Real()
{
    // Asked for by name, because the default layer is this one while it is registered, and
    // forwarding to it would recurse.
    return sqlite3_vfs_find("unix");
}

int Close(sqlite3_file* handle)
{
    OpenFile* opened = Opened(handle);
    // What a cut left must not change afterwards, so the file is removed only while the power is
    // on. This removal is not counted as a change.
    if (opened->deleteOnClose && !opened->path.isEmpty() && opened->owner->Powered())
        opened->owner->Disk().Remove(opened->path);
    // The memory belongs to SQLite, so only the destructor runs and nothing is freed.
    opened->~OpenFile();
    return SQLITE_OK;
}

int Read(sqlite3_file* handle, void* buffer, int amount, sqlite3_int64 offset)
{
    OpenFile* opened = Opened(handle);
    if (!opened->owner->Powered())
        return SQLITE_IOERR_READ;
    const QByteArray& content = opened->file->Content();
    // How much of the request the file holds: for 100 bytes of content, offset 90 and amount 20
    // give 10, and an offset past the end gives 0.
    const qint64 available = std::clamp<qint64>(content.size() - offset, 0, amount);
    if (available > 0)
        std::memcpy(buffer, content.constData() + offset, static_cast<size_t>(available));
    if (available == amount)
        return SQLITE_OK;
    // SQLite relies on the missing tail of a short read being zeros.
    std::memset(static_cast<char*>(buffer) + available, 0, static_cast<size_t>(amount - available));
    return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* handle, const void* buffer, int amount, sqlite3_int64 offset)
{
    OpenFile* opened = Opened(handle);
    if (!opened->owner->Change())
        return SQLITE_IOERR_WRITE;
    opened->file->Write(offset, QByteArray(static_cast<const char*>(buffer), amount));
    return SQLITE_OK;
}

int Truncate(sqlite3_file* handle, sqlite3_int64 size)
{
    OpenFile* opened = Opened(handle);
    if (!opened->owner->Change())
        return SQLITE_IOERR_TRUNCATE;
    opened->file->Resize(size);
    return SQLITE_OK;
}

int Sync(sqlite3_file* handle, int)
{
    OpenFile* opened = Opened(handle);
    // Change is asked first, so a sync at which the power goes is not counted as a sync, while a
    // sync chosen to fail still counts as a change.
    if (!opened->owner->Change() || !opened->owner->SyncWorks())
        return SQLITE_IOERR_FSYNC;
    if (!opened->owner->SyncLasts())
        return SQLITE_OK;
    opened->file->Sync();
    // Without the folder sync a new journal's name might not outlast the cut, even with its
    // content synced. The flag then drops, so later syncs touch only the content.
    if (opened->syncsFolder) {
        opened->owner->Disk().SyncFolder(QFileInfo(opened->path).path());
        opened->syncsFolder = false;
    }
    return SQLITE_OK;
}

int FileSize(sqlite3_file* handle, sqlite3_int64* size)
{
    OpenFile* opened = Opened(handle);
    if (!opened->owner->Powered())
        return SQLITE_IOERR_FSTAT;
    *size = opened->file->Content().size();
    return SQLITE_OK;
}

// One connection in one process: every lock is granted.
int Lock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int FileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file*)
{
    return kSectorSize;
}

// What SQLite's unix layer reports by default: a write never damages the bytes around it.
int DeviceCharacteristics(sqlite3_file*)
{
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

// Version 1 ends at DeviceCharacteristics; the slots after it, for shared memory and mapping, are
// not used by SQLite and stay null. Lock serves for both locking and unlocking.
const sqlite3_io_methods kMethods = {
    1,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Lock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* handle, int flags, int* outFlags)
{
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // OpenFile exists.
    handle->pMethods = nullptr;
    PowerLossVfs* owner = Owner(vfs);
    const QString path = name ? QString::fromUtf8(name) : QString();
    // SQLite passes no name for a temporary file; such a file gets content but no entry on the
    // disk.
    PowerLossDisk::FileRef file = name ? owner->Find(path) : nullptr;
    const bool create = !file && (flags & SQLITE_OPEN_CREATE);
    if (!file && !create)
        return SQLITE_CANTOPEN;
    if (create) {
        if (!owner->Change())
            return SQLITE_CANTOPEN;
        file = name ? owner->Disk().Create(path) : std::make_shared<PowerLossDisk::File>();
    }
    const bool journal = flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL);
    new (handle)
        OpenFile{{&kMethods}, owner, std::move(file), path, (flags & SQLITE_OPEN_DELETEONCLOSE) != 0, create && journal};
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncFolder)
{
    PowerLossVfs* owner = Owner(vfs);
    const QString path = QString::fromUtf8(name);
    // Counted before the lookup, so deleting a name that does not exist also uses up a change
    // number.
    if (!owner->Change())
        return SQLITE_IOERR_DELETE;
    if (!owner->Find(path))
        return SQLITE_IOERR_DELETE_NOENT;
    owner->Disk().Remove(path);
    // Part of the same change as the removal: this folder sync is not counted by SyncWorks and
    // cannot be the one chosen to fail.
    if (syncFolder && owner->SyncLasts())
        owner->Disk().SyncFolder(QFileInfo(path).path());
    return SQLITE_OK;
}

int Access(sqlite3_vfs* vfs, const char* name, int, int* result)
{
    *result = Owner(vfs)->Find(QString::fromUtf8(name)) != nullptr;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    const QByteArray path = QFileInfo(QString::fromUtf8(name)).absoluteFilePath().toUtf8();
    // The closing zero must fit too: with a size of 1024, a path of 1023 bytes passes and one of
    // 1024 does not.
    if (path.size() >= size)
        return SQLITE_CANTOPEN;
    std::memcpy(out, path.constData(), static_cast<size_t>(path.size()) + 1);
    return SQLITE_OK;
}

int Randomness(sqlite3_vfs*, int size, char* out)
{
    return Real()->xRandomness(Real(), size, out);
}

int Sleep(sqlite3_vfs*, int microseconds)
{
    return Real()->xSleep(Real(), microseconds);
}

int CurrentTime(sqlite3_vfs*, double* now)
{
    return Real()->xCurrentTime(Real(), now);
}

int GetLastError(sqlite3_vfs*, int, char*)
{
    return 0;
}

}  // namespace

// Changes count from 1, so the cut point 0 is not reached and the power stays on until a cut is
// asked for.
PowerLossVfs::PowerLossVfs(unsigned seed) : power_(0, seed)
{
    vfs_ = new sqlite3_vfs{};
    vfs_->iVersion = 1;
    vfs_->szOsFile = sizeof(OpenFile);
    vfs_->mxPathname = kMaxPathname;
    vfs_->zName = "quintavo_power_loss";
    vfs_->pAppData = this;
    vfs_->xOpen = Open;
    vfs_->xDelete = Delete;
    vfs_->xAccess = Access;
    vfs_->xFullPathname = FullPathname;
    vfs_->xRandomness = Randomness;
    vfs_->xSleep = Sleep;
    vfs_->xCurrentTime = CurrentTime;
    vfs_->xGetLastError = GetLastError;
    // The 1 makes this the default layer, so connections opened without naming a layer use it.
    sqlite3_vfs_register(vfs_, 1);
}

PowerLossVfs::~PowerLossVfs()
{
    // Connections opened through this layer must be closed by now, since their handles still point
    // to this object.
    sqlite3_vfs_unregister(vfs_);
    delete vfs_;
}

PowerLossDisk::FileRef PowerLossVfs::Find(const QString& path)
{
    // The insert succeeds only on the first lookup, so a file later removed from the simulated
    // disk is not brought back from the real one. Names recorded by Own skip the real disk as
    // well.
    if (looked_.insert(path).second) {
        QFile real(path);
        if (real.open(QIODevice::ReadOnly))
            Disk().Place(path, real.readAll());
    }
    return Disk().Find(path);
}
