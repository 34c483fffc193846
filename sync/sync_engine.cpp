#include "sync_engine.h"

#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "multistatus.h"
#include "name_collation.h"
#include "store_error.h"
#include "sync_error.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMultigetBatch = 100;
constexpr int kMergeAttempts = 3;
constexpr size_t kSaveBatch = 500;

struct FieldMerge {
    Contact merged;
    std::vector<Field> conflicts;  // changed on both sides to different values: the server's won
};

FieldMerge MergeFields(const Contact& base, const Contact& local, const Contact& theirs)
{
    FieldMerge merge;
    for (Field field : kAllFields) {
        const bool changedHere = local[field] != base[field];
        const bool changedThere = theirs[field] != base[field];
        merge.merged[field] = changedThere ? theirs[field] : local[field];
        if (changedHere && changedThere && local[field] != theirs[field])
            merge.conflicts.push_back(field);
    }
    return merge;
}

}  // namespace

SyncEngine::SyncEngine(DavClient& client, const ContactDb& db, const QString& conflictLog, bool confirmed)
    : client_(client),
      db_(db),
      links_(db),
      server_(client, links_),
      table_(db),
      conflictLog_(conflictLog),
      confirmed_(confirmed),
      cards_(db)
{}

void SyncEngine::Read(ServerListing::Reading reading)
{
    const std::vector<SyncLink> links = links_.All();
    Fetch(server_.Read(reading));
    ConfirmAbsences(links);
}

// A listing is evidence, not proof: a server or a middlebox may cut one short and still
// answer 207. A linked card it no longer shows is asked for by its own href, and only a
// 404 makes it gone; one that answers stays, and the next sync reads the whole listing.
void SyncEngine::ConfirmAbsences(const std::vector<SyncLink>& links)
{
    std::vector<QByteArray> missing;
    for (const SyncLink& link : links)
        if (!cards_.Has(link.href) && !gone_.count(link.href))
            missing.push_back(link.href);
    const std::set<QByteArray> asked(missing.begin(), missing.end());
    std::set<QByteArray> answered;
    for (size_t first = 0; first < missing.size(); first += kMultigetBatch) {
        const std::vector<QByteArray> batch(missing.begin() + first,
                                            missing.begin() + std::min(missing.size(), first + kMultigetBatch));
        const DavResponse response = client_.Report(client_.Collection(), MultigetRequest(batch),
                                                    [&](const DavEntry& entry) { TakeAnswered(entry, asked, answered); });
        if (response.status != 207)
            Refused(QStringLiteral("a confirmação das exclusões"), response);
    }
    // A server may leave out of a multiget what it does not hold (DAViCal does): its own
    // href says.
    for (const QByteArray& href : missing) {
        if (answered.count(href))
            continue;
        const DavResponse response = client_.Get(client_.Resolve(href));
        if (response.status == 404) {
            gone_.insert(href);
        } else if (Succeeded(response.status)) {
            cards_.Put(href, {response.etag, response.body});
            server_.Distrust();
        } else {
            Refused(QStringLiteral("a confirmação da exclusão de %1").arg(ShownHref(href)), response);
        }
    }
}

void SyncEngine::TakeAnswered(const DavEntry& entry, const std::set<QByteArray>& asked, std::set<QByteArray>& answered)
{
    if (!asked.count(entry.href))
        return;
    if (entry.status == 404) {
        gone_.insert(entry.href);
        answered.insert(entry.href);
    } else if (Succeeded(entry.status) && !entry.addressData.isEmpty()) {
        cards_.Put(entry.href, {entry.etag, entry.addressData});
        answered.insert(entry.href);
        server_.Distrust();
    }
}

// Everything the table gets is one transaction; a sync cut short leaves the table and the
// links as they were, and the next one merges again. The links keep the values of the
// last sync: merging the same three again gives the same result, so the server pass that
// follows sees the table already holding the server's changes.
void SyncEngine::WriteTable()
{
    db_.InTransaction(QStringLiteral("Não foi possível gravar a sincronia"), [&] {
        tablePass_ = true;
        Pass();
        ApplyRenames();
        tablePass_ = false;
    });
    tableWritten_ = true;
}

SyncSummary SyncEngine::Send()
{
    Pass();
    // The server pass writes no contact: what no link holds after it is new here.
    std::vector<std::pair<QString, Contact>> unlinked;
    for (const auto& [identity, contact] : contacts_)
        if (!linked_.count(identity))
            unlinked.emplace_back(identity, contact);
    SendNew(unlinked);
    // Last of all: a sync cut short before this point reads the same changes again.
    server_.Save();
    links_.SetState(QStringLiteral("ultima"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    // The table pass and the server pass meet the same cards: each is listed once.
    summary_.leftOut.removeDuplicates();
    return summary_;
}

void SyncEngine::Pass()
{
    const std::vector<SyncLink> links = links_.All();
    contacts_ = table_.Contacts();
    claimed_.clear();
    linked_.clear();
    for (const SyncLink& link : links)
        if (contacts_.count(link.identity))
            linked_.insert(link.identity);
    if (!checked_) {
        CheckDeletions(links);
        checked_ = true;
    }
    const QString stage = tablePass_ ? QStringLiteral("Gravando na tabela") : QStringLiteral("Conferindo com o servidor");
    std::set<QByteArray> linkedHrefs;
    for (const SyncLink& link : links)
        linkedHrefs.insert(link.href);
    int total = static_cast<int>(links.size());
    for (const auto& [href, etag] : cards_.Etags())
        total += linkedHrefs.count(href) ? 0 : 1;
    int done = 0;
    cards_.CompareWithLinks();
    for (SyncLink link : links) {
        link.card = cards_.SameAsLink(link.href) ? cards_.At(link.href).card : links_.Card(link.identity);
        SettleLink(link);
        Report(stage, ++done, total);
    }
    std::vector<QByteArray> unclaimed;
    for (const auto& [href, etag] : cards_.Etags())
        if (!claimed_.count(href))
            unclaimed.push_back(href);
    total = done + static_cast<int>(unclaimed.size());
    for (const QByteArray& href : unclaimed) {
        BringOrPair(href);
        Report(stage, ++done, total);
    }
}

void SyncEngine::Fetch(const std::map<QByteArray, QByteArray>& listing)
{
    std::vector<QByteArray> wanted;
    cards_.InOneStep([&] {
        for (const auto& [href, etag] : listing)
            if (!cards_.TakeLinked(href, etag) && !(server_.Kept(href, etag) && cards_.TakeListed(href, etag)))
                wanted.push_back(href);
    });
    for (size_t first = 0; first < wanted.size(); first += kMultigetBatch) {
        const std::vector<QByteArray> batch(wanted.begin() + first,
                                            wanted.begin() + std::min(wanted.size(), first + kMultigetBatch));
        const DavResponse response = client_.Report(client_.Collection(), MultigetRequest(batch), [&](const DavEntry& entry) {
            if (Succeeded(entry.status) && listing.count(entry.href))
                cards_.Put(entry.href, {entry.etag, entry.addressData});
            else if (entry.status == 404)
                gone_.insert(entry.href);
        });
        if (response.status != 207)
            Refused(QStringLiteral("a leitura dos cartões"), response);
        Report(QStringLiteral("Lendo cartões do servidor"), static_cast<int>(first + batch.size()),
               static_cast<int>(wanted.size()));
    }
    // A card deleted between the listing and the reading is gone, as if not listed; one
    // missing from the answer for any other reason must not read as a deletion.
    for (const QByteArray& href : wanted)
        if (!cards_.Has(href) && !gone_.count(href))
            throw SyncError(QStringLiteral("O servidor não entregou o cartão %1; nada foi alterado").arg(ShownHref(href)));
}

// A table emptied by mistake, or a server answering with an empty book, must not empty
// the other side: past half, the user confirms.
void SyncEngine::CheckDeletions(const std::vector<SyncLink>& links) const
{
    size_t here = 0;
    size_t there = 0;
    for (const SyncLink& link : links) {
        if (link.pending)
            continue;
        const auto contact = contacts_.find(link.identity);
        const bool onServer = cards_.Has(link.href);
        if (contact != contacts_.end() && !onServer && contact->second == link.base)
            ++here;
        if (contact == contacts_.end() && onServer &&
            (cards_.Etag(link.href) == link.etag || ReadCard(cards_.At(link.href).card).values == link.base))
            ++there;
    }
    if (confirmed_ || (here * 2 <= contacts_.size() && there * 2 <= cards_.Size()))
        return;
    throw SyncError(
        QStringLiteral("A sincronia excluiria %1 de %2 contatos aqui e %3 de %4 cartões no servidor, mais da metade; "
                       "nada foi alterado. Confira os dois lados e rode quintavo-admin sync --confirm")
            .arg(here)
            .arg(contacts_.size())
            .arg(there)
            .arg(cards_.Size()));
}

void SyncEngine::SettleLink(const SyncLink& link)
{
    if (link.pending) {
        SettlePending(link);
        return;
    }
    const auto contact = contacts_.find(link.identity);
    const bool here = contact != contacts_.end();
    const std::optional<ServerCard> server = cards_.Find(link.href);
    const bool there = server.has_value();
    if (there)
        claimed_.insert(link.href);
    if (here && there) {
        SettleBoth(link, link.base, contact->second, *server);
    } else if (here && contact->second != link.base) {
        if (!tablePass_)
            RestoreOnServer(link, contact->second);
    } else if (here && tablePass_) {
        table_.Remove(link.identity);
        links_.Remove(link.identity);
        ++summary_.deleted;
    } else if (here) {
        summary_.waiting += tableWritten_ ? 0 : 1;
    } else if (there) {
        const bool changedThere = server->etag != link.etag && ReadCard(server->card).values != link.base;
        if (changedThere)
            RestoreHere(link, *server);
        else if (!tablePass_)
            DeleteOnServer(link);
    } else {
        links_.Remove(link.identity);
    }
}

// A new card recorded before its PUT: it may be on the server already (the sync was cut
// short after the PUT), perhaps filed under another resource; it is found by its UID.
void SyncEngine::SettlePending(SyncLink link)
{
    if (!cards_.Has(link.href)) {
        for (const auto& [href, etag] : cards_.Etags())
            if (!claimed_.count(href) && ReadCard(cards_.At(href).card).uid == link.uid)
                link.href = href;
    }
    const auto contact = contacts_.find(link.identity);
    const std::optional<ServerCard> server = cards_.Find(link.href);
    if (!server) {
        links_.Remove(link.identity);
        linked_.erase(link.identity);
        return;
    }
    claimed_.insert(link.href);
    if (contact == contacts_.end()) {
        links_.Remove(link.identity);
        return;
    }
    // The card holds the values recorded with the link: a change made here since is a
    // change, not a conflict.
    SettleBoth(link, link.base, contact->second, *server);
}

void SyncEngine::SettleBoth(const SyncLink& link, const Contact& base, const Contact& local, const ServerCard& server)
{
    if (tablePass_)
        MergeIntoTable(link, base, local, server);
    else
        Merge(link, base, local, server);
}

// The table's side of the merge: the fields the server changed. The link is left as it
// was, so the server pass merges the same three values again and sends what changed here.
void SyncEngine::MergeIntoTable(const SyncLink& link, const Contact& base, const Contact& local, const ServerCard& server)
{
    const CardContent content = ReadCard(server.card);
    if (content.group || !content.named)
        return;
    FieldMerge merge = MergeFields(base, local, content.values);
    if (merge.merged[Field::Nome] != local[Field::Nome]) {
        renames_.push_back({link.identity, local[Field::Nome], merge.merged[Field::Nome]});
        merge.merged[Field::Nome] = local[Field::Nome];
    }
    if (merge.merged != local) {
        table_.Update(link.identity, merge.merged);
        ++summary_.changed;
    }
    LogConflicts(content.values[Field::Nome], merge.conflicts, local, content.values);
}

// The server's side of the merge: what changed here is written to the card, under its
// ETag; what changed there reaches the table in a later table pass.
void SyncEngine::Merge(SyncLink link, const Contact& base, const Contact& local, ServerCard server)
{
    const SyncLink before = link;
    for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
        const CardContent content = ReadCard(server.card);
        if (content.group || !content.named) {
            summary_.leftOut << QStringLiteral("%1: o cartão não tem nome; ficou como está").arg(ShownHref(link.href));
            return;
        }
        const Contact& theirs = content.values;
        const FieldMerge merge = MergeFields(base, local, theirs);
        // A new name from the server is never sent back, and the old one never over it.
        ChangedFields toSend{};
        for (Field field : kAllFields)
            toSend[static_cast<int>(field)] = field != Field::Nome && merge.merged[field] != theirs[field];
        toSend[static_cast<int>(Field::Nome)] =
            local[Field::Nome] == merge.merged[Field::Nome] && local[Field::Nome] != theirs[Field::Nome];
        // A name another card took stays here, tried again at each sync until it is free,
        // as a rename from the server onto a taken name does.
        const bool heldBack = toSend[static_cast<int>(Field::Nome)] && NameOnAnotherCard(local[Field::Nome], link.href);
        if (heldBack) {
            toSend[static_cast<int>(Field::Nome)] = false;
            summary_.leftOut << QStringLiteral("\"%1\" foi renomeado aqui para \"%2\", que já é o nome de outro cartão do "
                                               "servidor; o novo nome não foi enviado")
                                    .arg(theirs[Field::Nome], local[Field::Nome]);
        }
        if (merge.merged != local && !tableWritten_)
            ++summary_.waiting;
        link.base = local;
        if (heldBack)
            link.base[Field::Nome] = theirs[Field::Nome];
        link.pending = false;
        if (!content.uid.isEmpty())
            link.uid = content.uid;
        if (std::find(toSend.begin(), toSend.end(), true) == toSend.end()) {
            link.etag = server.etag;
            link.card = server.card;
            // Each save outside the table's transaction is a write to the disk of its own.
            if (!(link == before))
                links_.Save(link);
            LogConflicts(theirs[Field::Nome], merge.conflicts, local, theirs);
            return;
        }
        Contact written = merge.merged;
        written[Field::Nome] = toSend[static_cast<int>(Field::Nome)] ? local[Field::Nome] : theirs[Field::Nome];
        const QByteArray card = EditCard(server.card, written, toSend);
        const DavResponse response = client_.Put(client_.Resolve(link.href), card, {server.etag});
        if (Succeeded(response.status)) {
            link.etag = response.etag;
            link.card = card;
            links_.Save(link);
            ++summary_.sent;
            LogConflicts(theirs[Field::Nome], merge.conflicts, local, theirs);
            return;
        }
        if (!response.Changed())
            Refused(QStringLiteral("o cartão %1").arg(ShownHref(link.href)), response);
        // Changed on the server since it was read: read it again and merge again.
        server = Reread(link.href);
    }
    throw SyncError(
        QStringLiteral("O cartão %1 mudou no servidor durante a sincronia; sincronize de novo").arg(ShownHref(link.href)));
}
bool SyncEngine::NameOnAnotherCard(const QString& name, const QByteArray& href) const
{
    const QByteArray key = NameCollation::SortKey(name);
    const std::map<QByteArray, QByteArray>& cards = cards_.Etags();
    return std::any_of(cards.cbegin(), cards.cend(), [&](const auto& card) {
        return card.first != href && NameCollation::SortKey(ReadCard(cards_.At(card.first).card).values[Field::Nome]) == key;
    });
}

// A new name takes effect only where it is free once every rename of this sync is in:
// names swapped between contacts, or moved along a chain, apply together.
void SyncEngine::ApplyRenames()
{
    const std::set<QString> blocked = BlockedRenames();
    std::vector<const Rename*> applied;
    for (const Rename& rename : renames_) {
        if (blocked.count(rename.identity)) {
            summary_.leftOut << QStringLiteral("\"%1\" foi renomeado no servidor para \"%2\", que já é de outro contato")
                                    .arg(rename.from, rename.to);
            continue;
        }
        applied.push_back(&rename);
    }
    if (applied.empty())
        return;
    // Each name is first moved aside, so that no step of the swap holds a name twice.
    std::map<QString, Contact> contacts = table_.Contacts();
    for (const Rename* rename : applied) {
        Contact& contact = contacts.at(rename->identity);
        contact[Field::Nome] = QStringLiteral("~sincronia ") + rename->identity;
        table_.Update(rename->identity, contact);
    }
    for (const Rename* rename : applied) {
        Contact& contact = contacts.at(rename->identity);
        contact[Field::Nome] = rename->to;
        table_.Update(rename->identity, contact);
        ++summary_.changed;
    }
    renames_.clear();
}

// The renames that cannot take effect: the new name is held by a contact that keeps its
// name (or whose own rename cannot take effect), or two contacts would take one name.
std::set<QString> SyncEngine::BlockedRenames() const
{
    std::map<QByteArray, int> wanted;
    for (const Rename& rename : renames_)
        ++wanted[NameCollation::SortKey(rename.to)];
    std::set<QString> moving;
    for (const Rename& rename : renames_)
        moving.insert(rename.identity);
    std::set<QString> blocked;
    for (bool settled = false; !settled;) {
        settled = true;
        for (const Rename& rename : renames_) {
            if (blocked.count(rename.identity))
                continue;
            const std::optional<QString> holder = table_.NameHolder(rename.to);
            const bool free = !holder || *holder == rename.identity || (moving.count(*holder) && !blocked.count(*holder));
            if (!free || wanted[NameCollation::SortKey(rename.to)] > 1) {
                blocked.insert(rename.identity);
                settled = false;
            }
        }
    }
    return blocked;
}

void SyncEngine::BringOrPair(const QByteArray& href)
{
    const ServerCard server = cards_.At(href);
    const CardContent content = ReadCard(server.card);
    if (content.group)
        return;
    if (!content.named) {
        summary_.leftOut << QStringLiteral("%1: o cartão não tem nome; ficou como está").arg(ShownHref(href));
        return;
    }
    const QString name = content.values[Field::Nome];
    const std::optional<QString> holder = table_.NameHolder(name);
    if (holder && linked_.count(*holder)) {
        summary_.leftOut << QStringLiteral("\"%1\" (%2): o nome já é de outro contato; o cartão ficou como está")
                                .arg(name, ShownHref(href));
        return;
    }
    SyncLink link{holder.value_or(QString()), href, content.uid, server.etag, server.card, content.values, false};
    if (holder) {
        // The same name on both sides before any sync: one contact, merged field by field.
        linked_.insert(*holder);
        SettleBoth(link, Contact{}, contacts_.at(*holder), server);
        return;
    }
    if (!tablePass_) {
        summary_.waiting += tableWritten_ ? 0 : 1;
        return;
    }
    link.identity = table_.Insert(content.values);
    linked_.insert(link.identity);
    links_.Save(link);
    ++summary_.brought;
}

// Each new card is recorded before its PUT, so that a sync cut short after it finds the
// card by its UID; the records, and the links of the cards sent, are written a batch to a
// transaction, since a transaction of its own for each card costs a disk flush each.
void SyncEngine::SendNew(const std::vector<std::pair<QString, Contact>>& unlinked)
{
    std::vector<SyncLink> pending;
    for (const auto& [identity, contact] : unlinked) {
        const QByteArray uid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        pending.push_back({identity, NewHref(uid), uid, {}, {}, contact, true});
    }
    for (size_t first = 0; first < pending.size(); first += kSaveBatch) {
        const auto begin = pending.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = pending.begin() + static_cast<std::ptrdiff_t>(std::min(pending.size(), first + kSaveBatch));
        SaveLinks({begin, end});
        std::vector<SyncLink> sent;
        try {
            for (auto link = begin; link != end; ++link) {
                if (SendNew(*link))
                    sent.push_back(*link);
                Report(QStringLiteral("Enviando contatos novos"), static_cast<int>(link - pending.begin()) + 1,
                       static_cast<int>(pending.size()));
            }
        } catch (...) {
            SaveLinks(sent);
            throw;
        }
        SaveLinks(sent);
    }
}

// Gives whether the link is to be saved as it now stands: false where the merge of a card
// already there saved it.
bool SyncEngine::SendNew(SyncLink& link)
{
    const QByteArray card = NewCard(link.base, link.uid);
    const DavResponse response = client_.Put(client_.Resolve(link.href), card, {});
    if (response.Changed()) {
        Merge(link, Contact{}, link.base, Reread(link.href));
        return false;
    }
    if (!Succeeded(response.status))
        Refused(QStringLiteral("o novo cartão de \"%1\"").arg(link.base[Field::Nome]), response);
    // DAViCal keeps a card it is sent rewritten (it adds a REV) and then gives no ETag: the
    // next listing's ETag reads the card once, as the server keeps it.
    link.etag = response.etag;
    link.card = card;
    link.pending = false;
    ++summary_.sent;
    return true;
}

void SyncEngine::SaveLinks(const std::vector<SyncLink>& links) const
{
    if (links.empty())
        return;
    db_.InTransaction(QStringLiteral("Não foi possível gravar os vínculos da sincronia"), [&] {
        for (const SyncLink& link : links)
            links_.Save(link);
    });
}

void SyncEngine::DeleteOnServer(const SyncLink& link)
{
    const DavResponse response = client_.Delete(client_.Resolve(link.href), cards_.Etag(link.href));
    if (response.Changed()) {
        RestoreHere(link, Reread(link.href));
        return;
    }
    if (!Succeeded(response.status) && response.status != 404)
        Refused(QStringLiteral("a exclusão de %1").arg(ShownHref(link.href)), response);
    links_.Remove(link.identity);
    ++summary_.deleted;
}

// Changed here, deleted there: the change wins, and the card comes back as the link kept
// it (ORG, NOTE and all), with the change applied, at its own href and UID.
void SyncEngine::RestoreOnServer(SyncLink link, const Contact& local)
{
    summary_.restored
        << QStringLiteral("\"%1\" foi excluído no servidor e alterado aqui: volta ao servidor").arg(local[Field::Nome]);
    ChangedFields changed{};
    for (Field field : kAllFields)
        changed[static_cast<int>(field)] = local[field] != link.base[field];
    const QByteArray card = link.card.isEmpty() ? NewCard(local, link.uid) : EditCard(link.card, local, changed);
    const DavResponse response = client_.Put(client_.Resolve(link.href), card, {});
    if (response.Changed()) {
        Merge(link, link.base, local, Reread(link.href));
        return;
    }
    if (!Succeeded(response.status))
        Refused(QStringLiteral("a volta de \"%1\" ao servidor").arg(local[Field::Nome]), response);
    link.etag = response.etag;
    link.card = card;
    link.base = local;
    links_.Save(link);
    ++summary_.sent;
}

// Deleted here, changed there: the change wins, and the contact comes back.
void SyncEngine::RestoreHere(const SyncLink& link, const ServerCard& server)
{
    const CardContent content = ReadCard(server.card);
    if (!tablePass_) {
        summary_.waiting += tableWritten_ ? 0 : 1;
        return;
    }
    links_.Remove(link.identity);
    if (!content.named || table_.NameHolder(content.values[Field::Nome])) {
        summary_.leftOut << QStringLiteral("%1: excluído aqui e alterado no servidor, mas sem nome ou com um nome já usado; "
                                           "o cartão ficou como está")
                                .arg(ShownHref(link.href));
        return;
    }
    SyncLink restored{table_.Insert(content.values), link.href, content.uid, server.etag, server.card, content.values, false};
    links_.Save(restored);
    linked_.insert(restored.identity);
    summary_.restored
        << QStringLiteral("\"%1\" foi excluído aqui e alterado no servidor: volta à tabela").arg(content.values[Field::Nome]);
}

SyncEngine::ServerCard SyncEngine::Reread(const QByteArray& href)
{
    const DavResponse response = client_.Get(client_.Resolve(href));
    if (!Succeeded(response.status))
        Refused(QStringLiteral("a releitura de %1").arg(ShownHref(href)), response);
    return {response.etag, response.body};
}

QByteArray SyncEngine::NewHref(const QByteArray& uid) const
{
    QByteArray path = client_.Collection().path(QUrl::FullyEncoded).toUtf8();
    if (!path.endsWith('/'))
        path += '/';
    return path + uid + ".vcf";
}

namespace {

// The log holds contact data: readable by its owner only, whatever the umask, and
// whatever an older file allowed. Gives 0, or the error that stopped it.
int OpenPrivateLog(QFile& log)
{
    const int fd = ::open(QFile::encodeName(log.fileName()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!log.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    return 0;
}

}  // namespace

void SyncEngine::LogConflicts(const QString& name, const std::vector<Field>& fields, const Contact& ours,
                              const Contact& theirs)
{
    if (fields.empty())
        return;
    QFile log(conflictLog_);
    if (const int error = OpenPrivateLog(log))
        throw SyncError(QStringLiteral("Não foi possível escrever o registro de conflitos %1: %2")
                            .arg(conflictLog_, SystemErrorText(error)));
    const QString when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (Field field : fields) {
        summary_.conflicts << QStringLiteral("\"%1\", %2: ficou \"%3\", do servidor; o valor daqui era \"%4\"")
                                  .arg(name, FieldName(field), theirs[field], ours[field]);
        log.write(QStringLiteral("%1\t%2\t%3\ttabela: %4\tservidor: %5\n")
                      .arg(when, name, FieldName(field), ours[field], theirs[field])
                      .toUtf8());
    }
    if (!log.flush())
        throw SyncError(
            QStringLiteral("Não foi possível escrever o registro de conflitos %1: %2").arg(conflictLog_, log.errorString()));
}

void SyncEngine::Report(const QString& stage, int done, int total) const
{
    if (progress_)
        progress_(stage, done, total);
}
