/*
 * Checks how the program reports failures, where its boxes appear and how a second copy notices
 * the first. The box tests set up a ModalAnswer before the call that shows the box, because that
 * call does not return until the box has been dealt with. The lock tests share a fixture that
 * moves the temporary folder aside. Where a rival is needed they start another process, wait for
 * its first output and only then ask for the same name.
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

TEST(ErrorReport, FullStopOnlyAfterACharacterAboveTheFullStop)
{
    // The code of the last character is compared with that of the full stop, 0x2E. '?' is 0x3F and
    // '/' is 0x2F, so both get one; '!' 0x21, ')' 0x29, ',' 0x2C and '-' 0x2D do not. Empty text
    // stays empty.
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
    ModalAnswer report(QStringLiteral("OK"));
    RunCommand([] { throw StoreError(QStringLiteral("A tabela está bloqueada por outro programa")); });
    ASSERT_TRUE(report.Answered());
    EXPECT_EQ(report.Text(), QStringLiteral("A tabela está bloqueada por outro programa."));
    EXPECT_EQ(report.Title(), QStringLiteral("Quintavo Prontix"));
    EXPECT_EQ(report.Icon(), QMessageBox::Critical);
}

TEST(MessageBoxes, AreCentredOnTheScreenAtTheSizeTheyShowAt)
{
    const QString longText = QStringLiteral("Não foi possível executar a alteração. ").repeated(6);
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"ShowMessage", [&] { ShowMessage(longText); }},
        {"ShowErrorReport", [&] { ShowErrorReport(longText); }},
        {"AskYesNo", [&] { AskYesNo(nullptr, longText, QStringLiteral("Excluir")); }},
    };
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const auto& [name, show] : boxes) {
        QRect shownAt;
        // The geometry has to be read while the box is up, and closing the box is what lets show()
        // return.
        ModalAnswer answer([&](QWidget* box) {
            shownAt = box->frameGeometry();
            box->close();
        });
        show();
        ASSERT_TRUE(answer.Answered()) << name;
        // QRect::center() rounds to whole pixels, so one pixel in all, over both axes together, is
        // allowed.
        EXPECT_LE((shownAt.center() - screenCentre).manhattanLength(), 1)
            << name << ": shown at " << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x" << shownAt.height();
    }
}

class SingleInstance : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        // The lock lies in the temporary folder, so without this a copy running on the same
        // machine could decide the results.
        IsolateTemporaryFolder();
    }
};

TEST_F(SingleInstance, ASecondLockOfTheSameNameReportsThatItExists)
{
    QProcess holder;
    holder.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NomeDeTeste")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NomeDeTeste")), InstanceLock::AlreadyExists);
    holder.kill();
    // kill() does not wait; the lock is certain to be free only once the process has ended.
    holder.waitForFinished();
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NomeDeTeste")), InstanceLock::Created) << "released when killed";
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("OutroNome")), InstanceLock::Created);
}

TEST_F(SingleInstance, ALockThatCannotBeCreatedLetsStartUpGoOn)
{
    qputenv("TMPDIR", QByteArray("/nonexistent/tmp"));
    const InstanceLock lock = CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406"));
    // Created and Failed both pass, since only AlreadyExists says that another copy is running.
    EXPECT_NE(lock, InstanceLock::AlreadyExists);
}

// A desktop session sets XDG_RUNTIME_DIR; a terminal reached over ssh or a cron job may
// not, or may set another. Every copy must still meet the same lock.
TEST_F(SingleInstance, TheLockIsTheSameWhateverTheRuntimeFolderSays)
{
    QProcess holder;
    // Started before the variable changes, so the holder keeps the original environment and only
    // this process sees the new ones.
    holder.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::AlreadyExists) << "unset";
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Scratch()));
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::AlreadyExists) << "another";
    holder.kill();
    holder.waitForFinished();
}

// The lock's folder lies in the temporary folder, which every user may write.
TEST_F(SingleInstance, ALockFolderThatOthersMayWriteIsNotUsed)
{
    const QString folder = AppPaths::RuntimeFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set explicitly, because the umask usually strips write permission for others from a new
    // folder.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                                  QFile::ReadOther | QFile::ExeOther));
    EXPECT_EQ(CreateNamedMutex(QStringLiteral("NorvaleQuintavo19990406")), InstanceLock::Failed);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/NorvaleQuintavo19990406.lock")));
}
