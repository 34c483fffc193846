#pragma once

#include "contact.h"
#include "server_cards.h"
#include "server_listing.h"
#include "sync_links.h"
#include "sync_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class ContactDb;
class DavClient;
struct DavEntry;

// What one sync did, for the summary.
struct SyncSummary {
    int brought = 0;        // contacts added here from the server
    int sent = 0;           // cards written on the server
    int changed = 0;        // contacts changed here
    int deleted = 0;        // contacts or cards deleted, on either side
    int waiting = 0;        // server changes left for a sync that may write the table
    QStringList leftOut;    // cards not brought in, and why
    QStringList conflicts;  // fields changed on both sides: the table's value lost here
    QStringList restored;   // deletions undone by a change on the other side
};

// One two-way sync of the table with one address book, in three steps: Read asks the
// server what it holds; WriteTable brings the server's changes into the table in one
// transaction, without a request to the server, so the caller can hold the program's
// lock for it alone; Send writes what changed here to the server. Each contact's fields
// merge three ways (the values at the last sync, the table's, the server's); a field
// changed on both sides takes the server's value and the table's goes to the conflict
// log. Without WriteTable (the program is running), what would change the table waits
// for the next sync. A sync that would delete more than half the contacts on either
// side changes nothing unless `confirmed`.
class SyncEngine {
public:
    // Told as the sync works through the cards: what it is doing, how many of how many.
    using Progress = std::function<void(const QString& stage, int done, int total)>;

    SyncEngine(DavClient& client, const ContactDb& db, const QString& conflictLog, bool confirmed);
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

    // Reads the server's side; `Full` reads the whole listing whatever a token or tag says.
    void Read(ServerListing::Reading reading = ServerListing::Reading::Changes);
    void WriteTable();
    SyncSummary Send();

private:
    using ServerCard = ListedCard;
    // A new name from the server, applied once every rename of the sync is known.
    struct Rename {
        QString identity;
        QString from;
        QString to;
    };

    void Fetch(const std::map<QByteArray, QByteArray>& listing);
    void ConfirmAbsences(const std::vector<SyncLink>& links);
    void TakeAnswered(const DavEntry& entry, const std::set<QByteArray>& asked, std::set<QByteArray>& answered);
    void Pass();
    void CheckDeletions(const std::vector<SyncLink>& links) const;
    void SettleLink(const SyncLink& link);
    void SettlePending(SyncLink link);
    void SettleBoth(const SyncLink& link, const Contact& base, const Contact& local, const ServerCard& server);
    void MergeIntoTable(const SyncLink& link, const Contact& base, const Contact& local, const ServerCard& server);
    void Merge(SyncLink link, const Contact& base, const Contact& local, ServerCard server);
    bool NameOnAnotherCard(const QString& name, const QByteArray& href) const;
    void ApplyRenames();
    std::set<QString> BlockedRenames() const;
    void BringOrPair(const QByteArray& href);
    void SendNew(const std::vector<std::pair<QString, Contact>>& unlinked);
    bool SendNew(SyncLink& link);
    void SaveLinks(const std::vector<SyncLink>& links) const;
    void DeleteOnServer(const SyncLink& link);
    void RestoreHere(const SyncLink& link, const ServerCard& server);
    void RestoreOnServer(SyncLink link, const Contact& local);
    ServerCard Reread(const QByteArray& href);
    QByteArray NewHref(const QByteArray& uid) const;
    void LogConflicts(const QString& name, const std::vector<Field>& fields, const Contact& ours, const Contact& theirs);
    void Report(const QString& stage, int done, int total) const;

    DavClient& client_;
    const ContactDb& db_;
    SyncLinks links_;
    ServerListing server_;
    SyncTable table_;
    QString conflictLog_;
    bool confirmed_;
    bool tablePass_ = false;     // WriteTable at work: the table is written, the server is not
    bool tableWritten_ = false;  // WriteTable has run
    bool checked_ = false;       // the deletions were weighed against --confirm
    Progress progress_;
    ServerCards cards_;                    // the cards as they are now
    std::set<QByteArray> gone_;            // hrefs the server answered 404 for
    std::map<QString, Contact> contacts_;  // identity to the contact
    std::set<QByteArray> claimed_;         // hrefs a link holds
    std::set<QString> linked_;             // identities a link holds
    std::vector<Rename> renames_;
    SyncSummary summary_;
};
