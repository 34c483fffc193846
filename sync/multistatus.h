#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

// One <response> of a WebDAV multistatus, with the properties the sync reads.
struct DavEntry {
    QByteArray href;  // as the server wrote it, percent-encoded
    int status = 0;   // of the response, or of its found properties (200)
    QByteArray etag;
    QByteArray addressData;
    bool collection = false;
    bool addressBook = false;
    QByteArray principal;               // current-user-principal (RFC 5397)
    QByteArray home;                    // addressbook-home-set (RFC 6352)
    QByteArray ctag;                    // the collection's tag (getctag, CalendarServer's namespace)
    QByteArray syncToken;               // the collection's DAV:sync-token (RFC 6578)
    bool offersSyncCollection = false;  // sync-collection among its supported reports
    QByteArray condition;               // the precondition its DAV:error names
};

// An HTTP status of success (2xx), of a response or of one entry.
inline bool Succeeded(int status)
{
    return status / 100 == 2;
}

// An href as shown to the user: percent-decoded.
inline QString ShownHref(const QByteArray& href)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(href));
}

// A sync-collection report's answer (RFC 6578): the members changed since the token
// sent, each with its ETag or as removed (404), and the token of the state reported.
struct SyncCollectionAnswer {
    std::vector<DavEntry> entries;
    QByteArray token;
};

// Reads a 207 multistatus (RFC 4918) as any CardDAV server writes it (namespaces by URI,
// whatever their prefixes) from the device, handing each response on as soon as it is
// read, so that one at a time is held; gives the DAV:sync-token it ends with (RFC 6578),
// empty where none. A body that is not well-formed XML raises SyncError, and no response
// after the fault is handed on.
QByteArray ReadMultistatus(QIODevice& device, const std::function<void(const DavEntry&)>& each);
std::vector<DavEntry> ParseMultistatus(const QByteArray& body);
SyncCollectionAnswer ParseSyncCollection(const QByteArray& body);
// The local name of the precondition a DAV:error body names ("no-uid-conflict"); empty
// where the body is no such element.
QByteArray ErrorCondition(const QByteArray& body);

// The request bodies the sync sends.
QByteArray ListingRequest();
// Asks for what tells whether the collection changed, and whether it reports its changes.
QByteArray CollectionTagRequest();
// The changes since `token`; everything there is, with an empty token.
QByteArray SyncCollectionRequest(const QByteArray& token);
// Asks for what finding the address book needs (RFC 6764).
QByteArray DiscoveryRequest();
QByteArray MultigetRequest(const std::vector<QByteArray>& hrefs);
