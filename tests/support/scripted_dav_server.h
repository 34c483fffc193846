#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QTcpSocket;

// A WebDAV peer in the test's own process, on a free loopback port: one address book held
// in memory, answered as a plain CardDAV server would (PROPFIND, the multiget and
// sync-collection reports, GET, PUT and DELETE under their preconditions), and a script
// the test gives for the answers real servers rarely give. It answers from the event loop
// the client waits in, at once.
class ScriptedDavServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QByteArray Header(const QByteArray& name) const;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
    };
    // Consulted before the address book: an answer given is sent instead of its own, and
    // the address book is left as it was.
    using Script = std::function<std::optional<Answer>(const Request&)>;

    ScriptedDavServer();
    ~ScriptedDavServer() override;

    QUrl AddressBook() const;
    void SetScript(Script script) { script_ = std::move(script); }
    // Whether sync-collection is offered; without it the report is unknown (501).
    void SetOffersSyncCollection(bool offers) { offersSyncCollection_ = offers; }
    // The card's resource stays, but no listing shows it, as a middlebox that cut the
    // answer short would leave it.
    void Hide(const QByteArray& href) { hidden_.insert(href); }
    void Show(const QByteArray& href) { hidden_.erase(href); }

    // The cards as they stand, by href (a path under the address book).
    std::map<QByteArray, QByteArray> Cards() const;
    void Store(const QByteArray& href, const QByteArray& card);
    void Remove(const QByteArray& href);
    // The sync token of the address book as it stands.
    QByteArray Token() const;
    // What the address book itself answers, its changes made.
    Answer Usual(const Request& request);
    // Every request answered since the start, in order.
    const std::vector<Request>& Requests() const { return requests_; }

private:
    struct Resource {
        QByteArray card;
        QByteArray etag;
        int changed = 0;  // the collection's version when it was last written
    };
    struct Connection {
        QByteArray pending;
    };

    void Accept();
    void Read(QTcpSocket* socket);
    std::optional<Request> TakeRequest(QByteArray& pending) const;
    Answer Propfind(const Request& request) const;
    Answer Report(const Request& request) const;
    Answer SyncCollection(const QByteArray& token) const;
    Answer Multiget(const std::vector<QByteArray>& hrefs) const;
    Answer Put(const Request& request);
    Answer Delete(const Request& request);
    void Write(int version, const QByteArray& href, std::optional<QByteArray> card);
    bool IsCollection(const QByteArray& path) const;

    QTcpServer server_;
    std::map<QTcpSocket*, Connection> connections_;
    Script script_;
    bool offersSyncCollection_ = true;
    std::set<QByteArray> hidden_;
    std::map<QByteArray, Resource> resources_;
    std::map<QByteArray, int> removed_;  // href to the version that removed it
    int version_ = 1;
    int etags_ = 0;
    std::vector<Request> requests_;
};
