/*
 * Simulates a disk by keeping two states side by side: what a program sees now, and what a sync
 * has made lasting. Changes alter the present state, and syncs carry it over to the lasting one.
 * AfterPowerLoss chooses between the two at random, with the caller's generator, so the same seed
 * and the same changes give the same result. The two functions at the end write such a result into
 * real folders.
 */
#include "power_loss_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Writes the disk can tear apart: no smaller piece of a write is lost or kept alone.
constexpr qint64 kSectorSize = 512;

void Overwrite(QByteArray& content, qint64 offset, const QByteArray& bytes)
{
    // A write beyond the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte file make
    // it 14 long, with bytes 6 to 9 zero.
    if (content.size() < offset + bytes.size())
        content.resize(offset + bytes.size(), '\0');
    content.replace(offset, bytes.size(), bytes);
}

void ApplyResize(QByteArray& content, qint64 size)
{
    content.resize(size, '\0');
}

bool CoinToss(std::mt19937& random)
{
    return std::bernoulli_distribution(0.5)(random);
}

bool Within(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

bool InAnyOf(const QString& path, const std::set<QString>& folders)
{
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) { return Within(path, folder); });
}

}  // namespace

void PowerLossDisk::File::Write(qint64 offset, const QByteArray& bytes)
{
    Overwrite(content_, offset, bytes);
    unsynced_.push_back({offset, bytes, std::nullopt});
}

void PowerLossDisk::File::Resize(qint64 size)
{
    ApplyResize(content_, size);
    unsynced_.push_back({0, {}, size});
}

void PowerLossDisk::File::Sync()
{
    lasting_ = content_;
    unsynced_.clear();
}

QByteArray PowerLossDisk::File::Survivor(std::mt19937& random) const
{
    QByteArray survivor = lasting_;
    // Starting from the synced content, the later changes are replayed in order, each kept or lost
    // by its own toss, so a late one can survive without an earlier one.
    for (const Change& change : unsynced_) {
        if (change.size) {
            if (CoinToss(random))
                ApplyResize(survivor, *change.size);
            continue;
        }
        const qint64 end = change.offset + change.bytes.size();
        // Pieces are cut at sector borders of the file, not counted from the start of the write:
        // 1000 bytes at offset 300 fall into 300 to 512, 512 to 1024 and 1024 to 1300.
        for (qint64 from = change.offset; from < end; from = (from / kSectorSize + 1) * kSectorSize) {
            const qint64 to = std::min(end, (from / kSectorSize + 1) * kSectorSize);
            if (CoinToss(random))
                Overwrite(survivor, from, change.bytes.mid(from - change.offset, to - from));
        }
    }
    return survivor;
}

void PowerLossDisk::Place(const QString& path, const QByteArray& content)
{
    auto file = std::make_shared<File>();
    file->content_ = content;
    file->lasting_ = content;
    // Both maps share one File, which itself tells synced content from unsynced.
    names_[path] = file;
    lastingNames_[path] = file;
}

PowerLossDisk::FileRef PowerLossDisk::Find(const QString& path) const
{
    const auto found = names_.find(path);
    return found == names_.end() ? nullptr : found->second;
}

PowerLossDisk::FileRef PowerLossDisk::Create(const QString& path)
{
    auto file = std::make_shared<File>();
    // Only the present name moves to the new file. The lasting name may still hold the old one,
    // which a power loss can then bring back.
    names_[path] = file;
    return file;
}

void PowerLossDisk::Remove(const QString& path)
{
    names_.erase(path);
}

void PowerLossDisk::Rename(const QString& from, const QString& to)
{
    const auto found = names_.find(from);
    if (found == names_.end())
        return;
    // The reference is taken out first, because erasing the entry invalidates the iterator.
    FileRef file = found->second;
    names_.erase(found);
    names_[to] = std::move(file);
}

void PowerLossDisk::MakeFolder(const QString& path)
{
    madeFolders_.insert(path);
}

void PowerLossDisk::SyncFolder(const QString& folder)
{
    // Lasting names in the folder are dropped before the present ones are added, or removed files
    // would stay. Only direct children count, so a rename between two folders lasts fully once
    // both are synced.
    std::erase_if(lastingNames_, [&](const auto& entry) { return QFileInfo(entry.first).path() == folder; });
    for (const auto& [path, file] : names_) {
        if (QFileInfo(path).path() == folder)
            lastingNames_[path] = file;
    }
    for (const QString& made : madeFolders_) {
        if (QFileInfo(made).path() == folder)
            lastingFolders_.insert(made);
    }
}

std::set<QString> PowerLossDisk::FoldersLost(std::mt19937& random) const
{
    std::set<QString> lost;
    for (const QString& made : madeFolders_) {
        if (!lastingFolders_.contains(made) && CoinToss(random))
            lost.insert(made);
    }
    return lost;
}

// Each name that changed since its folder was last synced shows either its lasting
// state or its present one, independently of the others, unless a folder above it is lost.
std::map<QString, QByteArray> PowerLossDisk::AfterPowerLoss(std::mt19937& random) const
{
    const std::set<QString> foldersLost = FoldersLost(random);
    std::set<QString> paths;
    for (const auto& entry : names_)
        paths.insert(entry.first);
    for (const auto& entry : lastingNames_)
        paths.insert(entry.first);
    std::map<const File*, QByteArray> survivors;
    std::map<QString, QByteArray> left;
    for (const QString& path : paths) {
        const FileRef present = Find(path);
        const auto lasting = lastingNames_.find(path);
        const FileRef kept = lasting == lastingNames_.end() ? nullptr : lasting->second;
        // Null means that the name is absent in that state. After an unsynced rename from "a" to
        // "b", each name has its own toss, so the file may be left under either, both or neither.
        const FileRef file = present == kept || CoinToss(random) ? kept : present;
        if (!file || InAnyOf(path, foldersLost))
            continue;
        // One survivor is drawn for each file, so two names of the same file show the same
        // content.
        if (!survivors.contains(file.get()))
            survivors[file.get()] = file->Survivor(random);
        left[path] = survivors[file.get()];
    }
    return left;
}

void WriteFilesInto(const std::map<QString, QByteArray>& files, const QString& folder)
{
    for (const auto& [path, content] : files) {
        QFile file(folder + QLatin1Char('/') + QFileInfo(path).fileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }
}

void WriteFilesUnder(const std::map<QString, QByteArray>& files, const QString& from, const QString& to)
{
    for (const auto& [path, content] : files) {
        if (!Within(path, from))
            continue;
        // With `from` "/x" and `to` "/t", "/x/y/z" lands at "/t/y/z".
        const QString place = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(place).path());
        QFile file(place);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }
}
