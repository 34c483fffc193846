/*
 * Drives the admin program as a child process against a live CardDAV server and counts the copies
 * it leaves in the data folder. The fixture creates a table and links it to the server, so the
 * test body starts from a setup that has not synced yet. The test then syncs with the program's
 * lock held, and twice more with it free.
 */
#include "isolated_folders.h"

#include "carddav_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

struct AdminRun {
    int status = -1;
    QString err;
};

// The copy kept before the sync writes into the table, against a real Radicale.
class SyncCopies : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        // No keyring in the test's session: the password goes to its file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        server_ = std::make_unique<CardDavServer>(CardDavServer::Kind::Radicale, Scratch() + QStringLiteral("/servidor"));
        ASSERT_TRUE(server_->Failure().isEmpty()) << server_->Failure().toStdString();
        ASSERT_EQ(Admin({QStringLiteral("init")}).status, 0);
        // The password goes in on standard input, ended by a newline, and stays out of the
        // argument list.
        const AdminRun setup = Admin({QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                                      QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)},
                                     QByteArray(CardDavServer::kPassword) + '\n');
        ASSERT_EQ(setup.status, 0) << setup.err.toStdString();
    }

    void TearDown() override
    {
        // The server keeps its files under Scratch(), so it goes before the base class tears down.
        server_.reset();
        IsolatedFolders::TearDown();
    }

    AdminRun Admin(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        process.write(input);
        // Closing the channel gives the child end of input, so a command that reads on does not
        // wait for more.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList SyncCopiesKept() const
    {
        return QDir(DataHome() + QStringLiteral("/quintavo/copias"))
            .entryList({QStringLiteral("*_sincronia.db")}, QDir::Files, QDir::Name);
    }

    std::unique_ptr<CardDavServer> server_;
};

}  // namespace

// Only a sync that reaches the table keeps a copy, and only the day's first one.
TEST_F(SyncCopies, TheFirstSyncOfTheDayThatWritesKeepsACopy)
{
    QProcess program;
    program.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    // The holder's first output is taken as the sign that it has the lock; syncing earlier could
    // find it free.
    ASSERT_TRUE(program.waitForReadyRead(10000));
    ASSERT_EQ(Admin({QStringLiteral("sync")}).status, 0);
    EXPECT_TRUE(QDir(DataHome() + QStringLiteral("/quintavo/copias")).entryList(QDir::Files).isEmpty())
        << "with the program open the sync does not write into the table";
    program.kill();
    // Waits until the holder is gone, so that the next syncs do not meet its lock.
    program.waitForFinished();

    // Both runs must succeed, yet one copy is expected: the second finds the day's copy already
    // there.
    for (int run = 0; run < 2; ++run) {
        const AdminRun sync = Admin({QStringLiteral("sync")});
        ASSERT_EQ(sync.status, 0) << sync.err.toStdString();
    }
    EXPECT_EQ(SyncCopiesKept().size(), 1) << SyncCopiesKept().join(QLatin1Char(' ')).toStdString();
}
