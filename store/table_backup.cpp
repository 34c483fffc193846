/*
 * Copies the contact table out to a file and back through SQLite's backup calls. Copy moves the
 * pages in both directions: CopyTo runs it from the open table into a temporary file that then
 * takes the final name, and RestoreInto runs it from a checked file into the open table.
 * KeepAutomaticCopy builds on CopyTo and then prunes the folder. The names of the automatic copies
 * are the only record of when and why each was made, so pruning and HasCopyOfTheDay depend on
 * CopyName's format.
 */
#include "table_backup.h"

#include "app_paths.h"
#include "contact_db.h"
#include "name_collation.h"
#include "private_files.h"
#include "store_error.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TableBackup {

namespace {

// Pages copied per step: between steps the table's lock is free, so the program and a
// sync can go on writing while a large table is copied.
constexpr int kPagesPerStep = 1024;
// Up to 199 pauses of 50 ms, about ten seconds, besides any waiting SQLite does itself; the count
// starts again after each step that copies pages.
constexpr int kBusyRetries = 200;
constexpr int kBusyPauseMs = 50;

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// A copy reported as written is one the disk has promised to keep: a failed fsync may
// have dropped what it was asked to make lasting.
void SyncFile(const QByteArray& path, const QString& action)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    const bool synced = ::fsync(fd) == 0;
    // Kept before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (!synced)
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(error));
}

// A connection of its own on a file, closed on every path.
class Connection {
public:
    Connection(const QString& path, int flags, const QString& action) : action_(action)
    {
        const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (opened != SQLITE_OK)
            Fail(opened);
        // The contact table declares Nome with COLLATE pt, which SQLite knows only on connections
        // where it was registered.
        NameCollation::Register(db_);
        sqlite3_busy_timeout(db_, 1000);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(int result) const { throw StoreError(action_ + QStringLiteral(": ") + StoreFailureReason(result)); }

private:
    sqlite3* db_ = nullptr;
    QString action_;
};

// Runs the online backup from `from` into `to` a few pages at a time, waiting while a
// writer holds the table.
void Copy(sqlite3* from, sqlite3* to, const QString& action)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    // A failed init leaves its error on the destination connection, whichever side caused it.
    if (!backup)
        throw StoreError(action + QStringLiteral(": ") + StoreFailureReason(sqlite3_errcode(to)));
    int result = SQLITE_OK;
    int busy = 0;
    while ((result = sqlite3_backup_step(backup, kPagesPerStep)) != SQLITE_DONE) {
        if ((result == SQLITE_BUSY || result == SQLITE_LOCKED) && ++busy < kBusyRetries) {
            sqlite3_sleep(kBusyPauseMs);
            continue;
        }
        if (result != SQLITE_OK)
            break;
        busy = 0;
    }
    // Called after a failed step too: it frees the backup and rolls back what was written to the
    // destination, so a restore cut short leaves the table as it was.
    const int finished = sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE)
        throw StoreError(action + QStringLiteral(": ") + StoreFailureReason(result));
    if (finished != SQLITE_OK)
        throw StoreError(action + QStringLiteral(": ") + StoreFailureReason(finished));
}

// A folder of the user's own that no one else may write into, made when missing.
void RequirePrivateFolder(const QString& folder, const QString& action)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!PrivateFiles::MakePrivateFolder(folder))
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test below.
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if (::lstat(path.constData(), &status) != 0)
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)))
        throw StoreError(
            action +
            QStringLiteral(": a pasta %1 não é só sua (outro usuário a possui ou pode gravar nela)").arg(Quoted(folder)));
}

const char* const kCopyPrefix = "quintavo-";

QString CopyName(const QString& reason, const QDateTime& now)
{
    // The parts run from year to millisecond with leading zeros, so that sorting by name puts the
    // oldest copy first.
    return QLatin1String(kCopyPrefix) + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz_")) + reason +
           QStringLiteral(".db");
}

QStringList AutomaticCopies()
{
    return QDir(CopiesFolder())
        .entryList({QLatin1String(kCopyPrefix) + QStringLiteral("*.db")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
}

void RemoveAllButTheNewest(int kept)
{
    const QStringList copies = AutomaticCopies();
    // With 12 copies and 10 to keep, indexes 0 and 1 go; with 10 or fewer, none. A file that can't
    // be removed raises nothing and is tried again next time.
    for (qsizetype i = 0; i + kept < copies.size(); ++i)
        QFile::remove(CopiesFolder() + QLatin1Char('/') + copies.at(i));
}

}  // namespace

void CopyTo(const ContactDb& db, const QString& path)
{
    const QString action = QStringLiteral("Não foi possível gravar a cópia %1").arg(Quoted(path));
    const QFileInfo target(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (target.exists() || target.isSymLink())
        throw StoreError(action + QStringLiteral(": o arquivo já existe e não foi alterado"));
    const QString folder = target.absolutePath();
    // In the target's own folder, because a rename can't cross file systems. The leading dot and
    // the ending keep an unfinished file out of AutomaticCopies.
    QByteArray building =
        QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".novo-XXXXXX"));
    const int fd = ::mkostemp(building.data(), O_CLOEXEC);
    if (fd < 0)
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    const QByteArray final = QFile::encodeName(target.absoluteFilePath());
    try {
        {
            // No SQLITE_OPEN_CREATE is needed: mkostemp made the file, and SQLite takes an empty
            // one as an empty database. The inner block closes the connection before the file is
            // synced and renamed.
            Connection copy(QFile::decodeName(building), SQLITE_OPEN_READWRITE, action);
            Copy(db.Handle(), copy.Handle(), action);
        }
        SyncFile(building, action);
        // The name may have been taken since the test above; RENAME_NOREPLACE then fails with
        // EEXIST instead of replacing that file.
        if (::renameat2(AT_FDCWD, building.constData(), AT_FDCWD, final.constData(), RENAME_NOREPLACE) != 0)
            throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    } catch (...) {
        ::unlink(building.constData());
        ::unlink((building + "-journal").constData());
        throw;
    }
    // A copy the power loss may take away again is not left under its name, where it
    // would pass for one that was reported written.
    if (!PrivateFiles::SyncFolder(QFile::encodeName(folder))) {
        const int error = errno;
        ::unlink(final.constData());
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(error));
    }
}

void Check(const QString& path)
{
    const QString action = QStringLiteral("A cópia %1 não pode ser restaurada").arg(Quoted(path));
    if (!QFileInfo(path).isFile())
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(ENOENT));
    Connection copy(path, SQLITE_OPEN_READONLY, action);
    Statement check(copy.Handle(), "PRAGMA quick_check");
    if (!check.Step())
        copy.Fail(check.Result());
    // A sound file gives the single row "ok"; a damaged one gives descriptions of its faults, of
    // which the first is enough to refuse it.
    if (check.Text(0) != QLatin1String("ok"))
        throw StoreError(action + QStringLiteral(": o arquivo está danificado"));
    // A sound SQLite file may still hold something else: one field's column missing from contatos
    // is enough to refuse it.
    for (Field field : kAllFields) {
        const QByteArray column = FieldName(field).toLatin1();
        if (sqlite3_table_column_metadata(copy.Handle(), "main", "contatos", column.constData(), nullptr, nullptr, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            throw StoreError(action + QStringLiteral(": o arquivo não é uma tabela de contatos do Quintavo"));
    }
}

void RestoreInto(const ContactDb& db, const QString& path)
{
    Check(path);
    const QString action = QStringLiteral("Não foi possível restaurar a cópia %1").arg(Quoted(path));
    // The backup writes the file's pages itself, past the connection's refusal of writes.
    if (const std::optional<QString> refused = db.WritesRefused())
        throw StoreError(action + QStringLiteral(": ") + *refused);
    // Check has closed its own connection by now, so the file is opened again. Here the open table
    // is the destination, the reverse of CopyTo.
    Connection copy(path, SQLITE_OPEN_READONLY, action);
    Copy(copy.Handle(), db.Handle(), action);
}

QString CopiesFolder()
{
    return AppPaths::AliasFolder() + QStringLiteral("/copias");
}

QString KeepAutomaticCopy(const ContactDb& db, const QString& reason, const QDateTime& now)
{
    RequirePrivateFolder(CopiesFolder(), QStringLiteral("Não foi possível guardar uma cópia da tabela"));
    const QString path = CopiesFolder() + QLatin1Char('/') + CopyName(reason, now);
    CopyTo(db, path);
    // Pruned only after the new copy is in place, so a failed copy costs no old one. The limit is
    // shared by all reasons, and the new copy counts towards it.
    RemoveAllButTheNewest(kKeptCopies);
    return path;
}

bool HasCopyOfTheDay(const QString& reason, const QDateTime& now)
{
    const QString day = QLatin1String(kCopyPrefix) + now.toString(QStringLiteral("yyyy-MM-dd_"));
    // The underscore makes the whole reason match: "cao" does not find a copy made for
    // "importacao". A copy already pruned no longer counts, even if it was made that day.
    const QString ending = QLatin1Char('_') + reason + QStringLiteral(".db");
    const QStringList copies = AutomaticCopies();
    return std::any_of(copies.cbegin(), copies.cend(),
                       [&](const QString& name) { return name.startsWith(day) && name.endsWith(ending); });
}

}  // namespace TableBackup
