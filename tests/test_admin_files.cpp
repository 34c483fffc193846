#include "file_contents.h"
#include "file_modes.h"
#include "isolated_folders.h"
#include "ordinary_user.h"

#include "carddav_server.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kAdminMs = 60 * 1000;

struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

// A server of someone else's on loopback: it counts whoever connects and hangs up on them
// at once, so that a sync sent to it ends quickly.
class Listener {
public:
    Listener()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { HangUp(); });
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/ana/livro/").arg(server_.serverPort()); }

    // Connections so far, those still waiting to be taken included.
    int Connections()
    {
        server_.waitForNewConnection(0);
        HangUp();
        return connections_;
    }

private:
    void HangUp()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->abort();
            socket->deleteLater();
        }
    }

    QTcpServer server_;
    int connections_ = 0;
};

void WriteFileWithMode(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    Chmod(path, mode);
}

QString ConfigFolder(const QString& side)
{
    return side + QStringLiteral("/config/quintavo");
}

QString Hive(const QString& side)
{
    return ConfigFolder(side) + QStringLiteral("/system.reg");
}

QString Secret(const QString& side)
{
    return ConfigFolder(side) + QStringLiteral("/sincronia.senha");
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList SetupArguments(const QString& url)
{
    return {QStringLiteral("sync"), QStringLiteral("setup"), url, QStringLiteral("--user"), QStringLiteral("ana")};
}

const QByteArray kProgramsHive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"ONome\"=\"Bia\"\n\n";

// The folder becomes another user's: given to "nobody" as root; otherwise replaced by a
// link to a folder of root's, the one other user every machine has.
void GiveFolderAway(const QString& folder)
{
    if (::geteuid() == 0) {
        GiveToOrdinaryUser(folder);
        return;
    }
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), folder));
}

// One way in which the account's files come to be another user's to change, and what
// the refusal says of it.
struct LooseAccount {
    const char* name;
    bool onlyAsRoot;  // another user's file cannot be made without root
    std::function<void(const QString& side)> loosen;
    const char* said;
};

const char* const kFolderOthersMayChange = "pode ser alterada por outros usuários";
const char* const kFileOthersMayChange = "pode ser alterado por outros usuários";
const char* const kAnotherUsers = "pertence a outro usuário";

const LooseAccount kLooseAccounts[] = {
    {"the folder is open to everyone", false, [](const QString& side) { Chmod(ConfigFolder(side), 0777); },
     kFolderOthersMayChange},
    {"the folder is writable by the group", false, [](const QString& side) { Chmod(ConfigFolder(side), 0770); },
     kFolderOthersMayChange},
    {"the hive is writable by others", false, [](const QString& side) { Chmod(Hive(side), 0606); }, kFileOthersMayChange},
    {"the hive is writable by the group", false, [](const QString& side) { Chmod(Hive(side), 0660); }, kFileOthersMayChange},
    {"the password's file is writable by others", false, [](const QString& side) { Chmod(Secret(side), 0606); },
     kFileOthersMayChange},
    {"the folder is another user's", false, [](const QString& side) { GiveFolderAway(ConfigFolder(side)); }, kAnotherUsers},
    {"the hive is another user's", true, [](const QString& side) { GiveToOrdinaryUser(Hive(side)); }, kAnotherUsers},
    {"the password's file is another user's", true, [](const QString& side) { GiveToOrdinaryUser(Secret(side)); },
     kAnotherUsers},
};

// Each side is a user's home of its own: data, configuration and temporary folders.
class AdminFiles : public IsolatedFolders {
protected:
    QString Side(const QString& name) const { return Scratch() + QLatin1Char('/') + name; }

    static QProcessEnvironment Environment(const QString& side)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), side);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), side + QStringLiteral("/dados"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), side + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TMPDIR"), side + QStringLiteral("/tmp"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // No keyring in the test's session: the password goes to its file.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    // Runs the admin while this process's events go on, so that a listener here hears
    // whoever connects to it. `inChild` sets the child up before the program starts.
    static AdminRun Admin(const QString& side, const QStringList& arguments, const QByteArray& input = {},
                          const std::function<void()>& inChild = {})
    {
        QProcess process;
        process.setProcessEnvironment(Environment(side));
        if (inChild)
            process.setChildProcessModifier(inChild);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(kAdminMs, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        process.write(input);
        process.closeWriteChannel();
        loop.exec();
        EXPECT_EQ(process.state(), QProcess::NotRunning) << arguments.join(QLatin1Char(' ')).toStdString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // A side whose account names the server at `url`, with its password in its file and a
    // table to sync, as set up leaves them.
    static void AccountAt(const QString& side, const QString& url)
    {
        ASSERT_TRUE(QDir().mkpath(side + QStringLiteral("/tmp")));
        ASSERT_EQ(Admin(side, {QStringLiteral("init")}).status, 0);
        ASSERT_TRUE(QDir().mkpath(ConfigFolder(side)));
        Chmod(ConfigFolder(side), 0700);
        WriteFileWithMode(Hive(side),
                          "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0 Sincronia]\n\"URL\"=\"" + url.toUtf8() +
                              "\"\n\"Usuario\"=\"ana\"\n\"Certificado\"=\"\"\n\"Senha\"=\"arquivo\"\n\n",
                          0600);
        WriteFileWithMode(Secret(side), "segredo", 0600);
    }

    // A folder of the side's that the ordinary user owns alone and can reach.
    static void FolderOfOrdinaryUser(const QString& folder, mode_t mode)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        OpenFolderToOrdinaryUser(folder, QDir::tempPath());
        GiveToOrdinaryUser(folder);
        Chmod(folder, mode);
    }

    // A side run by the ordinary user whose hive links to a file elsewhere, in a folder of
    // its own; gives that folder.
    QString SideWithLinkedHive(const QString& side, mode_t targetMode)
    {
        FolderOfOrdinaryUser(side, 0700);
        FolderOfOrdinaryUser(ConfigFolder(side), 0700);
        const QString target = side + QStringLiteral("/alvo");
        FolderOfOrdinaryUser(target, 0700);
        WriteFileWithMode(target + QStringLiteral("/hive.reg"), kProgramsHive, targetMode);
        GiveToOrdinaryUser(target + QStringLiteral("/hive.reg"));
        EXPECT_TRUE(QFile::link(target + QStringLiteral("/hive.reg"), Hive(side)));
        return target;
    }
};

}  // namespace

TEST_F(AdminFiles, ASyncWhoseHiveOrPasswordOthersMayChangeIsRefusedAndSendsNothing)
{
    Listener listener;
    const QString trusted = Side(QStringLiteral("confiavel"));
    AccountAt(trusted, listener.Url());
    const AdminRun reached = Admin(trusted, {QStringLiteral("sync")});
    ASSERT_GT(listener.Connections(), 0) << "the listener must hear a sync it is named in: " << reached.err.toStdString();

    int number = 0;
    for (const LooseAccount& loose : kLooseAccounts) {
        SCOPED_TRACE(loose.name);
        if (loose.onlyAsRoot && ::geteuid() != 0)
            continue;
        Listener intruder;
        const QString side = Side(QStringLiteral("caso-%1").arg(++number));
        AccountAt(side, intruder.Url());
        loose.loosen(side);
        const AdminRun run = Admin(side, {QStringLiteral("sync")});
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(loose.said))) << run.err.toStdString();
        EXPECT_EQ(intruder.Connections(), 0);
    }
}

// The hive links to a file the user may not write: the setup says why before it asks for
// the password, sends nothing, and keeps nothing.
TEST_F(AdminFiles, ASetupWhoseHiveCannotBeWrittenSaysWhyAndAsksAndKeepsNothing)
{
    Listener server;
    const QString side = Side(QStringLiteral("a"));
    const QString target = SideWithLinkedHive(side, 0444);

    const AdminRun setup = Admin(side, SetupArguments(server.Url()), "segredo\n", DropToOrdinaryUser);

    EXPECT_EQ(setup.status, 1) << setup.out.toStdString();
    EXPECT_TRUE(setup.err.contains(QStringLiteral("configuração da sincronia em ") + Hive(side) +
                                   QStringLiteral(": permissão negada")))
        << setup.err.toStdString();
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Entries(ConfigFolder(side)), QStringList{QStringLiteral("system.reg")});
    EXPECT_EQ(ReadFile(target + QStringLiteral("/hive.reg")), kProgramsHive);
}

// The hive can be opened but not saved (its file lies in a folder the user may not write):
// the password written for it goes again, and the message says why.
TEST_F(AdminFiles, ASetupWhoseHiveCannotBeSavedTakesItsPasswordBack)
{
    const CardDavServer server(CardDavServer::Kind::Radicale, Side(QStringLiteral("servidor")));
    ASSERT_TRUE(server.Failure().isEmpty()) << server.Failure().toStdString();
    const QString side = Side(QStringLiteral("a"));
    const QString target = SideWithLinkedHive(side, 0600);
    Chmod(target, 0500);

    const AdminRun setup = Admin(side, SetupArguments(server.AddressBook().toString()),
                                 QByteArray(CardDavServer::kPassword) + '\n', DropToOrdinaryUser);
    Chmod(target, 0700);

    EXPECT_EQ(setup.status, 1) << setup.out.toStdString();
    EXPECT_TRUE(setup.err.contains(QStringLiteral("Não foi possível gravar a configuração da sincronia em ") + Hive(side) +
                                   QStringLiteral(": permissão negada")))
        << setup.err.toStdString();
    EXPECT_EQ(Entries(ConfigFolder(side)), QStringList{QStringLiteral("system.reg")});
    EXPECT_EQ(Entries(target), QStringList{QStringLiteral("hive.reg")});
    EXPECT_EQ(ReadFile(target + QStringLiteral("/hive.reg")), kProgramsHive);
}

TEST_F(AdminFiles, UnderUmask000InitAndSetupMakeEveryFolderForTheUserAlone)
{
    const CardDavServer server(CardDavServer::Kind::Radicale, Side(QStringLiteral("servidor")));
    ASSERT_TRUE(server.Failure().isEmpty()) << server.Failure().toStdString();
    const QString side = Side(QStringLiteral("novo"));
    ASSERT_TRUE(QDir().mkpath(side + QStringLiteral("/tmp")));
    const auto looseUmask = [] { ::umask(0); };

    const AdminRun init = Admin(side, {QStringLiteral("init")}, {}, looseUmask);
    ASSERT_EQ(init.status, 0) << init.err.toStdString();
    const AdminRun setup =
        Admin(side, SetupArguments(server.AddressBook().toString()), QByteArray(CardDavServer::kPassword) + '\n', looseUmask);
    ASSERT_EQ(setup.status, 0) << setup.err.toStdString();

    for (const QString& folder : {side + QStringLiteral("/dados"), side + QStringLiteral("/dados/quintavo"),
                                  side + QStringLiteral("/config"), ConfigFolder(side)})
        EXPECT_EQ(Mode(folder), mode_t{0700}) << folder.toStdString();
    for (const QString& file : {side + QStringLiteral("/dados/quintavo/quintavo.db"), Hive(side), Secret(side)})
        EXPECT_EQ(Mode(file), mode_t{0600}) << file.toStdString();
}

TEST_F(AdminFiles, InitRefusesADataFolderOthersMayChange)
{
    const struct {
        const char* name;
        std::function<void(const QString& folder)> loosen;
        const char* said;
    } looseFolders[] = {
        {"open to everyone", [](const QString& folder) { Chmod(folder, 0777); }, kFolderOthersMayChange},
        {"writable by the group", [](const QString& folder) { Chmod(folder, 0770); }, kFolderOthersMayChange},
        {"another user's", GiveFolderAway, kAnotherUsers},
    };
    int number = 0;
    for (const auto& loose : looseFolders) {
        SCOPED_TRACE(loose.name);
        const QString side = Side(QStringLiteral("caso-%1").arg(++number));
        const QString folder = side + QStringLiteral("/dados/quintavo");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(side + QStringLiteral("/tmp")));
        loose.loosen(folder);

        const AdminRun init = Admin(side, {QStringLiteral("init")});

        EXPECT_EQ(init.status, 1);
        EXPECT_TRUE(init.err.contains(QString::fromUtf8(loose.said))) << init.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/quintavo.db")));
    }
}
