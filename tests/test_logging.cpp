/*
 * Provokes failures and checks which log messages come through. The fixture puts a recording
 * function in place as Qt's message handler, and the tests read the shared list it fills. Category
 * rules and the handler belong to the whole process, so the fixture undoes both after each test.
 */
#include <gtest/gtest.h>

#include "app_paths.h"
#include "isolated_folders.h"
#include "launcher.h"
#include "log_categories.h"
#include "quintavo_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <functional>

namespace {

struct LoggedMessage {
    QString category;
    QString text;
};

// Global because a Qt message handler is a plain function and cannot carry the fixture with it.
std::vector<LoggedMessage> logged;

void Record(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // The category is copied into a string, since the context is only lent for the call.
    logged.push_back({QString::fromLatin1(context.category), text});
}

// Records every message that reaches the message handler, with the program's
// categories switched on or left as they are by default.
class Logging : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        // The list outlives each test, so it is emptied before recording starts.
        logged.clear();
        qInstallMessageHandler(Record);
    }

    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        // An empty rule text drops what SwitchOn set, bringing the default filtering back.
        QLoggingCategory::setFilterRules(QString());
        IsolatedFolders::TearDown();
    }

    static void SwitchOn() { QLoggingCategory::setFilterRules(QStringLiteral("quintavo.*=true")); }

    static QStringList Texts(const char* category)
    {
        QStringList texts;
        for (const LoggedMessage& message : logged) {
            if (message.category == QLatin1String(category))
                texts << message.text;
        }
        return texts;
    }

    // A file where the hive's folder should be: no save can succeed.
    void BlockTheHive()
    {
        // The parent is created first, then a plain file takes the name of the hive's own folder,
        // so that folder can neither be made nor entered.
        const QString folder = QFileInfo(AppPaths::HiveFile()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    bool StartMissingProgram()
    {
        return Launcher::StartDetached(Scratch() + QStringLiteral("/DIALER.EXE"), {QStringLiteral("T0,5550123")});
    }
};

TEST_F(Logging, FailuresThatTheUserDoesNotSeeAreLoggedOnlyWhenTheRuleIsOn)
{
    const struct {
        const char* what;
        const char* category;
        std::function<void()> fail;
    } cases[] = {
        {"a settings save", "quintavo.settings", [] { SaveSettings(); }},
        {"a launch", "quintavo.launch", [this] { EXPECT_FALSE(StartMissingProgram()); }},
    };
    BlockTheHive();
    for (const auto& c : cases) {
        // Cleared per case; the second half relies on the first having logged nothing, so that
        // exactly one message is counted.
        logged.clear();
        c.fail();
        EXPECT_TRUE(Texts(c.category).isEmpty()) << c.what << ": the categories are off by default";

        SwitchOn();
        c.fail();
        EXPECT_EQ(Texts(c.category).size(), 1) << c.what;
        QLoggingCategory::setFilterRules(QString());
    }
}

TEST_F(Logging, ALaunchFailureNamesTheProgramButNotTheDialString)
{
    SwitchOn();
    EXPECT_FALSE(StartMissingProgram());
    const QStringList texts = Texts("quintavo.launch");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.front().contains(QStringLiteral("DIALER.EXE"))) << texts.front().toStdString();
    // The dial string is the program's argument and holds the number called, which must stay out
    // of the log.
    EXPECT_FALSE(texts.front().contains(QStringLiteral("5550123"))) << texts.front().toStdString();
}

TEST_F(Logging, TheProgramsHandlerPassesItsOwnCategoriesAndDropsQtsMessages)
{
    // Installed after Record, which is the handler that the program's messages must still reach;
    // in the other order Record would see Qt's warning too.
    InstallQuietMessageHandler();
    SwitchOn();
    qWarning("a warning of Qt's own");
    qCWarning(lcMail) << "the message was not sent";
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().category, QStringLiteral("quintavo.mail"));
}

}  // namespace
