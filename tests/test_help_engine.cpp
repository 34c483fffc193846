/*
 * Starts the help viewer through WinHelp and reads back the arguments it recorded in the runtime
 * folder, then checks that the application help file can be set and read again.
 */
#include <gtest/gtest.h>

#include "help_engine.h"
#include "isolated_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

class HelpEngine : public IsolatedFolders {
protected:
    QString Record() const { return RuntimeDir() + QStringLiteral("/quintavo-ajuda.args"); }

    // The arguments the stand-in viewer was started with, once it has written them.
    QList<QByteArray> RecordedArguments() const
    {
        QFile file(Record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Expects a NUL after each argument, so one argument splits into itself and an empty tail,
        // which is dropped here.
        QList<QByteArray> arguments = file.readAll().split('\0');
        arguments.removeLast();
        return arguments;
    }
};

}  // namespace

TEST_F(HelpEngine, ContentsStartTheViewerWithTheHelpFileAsItsOneArgument)
{
    // Through a shell this name would break at its spaces and run touch, leaving the file x that
    // the last check looks for.
    const QString helpFile = QStringLiteral("/pasta com espaços/Ajuda \"nova\";$(touch x)&.html");

    EXPECT_TRUE(WinHelp(helpFile, HelpCommand::HELP_CONTENTS));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Record()), 10000);
    EXPECT_EQ(RecordedArguments(), QList<QByteArray>({helpFile.toUtf8()}));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
}

TEST_F(HelpEngine, TheApplicationHelpFileIsKeptForTheWholeRun)
{
    // The accessor gives a reference to shared state, so the old value is put back for later
    // tests.
    const QString before = ApplicationHelpFile();
    ApplicationHelpFile() = QStringLiteral("/opt/quintavo/Ajuda.html");
    EXPECT_EQ(ApplicationHelpFile(), QStringLiteral("/opt/quintavo/Ajuda.html"));
    ApplicationHelpFile() = before;
}
