#include "server_listing.h"

#include "dav_client.h"
#include "log_categories.h"
#include "multistatus.h"
#include "sync_account.h"
#include "sync_error.h"

#include <QDateTime>
#include <QtGlobal>

namespace {

const QString kCollectionKey = QStringLiteral("colecao");
const QString kTokenKey = QStringLiteral("sync-token");
const QString kTagKey = QStringLiteral("ctag");
const QString kSyncCollectionKey = QStringLiteral("sync-collection");
const QString kFullKey = QStringLiteral("listagem-completa");
const QString kRefused = QStringLiteral("nao");
constexpr qint64 kFullListingEverySecs = 24 * 60 * 60;

// A server that truncates its answers (RFC 6578, 507 on the request-URI) is asked again
// from where it stopped; one that never finishes is not followed forever.
constexpr int kMaxRounds = 1000;

// The statuses with which a server says it does not know the report.
bool UnknownReport(int status)
{
    return status == 400 || status == 403 || status == 405 || status == 415 || status == 422 || status == 501;
}

[[noreturn]] void Incomplete(const QByteArray& href)
{
    throw SyncError(QStringLiteral("A listagem do servidor veio incompleta em %1; nada foi alterado").arg(ShownHref(href)));
}

QString WithSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

}  // namespace

ServerListing::ServerListing(DavClient& client, const SyncLinks& links) : client_(client), links_(links) {}

std::map<QByteArray, QByteArray> ServerListing::Read(Reading reading)
{
    LoadStored();
    full_ = reading == Reading::Full || FullListingDue();
    if (qEnvironmentVariableIntValue(kEtagsOnly) == 1 || syncCollection_ == kRefused) {
        qCInfo(lcSync) << "leitura pela etiqueta do catálogo e pelas ETags" << (full_ ? "(listagem inteira)" : "");
        return ByTag(full_);
    }
    if (!full_ && !storedToken_.isEmpty()) {
        qCInfo(lcSync) << "leitura das mudanças desde a última sincronia (sync-collection)";
        if (std::optional<Etags> listing = Changes(storedToken_.toUtf8(), stored_))
            return *listing;
    }
    qCInfo(lcSync) << "leitura da listagem inteira (sync-collection)";
    // No token, or one the server refused (RFC 6578 says 403 or 409 with
    // DAV:valid-sync-token; Xandikos answers 500): the whole collection, as from an empty one.
    if (std::optional<Etags> listing = Changes({}, {})) {
        full_ = true;
        return *listing;
    }
    qCInfo(lcSync) << "o servidor não deu a lista de mudanças: leitura pela etiqueta do catálogo e pelas ETags";
    return ByTag(full_);
}

bool ServerListing::FullListingDue() const
{
    const QDateTime last = QDateTime::fromString(storedFull_, Qt::ISODate);
    return !last.isValid() || last.secsTo(QDateTime::currentDateTimeUtc()) >= kFullListingEverySecs ||
           last > QDateTime::currentDateTimeUtc();
}

bool ServerListing::Kept(const QByteArray& href, const QByteArray& etag) const
{
    const auto kept = stored_.find(href);
    return kept != stored_.end() && kept->second == etag;
}

void ServerListing::Save() const
{
    QString full = full_ ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate) : storedFull_;
    if (distrusted_)
        full.clear();
    links_.SaveListing({{kCollectionKey, client_.Collection().toString()},
                        {kTokenKey, token_},
                        {kTagKey, tag_},
                        {kSyncCollectionKey, syncCollection_},
                        {kFullKey, full}});
}

QUrl ServerListing::KeptFor(const SyncLinks& links)
{
    return QUrl(links.State(kCollectionKey));
}

// What the last finished sync kept counts only for the collection it was kept for.
void ServerListing::LoadStored()
{
    if (!SyncAccounts::SameAddressBook(KeptFor(links_), client_.Collection()))
        return;
    syncCollection_ = links_.State(kSyncCollectionKey);
    stored_ = links_.Listing();
    storedToken_ = links_.State(kTokenKey);
    storedTag_ = links_.State(kTagKey);
    storedFull_ = links_.State(kFullKey);
}

// The changes since `token` applied to `listing`; nothing when the server refuses the
// report or the token. A member it reports neither as changed nor as removed leaves
// the listing with a hole, and nothing goes on.
std::optional<ServerListing::Etags> ServerListing::Changes(QByteArray token, Etags listing)
{
    for (int round = 0; round < kMaxRounds; ++round) {
        // The listing is changed as the answer is read: an answer that fails stops the
        // sync, and the listing goes with it.
        bool truncated = false;
        const DavResponse response =
            client_.SyncCollection(client_.Collection(), SyncCollectionRequest(token), [&](const DavEntry& entry) {
                if (IsCollection(entry.href))
                    truncated = truncated || entry.status == 507;
                else if (entry.status == 404)
                    listing.erase(entry.href);
                else if (Succeeded(entry.status) && !entry.etag.isEmpty() && !entry.collection)
                    listing[entry.href] = entry.etag;
                else if (!entry.collection)
                    Incomplete(entry.href);
            });
        if (response.status == 401)
            Refused(QStringLiteral("a lista de mudanças do catálogo"), response);
        if (response.status != 207) {
            if (token.isEmpty() && UnknownReport(response.status))
                syncCollection_ = kRefused;
            return std::nullopt;
        }
        token_ = QString::fromUtf8(response.syncToken);
        tag_.clear();
        if (!truncated)
            return listing;
        if (response.syncToken.isEmpty() || response.syncToken == token)
            throw SyncError(
                QStringLiteral("O servidor cortou a lista de mudanças sem dizer de onde continuar; nada foi alterado"));
        token = response.syncToken;
    }
    throw SyncError(
        QStringLiteral("O servidor não terminou a lista de mudanças em %1 partes; nada foi alterado").arg(kMaxRounds));
}

// The collection's tag, read before the listing: a change made between the two shows as
// a new tag at the next sync, never as a stale listing.
ServerListing::Etags ServerListing::ByTag(bool full)
{
    const DavResponse response = client_.Propfind(client_.Collection(), 0, CollectionTagRequest());
    if (response.status != 207)
        Refused(QStringLiteral("a leitura do catálogo"), response);
    for (const DavEntry& entry : ParseMultistatus(response.body)) {
        if (!IsCollection(entry.href) || !Succeeded(entry.status))
            continue;
        tag_ = QString::fromUtf8(entry.ctag.isEmpty() ? entry.syncToken : entry.ctag);
        token_ = QString::fromUtf8(entry.syncToken);
        if (entry.offersSyncCollection)
            syncCollection_.clear();
    }
    if (!full && !tag_.isEmpty() && tag_ == storedTag_)
        return stored_;
    full_ = true;
    return FullListing();
}

ServerListing::Etags ServerListing::FullListing() const
{
    Etags listing;
    const DavResponse response = client_.Propfind(client_.Collection(), 1, ListingRequest(), [&](const DavEntry& entry) {
        if (entry.collection || IsCollection(entry.href))
            return;
        // A listing with a hole in it would read as deletions: nothing goes on without all of it.
        if (!Succeeded(entry.status) || entry.etag.isEmpty())
            Incomplete(entry.href);
        listing[entry.href] = entry.etag;
    });
    if (response.status != 207)
        Refused(QStringLiteral("a listagem do catálogo"), response);
    return listing;
}

bool ServerListing::IsCollection(const QByteArray& href) const
{
    return WithSlash(client_.Resolve(href).path()) == WithSlash(client_.Collection().path());
}
