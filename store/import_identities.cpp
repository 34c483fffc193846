#include "import_identities.h"

#include "contact_db.h"

#include <sqlite3.h>

namespace {

const QString kAction = QStringLiteral("Não foi possível importar os contatos");

constexpr qsizetype kLongestIdentity = 255;

// Each card's UID goes to a random place of the identities taken, so that with SQLite's
// 2 MB of pages for them, most of them go out to a file in mid-import and are read back
// for the next card: two system calls per card. 8 MB hold the identities of 100,000
// cards; this much more memory is only ever taken by an import whose cards have UIDs.
const char* const kIdentityPageCache = "PRAGMA temp.cache_size = -8192";

// The sync keeps its links in a table of its own, made on its first use.
bool HasSyncLinks(const ContactDb& db)
{
    return sqlite3_table_column_metadata(db.Handle(), "main", "sincronia_vinculos", "uid", nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

}  // namespace

bool UsableAsIdentity(const QString& uid)
{
    if (uid.isEmpty() || uid.size() > kLongestIdentity)
        return false;
    // Every card's UID is looked at here; no ASCII character is a format character.
    for (const QChar c : uid)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || (c.unicode() > 0x7f && c.category() == QChar::Other_Format))
            return false;
    return true;
}

ImportIdentities::ImportIdentities(const ContactDb& db) : db_(db) {}

ImportIdentities::~ImportIdentities() = default;

void ImportIdentities::GatherHeld()
{
    db_.Execute(kIdentityPageCache, kAction);
    db_.Execute("CREATE TEMP TABLE IF NOT EXISTS identidades_tomadas (identidade TEXT PRIMARY KEY) WITHOUT ROWID;"
                "INSERT OR IGNORE INTO identidades_tomadas SELECT Identidade FROM main.contatos;",
                kAction);
    if (HasSyncLinks(db_))
        db_.Execute("INSERT OR IGNORE INTO identidades_tomadas SELECT identidade FROM main.sincronia_vinculos;"
                    "INSERT OR IGNORE INTO identidades_tomadas SELECT uid FROM main.sincronia_vinculos;",
                    kAction);
    // Every card of a file may carry a UID: the statement is prepared once for all of them.
    take_ = std::make_unique<Statement>(db_.Handle(), "INSERT OR IGNORE INTO identidades_tomadas (identidade) VALUES (?1)");
}

bool ImportIdentities::Take(const QString& uid)
{
    if (!UsableAsIdentity(uid))
        return false;
    if (!take_)
        GatherHeld();
    take_->Reset();
    take_->Bind(1, uid).Step();
    if (take_->Result() != SQLITE_DONE)
        db_.Fail(kAction, take_->Result());
    return sqlite3_changes(db_.Handle()) == 1;
}

void ImportIdentities::GiveBack(const QString& uid)
{
    if (!giveBack_)
        giveBack_ = std::make_unique<Statement>(db_.Handle(), "DELETE FROM identidades_tomadas WHERE identidade = ?1");
    giveBack_->Reset();
    giveBack_->Bind(1, uid).Step();
    if (giveBack_->Result() != SQLITE_DONE)
        db_.Fail(kAction, giveBack_->Result());
}
