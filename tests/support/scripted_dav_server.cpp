/*
 * Answers WebDAV and CardDAV requests over plain HTTP on a loopback port, from an address book
 * held in memory. Read gathers the bytes of each socket, TakeRequest cuts whole requests out of
 * them, and script_ may answer a request before Usual picks a handler by its method. Store and
 * Remove raise version_, and Write stamps the card or the removal with it. SyncCollection compares
 * those stamps with the version in a client's token to tell what changed since.
 */
#include "scripted_dav_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QXmlStreamReader>

namespace {

const QByteArray kBook = "/livro/";
const QByteArray kMultistatusOpen = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\" "
                                    "xmlns:cs=\"http://calendarserver.org/ns/\">";
const QByteArray kMultistatusClose = "</d:multistatus>";

// Cards and hrefs may contain characters such as & or <, which would break the XML around them.
QByteArray Escaped(const QByteArray& text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

// The properties go in as they are, so callers pass finished markup and escape any free text
// themselves.
QByteArray Propstat(const QByteArray& props)
{
    return "<d:propstat><d:prop>" + props + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
}

QByteArray Response(const QByteArray& href, const QByteArray& inner)
{
    return "<d:response><d:href>" + Escaped(href) + "</d:href>" + inner + "</d:response>";
}

QByteArray Gone(const QByteArray& href)
{
    return Response(href, "<d:status>HTTP/1.1 404 Not Found</d:status>");
}

ScriptedDavServer::Answer Multistatus(const QByteArray& responses)
{
    return {207, kMultistatusOpen + responses + kMultistatusClose, {{"Content-Type", "application/xml; charset=utf-8"}}};
}

// The texts of every element of that local name in DAV's or CardDAV's namespace.
std::vector<QByteArray> ElementTexts(const QByteArray& body, const char* name)
{
    std::vector<QByteArray> texts;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        // Only the local name is compared, so the prefix a client chose does not matter: D:href
        // and href both match. Malformed XML puts the reader in its error state, which ends the
        // loop with the texts found so far.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String(name))
            texts.push_back(xml.readElementText().trimmed().toUtf8());
    }
    return texts;
}

ScriptedDavServer::Answer Bare(int status)
{
    return {status, {}, {}};
}

QByteArray StatusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Roteiro\r\n";
}

}  // namespace

QByteArray ScriptedDavServer::Request::Header(const QByteArray& name) const
{
    // TakeRequest stores the names in lower case, so the lookup ignores case. A missing header and
    // an empty one both give an empty value.
    const auto found = headers.find(name.toLower());
    return found == headers.end() ? QByteArray() : found->second;
}

ScriptedDavServer::ScriptedDavServer()
{
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedDavServer::Accept);
    // Port 0 lets the system pick a free port, which AddressBook then reads back from the server.
    server_.listen(QHostAddress::LocalHost, 0);
}

ScriptedDavServer::~ScriptedDavServer()
{
    // The connections go with the listening server; they must not call back into a
    // half-destroyed peer.
    for (const auto& [socket, connection] : connections_)
        socket->disconnect(this);
}

QUrl ScriptedDavServer::AddressBook() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(kBook)));
}

std::map<QByteArray, QByteArray> ScriptedDavServer::Cards() const
{
    std::map<QByteArray, QByteArray> cards;
    for (const auto& [href, resource] : resources_)
        cards[href] = resource.card;
    return cards;
}

void ScriptedDavServer::Store(const QByteArray& href, const QByteArray& card)
{
    Write(++version_, href, card);
}

void ScriptedDavServer::Remove(const QByteArray& href)
{
    Write(++version_, href, std::nullopt);
}

void ScriptedDavServer::Write(int version, const QByteArray& href, std::optional<QByteArray> card)
{
    if (!card) {
        resources_.erase(href);
        // Keeps the removal with its version, so that a sync from an older token can report the
        // card as gone.
        removed_[href] = version;
        return;
    }
    // A path stored again is no longer a removed one; left in both maps, it would be reported as
    // changed and as gone in the same answer.
    removed_.erase(href);
    // The counter rises with each card written, so storing the same bytes again still changes the
    // etag, say from e4 to e5. The quotes are part of the value, as they are in the ETag and
    // If-Match headers.
    resources_[href] = {*card, "\"e" + QByteArray::number(++etags_) + '"', version};
}

QByteArray ScriptedDavServer::Token() const
{
    return "http://roteiro.test/sync/" + QByteArray::number(version_);
}

bool ScriptedDavServer::IsCollection(const QByteArray& path) const
{
    // The book answers with or without its closing slash, as /livro/ or /livro.
    return path == kBook || path + '/' == kBook;
}

void ScriptedDavServer::Accept()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connections_[socket] = Connection();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.erase(socket);
            // The socket is still emitting its signal here, so its deletion waits for the event
            // loop.
            socket->deleteLater();
        });
    }
}

void ScriptedDavServer::Read(QTcpSocket* socket)
{
    const auto connection = connections_.find(socket);
    if (connection == connections_.end())
        return;
    QByteArray& pending = connection->second.pending;
    pending += socket->readAll();
    // A request may arrive in pieces, and several may arrive at once: each complete one is
    // answered in order, and an unfinished rest waits in pending for the next readyRead.
    while (std::optional<Request> request = TakeRequest(pending)) {
        requests_.push_back(*request);
        // A script that returns nothing leaves the request to Usual. When it does answer, no
        // handler runs, so a scripted PUT does not by itself store a card.
        std::optional<Answer> scripted = script_ ? script_(*request) : std::nullopt;
        const Answer answer = scripted ? std::move(*scripted) : Usual(*request);
        QByteArray bytes = StatusLine(answer.status);
        for (const auto& [name, value] : answer.headers)
            bytes += name + ": " + value + "\r\n";
        // The connection stays open after an answer, so the client needs the length to know where
        // the body ends.
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(bytes);
    }
}

std::optional<ScriptedDavServer::Request> ScriptedDavServer::TakeRequest(QByteArray& pending) const
{
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    // The blank line that ends the head has not arrived yet; pending stays untouched for the next
    // try.
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = pending.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    request.method = first.value(0);
    // Reduces a full URL to its path and keeps percent escapes, so a card's key has to be in
    // encoded form: a space in its name is looked up as %20.
    request.path = QUrl::fromEncoded(first.value(1)).path(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    const qsizetype length = request.Header("Content-Length").toLongLong();
    // The 4 is the blank line's length: with headEnd at 100 and a body of 20 bytes, 124 bytes must
    // be there. A request without Content-Length counts as having no body.
    if (pending.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = pending.mid(headEnd + 4, length);
    // Takes away this request alone; bytes of a following one stay at the front of pending.
    pending.remove(0, headEnd + 4 + length);
    return request;
}

ScriptedDavServer::Answer ScriptedDavServer::Usual(const Request& request)
{
    if (request.method == "PROPFIND")
        return Propfind(request);
    if (request.method == "REPORT")
        return Report(request);
    if (request.method == "PUT")
        return Put(request);
    if (request.method == "DELETE")
        return Delete(request);
    if (request.method == "GET") {
        const auto found = resources_.find(request.path);
        if (found == resources_.end())
            return Bare(404);
        return {200, found->second.card, {{"ETag", found->second.etag}, {"Content-Type", "text/vcard"}}};
    }
    return Bare(405);
}

ScriptedDavServer::Answer ScriptedDavServer::Propfind(const Request& request) const
{
    if (!IsCollection(request.path)) {
        const auto found = resources_.find(request.path);
        if (found == resources_.end())
            return Bare(404);
        return Multistatus(Response(request.path, Propstat("<d:getetag>" + found->second.etag + "</d:getetag>")));
    }
    const QByteArray reports = offersSyncCollection_ ? "<d:supported-report-set><d:supported-report><d:report>"
                                                       "<d:sync-collection/></d:report></d:supported-report>"
                                                       "</d:supported-report-set>"
                                                     : QByteArray();
    // The same token serves as ctag and as sync-token, so a client that watches either one sees
    // each change of version.
    QByteArray responses =
        Response(kBook, Propstat("<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype><cs:getctag>" + Token() +
                                 "</cs:getctag><d:sync-token>" + Token() + "</d:sync-token>" + reports));
    // Any other depth, or none, describes the book alone. Hidden cards are left out of the listing
    // but still answer a GET, a multiget or a PROPFIND on their own path.
    if (request.Header("Depth") == "1")
        for (const auto& [href, resource] : resources_)
            if (!hidden_.count(href))
                responses += Response(href, Propstat("<d:resourcetype/><d:getetag>" + resource.etag + "</d:getetag>"));
    return Multistatus(responses);
}

ScriptedDavServer::Answer ScriptedDavServer::Report(const Request& request) const
{
    if (request.body.contains("addressbook-multiget"))
        return Multiget(ElementTexts(request.body, "href"));
    // A book that does not offer sync-collection also refuses it when asked, in agreement with
    // what Propfind lists.
    if (!request.body.contains("sync-collection") || !offersSyncCollection_)
        return Bare(501);
    const std::vector<QByteArray> tokens = ElementTexts(request.body, "sync-token");
    // A request without a token element is treated like one with an empty token: a first sync,
    // which lists the whole book but for hidden cards.
    return SyncCollection(tokens.empty() ? QByteArray() : tokens.front());
}

// Members changed after the token's version; removed ones as 404. A token this peer never
// gave is refused as RFC 6578 says.
ScriptedDavServer::Answer ScriptedDavServer::SyncCollection(const QByteArray& token) const
{
    const QByteArray prefix = "http://roteiro.test/sync/";
    int since = 0;
    if (!token.isEmpty()) {
        bool known = token.startsWith(prefix);
        // toInt clears known when the rest is not a number, so the right prefix with a bad ending
        // is refused too. With version_ at 7, a token for 7 passes and one for 8 is refused.
        since = known ? token.mid(prefix.size()).toInt(&known) : 0;
        if (!known || since > version_)
            return {403,
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>",
                    {}};
    }
    QByteArray responses;
    // The token's own version is already known to the client: from a token for 3, a card changed
    // at 3 is left out and one changed at 4 is listed.
    for (const auto& [href, resource] : resources_)
        if (resource.changed > since && !hidden_.count(href))
            responses += Response(href, Propstat("<d:getetag>" + resource.etag + "</d:getetag>"));
    // A first sync names no removals, since the client has no earlier state to drop them from.
    if (since > 0)
        for (const auto& [href, version] : removed_)
            if (version > since && !hidden_.count(href))
                responses += Gone(href);
    return Multistatus(responses + "<d:sync-token>" + Token() + "</d:sync-token>");
}

ScriptedDavServer::Answer ScriptedDavServer::Multiget(const std::vector<QByteArray>& hrefs) const
{
    QByteArray responses;
    for (const QByteArray& href : hrefs) {
        const auto found = resources_.find(href);
        // A missing card gets its own 404 inside the multistatus, so the other cards asked for
        // still come back.
        if (found == resources_.end())
            responses += Gone(href);
        else
            responses += Response(href, Propstat("<d:getetag>" + found->second.etag + "</d:getetag><c:address-data>" +
                                                 Escaped(found->second.card) + "</c:address-data>"));
    }
    return Multistatus(responses);
}

ScriptedDavServer::Answer ScriptedDavServer::Put(const Request& request)
{
    const auto found = resources_.find(request.path);
    const QByteArray ifMatch = request.Header("If-Match");
    // With If-None-Match set to *, a PUT may only create, so an existing card is left as it is.
    if (request.Header("If-None-Match") == "*" && found != resources_.end())
        return Bare(412);
    // If-Match also fails for a card that no longer exists, so an update cannot bring back a
    // removed card.
    if (!ifMatch.isEmpty() && (found == resources_.end() || found->second.etag != ifMatch))
        return Bare(412);
    const bool created = found == resources_.end();
    Store(request.path, request.body);
    // The etag is looked up again, because Store has just given the card a new one, and for a
    // created card found points to no entry.
    return {created ? 201 : 204, {}, {{"ETag", resources_.at(request.path).etag}}};
}

ScriptedDavServer::Answer ScriptedDavServer::Delete(const Request& request)
{
    const auto found = resources_.find(request.path);
    // Checked before If-Match, so deleting a missing card gives 404 even with that header, where
    // Put would give 412.
    if (found == resources_.end())
        return Bare(404);
    const QByteArray ifMatch = request.Header("If-Match");
    if (!ifMatch.isEmpty() && found->second.etag != ifMatch)
        return Bare(412);
    Remove(request.path);
    return Bare(204);
}
