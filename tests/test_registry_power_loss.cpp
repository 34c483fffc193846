/*
 * Cuts the power at chosen moments during a series of hive saves and checks that no save reported
 * as done is lost. PowerLossFiles stands between TRegistry and the real disk: each call is carried
 * out there and mirrored in a model of what would survive. A first run without a cut counts the
 * changes, which gives the range for the cut points. Each round then saves into a fresh folder
 * until the power goes, writes the surviving files into a second folder, and reads the hive there
 * with an ordinary TRegistry.
 */
#include "isolated_folders.h"

#include "hive_files.h"
#include "power_loss_tally.h"
#include "power_switch.h"
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>

namespace {

constexpr int kRounds = 300;
// The saves are numbered 0 to 5, so a run that is never cut returns 5.
constexpr int kSaves = 6;
const QString kSettingsKey = QStringLiteral("\\SOFTWARE\\Quintavo 1.0");

// Makes every call the save makes on the real disk, but for the syncs, and tells a
// PowerLossDisk what each one changed. At the chosen change the power goes: the disk's
// state after the loss is kept, and that call and every later one fails.
class PowerLossFiles : public HiveFiles {
public:
    // Files already in the folder enter the model with their content, as a disk's state before the
    // first save. In a new folder there are none.
    PowerLossFiles(const QString& folder, int cutAt, unsigned seed) : power_(cutAt, seed)
    {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile existing(file.absoluteFilePath());
            if (existing.open(QIODevice::ReadOnly))
                power_.Disk().Place(file.absoluteFilePath(), existing.readAll());
        }
    }

    int Changes() const { return power_.Changes(); }
    bool PowerCut() const { return power_.PowerCut(); }
    const std::map<QString, QByteArray>& Left() const { return power_.Left(); }

    int Open(const QByteArray& path, int flags, mode_t mode) override
    {
        const QString name = QFile::decodeName(path);
        // Only an open that adds a file the model does not know counts as a change. Other opens
        // leave the disk as it is and merely fail once the power is gone.
        const bool creates = (flags & O_CREAT) && !power_.Disk().Find(name);
        if (creates ? !Change() : power_.PowerCut())
            return Failed();
        const int fd = HiveFiles::Open(path, flags, mode);
        // A folder is tracked with no file, which is how Sync later knows to sync a folder.
        if (fd >= 0)
            Track(fd, name, (flags & O_DIRECTORY) ? nullptr : creates ? power_.Disk().Create(name) : power_.Disk().Find(name));
        return fd;
    }

    int OpenTemporary(QByteArray& pattern) override
    {
        if (!Change())
            return Failed();
        // The call replaces the pattern with the real name, so the model can be told of the file
        // only afterwards.
        const int fd = HiveFiles::OpenTemporary(pattern);
        if (fd >= 0)
            Track(fd, QFile::decodeName(pattern), power_.Disk().Create(QFile::decodeName(pattern)));
        return fd;
    }

    // Reading changes nothing, so it is not counted as a point where the power may go, but it
    // fails after the cut.
    ssize_t Read(int fd, void* buffer, size_t size) override
    {
        return power_.PowerCut() ? Failed() : HiveFiles::Read(fd, buffer, size);
    }

    ssize_t Write(int fd, const void* buffer, size_t size) override
    {
        // Asked before the real write, so the write at which the power goes never reaches the real
        // disk.
        if (!Change())
            return Failed();
        const ssize_t count = HiveFiles::Write(fd, buffer, size);
        Opened& opened = open_[fd];
        // The model gets the bytes actually written, which may be fewer than asked: 100 of 150
        // move the offset to 100, where the caller's next write continues.
        if (count > 0 && opened.file) {
            opened.file->Write(opened.offset, QByteArray(static_cast<const char*>(buffer), count));
            opened.offset += count;
        }
        return count;
    }

    // The real disk is not asked to sync: only the model needs to know.
    int Sync(int fd) override
    {
        if (!Change())
            return Failed();
        // A sync that does not last still reports success, so the save cannot tell it from one
        // that does.
        if (!power_.SyncLasts())
            return 0;
        const Opened& opened = open_[fd];
        // File content and folder entries are synced apart, so a save that renames a file into
        // place needs the folder's sync too.
        if (opened.file)
            opened.file->Sync();
        else
            power_.Disk().SyncFolder(opened.path);
        return 0;
    }

    // Closing is no change and works even after the cut, so the real descriptors are released.
    int Close(int fd) override
    {
        open_.erase(fd);
        return HiveFiles::Close(fd);
    }

    int Rename(const QByteArray& from, const QByteArray& to) override
    {
        if (!Change())
            return Failed();
        // The real rename comes first, and the model follows only if it succeeded; otherwise the
        // two would disagree about which file has the name.
        const int result = HiveFiles::Rename(from, to);
        if (result == 0)
            power_.Disk().Rename(QFile::decodeName(from), QFile::decodeName(to));
        return result;
    }

    int Unlink(const QByteArray& path) override
    {
        if (!Change())
            return Failed();
        const int result = HiveFiles::Unlink(path);
        if (result == 0)
            power_.Disk().Remove(QFile::decodeName(path));
        return result;
    }

private:
    struct Opened {
        QString path;
        PowerLossDisk::FileRef file;  // null for a folder
        // Where the next write goes. Nothing here follows a seek, so writes are taken to run on
        // from the start of the file.
        qint64 offset = 0;
    };

    // Reports an I/O error the way the system calls do, through errno and -1.
    static int Failed()
    {
        errno = EIO;
        return -1;
    }

    // The system reuses descriptor numbers, so an entry is replaced whole and its offset starts at
    // 0 again.
    void Track(int fd, const QString& path, PowerLossDisk::FileRef file) { open_[fd] = Opened{path, std::move(file), 0}; }

    bool Change() { return power_.Change(); }

    PowerSwitch power_;
    std::map<int, Opened> open_;
};

QString ValueName(int save)
{
    return QStringLiteral("Valor%1").arg(save);
}

// Saves the settings key kSaves times, each time a value of its own and the counter,
// as the options dialog does; the number of the last save that returned, or -1.
int SaveUntilThePowerGoes(const QString& hive, HiveFiles& files)
{
    int lastReturned = -1;
    for (int save = 0; save < kSaves; ++save) {
        // A new registry for each save, so each one starts from what the file holds and not from
        // values kept in memory.
        TRegistry registry(hive, files);
        registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
        registry.SetLazyWrite(false);
        if (!registry.OpenKey(kSettingsKey, true))
            break;
        registry.WriteString(ValueName(save), QString::number(save));
        registry.WriteString(QStringLiteral("Contador"), QString::number(save));
        // Only a true result counts as returned. A save interrupted by the cut may or may not have
        // reached the disk, and neither outcome is a loss.
        if (!registry.CloseKey())
            break;
        lastReturned = save;
    }
    return lastReturned;
}

// The values lost: a returned save's own value missing, or the counter behind it. The
// hive must read, and so must hold the key the first save made.
QStringList Losses(const QString& hive, int lastReturned)
{
    // Uses the ordinary file calls, as a program started after the loss would.
    TRegistry registry(hive);
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    // With no save returned the hive may be missing or lack the key; after the first one that is
    // the loss of everything.
    if (!registry.OpenKey(kSettingsKey, false))
        return lastReturned < 0 ? QStringList() : QStringList{QStringLiteral("(a chave inteira)")};
    QStringList losses;
    for (int save = 0; save <= lastReturned; ++save) {
        if (registry.ReadString(ValueName(save)) != QString::number(save))
            losses << ValueName(save);
    }
    // The counter may be ahead, since a save can reach the disk before the cut stops it from
    // returning. With 3 the last returned, 4 passes and 2 is a loss. A missing counter reads as 0.
    const int counter = registry.ReadString(QStringLiteral("Contador")).value_or(QString()).toInt();
    if (lastReturned >= 0 && counter < lastReturned)
        losses << QStringLiteral("Contador");
    return losses;
}

using HivePowerLoss = IsolatedFolders;

TEST_F(HivePowerLoss, EveryReturnedSaveOutlivesAPowerLossAtAnyPoint)
{
    const QString uncutFolder = Scratch() + QStringLiteral("/uncut");
    ASSERT_TRUE(QDir().mkpath(uncutFolder));
    // With 0 as the cut point the run has to finish, which the next line checks by expecting the
    // last save's number.
    PowerLossFiles uncut(uncutFolder, 0, 0);
    ASSERT_EQ(SaveUntilThePowerGoes(uncutFolder + QStringLiteral("/system.reg"), uncut), kSaves - 1);
    const int changes = uncut.Changes();

    PowerLossTally tally(QStringLiteral("hive save"));
    SCOPED_TRACE(tally.Figures().toStdString());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString folder = Scratch() + QStringLiteral("/round-%1").arg(round);
        const QString after = folder + QStringLiteral("-after");
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(after));
        PowerLossFiles files(folder, tally.CutPoint(changes), tally.RoundSeed(round));
        const int lastReturned = SaveUntilThePowerGoes(folder + QStringLiteral("/system.reg"), files);
        // A round without a cut would prove nothing, so the chosen point must fall inside the
        // saves.
        ASSERT_TRUE(files.PowerCut());
        WriteFilesInto(files.Left(), after);
        const QStringList losses = Losses(after + QStringLiteral("/system.reg"), lastReturned);
        EXPECT_TRUE(losses.isEmpty()) << losses.join(QStringLiteral(", ")).toStdString();
        tally.Count(static_cast<int>(losses.size()), false);
        // Removed in each round, so that 300 pairs of folders do not pile up.
        QDir(folder).removeRecursively();
        QDir(after).removeRecursively();
    }
    std::printf("%s\n", qPrintable(tally.Figures()));
    EXPECT_EQ(tally.Lost(), 0);
}

}  // namespace
