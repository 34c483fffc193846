#pragma once

#include "sync_links.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

class DavClient;

// The address book's listing, href to ETag, read at the least cost the server allows.
// Where it offers RFC 6578 sync-collection, the changes since the last finished sync are
// applied to the listing that sync saw; elsewhere that listing holds while the
// collection's tag is the same, and a full PROPFIND reads it when the tag changed. The
// listing and the token or tag that dates it are kept by Save alone, once the sync's work
// is done, so that a sync cut short reads the same changes again. A token or a tag may
// hide a change that a bad token or a short answer once lost: the whole listing is read
// again when asked, once a day, and after a listing proved short.
class ServerListing {
public:
    enum class Reading { Changes, Full };

    ServerListing(DavClient& client, const SyncLinks& links);

    std::map<QByteArray, QByteArray> Read(Reading reading);
    // The listing left out a card that is there: the next sync reads the whole listing.
    void Distrust() { distrusted_ = true; }
    // Whether the last finished sync with this collection listed the card at this ETag,
    // and so may have kept its text.
    bool Kept(const QByteArray& href, const QByteArray& etag) const;
    // Keeps the cards this sync read (ServerCards) as the listing, with their texts, for
    // the next sync.
    void Save() const;
    // The address book of the last finished sync, which the kept listing and token belong
    // to; empty where none finished since the sync's state was made or removed.
    static QUrl KeptFor(const SyncLinks& links);

    // Set to 1, the sync compares the collection's tag and the ETags even where the server
    // offers sync-collection: for testing that way on servers that all offer it.
    static constexpr const char* kEtagsOnly = "QUINTAVO_SYNC_ETAGS_ONLY";

private:
    using Etags = std::map<QByteArray, QByteArray>;

    void LoadStored();
    std::optional<Etags> Changes(QByteArray token, Etags listing);
    bool FullListingDue() const;
    Etags ByTag(bool full);
    Etags FullListing() const;
    bool IsCollection(const QByteArray& href) const;

    DavClient& client_;
    const SyncLinks& links_;
    Etags stored_;
    QString storedToken_;
    QString storedTag_;
    QString token_;           // the sync token of the listing read now
    QString tag_;             // the collection's tag before the listing was read
    QString syncCollection_;  // "nao" once the server refused the report
    QString storedFull_;      // when the last whole listing was read
    bool full_ = false;       // this sync reads the whole listing
    bool distrusted_ = false;
};
