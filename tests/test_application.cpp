/*
 * Tests how the program reports errors, where its message boxes appear and how a second copy of it
 * finds the first. The box tests arm a ModalAnswer before the blocking call, then read what it
 * recorded once the call returns. The lock tests start a separate process that holds a named lock,
 * then ask for a lock from this process and compare the result: created, already existing or
 * failed. The lock's folder is shared state on disk, so the fixture clears it around each case.
 */
#include "app_paths.h"
#include "application.h"
#include "instance_lock.h"
#include "isolated_folders.h"
#include "message_box.h"
#include "modal_answer.h"
#include "store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <functional>
#include <optional>

TEST(ErrorReport, FullStopOnlyAfterACharacterAboveTheFullStop)
{
    // The last character is compared by its code, and a full stop is added only when that code is
    // above 46, the full stop's own. So "?" (63) and "/" (47) gain one, while "!" (33), ")" (41),
    // "," (44) and "-" (45) don't. An empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Falhou", "Falhou."},   {"Falhou?", "Falhou?."}, {"Falhou!", "Falhou!"},
        {"Falhou,", "Falhou,"},  {"Falhou.", "Falhou."},  {"", ""},
        {"Erro 42", "Erro 42."}, {"Erro -", "Erro -"},    {"Não há ação", "Não há ação."},
        {"fim)", "fim)"},        {"fim/", "fim/."},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ErrorReportText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
}

TEST(ErrorReport, AFailureLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    // Must exist before the command runs, since the report is modal and has to be answered from
    // inside the call.
    ModalAnswer report(QStringLiteral("OK"));
    RunCommand([] { throw StoreError(QStringLiteral("A tabela está bloqueada por outro programa")); });
    ASSERT_TRUE(report.Answered());
    // The thrown text has no full stop. The report adds it, because the text ends in a letter.
    EXPECT_EQ(report.Text(), QStringLiteral("A tabela está bloqueada por outro programa."));
    EXPECT_EQ(report.Title(), QStringLiteral("Quintavo Prontix"));
    EXPECT_EQ(report.Icon(), QMessageBox::Critical);
}

TEST(MessageBoxes, AreCentredOnTheScreenAtTheSizeTheyShowAt)
{
    // Long enough to make the box's laid-out size matter: centring by a size taken before layout
    // would miss the centre.
    const QString longText = QStringLiteral("Não foi possível executar a alteração. ").repeated(6);
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"ShowMessage", [&] { ShowMessage(longText); }},
        {"ShowErrorReport", [&] { ShowErrorReport(longText); }},
        {"AskYesNo", [&] { AskYesNo(nullptr, longText, QStringLiteral("Excluir")); }},
    };
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const auto& [name, show] : boxes) {
        QRect shownAt;
        ModalAnswer answer([&](QWidget* box) {
            // Read while the box is still open, and with its window frame, since the frame counts
            // towards where the box appears centred.
            shownAt = box->frameGeometry();
            box->close();
        });
        show();
        ASSERT_TRUE(answer.Answered()) << name;
        // QRect::center() rounds to whole pixels, so an offset of one pixel on one axis is
        // accepted. One pixel on both axes gives 2 and fails.
        EXPECT_LE((shownAt.center() - screenCentre).manhattanLength(), 1)
            << name << ": shown at " << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x" << shownAt.height();
    }
}

// The lock's folder is the machine's /tmp, made private to this test program by its
// launcher; each case starts without it.
class SingleInstance : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        // Also succeeds when the folder isn't there, so a first run passes.
        ASSERT_TRUE(QDir(AppPaths::LockFolder()).removeRecursively());
    }

    void TearDown() override
    {
        QDir(AppPaths::LockFolder()).removeRecursively();
        IsolatedFolders::TearDown();
    }

    // Starts a process that holds the lock of that name, in an environment of its own.
    static void StartHolder(QProcess& holder, const QString& name, const QProcessEnvironment& environment)
    {
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {name});
        // Waits up to 10 seconds for the holder's first output, so that the test doesn't ask for
        // the lock while the process is still starting.
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    }
};

TEST_F(SingleInstance, ASecondLockOfTheSameNameReportsThatItExists)
{
    QProcess holder;
    StartHolder(holder, QStringLiteral("NomeDeTeste"), QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NomeDeTeste")), InstanceLock::AlreadyExists);
    holder.kill();
    // kill() returns at once. The lock can be expected free only after the process has ended.
    holder.waitForFinished();
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NomeDeTeste")), InstanceLock::Created) << "released when killed";
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("OutroNome")), InstanceLock::Created);
}

// A desktop session sets XDG_RUNTIME_DIR and may set TMPDIR; a terminal reached over ssh
// or a cron job may set others, or none, or one that does not exist. Every copy must still
// meet the same lock, and none makes a folder at the root of the file system.
TEST_F(SingleInstance, TheLockIsTheSameWhateverTheEnvironmentSays)
{
    QProcessEnvironment holderEnvironment = QProcessEnvironment::systemEnvironment();
    holderEnvironment.insert(QStringLiteral("TMPDIR"), Scratch());
    holderEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
    QProcess holder;
    StartHolder(holder, QStringLiteral("NorvaleQuintavo19990406"), holderEnvironment);

    const QByteArray another = QFile::encodeName(DataHome());
    const QByteArray missing = QFile::encodeName(Scratch() + QStringLiteral("/nao-existe/tmp"));
    // An empty optional unsets the variable, while an empty QByteArray sets it to an empty string,
    // which is a different case.
    const struct {
        const char* what;
        std::optional<QByteArray> tmpdir;
        std::optional<QByteArray> runtime;
    } environments[] = {
        {"another TMPDIR", another, RuntimeDir().toLocal8Bit()},
        {"a TMPDIR that does not exist", missing, RuntimeDir().toLocal8Bit()},
        {"an empty TMPDIR", QByteArray(), RuntimeDir().toLocal8Bit()},
        {"no TMPDIR", std::nullopt, RuntimeDir().toLocal8Bit()},
        {"no XDG_RUNTIME_DIR", std::nullopt, std::nullopt},
        {"another XDG_RUNTIME_DIR", std::nullopt, another},
    };
    for (const auto& environment : environments) {
        const auto set = [](const char* name, const std::optional<QByteArray>& value) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        };
        set("TMPDIR", environment.tmpdir);
        set("XDG_RUNTIME_DIR", environment.runtime);
        EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::AlreadyExists)
            << environment.what;
        EXPECT_TRUE(AppPaths::LockFolder().startsWith(QStringLiteral("/tmp/"))) << environment.what;
    }
    holder.kill();
    holder.waitForFinished();
}

// Where the lock cannot be made, start-up goes on: the mutex's creation failed, it did
// not find another copy.
TEST_F(SingleInstance, ALockThatCannotBeCreatedLetsStartUpGoOn)
{
    // A plain file takes the folder's place, so the folder can't be made.
    QFile notAFolder(AppPaths::LockFolder());
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::Failed);
    // Removed here because the fixture's removeRecursively() works on folders and would leave a
    // plain file behind.
    ASSERT_TRUE(notAFolder.remove());
}

// The lock's folder lies in /tmp, which every user may write.
TEST_F(SingleInstance, ALockFolderThatOthersMayWriteIsNotUsed)
{
    const QString folder = AppPaths::LockFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets mode 0707 explicitly, so the umask has no say in whether others may write.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                                  QFile::ReadOther | QFile::ExeOther));
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::Failed);
    // The refusal must also leave no lock file in the folder.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/NorvaleQuintavo19990406.lock")));
}
