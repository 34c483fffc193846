/*
 * Runs WebDAV requests as blocking calls on top of Qt's asynchronous network classes. The public
 * verbs choose the headers and hand over to Send, which waits in a local event loop until the
 * reply finishes, is aborted or runs out of time. Without a callback the answer gathers in memory;
 * with one it goes to a temporary file, and a 207 is then parsed from there entry by entry. What
 * leaves no usable answer becomes a SyncError with a text for the user, while HTTP statuses,
 * refusals included, return in the DavResponse. The credentials, the pinned fingerprint and the
 * request count are shared by the calls.
 */
#include "dav_client.h"

#include "log_categories.h"
#include "multistatus.h"
#include "sync_error.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

namespace {

const QByteArray kXmlType = "application/xml; charset=utf-8";
// Also the size of a buffer on the stack in Send, so a much larger value would weigh on the stack.
constexpr qint64 kSpoolPieceBytes = 64 * 1024;

QString ShownUrl(const QUrl& url)
{
    // The URL ends up in error texts, where a user name and password written in it must not show.
    return url.toString(QUrl::RemoveUserInfo);
}

// Qt's texts are English: the user reads these instead.
QString NetworkErrorText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("o servidor recusou a conexão; confira o endereço e a porta");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("o servidor fechou a conexão antes de responder");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("o nome do servidor não foi encontrado");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("o servidor demorou demais para responder");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("a negociação da conexão segura (TLS) falhou");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("a rede não está disponível");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("o proxy da rede não deixou passar a conexão");
    // Errors without a text of their own keep Qt's number, so that the message still tells them
    // apart.
    default:
        break;
    }
    return QStringLiteral("falha de rede (código %1)").arg(static_cast<int>(error));
}

QString CertificateErrorText(const QSslError& error)
{
    // Each text is a verb phrase that completes "o certificado do servidor, que ..." in
    // RefusedCertificateText; a new one has to fit there, also in a list joined by commas.
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("é autoassinado");
    case QSslError::CertificateExpired:
        return QStringLiteral("expirou");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("ainda não está valendo");
    case QSslError::HostNameMismatch:
        return QStringLiteral("foi emitido para outro nome");
    case QSslError::CertificateRevoked:
        return QStringLiteral("foi revogado");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("não vem de uma autoridade que o sistema reconheça");
    default:
        break;
    }
    return QStringLiteral("não passou na verificação (código %1)").arg(static_cast<int>(error.error()));
}

// The fingerprint as people compare it: pairs of hex digits in upper case, with colons.
QString ShownFingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Why the certificate was refused, with what the user needs to accept it once checked.
QString RefusedCertificateText(const QSslCertificate& certificate, const QList<QSslError>& errors, bool pinned)
{
    QStringList reasons;
    for (const QSslError& error : errors)
        reasons << CertificateErrorText(error);
    // Several Qt errors share one phrase: a missing local issuer and an unverifiable first
    // certificate, often reported together, would otherwise say the same thing twice.
    reasons.removeDuplicates();
    const QString fingerprint = ShownFingerprint(certificate);
    // The fingerprint fills both places marked %3. The arguments go in with a single arg() call,
    // so a percent sign inside one of them is not taken for another place.
    return QStringLiteral("o sistema não confia no certificado do servidor, que %1%2. A impressão digital SHA-256 dele "
                          "é %3; confira-a com quem cuida do servidor e, sendo a mesma, configure de novo com "
                          "--fingerprint %3")
        .arg(reasons.join(QStringLiteral(", ")),
             pinned ? QStringLiteral(", e não é o da impressão digital dada com --fingerprint") : QString(), fingerprint);
}

}  // namespace

// The credentials are encoded once and sent with every request from the first on, without waiting
// for the server to ask: "a:b" becomes "Basic YTpi".
DavClient::DavClient(const QUrl& collection, const QString& user, const QString& password)
    : collection_(collection), authorization_("Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64())
{
    // Only the answer of the URL asked for counts: a redirect could lead to plain
    // http or to another host with the password.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Send owns each reply through a unique_ptr; a manager that deleted it as well would free it
    // twice.
    manager_.setAutoDeleteReplies(false);
}

void DavClient::PinCertificate(const QString& fingerprint)
{
    pinned_ = NormalFingerprint(fingerprint);
}

QByteArray DavClient::NormalFingerprint(const QString& fingerprint)
{
    // Gives the form that toHex() produces in Send, where the two are compared byte by byte:
    // "AB:0F" becomes "ab0f".
    return fingerprint.toLatin1().toLower().replace(':', QByteArray());
}

QUrl DavClient::Resolve(const QByteArray& href) const
{
    // An absolute path keeps the collection's scheme, host and port, a relative one is taken from
    // the collection's own path, and a full URL replaces them all. The href is read as already
    // percent-encoded, so its escapes are not encoded again.
    return collection_.resolved(QUrl::fromEncoded(href));
}

DavResponse DavClient::Propfind(const QUrl& url, int depth, const QByteArray& body)
{
    return Send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXmlType}});
}

DavResponse DavClient::Propfind(const QUrl& url, int depth, const QByteArray& body, const EachEntry& each)
{
    // Passing the address of the callback is enough, since Send calls it before returning and does
    // not keep it.
    return Send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXmlType}}, &each);
}

DavResponse DavClient::Report(const QUrl& url, const QByteArray& body, const EachEntry& each)
{
    return Send("REPORT", url, body, {{"Depth", "1"}, {"Content-Type", kXmlType}}, &each);
}

DavResponse DavClient::SyncCollection(const QUrl& url, const QByteArray& body, const EachEntry& each)
{
    return Send("REPORT", url, body, {{"Depth", "0"}, {"Content-Type", kXmlType}}, &each);
}

DavResponse DavClient::Get(const QUrl& url)
{
    return Send("GET", url, {}, {});
}

DavResponse DavClient::Put(const QUrl& url, const QByteArray& card, const DavCondition& condition)
{
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    // No PUT goes out without a condition: an empty ETag means a new card, which must not land on
    // an existing one, and any other means replacing exactly the version that was read.
    if (condition.ifMatch.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
    else
        headers.append(std::pair<QByteArray, QByteArray>("If-Match", condition.ifMatch));
    DavResponse response = Send("PUT", url, card, headers);
    if (response.status != 207)
        return response;
    const std::vector<DavEntry> entries = ParseMultistatus(response.body);
    // Without an entry there is no telling whether the card was stored, so 207 is not passed on as
    // if it were a result.
    if (entries.empty())
        throw SyncError(QStringLiteral("O servidor respondeu a PUT %1 com uma lista vazia").arg(ShownUrl(url)));
    // From here on the caller sees the inner result as if the server had answered with it
    // directly, so that Changed() also works on a 412 wrapped in a 207. The ETag of the HTTP
    // header stays when the entry has none.
    response.status = entries.front().status;
    response.condition = entries.front().condition;
    if (!entries.front().etag.isEmpty())
        response.etag = entries.front().etag;
    return response;
}

DavResponse DavClient::Delete(const QUrl& url, const QByteArray& etag)
{
    // The ETag limits the deletion to the version that was read; if the card has changed since,
    // the server answers 412 and leaves it there.
    return Send("DELETE", url, {}, {{"If-Match", etag}});
}

DavResponse DavClient::Send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                            const QList<std::pair<QByteArray, QByteArray>>& headers, const EachEntry* each)
{
    // Readable by its owner only, as QTemporaryFile makes it, and gone with the request.
    QTemporaryFile spool;
    if (each && !spool.open())
        throw SyncError(QStringLiteral("Não foi possível criar um arquivo temporário para a resposta do servidor em %1: %2")
                            .arg(QDir::tempPath(), spool.errorString()));
    QIODevice* const sink = each ? &spool : nullptr;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization_);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // This limit restarts whenever data moves, so a server that trickles bytes would never reach
    // it. The deadline timer below bounds the request as a whole.
    request.setTransferTimeout(kTimeoutMs);
    // Counted before sending, so requests that fail are included.
    ++requests_;
    if (progress_)
        progress_(verb, url);
    const std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, verb, body));

    // The loop is the context of the connections below, whose lambdas hold references to locals.
    // Being declared after the reply, it is destroyed first and takes the connections with it, so
    // the reply's destruction cannot call them.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The lambdas only set these flags, and the errors are thrown after the loop: an exception
    // must not pass through Qt's event loop.
    bool tooLarge = false;
    bool timedOut = false;
    bool unspooled = false;
    // Taken as it comes, so that the reply's own buffer never holds a second copy of it.
    QByteArray received;
    const auto take = [&] {
        if (!sink) {
            received += reply->readAll();
            return;
        }
        // A piece at a time: taken whole, a fast server's answer piled up in the reply
        // (pieces of 30 MB of a 50 MB answer, and twice that at the peak).
        char piece[kSpoolPieceBytes];
        // Stops when nothing more is waiting, on a read error, or after a failed write. The flag
        // is set before abort() and tested before each read, so an aborted reply is not read
        // again.
        for (qint64 read; !unspooled && (read = reply->read(piece, sizeof piece)) > 0;) {
            if (sink->write(piece, read) != read) {
                unspooled = true;
                reply->abort();
            }
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // Here "received" is the signal's byte count, not the array above. The limit is 64 * 1024
        // * 1024 = 67108864 bytes, and the flag keeps abort(), which may signal again, from being
        // called twice.
        if (received > kMaxResponseBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QString refusedCertificate;
    // Comes only when Qt's own verification found errors; unless they are ignored here, the
    // handshake fails. The refusal is kept as text because the certificate's details explain more
    // than the network error that follows.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (!pinned_.isEmpty() && !peer.isNull() && peer.digest(QCryptographicHash::Sha256).toHex() == pinned_)
            reply->ignoreSslErrors(errors);
        else if (!peer.isNull())
            refusedCertificate = RefusedCertificateText(peer, errors, !pinned_.isEmpty());
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(kTimeoutMs);
    // A reply that is already finished may not signal again, and the loop would then wait for a
    // quit that does not come.
    if (!reply->isFinished())
        loop.exec();

    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(verb), ShownUrl(url));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Logged ahead of the checks below, so that a request that failed leaves its line too.
    qCInfo(lcSync).noquote() << verb << ShownHref(url.path(QUrl::FullyEncoded).toUtf8())
                             << (status.isValid() ? QString::number(status.toInt()) : QStringLiteral("sem resposta"));
    // The flags are looked at before the network error: an aborted reply reports a mere
    // cancellation, which would hide the real cause from the user.
    if (tooLarge)
        throw SyncError(QStringLiteral("A resposta do servidor a %1 passou de %2 bytes").arg(what).arg(kMaxResponseBytes));
    if (timedOut)
        throw SyncError(QStringLiteral("O servidor não respondeu a %1 a tempo").arg(what));
    // Fetches what arrived after the last readyRead. This may itself fail to write to the file,
    // which is why the test for that comes after it.
    take();
    if (unspooled)
        throw SyncError(QStringLiteral("Não foi possível guardar a resposta do servidor a %1 em %2: %3")
                            .arg(what, spool.fileName(), spool.errorString()));
    // No status means that no HTTP answer came at all. An answer such as 404 has one and goes on
    // to the caller.
    if (!status.isValid())
        throw SyncError(QStringLiteral("Não foi possível falar com o servidor (%1): %2")
                            .arg(what, refusedCertificate.isEmpty() ? NetworkErrorText(reply->error()) : refusedCertificate));
    DavResponse response;
    response.status = status.toInt();
    response.etag = reply->rawHeader("ETag");
    response.location = reply->rawHeader("Location");
    // Measured on what was stored, and before parsing, so no entry of an oversized answer reaches
    // the callback.
    if (sink && sink->size() > kMaxResponseBytes)
        throw SyncError(QStringLiteral("A resposta do servidor a %1 passou de %2 bytes").arg(what).arg(kMaxResponseBytes));
    if (sink && response.status == 207) {
        // Writing left the position at the end of the file. The callback runs from here, with the
        // answer complete, so it never sees entries of a transfer that was cut off by an abort.
        spool.seek(0);
        response.syncToken = ReadMultistatus(spool, *each);
        return response;
    }
    // An answer other than 207 is not a list: it is read back into memory, so that a refusal has
    // its body and condition just as in a request without a callback.
    if (sink) {
        spool.seek(0);
        received = spool.readAll();
    }
    response.body = std::move(received);
    // The content type keeps an HTML error page away from the XML parser; both application/xml and
    // text/xml pass.
    if (response.status >= 400 && reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("xml")))
        response.condition = ErrorCondition(response.body);
    if (response.body.size() > kMaxResponseBytes)
        throw SyncError(QStringLiteral("A resposta do servidor a %1 passou de %2 bytes").arg(what).arg(kMaxResponseBytes));
    return response;
}
