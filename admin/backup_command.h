#pragma once

#include <QString>

class QTextStream;

// quintavo-admin backup FILE: a copy of the table, safe while the program runs.
int BackupTable(const QString& path, QTextStream& out);

// quintavo-admin restore FILE: puts a checked copy back, only while the program is
// closed; the table it replaces is kept among the automatic copies.
int RestoreTable(const QString& path, QTextStream& out, QTextStream& err);

// The copy kept before an import changes the table; none while there is no table.
void KeepCopyBeforeImport();
// The copy kept before the first sync of the day that writes into the table.
void KeepCopyBeforeSyncWrites();
