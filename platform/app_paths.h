#pragma once

#include <QString>

// Where the program's files live, after the desktop's folder conventions.
namespace AppPaths {

// Folder named by the database alias "Quintavo"; holds the contact table.
QString AliasFolder();
// The contact table file inside the alias folder.
QString TableFile();
// The registry stand-in: the hive file of HKEY_LOCAL_MACHINE.
QString HiveFile();
// Folder for the single-instance lock: the user's own folder under /tmp, whatever the
// environment says.
QString LockFolder();
// Folder of the running executable, without a trailing separator.
QString ProgramFolder();
// A file beside the running executable.
QString ProgramFile(const QString& fileName);

}  // namespace AppPaths
