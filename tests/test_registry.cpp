/*
 * Tests the registry against its text hive on a real disk: key paths, the reading rules, the exact
 * bytes a save leaves, file rights, and saves that overlap. The tests share one path: a hive is
 * laid down or left absent, a TRegistry opens a key, values are written, and CloseKey reports
 * whether the save worked. The result is then checked in the raw file, in the folder's listing, or
 * through a second TRegistry that has to load from disk. Tests about rights run the same open,
 * write and close sequence as an ordinary user and are skipped when that cannot be arranged.
 */
#include <gtest/gtest.h>

#include "file_contents.h"

#include "hive_fixture.h"
#include "ordinary_user.h"
#include "registry.h"
#include "registry_hive_text.h"

#include <QDateTime>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// The leading backslash makes the path start at the root key, whatever key is open. kSettingsPath
// is the same key as CurrentPath reports it, with the root's name in front.
const QString kSettingsKey = QStringLiteral("\\SOFTWARE\\Quintavo 1.0");
const QString kSettingsPath = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0");

// Whether someone waits for a flock on the folder, as the kernel lists it in /proc/locks
// ("-> FLOCK ... MAJOR:MINOR:INODE"): that is the moment a save is known to be waiting.
bool WaitUntilBlockedOnLock(const QString& folder)
{
    // The lock is identified by device and inode, not by path, so the folder must exist before
    // this is called.
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    // Device numbers are hexadecimal, padded to two digits, and the inode is decimal: major 8,
    // minor 1, inode 1234 gives "08:01:1234".
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(status.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(minor(status.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(status.st_ino)
                                .toLatin1();
    // Ten seconds bound the wait, so a save that never asks for the lock makes the test fail
    // instead of hang.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Opened anew on each pass, because the kernel produces the list when it is read.
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        // "->" marks a waiter, as opposed to the holder. Splitting the line compares whole fields,
        // so inode 123 does not match a line about inode 1234.
        for (const QByteArray& line : locks.readAll().split('\n'))
            if (line.contains("-> FLOCK") && line.split(' ').contains(file))
                return true;
        QThread::yieldCurrentThread();
    }
    return false;
}


// A plain TRegistry starts at HKEY_CURRENT_USER, so the root has to be set before the first
// OpenKey.
struct LocalMachine : TRegistry {
    LocalMachine() { SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE); }
};

class Registry : public HiveFixture {
protected:
    // The hive's folder as the ordinary user's own, which no one else may write, so that
    // only the file's own rights hold that user back.
    void HandHiveFolderToOrdinaryUser()
    {
        OpenFolderToOrdinaryUser(HiveFolder(), QDir::tempPath());
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(QFile::setPermissions(HiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        GiveToOrdinaryUser(HiveFolder());
    }

    // Hidden entries are listed because a save's temporary files start with a dot. Sorting by name
    // lets tests compare the whole list.
    QStringList FolderEntries() const
    {
        return QDir(HiveFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// The outcome of opening the hive as an ordinary user: whether that user could read
// the file at all, and whether each open succeeded.
QByteArray OpenAsOrdinaryUser(const QString& hive)
{
    // Each step runs even when the one before failed, so the result always has five digits, in the
    // order readable, loaded, opened, written, closed.
    QFile file(hive);
    const bool readable = file.open(QIODevice::ReadOnly);
    file.close();
    TRegistry loading(hive);
    loading.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    const bool loaded = loading.OpenKey(kSettingsKey, false);
    loading.CloseKey();
    TRegistry saving(hive);
    saving.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    const bool opened = saving.OpenKey(kSettingsKey, true);
    // Without an open key this write fails, so a refused open shows up as two zeros in a row.
    const bool written = saving.WriteString(QStringLiteral("ONome"), QStringLiteral("Intruso"));
    // CloseKey returns true when nothing is waiting to be saved, so a 1 here proves a save only if
    // the write before it succeeded too.
    const bool closed = saving.CloseKey();
    return QByteArray::number(readable) + QByteArray::number(loaded) + QByteArray::number(opened) +
           QByteArray::number(written) + QByteArray::number(closed);
}

}  // namespace

// Opening with false must neither create the file nor add the key to a hive that lacks it.
TEST_F(Registry, OpeningForLoadingNeverCreates)
{
    LocalMachine registry;
    EXPECT_FALSE(registry.OpenKey(kSettingsKey, false));
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_FALSE(QFileInfo::exists(Hive()));

    WriteHive("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Outro]\n");
    EXPECT_FALSE(registry.OpenKey(kSettingsKey, false));
    // CloseKey succeeds although the failed open left no key to let go.
    EXPECT_TRUE(registry.CloseKey());
    EXPECT_EQ(ReadFile(Hive()), QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Outro]\n"));
}

// Opening with true is enough to create the key: no value is written here, yet the closed hive
// holds the key's section.
TEST_F(Registry, OpeningForSavingCreatesTheKeyAndAPrivateFile)
{
    {
        LocalMachine registry;
        registry.SetLazyWrite(false);
        ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
        EXPECT_EQ(registry.CurrentPath(), kSettingsPath);
        EXPECT_TRUE(registry.CloseKey());
    }

    EXPECT_EQ(ReadFile(Hive()), QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\n"));
    // Qt reports the owner's rights and the current user's separately. They agree here because the
    // test owns the file: mode 0600 for the hive and 0700 for its folder.
    EXPECT_EQ(QFileInfo(Hive()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(HiveFolder()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // A new object has to load the key from the file, which shows that the text written can be
    // parsed again.
    LocalMachine again;
    EXPECT_TRUE(again.OpenKey(kSettingsKey, false));
}

// Checks both the escaped text on disk and the value read back, so an error made alike in writing
// and reading cannot hide.
TEST_F(Registry, WrittenValuesAreOnDiskWhenTheKeyIsLetGo)
{
    LocalMachine registry;
    registry.SetLazyWrite(false);
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    // Quotes and backslashes each get a backslash in front. The value ends in a backslash on
    // purpose: left as it is, it would escape the closing quote.
    EXPECT_TRUE(registry.WriteString(QStringLiteral("ONome"), QStringLiteral("João \"Jota\" C:\\")));
    // A null QString is stored as an empty string value, not skipped.
    EXPECT_TRUE(registry.WriteString(QStringLiteral("ExtLineNumber"), QString()));
    EXPECT_TRUE(registry.CloseKey());

    EXPECT_EQ(ReadFile(Hive()), QStringLiteral("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n"
                                               "\"ONome\"=\"João \\\"Jota\\\" C:\\\\\"\n"
                                               "\"ExtLineNumber\"=\"\"\n\n")
                                    .toUtf8());
    LocalMachine reader;
    ASSERT_TRUE(reader.OpenKey(kSettingsKey, false));
    EXPECT_EQ(reader.ReadString(QStringLiteral("ONome")), QStringLiteral("João \"Jota\" C:\\"));
    TRegDataInfo info;
    ASSERT_TRUE(reader.GetDataInfo(QStringLiteral("ExtLineNumber"), info));
    EXPECT_EQ(info.RegData, REG_SZ);
    // The size counts the terminating NUL, so even an empty string takes one byte.
    EXPECT_EQ(info.DataSize, 1);
}

// With no key open the write is refused at once, and no hive file appears.
TEST_F(Registry, WritingWithoutAnOpenKeyFails)
{
    LocalMachine registry;
    EXPECT_FALSE(registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana")));
    EXPECT_FALSE(QFileInfo::exists(Hive()));
}

// ReadString tells three results apart: the text, an empty string for a value that is absent or
// has no data, and nullopt for data of a type that is not a string.
TEST_F(Registry, ReadsAStringByTheProbeAndReadRule)
{
    // The hex forms give type and bytes directly, which allows strings no quoted value could
    // express: one with a NUL in the middle, and one with no NUL at the end.
    WriteHive("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n"
              "\"Texto\"=\"abc\"\n"
              "\"ComNul\"=hex(1):61,62,00,63,00\n"
              "\"SemNul\"=hex(1):61,62\n"
              "\"Expande\"=hex(2):25,48,4f,4d,45,25,00\n"
              "\"Vazio\"=hex(3):\n"
              "\"VazioNumero\"=hex(4):\n"
              "\"Numero\"=dword:00000019\n"
              "\"Binario\"=hex:61,00\n"
              "\"Lista\"=hex(7):61,00,00\n"
              "\"Desconhecido\"=hex(99):61,00\n"
              "\"Modem\"=\"/dev/ttyUSB0\"\n");
    struct Case {
        const char* name;
        std::optional<QString> expected;
    };
    // "ComNul" holds 61 62 00 63 00 and stops at the first NUL, giving "ab"; "SemNul" gives "ab"
    // without a terminator. "Expande" comes back as "%HOME%", not expanded. The two "Vazio" values
    // have binary and number types but no bytes, so they read as empty, while "Numero" and
    // "Binario" have bytes and are refused. A null QString equals an empty one, so the table does
    // not tell those two apart.
    const Case cases[] = {
        {"Texto", QStringLiteral("abc")},
        {"ComNul", QStringLiteral("ab")},
        {"SemNul", QStringLiteral("ab")},
        {"Expande", QStringLiteral("%HOME%")},
        {"Vazio", QString()},
        {"VazioNumero", QString()},
        {"Ausente", QString()},
        {"Numero", std::nullopt},
        {"Binario", std::nullopt},
        {"Lista", std::nullopt},
        {"Desconhecido", std::nullopt},
        {"Modem", QStringLiteral("/dev/ttyUSB0")},
    };
    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
    // The name is added to the message because all rows share one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(registry.ReadString(QString::fromLatin1(c.name)), c.expected) << c.name;
}

// The last argument of ReadData is the room the caller offers. Data that does not fit is refused,
// not cut short.
TEST_F(Registry, AReadFailsWhenTheDataDoesNotFitTheBuffer)
{
    WriteHive("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"A\"=\"abc\"\n");
    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
    TRegDataInfo info;
    // Asking for "a" finds "A": value names are matched without regard to case.
    ASSERT_TRUE(registry.GetDataInfo(QStringLiteral("a"), info));
    EXPECT_EQ(info.RegData, REG_SZ);
    // Three letters and the terminating NUL.
    EXPECT_EQ(info.DataSize, 4);

    quint32 type = REG_NONE;
    QByteArray data;
    // Three bytes are one too few and four are just enough, so the pair of calls pins the limit
    // exactly. The missing "B" fails however much room there is.
    EXPECT_FALSE(registry.ReadData(QStringLiteral("A"), type, data, 3));
    EXPECT_FALSE(registry.ReadData(QStringLiteral("B"), type, data, 100));
    ASSERT_TRUE(registry.ReadData(QStringLiteral("A"), type, data, 4));
    EXPECT_EQ(type, REG_SZ);
    // The explicit length 4 keeps the NUL in the expected bytes.
    EXPECT_EQ(data, QByteArray("abc", 4));
}

// The same path exists under two roots with different values, so a lookup under the wrong root
// would return the wrong text instead of passing unnoticed.
TEST_F(Registry, KeyPathsAreAbsoluteFromTheRootOrRelativeToTheOpenKey)
{
    WriteHive("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"A\"=\"maquina\"\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Quintavo 1.0]\n\"A\"=\"usuario\"\n");
    LocalMachine registry;
    // The hive has no section for SOFTWARE itself; it exists only as the parent of a listed key,
    // and still opens. The trailing backslash leaves no trace in CurrentPath below.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\"), false));
    // Without a leading backslash the name is looked up below the open key, here SOFTWARE.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Quintavo 1.0"), false));
    EXPECT_EQ(registry.CurrentPath(), kSettingsPath);
    EXPECT_EQ(registry.ReadString(QStringLiteral("A")), QStringLiteral("maquina"));

    TRegistry user;
    EXPECT_EQ(user.RootKey(), RegistryRoot::HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    EXPECT_EQ(user.ReadString(QStringLiteral("A")), QStringLiteral("usuario"));
    // The absolute path now starts at HKEY_USERS, where the hive has nothing, so the open that
    // worked a moment ago fails.
    user.SetRootKey(RegistryRoot::HKEY_USERS);
    EXPECT_FALSE(user.OpenKey(kSettingsKey, false));
}

// A deletion reaches the file without a CloseKey, since the hive is read straight after DeleteKey.
TEST_F(Registry, DeletingAKeyRemovesItFromTheFileAndAMissingKeyIsAlreadyDeleted)
{
    // The key to keep has a name that begins the deleted one's, so matching by mere prefix would
    // remove too much. The subkey "Mais" has to go with its parent.
    const QByteArray programs = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"A\"=\"maquina\"\n\n";
    WriteHive(programs + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0 Sincronia]\n\"URL\"=\"https://ex.com/\"\n\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0 Sincronia\\Mais]\n\"B\"=\"b\"\n\n");
    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE"), false));
    EXPECT_TRUE(registry.DeleteKey(QStringLiteral("Quintavo 1.0 Sincronia")));
    // DeleteKey also lets go of the key that was open, so a relative path after it would no longer
    // start at SOFTWARE.
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_EQ(ReadFile(Hive()), programs);
    EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\Quintavo 1.0 Sincronia"), false));

    // Deleting a key that is not there counts as success and leaves the bytes as they were.
    EXPECT_TRUE(registry.DeleteKey(QStringLiteral("\\SOFTWARE\\Outro")));
    EXPECT_EQ(ReadFile(Hive()), programs);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("system.reg")});
}

// Compares the saved hive line by line with the recorded one, so that a lost, moved or reformatted
// line anywhere shows up.
TEST_F(Registry, ASaveKeepsEveryOtherKeyValueAndLine)
{
    const QByteArray original = RecordedHive(QStringLiteral("windows_export.reg"));
    // Group and others may read the file at first; the save has to narrow that to the owner alone.
    WriteHive(original, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    LocalMachine registry;
    registry.SetLazyWrite(false);
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
    registry.WriteString(QStringLiteral("Modem"), QStringLiteral("/dev/ttyS0"));
    ASSERT_TRUE(registry.CloseKey());

    // The recording is Windows-1252 and the saved file is read as UTF-8, so comparing the decoded
    // lines checks that accented text survives the change of encoding.
    QStringList expected = HiveText::DecodeWindows1252(original).split(QStringLiteral("\r\n"));
    // A changed value keeps its place. A new one goes right after the "Disca" line, so both
    // expected lines must be present in the recording.
    expected.replace(expected.indexOf(QStringLiteral("\"ONome\"=\"José Conceição\"")), QStringLiteral("\"ONome\"=\"Ana\""));
    expected.insert(expected.indexOf(QStringLiteral("\"Disca\"=\"T\"")) + 1, QStringLiteral("\"Modem\"=\"/dev/ttyS0\""));
    // Splitting at CR LF also checks the line ends: a new line ended by LF alone would stay joined
    // to the next one and differ.
    EXPECT_EQ(QString::fromUtf8(ReadFile(Hive())).split(QStringLiteral("\r\n")), expected);
    EXPECT_EQ(QFileInfo(Hive()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("system.reg")}));
}

// Opening for saving must not by itself cause a rewrite. One would show, since a save changes the
// recording's encoding and narrows its rights.
TEST_F(Registry, LettingGoWithoutWritingLeavesTheFileAlone)
{
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    WriteHive(RecordedHive(QStringLiteral("windows_export.reg")), shared);

    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, false));
    // The key already exists, so this open has nothing to create and CloseKey has nothing to save.
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    EXPECT_TRUE(registry.CloseKey());

    EXPECT_EQ(ReadFile(Hive()), RecordedHive(QStringLiteral("windows_export.reg")));
    // The User flags are added because Qt also reports what the current user may do, and that user
    // owns the file.
    EXPECT_EQ(QFileInfo(Hive()).permissions(), shared | QFile::ReadUser | QFile::WriteUser);
}

// Two rounds with different broken files show that the second copy gets its own number and does
// not overwrite the first.
TEST_F(Registry, AnUnparsableFileIsKeptAsideBeforeASaveReplacesIt)
{
    const QByteArray first = RecordedHive(QStringLiteral("unparsable.reg"));
    const QByteArray second = RecordedHive(QStringLiteral("truncated.reg"));
    WriteHive(first);
    {
        LocalMachine registry;
        // Loading from a broken file is refused, while saving treats it as a hive to start afresh.
        EXPECT_FALSE(registry.OpenKey(kSettingsKey, false));
        ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
        registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
        ASSERT_TRUE(registry.CloseKey());
    }
    // Breaks the hive again after a good save, so that the next save has to set aside a second
    // file.
    WriteHive(second);
    {
        LocalMachine registry;
        ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
        registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Bia"));
        ASSERT_TRUE(registry.CloseKey());
    }

    EXPECT_EQ(ReadFile(Hive() + QStringLiteral(".ilegivel-1")), first);
    EXPECT_EQ(ReadFile(Hive() + QStringLiteral(".ilegivel-2")), second);
    // The copy is as private as the hive, since it may hold the same values.
    EXPECT_EQ(QFileInfo(Hive() + QStringLiteral(".ilegivel-1")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    LocalMachine reader;
    ASSERT_TRUE(reader.OpenKey(kSettingsKey, false));
    // The hive that replaced the broken file can be read again and holds the last save's value.
    EXPECT_EQ(reader.ReadString(QStringLiteral("ONome")), QStringLiteral("Bia"));
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("system.reg"), QStringLiteral("system.reg.ilegivel-1"),
                                            QStringLiteral("system.reg.ilegivel-2")}));
}

// Renaming a temporary file onto the link's own path would replace the link with a plain file, so
// the save has to work on the file it points to.
TEST_F(Registry, AHiveThatIsALinkIsWrittenWhereTheLinkPoints)
{
    const QString target = Scratch() + QStringLiteral("/hive.reg");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n");
    file.close();
    // QFile::link does not create missing folders, so the hive's folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(HiveFolder()));
    ASSERT_TRUE(QFile::link(target, Hive()));

    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
    ASSERT_TRUE(registry.CloseKey());

    EXPECT_TRUE(QFileInfo(Hive()).isSymLink());
    EXPECT_TRUE(ReadFile(target).contains("\"ONome\"=\"Ana\""));
}

// Reading rights alone are not enough, even to open the key for loading: the plain file read
// works, yet both opens are refused.
TEST_F(Registry, AFileTheUserMayReadButNotWriteRefusesBothOpens)
{
    const QByteArray original = RecordedHive(QStringLiteral("windows_export.reg"));
    WriteHive(original, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    HandHiveFolderToOrdinaryUser();

    // The path is captured by value, worked out before the code runs as the other user.
    const OtherUserRun run = RunAsOrdinaryUser([hive = Hive()] { return OpenAsOrdinaryUser(hive); });
    // No output means the ordinary user could not be used here; that says nothing about the
    // registry, so the test is skipped.
    if (!run.output)
        GTEST_SKIP() << run.whyNot.toStdString();

    // 1 for the readable file, three zeros for the load, the open and the write, and a final 1
    // because CloseKey had nothing to save.
    EXPECT_EQ(*run.output, QByteArray("10001")) << "readable, loaded, opened, written, closed";
    EXPECT_EQ(ReadFile(Hive()), original);
}

TEST_F(Registry, AFileTheUserMayNotReadRefusesBothOpens)
{
    const QByteArray original = RecordedHive(QStringLiteral("windows_export.reg"));
    // The owner may write but no one may read, so the first digit turns to 0 as well.
    WriteHive(original, QFile::WriteOwner);
    HandHiveFolderToOrdinaryUser();

    const OtherUserRun run = RunAsOrdinaryUser([hive = Hive()] { return OpenAsOrdinaryUser(hive); });
    if (!run.output)
        GTEST_SKIP() << run.whyNot.toStdString();

    EXPECT_EQ(*run.output, QByteArray("00001")) << "readable, loaded, opened, written, closed";
    // The test may be that ordinary user itself: it reads the file back once it may.
    ASSERT_TRUE(QFile::setPermissions(Hive(), QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ReadFile(Hive()), original);
}

// File and folder rights are split: the user owns a file that can be read and written, in a folder
// where nothing can be created or renamed.
TEST_F(Registry, AFailedSaveLeavesTheOldFileWhole)
{
    const QByteArray original = RecordedHive(QStringLiteral("windows_export.reg"));
    WriteHive(original);
    GiveToOrdinaryUser(Hive());
    HandHiveFolderToOrdinaryUser();
    // Write permission is taken away last, after the hand-over has set the folder's rights.
    ASSERT_TRUE(QFile::setPermissions(HiveFolder(), QFile::ReadOwner | QFile::ExeOwner));

    const OtherUserRun run = RunAsOrdinaryUser([hive = Hive()] { return OpenAsOrdinaryUser(hive); });
    // Restored before any check or skip can leave the test, so the folder is writable again on
    // every way out.
    QFile::setPermissions(HiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!run.output)
        GTEST_SKIP() << run.whyNot.toStdString();

    // Only the last digit is 0: the open and the write succeed, and the failure first shows in
    // CloseKey. A caller who ignores its result would not learn that the save was lost.
    EXPECT_EQ(*run.output, QByteArray("11110")) << "readable, loaded, opened, written, closed";
    EXPECT_EQ(ReadFile(Hive()), original);
    // The failed save leaves no temporary file behind.
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("system.reg")}));
}

// The sync's set-up command writes the same hive as the options dialog: each save
// must keep what the other wrote since it opened the key.
TEST_F(Registry, TwoWritersAtOnceKeepEachOthersValues)
{
    WriteHive(RecordedHive(QStringLiteral("windows_export.reg")));
    LocalMachine dialog;
    LocalMachine setUp;
    // Both keys are opened before either writes, so neither registry has seen the other's change
    // when it opened.
    ASSERT_TRUE(dialog.OpenKey(kSettingsKey, true));
    ASSERT_TRUE(setUp.OpenKey(QStringLiteral("\\SOFTWARE\\Quintavo 1.0\\CardDAV"), true));
    dialog.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
    setUp.WriteString(QStringLiteral("Servidor"), QStringLiteral("https://dav.example.com/"));
    // The dialog closes last, over a file setUp has already changed. Writing back the hive as it
    // was at opening would drop the CardDAV key.
    ASSERT_TRUE(setUp.CloseKey());
    ASSERT_TRUE(dialog.CloseKey());

    LocalMachine reader;
    ASSERT_TRUE(reader.OpenKey(kSettingsKey, false));
    EXPECT_EQ(reader.ReadString(QStringLiteral("ONome")), QStringLiteral("Ana"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("Disca")), QStringLiteral("T")) << "an untouched value";
    // A relative path, resolved below the settings key that the reader has open.
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("CardDAV"), false));
    EXPECT_EQ(reader.ReadString(QStringLiteral("Servidor")), QStringLiteral("https://dav.example.com/"));
}

// Four files differ from each other in name or age, and only the one that is both this hive's
// temporary file and old may go.
TEST_F(Registry, ASaveRemovesOnlyTemporaryFilesAbandonedAnHourAgo)
{
    WriteHive(RecordedHive(QStringLiteral("windows_export.reg")));
    const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
    // The first is old and goes. The second has the same form of name but is new, so a save may
    // still be using it. The third is a kept copy of a broken hive, and the fourth belongs to
    // another hive; both stay although they are two hours old.
    for (const QString& name : {QStringLiteral(".system.reg.Ab12Cd"), QStringLiteral(".system.reg.Xy34Zw"),
                                QStringLiteral("system.reg.ilegivel-1"), QStringLiteral(".outro.reg.Ab12Cd")}) {
        QFile file(HiveFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("REGEDIT4\n");
        // Written out before the time is set; otherwise the buffered bytes would reach the file on
        // closing and make it look new.
        file.flush();
        if (name != QStringLiteral(".system.reg.Xy34Zw")) {
            ASSERT_TRUE(file.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
        }
    }

    LocalMachine registry;
    ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
    registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
    ASSERT_TRUE(registry.CloseKey());

    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral(".outro.reg.Ab12Cd"), QStringLiteral(".system.reg.Xy34Zw"),
                                            QStringLiteral("system.reg"), QStringLiteral("system.reg.ilegivel-1")}));
}

// A save that is running holds the folder's lock until it has renamed its temporary
// file: a second save waits for it, leaves that file alone however old it is, and then
// keeps what the first one wrote.
TEST_F(Registry, ASaveWaitsForARunningSaveAndKeepsWhatItWrote)
{
    WriteHive(RecordedHive(QStringLiteral("windows_export.reg")));
    // Named like a temporary file and two hours old, so without the lock the second save would
    // take it for an abandoned one and remove it.
    const QString running = HiveFolder() + QStringLiteral("/.system.reg.Ab12Cd");
    {
        QFile file(running);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"Modem\"=\"/dev/ttyS1\"\n");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    // A flock belongs to the open file description, not to the process, so a save in another
    // thread that opens the folder itself has to wait for this one.
    const int folderLock = ::open(QFile::encodeName(HiveFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderLock, 0);
    ASSERT_EQ(::flock(folderLock, LOCK_EX), 0);

    std::atomic<bool> saved = false;
    std::thread second([&] {
        LocalMachine registry;
        registry.OpenKey(kSettingsKey, true);
        registry.WriteString(QStringLiteral("ONome"), QStringLiteral("Ana"));
        saved = registry.CloseKey();
    });
    // Everything checked before the close below relies on the second save being stopped at the
    // lock, so the test waits for the kernel to say so.
    ASSERT_TRUE(WaitUntilBlockedOnLock(HiveFolder())) << "the second save waits for the folder's lock";
    EXPECT_TRUE(QFileInfo::exists(running)) << "the running save's file is left alone";
    EXPECT_FALSE(ReadFile(Hive()).contains("\"ONome\"=\"Ana\"")) << "the second save waits";
    // Renamed while the lock is still held, in the order a real save follows. Releasing first
    // would let the second save start from the old hive.
    EXPECT_EQ(::rename(QFile::encodeName(running).constData(), QFile::encodeName(Hive()).constData()), 0);
    ::close(folderLock);
    second.join();

    EXPECT_TRUE(saved);
    LocalMachine reader;
    ASSERT_TRUE(reader.OpenKey(kSettingsKey, false));
    // This value exists only in the file renamed during the wait, so the second save must take the
    // hive's content after it gets the lock.
    EXPECT_EQ(reader.ReadString(QStringLiteral("Modem")), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("ONome")), QStringLiteral("Ana"));
}
