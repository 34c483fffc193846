#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>

struct DavEntry;

// What the server answered: the status, the ETag it gave and the body.
struct DavResponse {
    int status = 0;
    QByteArray etag;
    QByteArray location;   // where a redirect points
    QByteArray condition;  // the precondition a refusal names in its DAV:error (RFC 4918 16)
    QByteArray body;       // empty where the answer was read entry by entry
    QByteArray syncToken;  // the DAV:sync-token of a multistatus read entry by entry

    // The resource changed since it was read: a 412 that names no precondition but the
    // request's own header (DAViCal names "if-match" or "if-none-match").
    bool Changed() const
    {
        return status == 412 && (condition.isEmpty() || condition == "if-match" || condition == "if-none-match");
    }
};

// The precondition a write carries, so that it never overwrites what it has not seen.
struct DavCondition {
    // "If-Match" with this ETag; empty for "If-None-Match: *" (the resource must be new).
    QByteArray ifMatch;
};

// A WebDAV/CardDAV conversation with one collection, one request at a time. Each
// request waits in its own event loop, bounded in time and in the size of what comes
// back; a failed connection, a timeout or an oversized answer raises SyncError. HTTP
// statuses come back to the caller, which knows which of them it expects.
class DavClient {
public:
    DavClient(const QUrl& collection, const QString& user, const QString& password);

    // Accepts a certificate the system does not trust when its SHA-256 fingerprint is
    // this one (hex, with or without colons); every other check still holds.
    void PinCertificate(const QString& fingerprint);
    // A fingerprint as compared: hex digits only, in lower case.
    static QByteArray NormalFingerprint(const QString& fingerprint);

    const QUrl& Collection() const { return collection_; }
    // The resource's URL for an href as the server lists it (a path, or a full URL).
    QUrl Resolve(const QByteArray& href) const;

    // Each response of a 207 answer, handed on as it is read. Such an answer goes to a
    // private temporary file as it arrives and is read from there, so that neither it nor
    // the cards in it are ever in memory all at once.
    using EachEntry = std::function<void(const DavEntry&)>;

    DavResponse Propfind(const QUrl& url, int depth, const QByteArray& body);
    DavResponse Propfind(const QUrl& url, int depth, const QByteArray& body, const EachEntry& each);
    DavResponse Report(const QUrl& url, const QByteArray& body, const EachEntry& each);
    // A sync-collection report, which RFC 6578 defines for Depth 0 only.
    DavResponse SyncCollection(const QUrl& url, const QByteArray& body, const EachEntry& each);
    DavResponse Get(const QUrl& url);
    // A 207 answer (Xandikos refuses a card so) gives the status and the ETag inside it.
    DavResponse Put(const QUrl& url, const QByteArray& card, const DavCondition& condition);
    DavResponse Delete(const QUrl& url, const QByteArray& etag);

    // Told before each request goes out, with its verb and URL: for showing progress.
    using Progress = std::function<void(const QByteArray& verb, const QUrl& url)>;
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

    // Requests sent since the client was made.
    int RequestCount() const { return requests_; }

    static constexpr qint64 kMaxResponseBytes = 64 * 1024 * 1024;
    static constexpr int kTimeoutMs = 60 * 1000;

private:
    DavResponse Send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                     const QList<std::pair<QByteArray, QByteArray>>& headers, const EachEntry* each = nullptr);

    QUrl collection_;
    QByteArray authorization_;
    QByteArray pinned_;
    QNetworkAccessManager manager_;
    int requests_ = 0;
    Progress progress_;
};
