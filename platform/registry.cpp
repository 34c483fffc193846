#include "registry.h"

#include "app_paths.h"
#include "private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {

constexpr int kMaxAsideNames = 1000;
constexpr qint64 kAbandonedAfterSeconds = 3600;

enum class FileStatus { Read, Missing, Refused };

struct FileContent {
    FileStatus status = FileStatus::Missing;
    QByteArray bytes;
    RegistryFailure refusal;
};

FileContent Refused(const RegistryFailure& why)
{
    return {FileStatus::Refused, {}, why};
}

QString RootName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryRoot::HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegistryRoot::HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    case RegistryRoot::HKEY_CURRENT_CONFIG:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    }
    return {};
}

// The error of the call that just failed; a stand-in for the disk may leave errno unset.
int FailedCallError()
{
    return errno != 0 ? errno : EIO;
}

// Reads until a count of zero marks the end of the file; a read interrupted by a signal is
// repeated. On failure, bytes may hold part of the file, so the caller must discard it.
bool ReadAll(HiveFiles& files, int fd, QByteArray& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = files.Read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        bytes.append(buffer, count);
    }
}

// One write may take fewer bytes than asked: if 60 of 100 are taken, the next call starts at
// offset 60 with the remaining 40.
bool WriteAll(HiveFiles& files, int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = files.Write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        done += count;
    }
    return true;
}

std::optional<RegistryFailure> FolderDistrust(const QString& folder)
{
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(folder))
        return RegistryFailure{folder, *distrust, 0};
    return std::nullopt;
}

// The folder that holds the hive, and the one that holds what it points to when it is
// a link: whoever may write either can put a hive of their own in its place.
std::optional<RegistryFailure> FoldersDistrust(const QString& path)
{
    const QFileInfo info(path);
    if (std::optional<RegistryFailure> distrust = FolderDistrust(info.absolutePath()))
        return distrust;
    if (info.isSymLink() && info.exists())
        return FolderDistrust(QFileInfo(info.canonicalFilePath()).absolutePath());
    return std::nullopt;
}

// The file is opened for reading and writing even to be read, as a key is opened
// with full access: a file the user may not write is refused, and so is one that is
// not the user's alone.
FileContent ReadWithFullAccess(HiveFiles& files, const QString& path)
{
    if (const std::optional<RegistryFailure> distrust = FoldersDistrust(path))
        return Refused(*distrust);
    const int fd = files.Open(QFile::encodeName(path), O_RDWR);
    if (fd < 0)
        return errno == ENOENT ? FileContent{} : Refused({path, {}, errno});
    FileContent content{FileStatus::Read, {}, {}};
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(fd, path))
        content = Refused({path, *distrust, 0});
    else if (!ReadAll(files, fd, content.bytes))
        content = Refused({path, {}, FailedCallError()});
    files.Close(fd);
    return content;
}

// 0 when the file was made, else the error that stopped it.
int WriteNewFile(HiveFiles& files, const QByteArray& nativePath, const QByteArray& bytes, bool sync)
{
    // With O_EXCL an existing name fails with EEXIST, which KeepAside uses to find a free one.
    const int fd = files.Open(nativePath, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno;
    errno = 0;
    bool written = WriteAll(files, fd, bytes) && (!sync || files.Sync(fd) == 0);
    const int error = errno;
    // Close stands first in the expression so that the descriptor is closed even after a failed
    // write.
    written = files.Close(fd) == 0 && written;
    if (written)
        return 0;
    files.Unlink(nativePath);
    // The error can be 0 when only Close failed; KeepAside would take 0 for success, so EIO is
    // given instead.
    return error != 0 ? error : EIO;
}

// Keeps the content of a hive file that could not be parsed beside it, under the
// first free name "<file>.ilegivel-<n>", before a save replaces it. 0 when it was kept,
// else the error that stopped it.
int KeepAside(HiveFiles& files, const QString& path, const QByteArray& content, bool sync)
{
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const QByteArray aside = QFile::encodeName(path + QStringLiteral(".ilegivel-%1").arg(n));
        const int error = WriteNewFile(files, aside, content, sync);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The hive's folder, locked while a save reads the hive again, writes its temporary
// file and renames it into place: saves from every process take turns, and a
// temporary file found while the lock is held belongs to no running save.
class FolderLock {
public:
    // Waits until the lock is free. It must not be taken twice in one call chain: the second
    // descriptor would wait for the first for ever.
    FolderLock(HiveFiles& files, const QString& folder)
        : files_(files), fd_(files.Open(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY))
    {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            // A signal only interrupts the wait, which is then resumed; any other error leaves fd_
            // at -1, and Held gives false.
            if (errno != EINTR) {
                files_.Close(fd_);
                fd_ = -1;
            }
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor gives up the lock.
        if (fd_ >= 0)
            files_.Close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Makes the renames in the folder last.
    bool SyncFolder() { return files_.Sync(fd_) == 0; }

private:
    HiveFiles& files_;
    int fd_;
};

// Temporary files of saves that were cut short: ".<hive>.XXXXXX", left an hour or more
// ago. Called under the folder lock only.
void RemoveAbandonedTemporaries(HiveFiles& files, const QString& folder, const QString& hiveName)
{
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSeconds);
    // The six question marks match the characters that OpenTemporary fills in. The names start
    // with a dot, so the listing has to include hidden files.
    const QStringList pattern{QLatin1Char('.') + hiveName + QStringLiteral(".??????")};
    for (const QFileInfo& temporary : QDir(folder).entryInfoList(pattern, QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.lastModified() < abandoned)
            files.Unlink(QFile::encodeName(temporary.absoluteFilePath()));
    }
}

// Writes the bytes to a temporary file beside the target and renames it over the
// target, keeping the unparsable old content aside first when there is one. 0 when the
// target was replaced, else the error that stopped it.
int ReplaceFile(HiveFiles& files, const QString& target, const QByteArray& bytes, const std::optional<QByteArray>& unparsable,
                bool sync)
{
    const QFileInfo info(target);
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = files.OpenTemporary(temporary);
    if (fd < 0)
        return FailedCallError();
    int error = WriteAll(files, fd, bytes) && (!sync || files.Sync(fd) == 0) ? 0 : FailedCallError();
    if (files.Close(fd) != 0 && error == 0)
        error = FailedCallError();
    if (error == 0 && unparsable)
        error = KeepAside(files, target, *unparsable, sync);
    if (error == 0 && files.Rename(temporary, QFile::encodeName(target)) != 0)
        error = FailedCallError();
    if (error != 0)
        files.Unlink(temporary);
    return error;
}

// A hive file that is a link to another file is written where the link points.
QString WritePath(const QString& hiveFile)
{
    const QFileInfo info(hiveFile);
    // Renaming over the link itself would replace the link and leave the file behind it unchanged.
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

}  // namespace

TRegistry::TRegistry() : TRegistry(AppPaths::HiveFile()) {}

TRegistry::TRegistry(const QString& hiveFile, HiveFiles& files) : hiveFile_(hiveFile), files_(files) {}

TRegistry::~TRegistry()
{
    // Changes not yet saved are written here, but the result is lost; a caller that needs it calls
    // CloseKey first.
    CloseKey();
}

void TRegistry::SetRootKey(RegistryRoot root)
{
    root_ = root;
}

RegistryRoot TRegistry::RootKey() const
{
    return root_;
}

void TRegistry::SetLazyWrite(bool lazy)
{
    lazyWrite_ = lazy;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    const QString path = AbsoluteKeyPath(key);
    CloseKey();
    failure_.reset();
    const FileContent file = ReadWithFullAccess(files_, hiveFile_);
    if (file.status == FileStatus::Refused)
        return Fail(file.refusal);
    std::optional<RegistryHive> hive;
    if (file.status == FileStatus::Read)
        hive = RegistryHive::Parse(file.bytes);
    if (!hive) {
        if (!canCreate)
            return false;
        hive.emplace();
    }
    bool created = false;
    if (!hive->KeyExists(path)) {
        if (!canCreate)
            return false;
        hive->CreateKey(path);
        created = true;
    }
    hive_ = std::move(hive);
    currentPath_ = path;
    modified_ = created;
    return true;
}

bool TRegistry::CloseKey()
{
    if (!hive_)
        return true;
    failure_.reset();
    const bool written = !modified_ || WriteHive();
    hive_.reset();
    currentPath_.clear();
    modified_ = false;
    written_.clear();
    return written;
}

bool TRegistry::HasCurrentKey() const
{
    return hive_.has_value();
}

QString TRegistry::CurrentPath() const
{
    return currentPath_;
}

const std::optional<RegistryFailure>& TRegistry::LastFailure() const
{
    return failure_;
}

bool TRegistry::GetDataInfo(const QString& valueName, TRegDataInfo& info) const
{
    if (!hive_)
        return false;
    const std::optional<HiveValue> value = hive_->Value(currentPath_, valueName);
    if (!value)
        return false;
    info.RegData = value->type;
    info.DataSize = static_cast<int>(value->data.size());
    return true;
}

bool TRegistry::ReadData(const QString& valueName, quint32& type, QByteArray& data, int bufferSize) const
{
    if (!hive_)
        return false;
    const std::optional<HiveValue> value = hive_->Value(currentPath_, valueName);
    // A value larger than the buffer is not cut: 10 bytes with a bufferSize of 8 give false and
    // leave type and data untouched.
    if (!value || value->data.size() > bufferSize)
        return false;
    type = value->type;
    data = value->data;
    return true;
}

// Gives an empty string when no key is open or the value is missing or has no data. A value that
// has data but is not a string gives nullopt.
std::optional<QString> TRegistry::ReadString(const QString& valueName) const
{
    TRegDataInfo info;
    if (!GetDataInfo(valueName, info) || info.DataSize == 0)
        return QString();
    quint32 type = REG_NONE;
    QByteArray data;
    if (!ReadData(valueName, type, data, info.DataSize))
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // The text ends at the first NUL: the bytes a, b, NUL, c give "ab". Data without a NUL is
    // taken whole.
    const qsizetype nul = data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? data : data.left(nul));
}

bool TRegistry::WriteString(const QString& valueName, const QString& value)
{
    if (!hive_)
        return false;
    QByteArray data = value.toUtf8();
    // The terminator is stored as part of the data, so "abc" takes 4 bytes and DataSize reports 4.
    data.append('\0');
    hive_->SetValue(currentPath_, valueName, HiveValue{REG_SZ, data});
    // The copy in hive_ serves later reads, while this list is what the save replays. It keeps the
    // order of writing, so the last value written under a name wins.
    written_.emplace_back(valueName, HiveValue{REG_SZ, data});
    modified_ = true;
    return true;
}

// Resolves a key to a path that starts with the root's name. With HKEY_CURRENT_USER\Software open
// and the root unchanged, "Mail\" gives HKEY_CURRENT_USER\Software\Mail, "\Mail" gives
// HKEY_CURRENT_USER\Mail, and an empty key gives the open path itself. While a key is open, a new
// root affects only keys with a leading backslash.
QString TRegistry::AbsoluteKeyPath(const QString& key) const
{
    QString relative = key;
    while (relative.endsWith(QLatin1Char('\\')))
        relative.chop(1);
    if (relative.startsWith(QLatin1Char('\\')))
        return RootName(root_) + relative;
    const QString base = hive_ ? currentPath_ : RootName(root_);
    return relative.isEmpty() ? base : base + QLatin1Char('\\') + relative;
}

bool TRegistry::DeleteKey(const QString& key)
{
    const QString path = AbsoluteKeyPath(key);
    if (!CloseKey())
        return false;
    failure_.reset();
    const FileContent file = ReadWithFullAccess(files_, hiveFile_);
    if (file.status == FileStatus::Missing)
        return true;
    if (file.status == FileStatus::Refused)
        return Fail(file.refusal);
    const std::optional<RegistryHive> hive = RegistryHive::Parse(file.bytes);
    if (!hive || !hive->KeyExists(path))
        return true;
    return SaveChange([&](RegistryHive& saved) { saved.DeleteKey(path); });
}

// Another process may have saved the hive since this key was opened: the save reads
// the file again under the lock and changes only this key and the values written to it.
bool TRegistry::WriteHive()
{
    return SaveChange([&](RegistryHive& hive) {
        // The fresh content may lack the key, for instance when another process has deleted it
        // meanwhile.
        hive.CreateKey(currentPath_);
        for (const auto& [valueName, value] : written_)
            hive.SetValue(currentPath_, valueName, value);
    });
}

bool TRegistry::SaveChange(const std::function<void(RegistryHive&)>& change)
{
    const QString target = WritePath(hiveFile_);
    const QString folder = QFileInfo(target).absolutePath();
    if (!PrivateFiles::MakePrivateFolder(folder))
        return Fail({folder, {}, FailedCallError()});
    if (const std::optional<RegistryFailure> distrust = FolderDistrust(folder))
        return Fail(*distrust);
    FolderLock lock(files_, folder);
    if (!lock.Held())
        return Fail({folder, {}, FailedCallError()});
    RemoveAbandonedTemporaries(files_, folder, QFileInfo(target).fileName());
    const FileContent file = ReadWithFullAccess(files_, target);
    if (file.status == FileStatus::Refused)
        return Fail(file.refusal);
    std::optional<RegistryHive> hive;
    if (file.status == FileStatus::Read)
        hive = RegistryHive::Parse(file.bytes);
    const std::optional<QByteArray> unparsable =
        file.status == FileStatus::Read && !hive ? std::optional(file.bytes) : std::nullopt;
    if (!hive)
        hive.emplace();
    change(*hive);
    const bool sync = !lazyWrite_;
    if (const int error = ReplaceFile(files_, target, hive->ToBytes(), unparsable, sync))
        return Fail({target, {}, error});
    if (sync && !lock.SyncFolder())
        return Fail({folder, {}, FailedCallError()});
    return true;
}

bool TRegistry::Fail(const RegistryFailure& why)
{
    failure_ = why;
    return false;
}
