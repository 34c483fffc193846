#pragma once

#include "contact_db.h"
#include "sync_links.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <optional>
#include <set>


// The server's cards as this sync read them: href to ETag in memory, each card's text in
// a temporary table of the table file's connection. However large the book, its cards
// are never in memory together; and the file is not written while the server is read,
// which the program may be doing beside the sync. The table goes with the connection.
class ServerCards {
public:
    static constexpr const char* kTable = "temp.sincronia_lidos";

    explicit ServerCards(const ContactDb& db);

    bool Has(const QByteArray& href) const { return etags_.count(href) != 0; }
    size_t Size() const { return etags_.size(); }
    // Href to ETag, in the order of the hrefs.
    const std::map<QByteArray, QByteArray>& Etags() const { return etags_; }
    QByteArray Etag(const QByteArray& href) const;
    // The card with its text; none where the sync did not read it.
    std::optional<ListedCard> Find(const QByteArray& href) const;
    ListedCard At(const QByteArray& href) const;
    void Put(const QByteArray& href, const ListedCard& card);
    // Takes the card's text at this ETag from its link, or from the last sync's listing,
    // without bringing it into memory; false where that holds no text at that ETag.
    bool TakeLinked(const QByteArray& href, const QByteArray& etag);
    bool TakeListed(const QByteArray& href, const QByteArray& etag);
    // Notes each card whose link holds the very same text, compared inside SQLite: for
    // those, SameAsLink spares reading the link's card from the file, each read taking and
    // letting go the file's lock.
    void CompareWithLinks();
    bool SameAsLink(const QByteArray& href) const { return sameAsLinks_.count(href) != 0; }
    // Runs the work's statements in one transaction, for the cost of one: alone, each
    // takes and lets go the file's lock, and looks for a journal to roll back. The work
    // asks nothing of the server, so that the program waits for the file no longer.
    void InOneStep(const std::function<void()>& work) const;

private:
    bool Take(Statement& take, const QByteArray& href, const QByteArray& etag);

    const ContactDb& db_;
    // Made once: a sync runs each of them for every card, and making one costs more than
    // running it.
    mutable std::optional<Statement> find_;
    std::optional<Statement> put_;
    std::optional<Statement> takeLinked_;
    std::optional<Statement> takeListed_;
    std::map<QByteArray, QByteArray> etags_;
    std::set<QByteArray> sameAsLinks_;
};
