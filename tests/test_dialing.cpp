/*
 * Checks the dial string from its making to the process that receives it: the line prefix is put
 * on and taken off, the command line is built and measured, and a recording dialer is started to
 * show what arrives. The text tests need no process. The launch tests share the fixture's folders,
 * where the dialer leaves its arguments in a file that each read consumes, so a start must be
 * followed by its own read before the next start.
 */
#include <gtest/gtest.h>

#include "isolated_folders.h"
#include "launcher.h"
#include "quintavo_dialing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The members stand in the order in which the dial string is put together, while WithLinePrefix
// takes the number first; the loop below reorders them.
struct PrefixCase {
    const char* disca;
    const char* extLineNumber;
    const char* number;
    const char* dialString;
};

TEST(DialString, PutsTheLinePrefixInFrontOnlyWhenThereIsAnOutsideLineCharacter)
{
    // A single blank counts as an outside line and gives "T ,5550123"; only an empty one drops the
    // prefix, and then the T or P goes too. The number is neither trimmed nor tested, so an empty
    // one still gives "T0,".
    const PrefixCase cases[] = {
        {"T", "0", "5550123", "T0,5550123"},
        {"P", "9", "5550123", "P9,5550123"},
        {"T", "", "5550123", "5550123"},
        {"P", "", "5550123", "5550123"},
        {"T", " ", "5550123", "T ,5550123"},
        {"P", "0", "  555 0123 ", "P0,  555 0123 "},
        {"T", "0", "", "T0,"},
        {"T", "", "", ""},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(WithLinePrefix(QString::fromUtf8(c.number), QString::fromUtf8(c.disca), QString::fromUtf8(c.extLineNumber)),
                  QString::fromUtf8(c.dialString))
            << "Disca '" << c.disca << "', ExtLineNumber '" << c.extLineNumber << "', number '" << c.number << "'";
    }
}

TEST(DialString, TakesOffOnlyALinePrefix)
{
    // A prefix is a capital T or P, one character and a comma. "T,,555" gives "555" because the
    // first comma is the outside line, while "T," has nothing left to be the separator. Only one
    // prefix comes off: "T0,P9,555" leaves "P9,555".
    const std::pair<const char*, const char*> cases[] = {
        {"T0,5550123", "5550123"},
        {"P9,5550123", "5550123"},
        {"T ,5550123", "5550123"},
        {"T0,", ""},
        {"5550123", "5550123"},
        {"X0,5550123", "X0,5550123"},
        {"T05550123", "T05550123"},
        {"t0,5550123", "t0,5550123"},
        {"", ""},
        {"T\n,555", "555"},
        {"T0,P9,555", "P9,555"},
        {"T,,555", "555"},
        {"T,", "T,"},
        {"T\U0001F4DE,555", "555"},
        {"T\U0001F4DE\U0001F4DE,555", "T\U0001F4DE\U0001F4DE,555"},
    };
    for (const auto& [dialString, number] : cases)
        EXPECT_EQ(WithoutLinePrefix(QString::fromUtf8(dialString)), QString::fromUtf8(number)) << dialString;
}

// One rule says what an outside line is, for the settings, the options box and the dial
// string alike: whatever outside line it gives, the dialer finds the number again.
TEST(DialString, AnOutsideLineIsOneWholeCharacterThatTheDialerTakesOffAgain)
{
    // A high surrogate without its partner is still one character, so the "1" behind it must be
    // dropped and not taken as its second half.
    const QString loneHalf(QChar(0xD83D));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("90"), QStringLiteral("9")},  {QStringLiteral(","), QStringLiteral(",")},
        {QStringLiteral("ção"), QStringLiteral("ç")}, {QString::fromUtf8("\U0001F4DE1"), QString::fromUtf8("\U0001F4DE")},
        {loneHalf + QStringLiteral("1"), loneHalf},   {QString(), QString()},
    };
    const QString number = QStringLiteral("5550123") + loneHalf;
    for (const auto& [typed, line] : cases) {
        // The first whole character is kept: "90" gives "9", but the telephone sign followed by
        // "1" gives both UTF-16 units of the sign.
        EXPECT_EQ(OutsideLine(typed), line) << typed.toStdString();
        // With an empty outside line no prefix is added, so the round trip also shows that a bare
        // number passes through unchanged.
        for (const char* disca : {"T", "P"})
            EXPECT_EQ(WithoutLinePrefix(WithLinePrefix(number, QString::fromLatin1(disca), OutsideLine(typed))), number)
                << disca << " " << typed.toStdString();
    }
}

TEST(DialerCommandLine, IsTheQuotedDialerPathABlankAndTheDialString)
{
    EXPECT_EQ(DialerCommandLine(QStringLiteral("/opt/quintavo/DIALER.EXE"), QStringLiteral("T0,5550123")),
              QStringLiteral("\"/opt/quintavo/DIALER.EXE\" T0,5550123"));
    EXPECT_EQ(DialerPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/DIALER.EXE"));
}

TEST(DialerCommandLine, HoldsAtMost1023Characters)
{
    EXPECT_TRUE(CommandLineFits(QString(1023, QLatin1Char('9'))));
    EXPECT_FALSE(CommandLineFits(QString(1024, QLatin1Char('9'))));
    // Counted in characters: one outside the basic plane is one, not two halves.
    const QString wide = QString(1022, QLatin1Char('9')) + QString::fromUtf8("\U0001F4DE");
    // 1022 nines and one surrogate pair make 1024 UTF-16 units but 1023 characters, so a test on
    // size() alone would refuse this line.
    EXPECT_EQ(wide.size(), 1024);
    EXPECT_TRUE(CommandLineFits(wide));
}

class DialerLaunch : public IsolatedFolders {
protected:
    QString RecordFile() const { return RuntimeDir() + QStringLiteral("/DIALER.EXE.args"); }

    // The arguments that the recording dialer received, once it has written them.
    std::optional<QStringList> RecordedArguments()
    {
        // The dialer runs as a process of its own, so its record may appear after the start has
        // returned; ten seconds without one gives nullopt.
        if (!QTest::qWaitFor([this] { return QFile::exists(RecordFile()); }, 10000))
            return std::nullopt;
        QFile file(RecordFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList arguments;
        // Every argument ends in a zero byte, so the split leaves an empty piece at the end:
        // "T0,555" and its zero give two pieces. removeLast drops that piece, and the split yields
        // at least one even for an empty record.
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments.append(QString::fromUtf8(argument));
        arguments.removeLast();
        file.close();
        // Without the removal the next call would find this record at once and return the old
        // arguments.
        file.remove();
        return arguments;
    }
};

TEST_F(DialerLaunch, HandsTheWholeDialStringOverAsOneArgumentAndRunsNothingElse)
{
    // The commands hidden in the dial strings would create this path, or the same path with
    // ".out", in the scratch folder, which must still be empty at the end.
    const QString marker = Scratch() + QStringLiteral("/executed");
    const QString dialStrings[] = {
        QStringLiteral("T0,5550123"),
        QStringLiteral("P9,  (011) 555 0123 "),
        QStringLiteral("\"5550123\" 'x' \\\""),
        QStringLiteral("-h"),
        QStringLiteral("--help 5550123"),
        QStringLiteral("$(touch %1)").arg(marker),
        QStringLiteral("`touch %1`").arg(marker),
        QStringLiteral("555; touch %1").arg(marker),
        QStringLiteral("555 | touch %1").arg(marker),
        QStringLiteral("555 && touch %1 > %1.out").arg(marker),
        QStringLiteral("T0,555\n0123\ttab"),
        QString::fromUtf8("T0,555 ramal não*#"),
    };
    // A string such as "-h" or one with quotes and line breaks must come back as a list of exactly
    // one element, equal to what was sent.
    for (const QString& dialString : dialStrings) {
        ASSERT_TRUE(StartDialer(dialString)) << dialString.toStdString();
        const std::optional<QStringList> received = RecordedArguments();
        ASSERT_TRUE(received.has_value()) << "the dialer did not run for " << dialString.toStdString();
        EXPECT_EQ(*received, QStringList{dialString}) << dialString.toStdString();
    }
    EXPECT_TRUE(QDir(Scratch()).isEmpty()) << "a shell ran part of a dial string";
}

TEST_F(DialerLaunch, StartsTheDialerWhenTheCommandLineFillsTheBufferExactly)
{
    // The command line with an empty dial string already holds the quotes, the path and the blank,
    // so the rest of the limit is what a dial string may use. "T0," takes three of it and the
    // fives fill the remainder.
    const int room = kCommandLineLimit - static_cast<int>(DialerCommandLine(DialerPath(), QString()).size());
    const QString longest = QStringLiteral("T0,") + QString(room - 3, QLatin1Char('5'));
    ASSERT_EQ(DialerCommandLine(DialerPath(), longest).size(), kCommandLineLimit);
    ASSERT_TRUE(StartDialer(longest));
    EXPECT_EQ(RecordedArguments(), QStringList{longest});
}

TEST_F(DialerLaunch, DoesNotStartTheDialerWithADialStringThatWouldBeCutShort)
{
    // Three characters of prefix and room - 2 fives make room + 1, one more than fits.
    const int room = kCommandLineLimit - static_cast<int>(DialerCommandLine(DialerPath(), QString()).size());
    const QString tooLong = QStringLiteral("T0,") + QString(room - 2, QLatin1Char('5'));
    ASSERT_EQ(DialerCommandLine(DialerPath(), tooLong).size(), kCommandLineLimit + 1);
    EXPECT_FALSE(StartDialer(tooLong));
    // The next dial that fits is the one the dialer sees.
    ASSERT_TRUE(StartDialer(QStringLiteral("T0,5550123")));
    EXPECT_EQ(RecordedArguments(), QStringList{QStringLiteral("T0,5550123")});
}

TEST_F(DialerLaunch, AMissingProgramIsReportedToTheCallerOnly)
{
    // The scratch folder holds no dialer, so the start itself must return false; the recording one
    // in the runtime folder must not run in its place.
    EXPECT_FALSE(Launcher::StartDetached(Scratch() + QStringLiteral("/DIALER.EXE"), {QStringLiteral("T0,5550123")}));
    EXPECT_FALSE(QFile::exists(RecordFile()));
}

}  // namespace
