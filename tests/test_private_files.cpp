/*
 * Checks how the settings code treats a hive by who may change it, its folder or the target of its
 * link. Each case points XDG_CONFIG_HOME at a folder of its own, lays out system.reg there, then
 * runs LoadSettings and SaveSettings. Results are read from five global settings and from the
 * disk. The globals outlive a load, so they are emptied before each one, or old values could pass
 * for loaded ones. A second test saves where no folder exists yet and checks the modes of what was
 * made.
 */
#include <gtest/gtest.h>

#include "file_contents.h"
#include "file_modes.h"

#include "app_paths.h"
#include "isolated_folders.h"
#include "ordinary_user.h"
#include "quintavo_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A hive that someone else put in place: the program must not take its values.
const QByteArray kIntrudersHive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n"
                                  "\"SMTPServer\"=\"smtp.intruso.example\"\n\"ONome\"=\"Intruso\"\n\"Disca\"=\"T\"\n\n";

// The order here must match AssignSettings and the three expected lists below, since they are
// compared by position.
QStringList Settings()
{
    return {SMTPServer, ExtLineNumber, ONome, OIMeio, Disca};
}

// QStringList::value gives an empty string past the end, so an empty list clears all five
// settings.
void AssignSettings(const QStringList& values)
{
    SMTPServer = values.value(0);
    ExtLineNumber = values.value(1);
    ONome = values.value(2);
    OIMeio = values.value(3);
    Disca = values.value(4);
}

// What a load leaves when the key cannot be opened: the defaults, not empty strings.
const QStringList kKeyMissing{QStringLiteral("localhost"), QString(), QStringLiteral("Seu Nome"),
                              QStringLiteral("seu.nome@example.com"), QStringLiteral("P")};
const QStringList kIntrudersValues{QStringLiteral("smtp.intruso.example"), QString(), QStringLiteral("Intruso"), QString(),
                                   QStringLiteral("T")};
const QStringList kUsersValues{QStringLiteral("smtp.usuario.example"), QStringLiteral("0"), QStringLiteral("Bia"),
                               QStringLiteral("bia@example.com"), QStringLiteral("P")};

void WriteFileWithMode(const QString& path, const QByteArray& bytes, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The umask may cut the mode a file is created with, so the exact mode is set afterwards.
    Chmod(path, mode);
}

// One way in which a hive comes to be another user's to change. `prepare` lays the
// hive out in the configuration folder given and returns the file that holds its
// bytes, which no save may change.
struct LooseHive {
    const char* name;
    bool onlyAsRoot;  // another user's file cannot be made without root
    std::function<QString(const QString& folder, const QString& scratch)> prepare;
};

QString PlainHive(const QString& folder, mode_t fileMode, mode_t folderMode)
{
    const QString hive = folder + QStringLiteral("/system.reg");
    WriteFileWithMode(hive, kIntrudersHive, fileMode);
    Chmod(folder, folderMode);
    return hive;
}

// The configuration folder stays at 0700, so that only the target or the target's folder is loose.
// The target is returned because it, not the link, holds the bytes.
QString LinkedHive(const QString& folder, const QString& scratch, mode_t targetMode, mode_t targetFolderMode)
{
    const QString targetFolder = scratch + QStringLiteral("/alvo");
    const QString target = targetFolder + QStringLiteral("/hive.reg");
    WriteFileWithMode(target, kIntrudersHive, targetMode);
    Chmod(targetFolder, targetFolderMode);
    EXPECT_TRUE(QDir().mkpath(folder));
    Chmod(folder, 0700);
    EXPECT_TRUE(QFile::link(target, folder + QStringLiteral("/system.reg")));
    return target;
}

// The modes keep the causes apart: 0606 lets others write but not the group, 0660 the group but
// not others.
const LooseHive kLooseHives[] = {
    {"the folder is open to everyone", false, [](const QString& f, const QString&) { return PlainHive(f, 0600, 0777); }},
    {"the folder is writable by the group", false, [](const QString& f, const QString&) { return PlainHive(f, 0600, 0770); }},
    {"the hive is writable by others", false, [](const QString& f, const QString&) { return PlainHive(f, 0606, 0700); }},
    {"the hive is writable by the group", false, [](const QString& f, const QString&) { return PlainHive(f, 0660, 0700); }},
    {"the hive links to a file others may write", false,
     [](const QString& f, const QString& s) { return LinkedHive(f, s, 0666, 0700); }},
    {"the hive links into a folder others may write", false,
     [](const QString& f, const QString& s) { return LinkedHive(f, s, 0600, 0777); }},
    {"the hive is another user's", true,
     [](const QString& f, const QString&) {
         const QString hive = PlainHive(f, 0600, 0700);
         GiveToOrdinaryUser(hive);
         return hive;
     }},
    {"the folder is another user's", true,
     [](const QString& f, const QString&) {
         const QString hive = PlainHive(f, 0600, 0700);
         GiveToOrdinaryUser(f);
         return hive;
     }},
};

class PrivateFilesOfTheProgram : public IsolatedFolders {
protected:
    // A configuration folder of its own for each case, so that the cases do not meet.
    QString UseConfigurationHome(const QString& name)
    {
        const QString home = Scratch() + QLatin1Char('/') + name;
        // The variable holds for the whole process, so the loads and saves that follow use this
        // folder until the next call. The folder itself is not created here.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        return home;
    }
};

}  // namespace

// The same hive in a folder of the user's alone is read, so that each case below
// differs from it only in who may change the file or its folder.
TEST_F(PrivateFilesOfTheProgram, AHiveOthersMayChangeIsAKeyThatCannotBeOpened)
{
    const QString trusted = UseConfigurationHome(QStringLiteral("confiavel")) + QStringLiteral("/quintavo");
    ASSERT_TRUE(QDir().mkpath(trusted));
    PlainHive(trusted, 0600, 0700);
    AssignSettings({});
    LoadSettings();
    ASSERT_EQ(Settings(), kIntrudersValues);

    int number = 0;
    for (const LooseHive& loose : kLooseHives) {
        SCOPED_TRACE(loose.name);
        if (loose.onlyAsRoot && ::geteuid() != 0)
            continue;
        const QString home = UseConfigurationHome(QStringLiteral("caso-%1").arg(++number));
        const QString folder = home + QStringLiteral("/quintavo");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString holder = loose.prepare(folder, home);
        // Taken before the save and with hidden names, so that a temporary or replacement file
        // left behind would show. For a linked hive this lists the target's folder, not the
        // configuration folder.
        const QStringList entries = QDir(QFileInfo(holder).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden);

        AssignSettings({});
        LoadSettings();
        EXPECT_EQ(Settings(), kKeyMissing);

        AssignSettings(kUsersValues);
        SaveSettings();
        // A save that writes nothing to the hive must still leave the values in memory as the user
        // set them.
        EXPECT_EQ(Settings(), kUsersValues);
        EXPECT_EQ(ReadFile(holder), kIntrudersHive);
        EXPECT_EQ(QDir(QFileInfo(holder).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden), entries);
    }
}

TEST_F(PrivateFilesOfTheProgram, UnderUmask000ASaveMakesTheFoldersItNeedsForTheUserAlone)
{
    const QString home = UseConfigurationHome(QStringLiteral("novo/config"));
    // With a umask of 0 nothing is cut from the modes asked for, so 0700 and 0600 must come from
    // the program itself. The umask belongs to the process and is put back before the checks.
    const mode_t saved = ::umask(0);
    AssignSettings(kUsersValues);
    SaveSettings();
    ::umask(saved);

    for (const QString& folder : {Scratch() + QStringLiteral("/novo"), home, home + QStringLiteral("/quintavo")})
        EXPECT_EQ(Mode(folder), mode_t{0700}) << folder.toStdString();
    EXPECT_EQ(Mode(AppPaths::HiveFile()), mode_t{0600});
    // Emptying the globals first proves that the values come back from the hive just written.
    AssignSettings({});
    LoadSettings();
    EXPECT_EQ(Settings(), kUsersValues);
}
