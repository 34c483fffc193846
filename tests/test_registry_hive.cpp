/*
 * Runs the .reg text parser, the hive it builds and the writer against small inline files and
 * stored fixtures. Most tests turn bytes into a hive with ParseOrFail, look up or change values,
 * then compare the result of ToBytes with expected text or parse it again. String data is expected
 * as UTF-8 with its terminating NUL, whether the file was Windows-1252, UTF-8 or UTF-16. The last
 * tests call the HiveText helpers directly, which decide on encodings and lay out byte lists. The
 * tests share nothing but the constants and helper functions at the top, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "file_contents.h"

#include "registry_hive.h"
#include "registry_hive_text.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

const QString kQuintavoKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0");
const QString kOtherKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Outro Programa");

QByteArray Fixture(const QString& name)
{
    return FixtureFile(QStringLiteral("settings/") + name);
}

// The terminator belongs to the data: Sz("b") is the two bytes 62 00, and Sz of an empty string is
// one NUL, which differs from a value with no bytes at all.
QByteArray Sz(const QString& text)
{
    QByteArray data = text.toUtf8();
    data.append('\0');
    return data;
}

// Lookups return an optional, and comparing an empty optional with this plain HiveValue gives
// false. A missing value therefore fails the expectation without being dereferenced.
HiveValue Value(quint32 type, const QByteArray& data)
{
    return HiveValue{type, data};
}

// Takes int so that a braced list can hold both 0xde and 'a' without a narrowing error; the cast
// keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray data;
    for (int byte : bytes)
        data.append(static_cast<char>(byte));
    return data;
}

// The fixed seed yields the same bytes on each run, so a failure can be repeated. The bound 256 is
// exclusive, giving 0 to 255.
QByteArray Noise(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A failed parse is recorded, but the test goes on with an empty hive, because the fatal ASSERT
// macros cannot be used in a function that returns a value. Later failures in the same test may
// just follow from this one.
RegistryHive ParseOrFail(const QByteArray& bytes)
{
    const std::optional<RegistryHive> hive = RegistryHive::Parse(bytes);
    EXPECT_TRUE(hive.has_value()) << bytes.left(200).toStdString();
    return hive.value_or(RegistryHive());
}

// Text that ends in a newline gives a last empty element, so comparing two of these lists also
// checks how the file ends.
QStringList Lines(const QByteArray& bytes, const char* newline)
{
    return QString::fromUtf8(bytes).split(QString::fromLatin1(newline));
}

}  // namespace

TEST(RegistryHive, ReadsEveryTypeOfARegedit4ExportFromWindows)
{
    const RegistryHive hive = ParseOrFail(Fixture(QStringLiteral("windows_export.reg")));

    EXPECT_EQ(hive.KeyPaths(), QStringList({kQuintavoKey, kOtherKey}));
    EXPECT_EQ(hive.Value(kQuintavoKey, QStringLiteral("ONome")), Value(REG_SZ, Sz(QStringLiteral("José Conceição"))));
    EXPECT_EQ(hive.Value(kQuintavoKey, QStringLiteral("Disca")), Value(REG_SZ, Sz(QStringLiteral("T"))));
    EXPECT_EQ(hive.Value(kOtherKey, QStringLiteral("Caminho")),
              Value(REG_EXPAND_SZ, Sz(QStringLiteral("%SystemRoot%\\Fontes"))));
    // A multi-string ends in two NULs: one closes the last string, the other closes the list.
    EXPECT_EQ(
        hive.Value(kOtherKey, QStringLiteral("Idiomas")),
        Value(REG_MULTI_SZ, QStringLiteral("Português").toUtf8() + '\0' + QStringLiteral("Inglês").toUtf8() + '\0' + '\0'));
    // Dword data is held low byte first, so the number 0x2a becomes 2a 00 00 00.
    EXPECT_EQ(hive.Value(kOtherKey, QStringLiteral("Versao")), Value(REG_DWORD, Bytes({0x2a, 0, 0, 0})));
    EXPECT_EQ(hive.Value(kOtherKey, QStringLiteral("Descrição")), Value(REG_SZ, Sz(QStringLiteral("Ação rápida"))));
    EXPECT_EQ(hive.Value(kOtherKey, QStringLiteral("Bytes")), Value(REG_BINARY, Bytes({0xde, 0xad, 0xbe, 0xef})));
    // The empty name stands for the key's default value, written as @ in the file.
    EXPECT_EQ(hive.Value(kOtherKey, QString()), Value(REG_SZ, Sz(QStringLiteral("padrão"))));
}

TEST(RegistryHive, ReadsAVersion5ExportInUtf16)
{
    const RegistryHive hive = ParseOrFail(Fixture(QStringLiteral("windows_export_v5.reg")));

    EXPECT_EQ(hive.Value(kQuintavoKey, QStringLiteral("SMTPServer")),
              Value(REG_EXPAND_SZ, Sz(QStringLiteral("%USERDOMAIN%.example.net"))));
    EXPECT_EQ(hive.Value(kQuintavoKey, QStringLiteral("ONome")), Value(REG_SZ, Sz(QStringLiteral("Joana D'Ávila"))));
}

TEST(RegistryHive, WritesAnUnchangedUtf8FileBackByteForByte)
{
    for (const char* name : {"empty_key.reg", "typed_values.reg", "size_zero.reg", "nul_and_expand.reg", "unknown_types.reg",
                             "escapes.reg", "missing_values.reg", "utf8_first_character.reg"}) {
        const QByteArray original = Fixture(QString::fromLatin1(name));
        EXPECT_EQ(ParseOrFail(original).ToBytes(), original) << name;
    }
}

// The export is not UTF-8, so the output cannot equal the input bytes. It must equal the decoded
// text encoded again, with line ends intact, and the multi-string must read the same from both
// encodings.
TEST(RegistryHive, WritesAWindowsExportBackAsUtf8KeepingItsLineEnds)
{
    const QByteArray original = Fixture(QStringLiteral("windows_export.reg"));

    const QByteArray written = ParseOrFail(original).ToBytes();

    EXPECT_EQ(written, HiveText::DecodeWindows1252(original).toUtf8());
    EXPECT_EQ(ParseOrFail(written).Value(kOtherKey, QStringLiteral("Idiomas")),
              ParseOrFail(original).Value(kOtherKey, QStringLiteral("Idiomas")));
}

TEST(RegistryHive, ChangingAValueRewritesOnlyItsLine)
{
    // Converting to UTF-8 first means that untouched lines can be compared directly with what the
    // hive writes.
    const QByteArray original = HiveText::DecodeWindows1252(Fixture(QStringLiteral("windows_export.reg"))).toUtf8();
    RegistryHive hive = ParseOrFail(original);

    // The name is given in lower case on purpose: the existing line must be found regardless of
    // case and keep the spelling ONome. The data also holds quotes and a final backslash, each of
    // which needs escaping.
    hive.SetValue(kQuintavoKey, QStringLiteral("onome"), Value(REG_SZ, Sz(QStringLiteral("Ana \"Aninha\" C:\\"))));

    QStringList expected = Lines(original, "\r\n");
    const qsizetype line = expected.indexOf(QStringLiteral("\"ONome\"=\"José Conceição\""));
    // indexOf gives -1 when the line is absent, and using that as an index below would be out of
    // range, so the test has to stop here.
    ASSERT_GE(line, 0);
    expected[line] = QStringLiteral("\"ONome\"=\"Ana \\\"Aninha\\\" C:\\\\\"");
    EXPECT_EQ(Lines(hive.ToBytes(), "\r\n"), expected);
}

// Equality is judged on type and data, not on text. The spaces around the equals sign and the
// padded upper-case 0000002A survive because nothing is rewritten when the new value matches the
// old one.
TEST(RegistryHive, SettingAnEqualValueKeepsTheLineAsWritten)
{
    const QByteArray original("REGEDIT4\n\n[K]\n\"A\" = \"b\"\n\"N\"=dword:0000002A\n");
    RegistryHive hive = ParseOrFail(original);

    hive.SetValue(QStringLiteral("K"), QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("b"))));
    hive.SetValue(QStringLiteral("K"), QStringLiteral("N"), Value(REG_DWORD, Bytes({0x2a, 0, 0, 0})));

    EXPECT_EQ(hive.ToBytes(), original);
}

TEST(RegistryHive, ANewValueGoesAfterTheLastValueOfItsKey)
{
    const QByteArray original = HiveText::DecodeWindows1252(Fixture(QStringLiteral("windows_export.reg"))).toUtf8();
    RegistryHive hive = ParseOrFail(original);

    hive.SetValue(kQuintavoKey, QStringLiteral("Modem"), Value(REG_SZ, Sz(QStringLiteral("/dev/ttyUSB0"))));

    QStringList expected = Lines(original, "\r\n");
    // If the anchor line were missing, -1 + 1 would insert at the top and the comparison would
    // fail, so no separate check is needed.
    expected.insert(expected.indexOf(QStringLiteral("\"Disca\"=\"T\"")) + 1, QStringLiteral("\"Modem\"=\"/dev/ttyUSB0\""));
    EXPECT_EQ(Lines(hive.ToBytes(), "\r\n"), expected);
}

TEST(RegistryHive, ANewKeyIsAppendedAsASectionOfItsOwn)
{
    struct Case {
        QByteArray original;
        QByteArray expected;
    };
    // An empty file gains a header. A file without a final newline gets one, plus a blank line
    // before the section. A file that already ends in a blank line gets no second one, and its
    // CRLF line ends are used for the new lines too.
    const Case cases[] = {
        {QByteArray(), QByteArray("REGEDIT4\n\n[K\\Novo]\n\"A\"=\"b\"\n\n")},
        {QByteArray("REGEDIT4\n[X]\n\"C\"=\"d\""), QByteArray("REGEDIT4\n[X]\n\"C\"=\"d\"\n\n[K\\Novo]\n\"A\"=\"b\"\n\n")},
        {QByteArray("REGEDIT4\r\n\r\n[X]\r\n\r\n"), QByteArray("REGEDIT4\r\n\r\n[X]\r\n\r\n[K\\Novo]\r\n\"A\"=\"b\"\r\n\r\n")},
    };
    for (const Case& c : cases) {
        RegistryHive hive = ParseOrFail(c.original);
        hive.SetValue(QStringLiteral("K\\Novo"), QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("b"))));
        EXPECT_EQ(hive.ToBytes(), c.expected) << c.original.toStdString();
    }
}

TEST(RegistryHive, DeletingAKeyRemovesItsSectionsAndTheKeysBelowAndLeavesEveryOtherLine)
{
    struct Case {
        QByteArray original;
        QByteArray expected;
    };
    // K Outra shares the first letter but is not below K, since a child needs a backslash after
    // the parent's path, so it stays while K\Filho goes. A comment inside a deleted section is
    // kept, whereas the blank line straight after a deleted section's last entry goes with it. The
    // second case matches [k] without regard to case, and the third shows that deleting an absent
    // key changes nothing.
    const Case cases[] = {
        {"REGEDIT4\n\n[K]\n\"A\"=\"b\"\n; fica\n\n[K Outra]\n\"C\"=\"d\"\n\n[K\\Filho]\n\"E\"=\"f\"\n\n",
         "REGEDIT4\n\n; fica\n\n[K Outra]\n\"C\"=\"d\"\n\n"},
        {"REGEDIT4\r\n\r\n[X]\r\n\"C\"=\"d\"\r\n\r\n[k]\r\n\r\n[X]\r\n\"G\"=\"h\"\r\n",
         "REGEDIT4\r\n\r\n[X]\r\n\"C\"=\"d\"\r\n\r\n[X]\r\n\"G\"=\"h\"\r\n"},
        {"REGEDIT4\n[X]\n", "REGEDIT4\n[X]\n"},
    };
    for (const Case& c : cases) {
        RegistryHive hive = ParseOrFail(c.original);
        hive.DeleteKey(QStringLiteral("K"));
        EXPECT_EQ(hive.ToBytes(), c.expected) << c.original.toStdString();
        EXPECT_FALSE(hive.KeyExists(QStringLiteral("K")));
    }
}

TEST(RegistryHive, AKeyExistsWhenAKeyBelowItHasASection)
{
    RegistryHive hive = ParseOrFail(Fixture(QStringLiteral("empty_key.reg")));

    EXPECT_TRUE(hive.KeyExists(kQuintavoKey));
    EXPECT_TRUE(hive.KeyExists(QStringLiteral("hkey_local_machine\\software")));
    // A parent must match whole path components: SOFTWARE exists because of the key below it,
    // while SOFT is merely the start of a name.
    EXPECT_FALSE(hive.KeyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFT")));
    EXPECT_FALSE(hive.KeyExists(kQuintavoKey + QStringLiteral("\\Filho")));

    const QByteArray before = hive.ToBytes();
    // The parent already exists through its child, so creating it must not add a section.
    hive.CreateKey(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    EXPECT_EQ(hive.ToBytes(), before);
    hive.CreateKey(kQuintavoKey + QStringLiteral("\\Filho"));
    EXPECT_TRUE(hive.KeyExists(kQuintavoKey + QStringLiteral("\\Filho")));
}

// Repeated sections and names merge into one entry. The first spelling and position stay while the
// last data wins: V is listed as "V" but holds "dois", and W from the first section is still
// found.
TEST(RegistryHive, KeysAndNamesCompareWithoutCaseAndTheLastOneCounts)
{
    const RegistryHive hive = ParseOrFail("REGEDIT4\n[K\\A]\n\"V\"=\"um\"\n\"W\"=\"w\"\n[k\\a]\n\"v\"=\"dois\"\n");

    EXPECT_EQ(hive.Value(QStringLiteral("K\\A"), QStringLiteral("V")), Value(REG_SZ, Sz(QStringLiteral("dois"))));
    EXPECT_EQ(hive.Value(QStringLiteral("k\\A"), QStringLiteral("w")), Value(REG_SZ, Sz(QStringLiteral("w"))));
    EXPECT_EQ(hive.ValueNames(QStringLiteral("K\\A")), QStringList({QStringLiteral("V"), QStringLiteral("W")}));
    EXPECT_EQ(hive.KeyPaths(), QStringList({QStringLiteral("K\\A")}));
    EXPECT_FALSE(hive.Value(QStringLiteral("K\\A"), QStringLiteral("X")).has_value());
    EXPECT_FALSE(hive.Value(QStringLiteral("K\\B"), QStringLiteral("V")).has_value());
}

TEST(RegistryHive, RefusesWhatIsNotAHiveFile)
{
    // Parsing is all or nothing: one bad line makes the whole file fail. The list covers wrong or
    // missing headers, values outside a section, unclosed quotes, a continuation with nothing
    // after it, and numbers of more than eight hex digits. The deletion forms "A"=- and [-K] are
    // refused as well.
    const QByteArray cases[] = {
        QByteArray("REGEDIT5\n[K]\n"),
        QByteArray("Windows Registry Editor Version 4.00\n[K]\n"),
        QByteArray("[K]\n\"A\"=\"b\"\n"),
        QByteArray("REGEDIT4\n\"A\"=\"b\"\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=\"b\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=\"b\\\"\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=\"b\" x\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:01,02,\\"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:01,02,\\\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:01,0g\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:123\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:01,,02\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex:01 02\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=dword:123456789\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=dword:\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=dword:0x12\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=dword:-1\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex(123456789):00\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex(:00\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex(2)00\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=hex()\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=-\n"),
        QByteArray("REGEDIT4\n[-K]\n"),
        QByteArray("REGEDIT4\n[K\n"),
        QByteArray("REGEDIT4\n[]\n"),
        QByteArray("REGEDIT4\n[K]\nA=\"b\"\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"\"b\"\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=str:b\n"),
        QByteArray("REGEDIT4\n[K]\n\"A\"=\"b\"\0\n", 22),
        QByteArray("REGEDIT4\n[K]\n\"A"),
        Fixture(QStringLiteral("truncated.reg")),
        Fixture(QStringLiteral("unparsable.reg")),
        Noise(4096, 1),
        QByteArray("REGEDIT4\n") + Noise(4096, 2),
    };
    // Calls Parse directly, since ParseOrFail would report the expected refusal as a failure.
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(RegistryHive::Parse(bytes).has_value()) << bytes.left(80).toStdString();
}

TEST(RegistryHive, ReadsTheFormsTheRegistryEditorAccepts)
{
    struct Case {
        QByteArray file;
        QString valueName;
        HiveValue expected;
    };
    // The hex(1) cases show how the encoding of string bytes is chosen. Under REGEDIT4, e9,00 is
    // Windows-1252, c3,a9,00 is UTF-8, and e9,00,00,00 is UTF-16 because it ends in a wide NUL;
    // all three give é. Under version 5.00, ac,20,00,00 is the unit 0x20AC, the euro sign. A lone
    // backslash, as in C:\Windows, is kept as it is, and a trailing comma in a byte list is
    // accepted.
    const Case cases[] = {
        {"\xEF\xBB\xBFREGEDIT4\n[K]\n\"A\"=\"b\"\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("b")))},
        {"REGEDIT4\n[K]\n  \"A\" = \"b\"  \n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("b")))},
        {"REGEDIT4\r\n[K]\n\"A\"=\"b\"\r\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("b")))},
        {"REGEDIT4\n; comentário\n[K]\n; outro\n\"A\"=\"\"\n", QStringLiteral("A"), Value(REG_SZ, Sz(QString()))},
        {"REGEDIT4\n[K]\n\"A\"=HEX:0A, B ,ff,\n", QStringLiteral("A"), Value(REG_BINARY, Bytes({0x0a, 0x0b, 0xff}))},
        {"REGEDIT4\n[K]\n\"A\"=hex:\n", QStringLiteral("A"), Value(REG_BINARY, QByteArray())},
        {"REGEDIT4\n[K]\n\"A\"=dword:2A\n", QStringLiteral("A"), Value(REG_DWORD, Bytes({0x2a, 0, 0, 0}))},
        {"REGEDIT4\n[K]\n\"A\"=dword:ffffffff\n", QStringLiteral("A"), Value(REG_DWORD, Bytes({0xff, 0xff, 0xff, 0xff}))},
        {"REGEDIT4\n[K]\n\"A\"=\"C:\\Windows\"\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("C:\\Windows")))},
        {"REGEDIT4\n[K]\n\"A\\\\\\\"\"=\"\\\\\\\"\"\n", QStringLiteral("A\\\""), Value(REG_SZ, Sz(QStringLiteral("\\\"")))},
        {"REGEDIT4\n[K]\n@=\"d\"\n", QString(), Value(REG_SZ, Sz(QStringLiteral("d")))},
        {"REGEDIT4\n[K]\n\"A\"=hex(0):\n", QStringLiteral("A"), Value(REG_NONE, QByteArray())},
        {"REGEDIT4\n[K]\n\"A\"=hex(b):01,00,00,00,00,00,00,00\n", QStringLiteral("A"),
         Value(REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0}))},
        {"REGEDIT4\n[K]\n\"A\"=hex(1):e9,00\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("é")))},
        {"REGEDIT4\n[K]\n\"A\"=hex(1):c3,a9,00\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("é")))},
        {"REGEDIT4\n[K]\n\"A\"=hex(1):e9,00,00,00\n", QStringLiteral("A"), Value(REG_SZ, Sz(QStringLiteral("é")))},
        {"REGEDIT4\n[K]\n\"A\"=hex(1):01,\\\n   02,\\\n  03\n", QStringLiteral("A"), Value(REG_SZ, Bytes({1, 2, 3}))},
        {"Windows Registry Editor Version 5.00\n[K]\n\"A\"=hex(1):ac,20,00,00\n", QStringLiteral("A"),
         Value(REG_SZ, Sz(QStringLiteral("€")))},
    };
    for (const Case& c : cases) {
        const RegistryHive hive = ParseOrFail(c.file);
        EXPECT_EQ(hive.Value(QStringLiteral("K"), c.valueName), c.expected) << c.file.toStdString();
    }
}

// Blank input needs no header, unlike input with any content, which is refused without one. The
// ASSERT stops the test before an empty optional would be dereferenced.
TEST(RegistryHive, AFileWithoutLinesIsAnEmptyHive)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\n\n \t\r\n"), QByteArray("REGEDIT4")}) {
        const std::optional<RegistryHive> hive = RegistryHive::Parse(bytes);
        ASSERT_TRUE(hive.has_value()) << bytes.toStdString();
        EXPECT_TRUE(hive->KeyPaths().isEmpty());
    }
}

TEST(RegistryHive, KeepsATenMegabyteValueWhole)
{
    const QByteArray big(10 * 1024 * 1024, 'x');
    const QByteArray original = "REGEDIT4\n\n[" + kOtherKey.toUtf8() + "]\n\"Grande\"=\"" + big + "\"\n";
    RegistryHive hive = ParseOrFail(original);

    hive.SetValue(kQuintavoKey, QStringLiteral("ONome"), Value(REG_SZ, Sz(QStringLiteral("Ana"))));
    const RegistryHive reread = ParseOrFail(hive.ToBytes());

    // The quoted text in the file has no terminator, but the value read from it does, hence the
    // added NUL.
    EXPECT_EQ(reread.Value(kOtherKey, QStringLiteral("Grande")), Value(REG_SZ, big + '\0'));
    EXPECT_EQ(reread.Value(kQuintavoKey, QStringLiteral("ONome")), Value(REG_SZ, Sz(QStringLiteral("Ana"))));
    // The new key goes at the end, so the old file must remain an unchanged prefix of the output.
    EXPECT_TRUE(hive.ToBytes().startsWith(original));
}

TEST(RegistryHive, WritesEveryTypeSoThatItReadsBackTheSame)
{
    // Several of these do not fit the plain quoted or dword form: strings with line breaks, an
    // inner NUL, no terminator or no bytes, and a dword of two bytes. The multi-string "a", "bc"
    // has an even length and ends in two aligned zeros, much like UTF-16, yet must come back as
    // eight-bit data.
    const HiveValue values[] = {
        Value(REG_SZ, Sz(QStringLiteral("José \"Zé\" \\ Filho"))),
        Value(REG_SZ, Sz(QStringLiteral("linha 1\r\nlinha 2"))),
        Value(REG_SZ, QByteArray("a\0b", 3) + '\0'),
        Value(REG_SZ, QByteArray("sem NUL")),
        Value(REG_SZ, QByteArray()),
        Value(REG_EXPAND_SZ, Sz(QStringLiteral("%APPDATA%\\Ação"))),
        Value(REG_MULTI_SZ, QByteArray("um\0dois\0\0", 9)),
        Value(REG_MULTI_SZ, QByteArray("a\0bc\0\0", 6)),
        Value(REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12})),
        Value(REG_DWORD, Bytes({1, 2})),
        Value(REG_BINARY, Noise(300, 3)),
        Value(0x1234, Bytes({0, 1, 2})),
    };
    for (const char* header : {"REGEDIT4\n", "Windows Registry Editor Version 5.00\n"}) {
        int n = 0;
        RegistryHive hive = ParseOrFail(header);
        // Each value is named by its index, "0" to "11", so the second loop can pair them up again
        // by counting in the same order.
        for (const HiveValue& value : values)
            hive.SetValue(QStringLiteral("K"), QString::number(n++), value);
        const QByteArray written = hive.ToBytes();
        const RegistryHive reread = ParseOrFail(written);
        n = 0;
        for (const HiveValue& value : values)
            EXPECT_EQ(reread.Value(QStringLiteral("K"), QString::number(n++)), value) << header << n - 1;
        // Splitting the decoded text makes the limit of 80 count characters rather than UTF-8
        // bytes; the 300-byte value can meet it only by being wrapped.
        for (const QString& line : QString::fromUtf8(written).split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

TEST(RegistryHive, FormatsByteListsAsTheRegistryEditorDoes)
{
    // The second argument is the number of columns already taken on the first line, which is why
    // 13 is added to that line's length below. Continuation lines carry their own two-space indent
    // instead.
    const QStringList lines = HiveText::FormatHexList(Noise(100, 4), 13);

    ASSERT_GE(lines.size(), 2);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size() + (i == 0 ? 13 : 0), 80);
        EXPECT_EQ(lines[i].endsWith(QStringLiteral(",\\")), i + 1 < lines.size()) << lines[i].toStdString();
        EXPECT_EQ(lines[i].startsWith(QStringLiteral("  ")), i > 0) << lines[i].toStdString();
    }
    // No bytes still give one empty line rather than an empty list.
    EXPECT_EQ(HiveText::FormatHexList(QByteArray(), 10), QStringList({QString()}));
    EXPECT_EQ(HiveText::FormatHexList(Bytes({0xab, 0x01}), 10), QStringList({QStringLiteral("ab,01")}));
}

TEST(RegistryHive, TellsWideStringDataFromEightBitData)
{
    struct Case {
        QByteArray bytes;
        bool wide;
    };
    // Wide data has an even length and ends in an aligned zero pair. 'a',0 is even but its single
    // unit is 0x0061, so it counts as an eight-bit string with its terminator; 'a',0,'b',0,0 ends
    // in two zeros but has an odd length.
    const Case cases[] = {
        {Bytes({'a', 0, 0, 0}), true},
        {Bytes({'a', 0, 'b', 0, 0, 0}), true},
        {Bytes({0, 0}), true},
        {Bytes({'a', 'b', 0}), false},
        {Bytes({'a', 'b', 'c', 0}), false},
        {Bytes({'a', 0, 'b', 0, 0}), false},
        {Bytes({'a', 0}), false},
        {QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiveText::LooksLikeUtf16(c.bytes), c.wide) << c.bytes.toHex().toStdString();
}

TEST(RegistryHive, DecodesWindows1252)
{
    // Byte 0x81 has no character assigned in Windows-1252 and is passed through as U+0081 rather
    // than rejected.
    EXPECT_EQ(HiveText::DecodeWindows1252(Bytes({0x80, 0x93, 0x94, 0xe7, 0xe3, 0x81, 0x9f})), QStringLiteral("€“”çã\u0081Ÿ"));
    // Here e3 would open a three-byte UTF-8 sequence, but 'o' cannot continue it, so the bytes are
    // read as Windows-1252. The next line shows that valid UTF-8 is taken as such.
    EXPECT_EQ(HiveText::DecodeFile(Bytes({'J', 'o', 0xe3, 'o'})), QStringLiteral("João"));
    EXPECT_EQ(HiveText::DecodeFile(QStringLiteral("João").toUtf8()), QStringLiteral("João"));
}
