/*
 * Checks how LoadSettings and SaveSettings move five global strings between memory and a
 * registry-style text file, the hive. Most tests write hive bytes, load them and compare a
 * Settings snapshot of the globals with the expected one. Because the globals outlive a test, the
 * fixture blanks them first, and LoadFrom blanks them again before each load. The last test does
 * its load and save through RunAsOrdinaryUser, whose result comes back as bytes, so snapshots are
 * serialized there and parsed again afterwards.
 */
#include <gtest/gtest.h>

#include "file_contents.h"

#include "hive_fixture.h"
#include "ordinary_user.h"
#include "quintavo_settings.h"
#include "registry_hive_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// A snapshot of the five globals, so that one EXPECT_EQ covers a whole load. Member order matters:
// the expected values, Current and Deserialized all fill it by position.
struct Settings {
    QString smtpServer;
    QString extLineNumber;
    QString oNome;
    QString oIMeio;
    QString disca;

    // QString treats null and empty as equal, so an expected QString() also matches a value loaded
    // as an empty string.
    friend bool operator==(const Settings&, const Settings&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Settings& s)
    {
        // Only the first 40 UTF-16 units of the name are printed, which keeps a failure with a
        // huge name readable.
        return out << '{' << s.smtpServer.toStdString() << " | " << s.extLineNumber.toStdString() << " | "
                   << s.oNome.left(40).toStdString() << " | " << s.oIMeio.toStdString() << " | " << s.disca.toStdString()
                   << '}';
    }
};

// What a load gives when the key as a whole can't be had: no file, or one that can't be parsed. It
// differs from a key that is present but empty, where the server, name and address are empty and
// only Disca still becomes P.
const Settings kKeyMissing{QStringLiteral("localhost"), QString(), QStringLiteral("Seu Nome"),
                           QStringLiteral("seu.nome@example.com"), QStringLiteral("P")};

Settings Current()
{
    return {SMTPServer, ExtLineNumber, ONome, OIMeio, Disca};
}

void Assign(const Settings& s)
{
    SMTPServer = s.smtpServer;
    ExtLineNumber = s.extLineNumber;
    ONome = s.oNome;
    OIMeio = s.oIMeio;
    Disca = s.disca;
}

QByteArray Serialized(const Settings& s)
{
    // An empty member still takes a line of its own, so the text splits back into five parts. This
    // holds as long as no member contains a newline.
    return QStringList({s.smtpServer, s.extLineNumber, s.oNome, s.oIMeio, s.disca}).join(QLatin1Char('\n')).toUtf8();
}

Settings Deserialized(const QByteArray& bytes)
{
    const QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Any other count gives an all-empty Settings, which differs from the expected values, so a
    // garbled report fails the comparison instead of indexing past the list.
    if (parts.size() != 5)
        return {};
    return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}


QByteArray QuintavoKey(const QByteArray& values)
{
    // The values are appended as they are, so each one must be a complete line with its own
    // newline.
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n" + values;
}

class SettingsStore : public HiveFixture {
protected:
    void SetUp() override
    {
        HiveFixture::SetUp();
        Assign({});
    }

    Settings LoadFrom(const QByteArray& hive)
    {
        WriteHive(hive);
        // Without this, a value the load fails to set would keep what the previous case left and
        // could pass unnoticed.
        Assign({});
        LoadSettings();
        return Current();
    }
};

}  // namespace

TEST_F(SettingsStore, FirstRunTakesTheKeyMissingDefaults)
{
    LoadSettings();

    EXPECT_EQ(Current(), kKeyMissing);
    // Loading only reads: the defaults must not be written out as a new file.
    EXPECT_FALSE(QFileInfo::exists(Hive()));
}

TEST_F(SettingsStore, LoadsHiveFilesAsTheReadingRuleSays)
{
    struct Case {
        const char* fixture;
        Settings expected;
    };
    // A value that is absent from a readable key becomes empty, or P for Disca, while an
    // unparsable file gives the key-missing defaults as a whole. Names between percent signs, such
    // as %SMTP_HOST%, are expected back unexpanded.
    const Case cases[] = {
        {"empty_key.reg", {QString(), QString(), QString(), QString(), QStringLiteral("P")}},
        {"missing_values.reg", {QStringLiteral("smtp.example.net"), QString(), QString(), QString(), QStringLiteral("P")}},
        {"typed_values.reg",
         {QStringLiteral("localhost"), QStringLiteral("9"), QStringLiteral("Maria da Penha"),
          QStringLiteral("seu.email@example.org"), QStringLiteral("T")}},
        {"size_zero.reg", {QString(), QString(), QString(), QString(), QStringLiteral("P")}},
        {"nul_and_expand.reg",
         {QStringLiteral("%SMTP_HOST%.example.net"), QString(), QStringLiteral("Ana"),
          QStringLiteral("%USERNAME%@example.net"), QStringLiteral("T")}},
        {"unknown_types.reg",
         {QStringLiteral("localhost"), QString(), QStringLiteral("Seu Nome"), QStringLiteral("seu.email@example.org"),
          QStringLiteral("P")}},
        {"escapes.reg",
         {QStringLiteral("smtp\\interno\\correio"), QStringLiteral("\""), QStringLiteral("José \"Zé\" da Silva \\ Filho"),
          QStringLiteral("ze@example.net"), QStringLiteral("P")}},
        {"utf8_first_character.reg",
         {QStringLiteral("correio.example.net"), QStringLiteral("é"), QStringLiteral("Zoë Ñandú"),
          QStringLiteral("zoe@example.net"), QStringLiteral("P")}},
        {"ansi_first_character.reg",
         {QString(), QStringLiteral("é"), QStringLiteral("Gonçalves"), QString(), QStringLiteral("T")}},
        {"windows_export.reg",
         {QStringLiteral("smtp.exemplo.com.br"), QStringLiteral("0"), QStringLiteral("José Conceição"),
          QStringLiteral("jose.conceicao@example.net"), QStringLiteral("T")}},
        {"windows_export_v5.reg",
         {QStringLiteral("%USERDOMAIN%.example.net"), QStringLiteral("9"), QStringLiteral("Joana D'Ávila"),
          QStringLiteral("joana@example.net"), QStringLiteral("P")}},
        {"unparsable.reg", kKeyMissing},
        {"truncated.reg", kKeyMissing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadFrom(RecordedHive(QString::fromLatin1(c.fixture))), c.expected) << c.fixture;
}

TEST_F(SettingsStore, AnEmptyOrBinaryFileGivesTheKeyMissingDefaults)
{
    // The fixed seed makes the noise the same on every run, so a failure can be repeated.
    QRandomGenerator generator(5);
    QByteArray noise(65536, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    // The third input starts with a proper header line, so a correct header alone must not make
    // the rest acceptable.
    for (const QByteArray& bytes : {QByteArray(), noise, QByteArray("REGEDIT4\n") + noise})
        EXPECT_EQ(LoadFrom(bytes), kKeyMissing) << bytes.left(20).toHex().toStdString();
}

TEST_F(SettingsStore, DiscaKeepsTheFirstCharacterOnlyWhenItIsTOrP)
{
    struct Case {
        QByteArray line;
        const char* expected;
    };
    // Case and leading spaces count: "t" and " T" both give P. The bytes 54,6f,6d,00 spell "Tom"
    // and give T, but dword:54 is a number, so it gives P although 0x54 is the code of T.
    const Case cases[] = {
        {"\"Disca\"=\"T\"\n", "T"},     {"\"Disca\"=\"P\"\n", "P"},    {"\"Disca\"=\"Tom\"\n", "T"},
        {"\"Disca\"=\"Pulso\"\n", "P"}, {"\"Disca\"=\"t\"\n", "P"},    {"\"Disca\"=\"p\"\n", "P"},
        {"\"Disca\"=\"X\"\n", "P"},     {"\"Disca\"=\"\"\n", "P"},     {"\"Disca\"=\" T\"\n", "P"},
        {"\"Outro\"=\"T\"\n", "P"},     {"\"Disca\"=dword:54\n", "P"}, {"\"Disca\"=hex(2):54,6f,6d,00\n", "T"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadFrom(QuintavoKey(c.line)).disca, QString::fromLatin1(c.expected)) << c.line.toStdString();
}

TEST_F(SettingsStore, ExtLineNumberKeepsItsFirstCharacter)
{
    struct Case {
        QString stored;
        QString expected;
    };
    // A character here is a whole code point. The emoji takes two UTF-16 units, and keeping only
    // the first unit would leave half a pair. A leading space is kept, not skipped.
    const Case cases[] = {
        {QStringLiteral("90"), QStringLiteral("9")}, {QString(), QString()},
        {QStringLiteral(" 0"), QStringLiteral(" ")}, {QStringLiteral("ção"), QStringLiteral("ç")},
        {QStringLiteral("😀1"), QStringLiteral("😀")},
    };
    for (const Case& c : cases) {
        const QByteArray line = "\"ExtLineNumber\"=\"" + c.stored.toUtf8() + "\"\n";
        EXPECT_EQ(LoadFrom(QuintavoKey(line)).extLineNumber, c.expected) << line.toStdString();
    }
}

TEST_F(SettingsStore, LoadsATenMegabyteValue)
{
    const QByteArray big(10 * 1024 * 1024, 'N');

    const Settings loaded = LoadFrom(QuintavoKey("\"ONome\"=\"" + big + "\"\n\"Disca\"=\"T\"\n"));

    // The letter N is one byte in the file and one unit in the QString, so the two sizes can be
    // compared directly. Disca stands after the long value and shows that reading went on past it.
    EXPECT_EQ(loaded.oNome.size(), big.size());
    EXPECT_EQ(loaded.disca, QStringLiteral("T"));
}

TEST_F(SettingsStore, ASaveWritesTheFiveValuesInOrderAndALoadReadsThemBack)
{
    // The name ends in a backslash on purpose: written unescaped, it would swallow the closing
    // quote. The empty ExtLineNumber must be written as an empty string, not left out.
    const Settings chosen{QStringLiteral("smtp.example.net"), QString(), QStringLiteral("Zé \"Bigode\" C:\\"),
                          QStringLiteral("ze@example.net"), QStringLiteral("T")};
    Assign(chosen);

    SaveSettings();

    EXPECT_EQ(Current(), chosen);
    EXPECT_EQ(ReadFile(Hive()), QuintavoKey("\"SMTPServer\"=\"smtp.example.net\"\n"
                                            "\"ExtLineNumber\"=\"\"\n"
                                            "\"ONome\"=\"Zé \\\"Bigode\\\" C:\\\\\"\n"
                                            "\"OIMeio\"=\"ze@example.net\"\n"
                                            "\"Disca\"=\"T\"\n\n"));
    // Qt reports the owner's rights a second time as the current user's, so this means read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(QFileInfo(Hive()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Blanked so that the match below can only come from the file.
    Assign({});
    LoadSettings();
    EXPECT_EQ(Current(), chosen);
}

TEST_F(SettingsStore, ASaveKeepsEveryOtherKeyAndValue)
{
    // Adds a value that Settings has no member for, so a save that wrote only its own five would
    // lose it.
    WriteHive(RecordedHive(QStringLiteral("windows_export.reg")) + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\r\n"
                                                                   "\"Modem\"=\"/dev/ttyUSB0\"\r\n");
    LoadSettings();
    ONome = QStringLiteral("Ana");

    SaveSettings();

    const QString written = QString::fromUtf8(ReadFile(Hive()));
    // The fixture is decoded from Windows-1252, while the saved file is read as UTF-8. Both become
    // QString, so the comparison is of text and not of bytes.
    QString expected = HiveText::DecodeWindows1252(ReadFile(QStringLiteral(QUINTAVO_FIXTURES "/settings/windows_export.reg")));
    expected.replace(QStringLiteral("José Conceição"), QStringLiteral("Ana"));
    EXPECT_TRUE(written.startsWith(expected)) << written.toStdString();
    EXPECT_TRUE(written.endsWith(QStringLiteral("\"Modem\"=\"/dev/ttyUSB0\"\r\n"))) << written.toStdString();
}

TEST_F(SettingsStore, ASaveOverAnUnparsableFileKeepsItsContentAside)
{
    const QByteArray original = RecordedHive(QStringLiteral("truncated.reg"));
    WriteHive(original);
    LoadSettings();
    EXPECT_EQ(Current(), kKeyMissing);

    SaveSettings();

    EXPECT_EQ(ReadFile(Hive() + QStringLiteral(".ilegivel-1")), original);
    Assign({});
    LoadSettings();
    EXPECT_EQ(Current(), kKeyMissing);
    // The reload alone proves little, since an unparsable file gives the same defaults. Finding
    // the address in the file shows that the defaults were really written.
    EXPECT_TRUE(ReadFile(Hive()).contains("\"OIMeio\"=\"seu.nome@example.com\""));
}

// As an ordinary user: load, report what was loaded, choose new values, save, and
// report what memory holds then.
QByteArray LoadAndSaveAsOrdinaryUser()
{
    LoadSettings();
    const QByteArray loaded = Serialized(Current());
    const Settings chosen{QStringLiteral("novo.example.net"), QStringLiteral("0"), QStringLiteral("Novo"),
                          QStringLiteral("novo@example.net"), QStringLiteral("T")};
    Assign(chosen);
    SaveSettings();
    // The NUL parts the two snapshots, because newlines already separate the members inside each.
    return loaded + '\0' + Serialized(Current());
}

TEST_F(SettingsStore, AFileTheUserMayNotWriteGivesDefaultsAndTakesNoSave)
{
    // One round has a file that can be read but not written, the other a file with no read right
    // at all.
    for (const QFile::Permissions permissions :
         {QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, QFile::Permissions(QFile::WriteOwner)}) {
        const QByteArray original = RecordedHive(QStringLiteral("windows_export.reg"));
        WriteHive(original, permissions);
        // The folder is that user's alone: only the file's own rights hold them back.
        OpenFolderToOrdinaryUser(HiveFolder(), QDir::tempPath());
        ASSERT_TRUE(QFile::setPermissions(HiveFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        GiveToOrdinaryUser(HiveFolder());

        const OtherUserRun run = RunAsOrdinaryUser(LoadAndSaveAsOrdinaryUser);
        // Without output the run as that user was not possible, so the test is skipped with the
        // reason rather than failed.
        if (!run.output)
            GTEST_SKIP() << run.whyNot.toStdString();

        const QList<QByteArray> parts = run.output->split('\0');
        ASSERT_EQ(parts.size(), 2);
        // This holds for the readable file too: the values in it are not taken when the user may
        // not write it.
        EXPECT_EQ(Deserialized(parts[0]), kKeyMissing) << "permissions " << std::hex << permissions.toInt();
        // The refused save leaves the newly chosen values in memory.
        EXPECT_EQ(Deserialized(parts[1]).smtpServer, QStringLiteral("novo.example.net"));
        // The test may be that ordinary user itself: it reads the file back once it may.
        ASSERT_TRUE(QFile::setPermissions(Hive(), QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(ReadFile(Hive()), original);
    }
}
