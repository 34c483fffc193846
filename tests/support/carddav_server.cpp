/*
 * Starts the chosen CardDAV server as a child process, finds its port, and for all kinds but
 * Xandikos creates an address book in it over HTTP. The constructor runs these steps in turn and
 * stops at the first that fails; the step's reason lands in failure_, not in an exception. No port
 * is chosen beforehand: port_ is still 0 when the server is started, so the kernel picks a free
 * one, and the URLs are valid only once WaitUntilListening has read it back. DAViCal first needs a
 * database server, a second child process that the destructor stops after the web server.
 */
#include "carddav_server.h"

#include "listening_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// 30 seconds, for each wait separately and not for the whole start: DAViCal goes through several
// waits in a row and may take longer in all.
constexpr int kStartMs = 30 * 1000;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The database is reached by its Unix socket only, in the test's own folder: its port
// number only names the socket, so any one serves.
constexpr const char* kDatabasePort = "5432";

// Debian's PostgreSQL keeps its programs per major version; the newest one installed.
QString PostgresProgram(const char* name)
{
    // Sorted as numbers because by name "9" would come after "10" and pass for the newest. A name
    // that is no whole number, such as "9.6", counts as 0 and goes to the front.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString()
                              : QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.last(), QLatin1String(name));
}

// initdb and the server refuse to run as root: under root they run as PostgreSQL's own user.
const passwd* DatabaseOwner()
{
    // Null means that the programs run as the current user. The entry lies in static storage of
    // the C library, which a later lookup may overwrite, so use it at once and do not keep or free
    // it.
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

constexpr const char* kDavicalRoot = "/usr/share/davical";

}  // namespace

// StartDavical and StartRadicale set failure_ themselves before they return false. The address
// book comes last because its URL needs the port that WaitUntilListening stores. Xandikos gets no
// such request: its --defaults option creates the book at startup.
CardDavServer::CardDavServer(Kind kind, const QString& folder) : kind_(kind)
{
    QDir().mkpath(folder + QStringLiteral("/colecoes"));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (kind_ == Kind::Xandikos)
        process_.start(QStringLiteral("/usr/bin/xandikos"),
                       {QStringLiteral("-d"), folder + QStringLiteral("/colecoes"), QStringLiteral("--defaults"),
                        QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)});
    else if (kind_ == Kind::Davical ? !StartDavical(folder) : !StartRadicale(folder))
        return;
    if (!process_.waitForStarted(kStartMs)) {
        failure_ = QStringLiteral("the server did not start: ") + process_.errorString();
        return;
    }
    if (!WaitUntilListening())
        failure_ = QStringLiteral("the server listens on no loopback port");
    else if (kind_ != Kind::Xandikos && !MakeAddressBook(AddressBook().path()))
        failure_ = QStringLiteral("radicale did not make the address book");
}

bool CardDavServer::MakeCertificate(const QString& folder)
{
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), folder + QStringLiteral("/chave.pem"), QStringLiteral("-out"),
         folder + QStringLiteral("/certificado.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(kStartMs) || openssl.exitCode() != 0)
        return false;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(folder + QStringLiteral("/certificado.pem"));
    if (certificates.isEmpty())
        return false;
    // 32 bytes give 64 lowercase hex digits, without colons between them.
    fingerprint_ = QString::fromLatin1(certificates.front().digest(QCryptographicHash::Sha256).toHex());
    return true;
}

// True means only that the start was requested; the constructor then waits for the process and its
// port.
bool CardDavServer::StartRadicale(const QString& folder)
{
    const bool tls = kind_ == Kind::RadicaleOverTls;
    if (tls && !MakeCertificate(folder)) {
        failure_ = QStringLiteral("openssl did not make the test certificate");
        return false;
    }
    // These lines belong to the [server] section, so they must go into the text before [auth]
    // begins. Without TLS nothing is added.
    const QByteArray ssl = tls ? "ssl = True\ncertificate = " + QFile::encodeName(folder) +
                                     "/certificado.pem\nkey = " + QFile::encodeName(folder) + "/chave.pem\n"
                               : QByteArray();
    const QByteArray config =
        "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port_) + "\n" + ssl +
        "[auth]\ntype = htpasswd\nhtpasswd_filename = " + QFile::encodeName(folder) +
        "/usuarios\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " + QFile::encodeName(folder) +
        "/colecoes\n[rights]\ntype = owner_only\n"
        "[logging]\nlevel = warning\n";
    if (!WriteFile(folder + QStringLiteral("/usuarios"), QByteArray(kUser) + ':' + kPassword + '\n') ||
        !WriteFile(folder + QStringLiteral("/config"), config)) {
        failure_ = QStringLiteral("could not write the server's files in ") + folder;
        return false;
    }
    process_.start(QStringLiteral("/usr/bin/radicale"), {QStringLiteral("--config"), folder + QStringLiteral("/config")});
    return true;
}

// Runs one setup program to its end. The environment given replaces the inherited one entirely, so
// callers start from a copy of the system's. Both output channels are merged, so that on failure
// failure_ also holds what the program wrote to standard error.
bool CardDavServer::Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                        bool asDatabaseOwner)
{
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const passwd* owner = asDatabaseOwner ? DatabaseOwner() : nullptr;
    if (owner)
        run.start(QStringLiteral("/usr/bin/setpriv"),
                  QStringList{QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                              QStringLiteral("--init-groups"), program} +
                      arguments);
    else
        run.start(program, arguments);
    // The exit status is checked as well because the exit code means nothing after a crash.
    if (run.waitForFinished(kStartMs) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
        return true;
    failure_ = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(run.readAll()));
    return false;
}

// A server of its own on a Unix socket in the cluster's folder, and no TCP port at all.
bool CardDavServer::StartDatabase(const QString& cluster, const QString& port)
{
    database_.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments{QStringLiteral("-D"), cluster + QStringLiteral("/data"),
                                QStringLiteral("-k"), cluster,
                                QStringLiteral("-p"), port,
                                QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                                QStringLiteral("-c"), QStringLiteral("fsync=off")};
    // setpriv changes the user and then replaces itself with postgres, so database_ holds the
    // server's own process and the destructor's signal reaches it directly.
    if (DatabaseOwner())
        database_.start(QStringLiteral("/usr/bin/setpriv"),
                        QStringList{QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                                    QStringLiteral("--init-groups"), PostgresProgram("postgres")} +
                            arguments);
    else
        database_.start(PostgresProgram("postgres"), arguments);
    // The output is gathered, not checked piece by piece, since the message may arrive split over
    // two reads. The wait also ends when postgres exits early, and what it said until then goes
    // into failure_.
    QByteArray said;
    const QDeadlineTimer deadline(kStartMs);
    while (!said.contains("ready to accept connections") && !deadline.hasExpired() &&
           database_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        said += database_.readAll();
    if (said.contains("ready to accept connections"))
        return true;
    failure_ = QStringLiteral("postgres did not start: ") + QString::fromLocal8Bit(said);
    return false;
}

// initdb into a folder of the test's; under root, one that PostgreSQL's own user owns, in
// a folder it may enter (the test's scratch folder is its owner's alone).
bool CardDavServer::StartDavical(const QString& folder)
{
    const passwd* owner = DatabaseOwner();
    if (owner) {
        // A temporary folder is open to its owner alone. The execute bits let the database's user
        // pass through to "pg" below it, without the right to list or change this folder.
        QFile::setPermissions(clusterRoot_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        cluster_ = clusterRoot_.path() + QStringLiteral("/pg");
    } else {
        cluster_ = folder + QStringLiteral("/pg");
    }
    // The owner must change before initdb runs, because initdb creates "data" in this folder as
    // that user, and the server later puts its socket here.
    if (!QDir().mkpath(cluster_) ||
        (owner && ::chown(QFile::encodeName(cluster_).constData(), owner->pw_uid, owner->pw_gid) != 0)) {
        failure_ = QStringLiteral("could not make the cluster's folder ") + cluster_;
        return false;
    }
    const QString databasePort = QLatin1String(kDatabasePort);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // libpq takes a host that begins with a slash as the folder of a Unix socket, and the port
    // completes the socket's name: .s.PGSQL.5432.
    environment.insert(QStringLiteral("PGHOST"), cluster_);
    environment.insert(QStringLiteral("PGPORT"), databasePort);
    environment.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
    const QString dba = QLatin1String(kDavicalRoot) + QStringLiteral("/dba/create-database.sh");
    // The order matters, and the chain stops at the first failure: the server needs the files of
    // initdb, the script needs a running server, and the renaming needs the tables the script
    // made. The password given to the script stays with user 1 when the name changes.
    if (!Run(PostgresProgram("initdb"),
             {QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("-D"), cluster_ + QStringLiteral("/data")},
             environment, true) ||
        !StartDatabase(cluster_, databasePort) ||
        !Run(dba, {QStringLiteral("davical"), QLatin1String(kPassword)}, environment, false) ||
        // DAViCal's first user is "admin"; the tests' user is "ana", as on the other servers.
        !Run(QStringLiteral("/usr/bin/psql"),
             {QStringLiteral("-qXAt"), QStringLiteral("-c"),
              QStringLiteral("UPDATE usr SET username = '%1' WHERE user_no = 1").arg(QLatin1String(kUser)),
              QStringLiteral("davical")},
             environment, false))
        return false;
    // The stock /etc/davical/config.php names the database only: libpq finds the rest here.
    environment.remove(QStringLiteral("PGUSER"));
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral("/usr/bin/php"),
                   {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port_), QStringLiteral("-t"),
                    QLatin1String(kDavicalRoot) + QStringLiteral("/htdocs")});
    return true;
}

// The web server goes first, because on SIGTERM PostgreSQL waits for its clients to disconnect,
// and PHP may hold a connection. Both must be stopped here in the body: clusterRoot_ is destroyed
// before the process members, and would otherwise delete its folder under a running database.
CardDavServer::~CardDavServer()
{
    for (QProcess* process : {&process_, &database_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

QUrl CardDavServer::AddressBook() const
{
    if (kind_ == Kind::Davical)
        return Root().resolved(QUrl(QLatin1String(kUser) + QStringLiteral("/livro/")));
    // The place where --defaults puts the address book, under Xandikos's own user name and not
    // kUser.
    if (kind_ == Kind::Xandikos)
        return QUrl(QStringLiteral("http://127.0.0.1:%1/user/contacts/addressbook/").arg(port_));
    return Root().resolved(QUrl(QLatin1String(kUser) + QStringLiteral("/livro/")));
}

// Asks again every 20 ms which loopback port the child process listens on; 0 means none yet. This
// is the one place that sets port_.
bool CardDavServer::WaitUntilListening()
{
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        port_ = LoopbackListeningPort(process_.processId());
        if (port_ != 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QUrl CardDavServer::Root() const
{
    const QString scheme = kind_ == Kind::RadicaleOverTls ? QStringLiteral("https") : QStringLiteral("http");
    // DAViCal answers WebDAV under its script's name.
    const QString path = kind_ == Kind::Davical ? QStringLiteral("/caldav.php/") : QStringLiteral("/");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port_).arg(path));
}

// A path with a leading slash replaces the root's path whole, so for DAViCal it must itself begin
// with /caldav.php/, as AddressBook().path() does.
bool CardDavServer::MakeAddressBook(const QString& path)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(Root().resolved(QUrl(path)));
    // Sent with the first request, without waiting for the server to ask for a login.
    request.setRawHeader("Authorization", "Basic " + (QByteArray(kUser) + ':' + kPassword).toBase64());
    request.setRawHeader("Content-Type", "application/xml");
    const QByteArray body =
        "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
        "<resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>";
    // Declared after the manager, so it is deleted first; the manager would otherwise delete it as
    // its child too.
    const std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, "MKCOL", body));
    // The test's own certificate, trusted by nobody: this request is the test's, not the sync's.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&](const QList<QSslError>& errors) { reply->ignoreSslErrors(errors); });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the loop when no answer comes; the reply is then unfinished and the result is false.
    QTimer::singleShot(kStartMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Only 201 Created counts. Without an HTTP answer the attribute is empty and converts to 0.
    return reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201;
}
