#pragma once

#include "contact.h"
#include "contact_db.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// A contact's link to its server card.
struct SyncLink {
    QString identity;  // the contact's Identidade, never reused
    QByteArray href;
    QByteArray uid;
    QByteArray etag;       // of `card`
    QByteArray card;       // the card as last seen or sent
    Contact base;          // the field values at the last sync
    bool pending = false;  // a new card recorded before its PUT, not yet known to be there

    bool operator==(const SyncLink&) const = default;
};

// A card of the server's listing: its ETag, and its text where the sync keeps it.
struct ListedCard {
    QByteArray etag;
    QByteArray card;
};

// The sync's own tables in the table file, part of its layout (store/layout_version);
// the contact table's schema is never touched.
class SyncLinks {
public:
    explicit SyncLinks(const ContactDb& db) : db_(db) {}

    // Every link without its card, which Card gives one at a time: the cards of a large
    // book would not fit in memory together.
    std::vector<SyncLink> All() const;
    QByteArray Card(const QString& identity) const;
    void Save(const SyncLink& link) const;
    void Remove(const QString& identity) const;
    // The links, the listing and the bookkeeping, all or none: a sync meeting a part of
    // them would read the cards of the part gone as deleted, or as already there.
    void RemoveAll() const;
    // Whether the table holds anything of the sync's: a link, a listing, a value of the
    // bookkeeping.
    bool HoldsAny() const;

    // A value of the sync's own bookkeeping ("ultima": the last sync); empty when unset.
    QString State(const QString& key) const;
    void SetState(const QString& key, const QString& value) const;

    // The server's listing, href to ETag, as the last finished sync saw it.
    std::map<QByteArray, QByteArray> Listing() const;
    // Replaces the listing with the cards this sync read (ServerCards), each with its text
    // unless its link holds it at the same ETag, and sets these values of the bookkeeping,
    // all or none.
    void SaveListing(const std::map<QString, QString>& state) const;

private:
    const ContactDb& db_;
    // Card reads one link's card for each link of a sync: prepared once.
    mutable std::optional<Statement> card_;
};
