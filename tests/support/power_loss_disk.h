#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

// A disk that remembers which of its changes a sync has made lasting, and tells what a
// power loss would leave behind. A file's writes and size changes last once the file is
// synced; a folder's creations, removals and renames last once the folder is synced, and
// a new folder lasts once the folder that holds it is synced. Everything else may be
// lost, kept, or (a write) kept in part, sector by sector, and in any order; a new folder
// lost takes everything in it along. Folders the disk did not see made were there before.
class PowerLossDisk {
public:
    class File {
    public:
        const QByteArray& Content() const { return content_; }
        void Write(qint64 offset, const QByteArray& bytes);
        void Resize(qint64 size);
        void Sync();

    private:
        friend class PowerLossDisk;
        struct Change {
            qint64 offset = 0;
            QByteArray bytes;
            std::optional<qint64> size;  // a resize rather than a write
        };
        QByteArray Survivor(std::mt19937& random) const;

        QByteArray content_;
        QByteArray lasting_;
        std::vector<Change> unsynced_;
    };
    using FileRef = std::shared_ptr<File>;

    // A file that was on the disk before, all of it lasting.
    void Place(const QString& path, const QByteArray& content);
    // Null when the name is missing.
    FileRef Find(const QString& path) const;
    // A new, empty file under the name, which no longer names the file it named before.
    FileRef Create(const QString& path);
    void Remove(const QString& path);
    void Rename(const QString& from, const QString& to);
    // A new, empty folder under the name.
    void MakeFolder(const QString& path);
    // Makes the names in the folder lasting, the folders among them too.
    void SyncFolder(const QString& folder);

    // What a power loss now would leave: each file's full path and its content.
    std::map<QString, QByteArray> AfterPowerLoss(std::mt19937& random) const;

private:
    // The new folders a power loss now would take away.
    std::set<QString> FoldersLost(std::mt19937& random) const;

    std::map<QString, FileRef> names_;
    std::map<QString, FileRef> lastingNames_;
    std::set<QString> madeFolders_;
    std::set<QString> lastingFolders_;
};

// Writes the files a power loss left into `folder`, each under its own file name.
void WriteFilesInto(const std::map<QString, QByteArray>& files, const QString& folder);
// Writes the files a power loss left under the folder `from` at the same places under
// `to`, with the folders that hold them; the others are left out.
void WriteFilesUnder(const std::map<QString, QByteArray>& files, const QString& from, const QString& to);
