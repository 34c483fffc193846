/*
 * Runs a real CardDAV server, Xandikos or Radicale, as a child process for tests, on a loopback
 * port and with its data under the given folder. The constructor does it all in order: pick a
 * port, start the process, wait until it accepts connections, then make the address book where the
 * server has not made one itself. The first step that fails puts its reason in failure_ and ends
 * the sequence. The destructor stops the process.
 */
#include "carddav_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Limits each wait separately, so a slow start can take several times this long in all.
constexpr int kStartMs = 30 * 1000;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Port 0 makes the system choose a free one. The probe closes on return, since the server has to
// bind that port itself. If listening fails, the result is 0.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

CardDavServer::CardDavServer(Kind kind, const QString& folder) : kind_(kind)
{
    QDir().mkpath(folder + QStringLiteral("/colecoes"));
    port_ = FreePort();
    // What the server writes to standard error shows up in the test's own output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Xandikos makes its address book through --defaults, at the fixed path that AddressBook
    // gives, so no MKCOL follows for it. StartRadicale sets failure_ itself, which is why its
    // failure just returns.
    if (kind_ == Kind::Xandikos)
        process_.start(QStringLiteral("/usr/bin/xandikos"),
                       {QStringLiteral("-d"), folder + QStringLiteral("/colecoes"), QStringLiteral("--defaults"),
                        QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)});
    else if (!StartRadicale(folder))
        return;
    if (!process_.waitForStarted(kStartMs)) {
        failure_ = QStringLiteral("the server did not start: ") + process_.errorString();
        return;
    }
    if (!WaitUntilListening())
        failure_ = QStringLiteral("the server is not listening on port %1").arg(port_);
    else if (kind_ != Kind::Xandikos && !MakeAddressBook(AddressBook().path()))
        failure_ = QStringLiteral("radicale did not make the address book");
}

// Makes a self-signed certificate and keeps its SHA-256 fingerprint as 64 hex digits without
// separators. The address is in subjectAltName because clients check an IP host against that. With
// -nodes the key has no passphrase, so the server can load it unattended.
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
    fingerprint_ = QString::fromLatin1(certificates.front().digest(QCryptographicHash::Sha256).toHex());
    return true;
}

bool CardDavServer::StartRadicale(const QString& folder)
{
    const bool tls = kind_ == Kind::RadicaleOverTls;
    if (tls && !MakeCertificate(folder)) {
        failure_ = QStringLiteral("openssl did not make the test certificate");
        return false;
    }
    // These lines belong to the [server] section, so they must come before [auth] in the text
    // below.
    const QByteArray ssl = tls ? "ssl = True\ncertificate = " + QFile::encodeName(folder) +
                                     "/certificado.pem\nkey = " + QFile::encodeName(folder) + "/chave.pem\n"
                               : QByteArray();
    const QByteArray config =
        "[server]\nhosts = 127.0.0.1:" + QByteArray::number(port_) + "\n" + ssl +
        "[auth]\ntype = htpasswd\nhtpasswd_filename = " + QFile::encodeName(folder) +
        "/usuarios\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " + QFile::encodeName(folder) +
        "/colecoes\n[rights]\ntype = owner_only\n"
        "[logging]\nlevel = warning\n";
    // Both files must be complete before the process starts, because Radicale reads its
    // configuration at start. With owner_only rights the user reaches only collections under its
    // own name, so AddressBook begins with kUser.
    if (!WriteFile(folder + QStringLiteral("/usuarios"), QByteArray(kUser) + ':' + kPassword + '\n') ||
        !WriteFile(folder + QStringLiteral("/config"), config)) {
        failure_ = QStringLiteral("could not write the server's files in ") + folder;
        return false;
    }
    process_.start(QStringLiteral("/usr/bin/radicale"), {QStringLiteral("--config"), folder + QStringLiteral("/config")});
    return true;
}

CardDavServer::~CardDavServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks first, so the server can close in order, and kills it only after 10 seconds. The second
    // wait lets the process end before QProcess is destroyed.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QUrl CardDavServer::AddressBook() const
{
    if (kind_ == Kind::Xandikos)
        return QUrl(QStringLiteral("http://127.0.0.1:%1/user/contacts/addressbook/").arg(port_));
    // The path is relative to Root, and its closing slash matters: without it, resolving a card's
    // name against this URL would replace "livro" instead of going below it.
    return Root().resolved(QUrl(QLatin1String(kUser) + QStringLiteral("/livro/")));
}

// A started process may not have opened its port yet, so this connects until one attempt succeeds.
// A refused connection fails at once; the 100 ms pause keeps the loop from spinning.
bool CardDavServer::WaitUntilListening()
{
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        if (socket.waitForConnected(1000))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QUrl CardDavServer::Root() const
{
    const QString scheme = kind_ == Kind::RadicaleOverTls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port_));
}

// Sends an extended MKCOL, since a plain one would make a collection that is not an address book.
// The credentials go with the first request, without waiting for a 401. Only 201 counts, so a book
// already there is a failure and the folder should be new.
bool CardDavServer::MakeAddressBook(const QString& path)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(Root().resolved(QUrl(path)));
    request.setRawHeader("Authorization", "Basic " + (QByteArray(kUser) + ':' + kPassword).toBase64());
    request.setRawHeader("Content-Type", "application/xml");
    const QByteArray body =
        "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
        "<resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>";
    const std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, "MKCOL", body));
    // The test's own certificate, trusted by nobody: this request is the test's, not the sync's.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&](const QList<QSslError>& errors) { reply->ignoreSslErrors(errors); });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timeout left over after an early answer cannot call a
    // destroyed loop.
    QTimer::singleShot(kStartMs, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit the signal again, and the loop would run
    // until the timeout.
    if (!reply->isFinished())
        loop.exec();
    return reply->isFinished() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201;
}
