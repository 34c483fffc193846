/*
 * Copies the contact table to a file, puts a copy back in its place, and keeps automatic copies
 * before other commands change the table. Each function opens the table anew and leaves the
 * copying to TableBackup. A restore keeps a fixed order: check the copy, take the program's lock,
 * check the layout, keep the present table, and only then overwrite it. Nothing is caught here, so
 * a failure thrown at one step skips the steps after it.
 */
#include "backup_command.h"

#include "app_paths.h"
#include "contact_db.h"
#include "instance_lock.h"
#include "store_error.h"
#include "table_backup.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// The program's own single-instance lock: held, the table may be replaced.
const QString kProgramLock = QStringLiteral("NorvaleQuintavo19990406");

ContactDb OpenTable()
{
    return ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
}

}  // namespace

int BackupTable(const QString& path, QTextStream& out)
{
    const ContactDb db = OpenTable();
    TableBackup::CopyTo(db, path);
    out << "Cópia da tabela gravada em " << path << ".\n";
    return 0;
}

// The copy is checked before anything is touched; the program is kept from starting
// until the table is whole again.
int RestoreTable(const QString& path, QTextStream& out, QTextStream& err)
{
    TableBackup::Check(path);
    const ScopedNamedMutex programLock(kProgramLock);
    if (programLock.State() == InstanceLock::Failed)
        throw StoreError(QStringLiteral("Não foi possível criar a trava do programa em %1").arg(AppPaths::LockFolder()));
    if (programLock.State() == InstanceLock::AlreadyExists) {
        err << "O Quintavo está aberto: feche-o antes de restaurar uma cópia; nada foi alterado.\n";
        return 1;
    }
    const ContactDb db = OpenTable();
    db.RequireKnownLayout(QStringLiteral("Não foi possível restaurar a cópia \"%1\"").arg(path));
    // Kept before RestoreInto, while the old contents are still in the table; the name goes into
    // the closing message.
    const QString kept = TableBackup::KeepAutomaticCopy(db, QStringLiteral("antes-de-restaurar"));
    TableBackup::RestoreInto(db, path);
    out << "Tabela restaurada de " << path << ". A tabela substituída foi guardada em " << kept << ".\n";
    return 0;
}

void KeepCopyBeforeImport()
{
    if (!QFileInfo::exists(AppPaths::TableFile()))
        return;
    const ContactDb db = OpenTable();
    db.RequireKnownLayout(QStringLiteral("Não foi possível importar os contatos"));
    TableBackup::KeepAutomaticCopy(db, QStringLiteral("importacao"));
}

void KeepCopyBeforeSyncWrites()
{
    // One string serves both the question and the copy, so that the two speak of the same kind of
    // copy.
    const QString reason = QStringLiteral("sincronia");
    if (!TableBackup::HasCopyOfTheDay(reason))
        TableBackup::KeepAutomaticCopy(OpenTable(), reason);
}
