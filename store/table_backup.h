#pragma once

#include <QDateTime>
#include <QString>

class ContactDb;

// Copies of the table file made through SQLite's online backup: a copy is consistent
// even while the program or a sync writes, as it is taken under SQLite's own locks.
namespace TableBackup {

// Copies the open table into a new file at `path`, readable by its owner only; an
// existing file is never replaced. The copy is written beside its place and renamed
// there whole, so a copy cut short never leaves a file under its name.
void CopyTo(const ContactDb& db, const QString& path);

// Raises StoreError unless the file is a sound copy of a contact table.
void Check(const QString& path);

// Replaces the whole content of the open table with the checked copy at `path`, in one
// transaction.
void RestoreInto(const ContactDb& db, const QString& path);

// The folder of the automatic copies, in the data folder.
QString CopiesFolder();
// Keeps a copy of the open table in the copies folder, named by the date and time and
// the reason ("importacao"), and removes the oldest beyond the last ten; gives its path.
QString KeepAutomaticCopy(const ContactDb& db, const QString& reason, const QDateTime& now = QDateTime::currentDateTime());
// Whether an automatic copy for this reason was made on the day of `now`.
bool HasCopyOfTheDay(const QString& reason, const QDateTime& now = QDateTime::currentDateTime());

inline constexpr int kKeptCopies = 10;

}  // namespace TableBackup
