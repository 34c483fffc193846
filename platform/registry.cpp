#include "registry.h"

#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxAsideNames = 1000;

enum class FileStatus { Read, Missing, Refused };

struct FileContent {
    FileStatus status = FileStatus::Missing;
    QByteArray bytes;
};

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

bool ReadAll(int fd, QByteArray& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        bytes.append(buffer, count);
    }
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        done += count;
    }
    return true;
}

// The file is opened for reading and writing even to be read, as a key is opened
// with full access: a file the user may not write is refused.
FileContent ReadWithFullAccess(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? FileStatus::Missing : FileStatus::Refused, {}};
    FileContent content{FileStatus::Read, {}};
    if (!ReadAll(fd, content.bytes))
        content = {FileStatus::Refused, {}};
    ::close(fd);
    return content;
}

// 0 when the file was made, else the error that stopped it.
int WriteNewFile(const QByteArray& nativePath, const QByteArray& bytes, bool sync)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    errno = 0;
    bool written = WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
    const int error = errno;
    written = ::close(fd) == 0 && written;
    if (written)
        return 0;
    ::unlink(nativePath.constData());
    return error != 0 ? error : EIO;
}

// Keeps the content of a hive file that could not be parsed beside it, under the
// first free name "<file>.ilegivel-<n>", before a save replaces it.
bool KeepAside(const QString& path, bool sync)
{
    QByteArray content;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool read = ReadAll(fd, content);
    ::close(fd);
    if (!read)
        return false;
    for (int n = 1; n <= kMaxAsideNames; ++n) {
        const QByteArray aside = QFile::encodeName(path + QStringLiteral(".ilegivel-%1").arg(n));
        const int error = WriteNewFile(aside, content, sync);
        if (error != EEXIST)
            return error == 0;
    }
    return false;
}

bool EnsureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A hive file that is a link to another file is written where the link points.
QString WritePath(const QString& hiveFile)
{
    const QFileInfo info(hiveFile);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

}  // namespace

TRegistry::TRegistry() : TRegistry(AppPaths::HiveFile()) {}

TRegistry::TRegistry(const QString& hiveFile) : hiveFile_(hiveFile) {}

TRegistry::~TRegistry()
{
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
    const FileContent file = ReadWithFullAccess(hiveFile_);
    if (file.status == FileStatus::Refused)
        return false;
    std::optional<RegistryHive> hive;
    if (file.status == FileStatus::Read)
        hive = RegistryHive::Parse(file.bytes);
    const bool unparsable = file.status == FileStatus::Read && !hive;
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
    keepAside_ = unparsable;
    return true;
}

bool TRegistry::CloseKey()
{
    if (!hive_)
        return true;
    const bool written = !modified_ || WriteHive();
    hive_.reset();
    currentPath_.clear();
    modified_ = false;
    keepAside_ = false;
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
    if (!value || value->data.size() > bufferSize)
        return false;
    type = value->type;
    data = value->data;
    return true;
}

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
    const qsizetype nul = data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? data : data.left(nul));
}

bool TRegistry::WriteString(const QString& valueName, const QString& value)
{
    if (!hive_)
        return false;
    QByteArray data = value.toUtf8();
    data.append('\0');
    hive_->SetValue(currentPath_, valueName, HiveValue{REG_SZ, data});
    modified_ = true;
    return true;
}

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

bool TRegistry::WriteHive()
{
    const QString target = WritePath(hiveFile_);
    const QString folder = QFileInfo(target).absolutePath();
    if (!EnsureFolder(folder))
        return false;
    const bool sync = !lazyWrite_;
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, hive_->ToBytes()) && (!sync || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (written && keepAside_)
        written = KeepAside(target, sync);
    if (written)
        written = ::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0;
    if (!written) {
        ::unlink(temporary.constData());
        return false;
    }
    if (sync)
        SyncFolder(folder);
    return true;
}
