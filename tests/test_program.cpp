#include "isolated_folders.h"

#include "app_paths.h"
#include "contact_db.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

// How long a copy must stay alive to count as running. Every such check takes this full time when
// it passes.
constexpr int kSettleMs = 4000;

QProcessEnvironment ProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // No display to reach: a window system other than the offscreen one cannot start.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

void StartProgram(QProcess& program, const QStringList& arguments = {},
                  const QProcessEnvironment& environment = ProgramEnvironment())
{
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUINTAVO_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
}

void Stop(QProcess& program)
{
    program.kill();
    program.waitForFinished(5000);
}

}  // namespace

// Each test starts the program over a table of its own. The lock's folder is the
// machine's /tmp, made private to this test program by its launcher.
class Program : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_TRUE(QDir(AppPaths::LockFolder()).removeRecursively());
        ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    }
};

TEST_F(Program, ASecondCopyEndsAtOnceWithStatusZeroUntilTheFirstDies)
{
    QProcess first;
    StartProgram(first);
    EXPECT_FALSE(first.waitForFinished(kSettleMs)) << "the first copy runs";

    QProcess second;
    StartProgram(second);
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy is not disturbed";

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(5000));
    QProcess third;
    StartProgram(third);
    EXPECT_FALSE(third.waitForFinished(kSettleMs)) << "the lock died with the killed copy";
    Stop(third);
}

// A copy started from the desktop and one started from a terminal, over ssh or by cron
// may see different temporary folders, one that does not exist, or none.
TEST_F(Program, ASecondCopyEndsAtOnceWhateverItsTemporaryFolder)
{
    QProcessEnvironment firstEnvironment = ProgramEnvironment();
    firstEnvironment.insert(QStringLiteral("TMPDIR"), Scratch());
    QProcess first;
    StartProgram(first, {}, firstEnvironment);
    EXPECT_FALSE(first.waitForFinished(kSettleMs)) << "the first copy runs";

    const std::pair<const char*, std::optional<QString>> temporaryFolders[] = {
        {"another", DataHome()},
        {"one that does not exist", Scratch() + QStringLiteral("/nao-existe")},
        {"none", std::nullopt},
    };
    for (const auto& [what, folder] : temporaryFolders) {
        QProcessEnvironment environment = ProgramEnvironment();
        if (folder)
            environment.insert(QStringLiteral("TMPDIR"), *folder);
        else
            environment.remove(QStringLiteral("TMPDIR"));
        QProcess second;
        StartProgram(second, {}, environment);
        ASSERT_TRUE(second.waitForFinished(15000)) << what << ": the second copy ends by itself";
        EXPECT_EQ(second.exitCode(), 0) << what;
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
}

TEST_F(Program, StartsWhereTheLockCannotBeMade)
{
    QFile notAFolder(AppPaths::LockFolder());
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    QProcess program;
    StartProgram(program);
    EXPECT_FALSE(program.waitForFinished(kSettleMs)) << "the program runs without its lock";
    Stop(program);
    ASSERT_TRUE(notAFolder.remove());
}

// The report of a start-up without a table may be hidden under the splash: with the
// program's categories on, the log names the table and why it could not be shown.
TEST_F(Program, AStartUpWithoutATableLogsTheTableAndWhy)
{
    ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
    QProcessEnvironment environment = ProgramEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quintavo.*=true"));
    QProcess program;
    StartProgram(program, {}, environment);
    program.setReadChannel(QProcess::StandardError);
    QByteArray logged;
    // The log line is whole once its line ends.
    while (!(logged.contains("could not be shown") && logged.endsWith('\n')) && program.waitForReadyRead(30000))
        logged += program.readAll();
    Stop(program);
    const QString log = QString::fromUtf8(logged);
    EXPECT_TRUE(log.contains(QStringLiteral("start-up: the table %1 could not be shown:").arg(AppPaths::TableFile())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("o arquivo \"%1\" não existe").arg(AppPaths::TableFile()))) << log.toStdString();
}

// The mail stack is loaded on the first send only; the sound stack comes with the chime
// of the splash, through its module.
TEST_F(Program, StartsWithoutTheMailStack)
{
    QProcess program;
    StartProgram(program);
    EXPECT_FALSE(program.waitForFinished(kSettleMs)) << "the program runs";
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libgmime", "libQt6Network", "quintavo-mail.so"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    EXPECT_TRUE(mapped.contains("quintavo-sound.so")) << "the chime was played through the sound module";
    Stop(program);
}

TEST_F(Program, ItsArgumentsAreNoOptionsOfQt)
{
    QProcess program;
    StartProgram(program, {QStringLiteral("-platform"), QStringLiteral("xcb")});
    EXPECT_FALSE(program.waitForFinished(kSettleMs))
        << "the program runs on the window system it chose, whatever its arguments say: "
        << program.readAllStandardError().toStdString();
    Stop(program);
}
