/*
 * Finds the address books reachable from a start URL by asking WebDAV resources for their
 * properties, one step leading to the next. A start that is itself a book ends the search at once;
 * otherwise its principal, or the one named at the well-known path, leads to the home whose
 * listing gives the books. Single resources are asked through a helper that follows redirects and
 * gives none for an unusable answer, so each step can fall back or fail.
 */
#include "address_book_discovery.h"

#include "dav_client.h"
#include "multistatus.h"
#include "sync_error.h"

#include <optional>

namespace {

// The loop counts from 0 through this value, so four requests go out at most; a fourth redirect in
// a row ends in none.
constexpr int kMaxRedirects = 3;

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// The properties of one resource, following redirects within the origin; none when it
// answers nothing WebDAV.
std::optional<DavEntry> Properties(DavClient& client, QUrl url)
{
    for (int redirect = 0; redirect <= kMaxRedirects; ++redirect) {
        const DavResponse response = client.Propfind(url, 0, DiscoveryRequest());
        // A 401 is a login refused; a 403 a login taken for a user who may not look here.
        if (response.status == 401 || response.status == 403)
            Refused(QStringLiteral("a procura do catálogo de endereços"), response);
        if (response.status / 100 == 3 && !response.location.isEmpty()) {
            // A relative Location is resolved against the URL just asked, not the first one, so
            // chained redirects work.
            const QUrl next = url.resolved(QUrl::fromEncoded(response.location));
            if (!SameOrigin(url, next))
                throw SyncError(QStringLiteral("O servidor redirecionou para %1, outro endereço; a sincronia não o segue")
                                    .arg(next.toString(QUrl::RemoveUserInfo)));
            url = next;
            continue;
        }
        if (response.status != 207)
            return std::nullopt;
        const std::vector<DavEntry> entries = ParseMultistatus(response.body);
        if (entries.empty())
            return std::nullopt;
        return entries.front();
    }
    return std::nullopt;
}

std::vector<QUrl> BooksUnder(DavClient& client, const QUrl& home)
{
    const DavResponse response = client.Propfind(home, 1, DiscoveryRequest());
    std::vector<QUrl> books;
    if (response.status != 207)
        return books;
    for (const DavEntry& entry : ParseMultistatus(response.body))
        if (entry.addressBook)
            books.push_back(home.resolved(QUrl::fromEncoded(entry.href)));
    return books;
}

}  // namespace

std::vector<QUrl> FindAddressBooks(DavClient& client, const QUrl& start)
{
    std::optional<DavEntry> here = Properties(client, start);
    if (here && here->addressBook)
        return {start};
    QUrl principal;
    if (here && !here->principal.isEmpty())
        principal = start.resolved(QUrl::fromEncoded(here->principal));
    if (principal.isEmpty()) {
        // The leading slash replaces the whole path of the start URL, whatever its depth.
        const std::optional<DavEntry> known = Properties(client, start.resolved(QUrl(QStringLiteral("/.well-known/carddav"))));
        if (known && !known->principal.isEmpty())
            principal = start.resolved(QUrl::fromEncoded(known->principal));
    }
    if (principal.isEmpty())
        throw SyncError(QStringLiteral("%1 não é um catálogo de endereços, e o servidor não diz onde eles ficam")
                            .arg(start.toString(QUrl::RemoveUserInfo)));
    const std::optional<DavEntry> owner = Properties(client, principal);
    // Without a home of its own, the principal is listed in its place.
    const QUrl home = owner && !owner->home.isEmpty() ? principal.resolved(QUrl::fromEncoded(owner->home)) : principal;
    return BooksUnder(client, home);
}
