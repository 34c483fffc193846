#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>

// The program's own files and folders. Another user who may write in one of its folders
// can put a hive of their own there, one that sends the sync to a server of theirs, so a
// file or folder that another user owns, or that group or others may write, is never
// trusted (as ssh treats its keys), and every folder the program makes is its owner's
// alone, whatever the umask.
namespace PrivateFiles {

// Whether this user owns it and neither group nor others may write it.
bool OnlyOwnerMayChange(const struct stat& info);
// Why the file or folder at the path may not be trusted, in Portuguese and naming it; none
// when it may, or when there is nothing there. A link is judged by what it points to.
std::optional<QString> Distrust(const QString& path);
// The same for a file already open, named by the path.
std::optional<QString> Distrust(int fd, const QString& path);
// Makes the folder and every missing folder above it, each for its owner alone, and syncs
// the folder that holds each one made, so that a power loss cannot take it away; folders
// that exist are left as they are. False, with errno set, when one cannot be made or
// synced, or the path is not a folder.
bool MakePrivateFolder(const QString& folder);
// A new name in a folder (a folder made, a file renamed in) lasts across a power loss only
// once the folder itself is synced. False, with errno set, when the disk cannot promise it.
bool SyncFolder(const QByteArray& folder);

}  // namespace PrivateFiles
