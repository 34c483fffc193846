#include "layout_version.h"

#include "contact_db.h"
#include "store_error.h"
#include "table_layout.h"

#include <sqlite3.h>

#include <QByteArray>

#include <iterator>

namespace LayoutVersion {

namespace {

// One step of the layout. A migration is history: its SQL stays as it was written, since
// every later migration starts from what it made.
struct Migration {
    // Takes a file of the version before to this one, inside the caller's transaction.
    void (*apply)(const ContactDb& db, const QString& action);
    // For a file read without being migrated: makes, in the connection's temporary
    // schema, what a reader of this version needs and the file lacks. The temporary
    // tables stand in for the file's tables of the same names; the file is only read.
    void (*standIn)(const ContactDb& db, const QString& action);
};

struct TableSql {
    const char* name;
    QByteArray columns;
};

// A link keeps the fields' values of the last sync, one column each.
QByteArray LinkFieldColumns()
{
    return FieldList([](Field field) { return FieldName(field).toLatin1() + " TEXT NOT NULL"; }, 1);
}

// The sync's tables, as version 1 has them.
const TableSql kSyncTables[] = {
    {"sincronia_vinculos", "identidade TEXT PRIMARY KEY, href TEXT NOT NULL UNIQUE, uid TEXT NOT NULL,"
                           " etag TEXT NOT NULL, cartao BLOB NOT NULL, pendente INTEGER NOT NULL, " +
                               LinkFieldColumns()},
    {"sincronia_estado", "chave TEXT PRIMARY KEY, valor TEXT NOT NULL"},
    {"sincronia_listagem", "href TEXT PRIMARY KEY, etag TEXT NOT NULL, cartao BLOB NOT NULL"},
};

void CreateTable(const ContactDb& db, const char* how, const TableSql& table, const QString& action)
{
    const QByteArray sql = QByteArray(how) + table.name + " (" + table.columns + ")";
    db.Execute(sql.constData(), action);
}

// Looked up in the schema already loaded: the file is not written, so no other
// connection's change is missed by trusting it.
bool FileHasTable(const ContactDb& db, const char* name)
{
    return sqlite3_table_column_metadata(db.Handle(), "main", name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

// Version 1: a table of the previous layout is rebuilt in the keyed one, and the sync's
// tables, which a file of no version holds once it was synced, join the layout.
void KeysAndSyncTables(const ContactDb& db, const QString& action)
{
    TableLayout::UpgradePreviousLayout(db, action);
    for (const TableSql& table : kSyncTables)
        CreateTable(db, "CREATE TABLE IF NOT EXISTS ", table, action);
}

// A file never synced reads as one with no links.
void EmptySyncTables(const ContactDb& db, const QString& action)
{
    for (const TableSql& table : kSyncTables) {
        if (!FileHasTable(db, table.name))
            CreateTable(db, "CREATE TABLE temp.", table, action);
    }
}

// Version 2: the mail clients' search index, a trigram index of each contact's folded
// fields (ContactSearch::FoldedText) under the contact's rowid. Folding needs this
// program, so the triggers, plain SQL that any writer of the file runs, only take a
// changed contact out of the index and list it as pending; the search folds the pending
// contacts into the index a batch at a time, and reads the ones not folded yet with the
// others it finds. A VACUUM may give the contacts new rowids, so each entry
// keeps the contact's identity too, and the search checks it.
void SearchIndex(const ContactDb& db, const QString& action)
{
    const QByteArray sql =
        "CREATE VIRTUAL TABLE contatos_busca USING fts5(texto, identidade UNINDEXED, tokenize = 'trigram');"
        "CREATE TABLE contatos_busca_pendentes (linha INTEGER PRIMARY KEY, identidade TEXT NOT NULL);"
        "INSERT INTO contatos_busca_pendentes (linha, identidade) SELECT rowid, Identidade FROM contatos;"
        "CREATE TRIGGER contatos_busca_inclusao AFTER INSERT ON contatos BEGIN"
        " INSERT OR REPLACE INTO contatos_busca_pendentes (linha, identidade) VALUES (NEW.rowid, NEW.Identidade);"
        " END;"
        "CREATE TRIGGER contatos_busca_alteracao AFTER UPDATE OF " +
        FieldColumns("", 2) +
        ", Identidade ON contatos BEGIN"
        " DELETE FROM contatos_busca WHERE rowid = OLD.rowid;"
        " INSERT OR REPLACE INTO contatos_busca_pendentes (linha, identidade) VALUES (NEW.rowid, NEW.Identidade);"
        " END;"
        "CREATE TRIGGER contatos_busca_exclusao AFTER DELETE ON contatos BEGIN"
        " DELETE FROM contatos_busca WHERE rowid = OLD.rowid;"
        " DELETE FROM contatos_busca_pendentes WHERE linha = OLD.rowid; END;";
    db.Execute(sql.constData(), action);
}

// An empty index with every contact pending: the search reads them all, as without one.
// The pending list is a view, which costs the opening nothing.
void EveryContactPending(const ContactDb& db, const QString& action)
{
    db.Execute("CREATE VIRTUAL TABLE temp.contatos_busca USING fts5(texto, identidade UNINDEXED, tokenize = 'trigram');"
               "CREATE VIEW temp.contatos_busca_pendentes (linha, identidade) AS SELECT rowid, Identidade FROM contatos;",
               action);
}

// Migration N is kMigrations[N - 1]. A new one goes at the end, with a test that opens a
// file made in the layout before it (docs/developer-guide.md, "The migration rule").
const Migration kMigrations[] = {
    {KeysAndSyncTables, EmptySyncTables},
    {SearchIndex, EveryContactPending},
};

void Record(const ContactDb& db, int version, const QString& action)
{
    db.Execute(("PRAGMA user_version = " + QByteArray::number(version)).constData(), action);
}

// Inside the caller's transaction; a file already at this version or past it is left as it is.
void MigrateFrom(const ContactDb& db, int version, const QString& action)
{
    if (version >= Latest())
        return;
    for (int step = version; step < Latest(); ++step)
        kMigrations[step].apply(db, action);
    Record(db, Latest(), action);
}

// The file as the last layout has it, with nothing written to it: the keys ordered in
// memory where they need settling, and a stand-in for what each missing migration adds.
void ReadUnmigrated(const ContactDb& db, int version, const QString& action)
{
    db.Execute("PRAGMA temp_store = MEMORY", action);
    TableLayout::OrderForReading(db, action);
    for (int step = version; step < Latest(); ++step)
        kMigrations[step].standIn(db, action);
}

// A newer layout holds every table of this one: only its keys may need an order in memory.
void ReadNewer(ContactDb& db, int version, const QString& action)
{
    db.Execute("PRAGMA temp_store = MEMORY", action);
    TableLayout::OrderForReading(db, action);
    db.RefuseWritesToNewerLayout(version, Latest(), action);
}

}  // namespace

int Latest()
{
    return static_cast<int>(std::size(kMigrations));
}

int Of(const ContactDb& db, const QString& action)
{
    Statement version(db.Handle(), "PRAGMA user_version");
    if (!version.Step())
        db.Fail(action, version.Result());
    return static_cast<int>(version.Int64(0));
}

void Create(const ContactDb& db, const QString& action)
{
    TableLayout::Create(db, action);
    MigrateFrom(db, 0, action);
}

// The version is read again inside the transaction, since another program may have
// migrated the file meanwhile.
void Settle(ContactDb& db, const QString& action)
{
    const int version = Of(db, action);
    if (version > Latest())
        return ReadNewer(db, version, action);
    try {
        if (version < Latest()) {
            db.InTransaction(action, [&] { MigrateFrom(db, Of(db, action), action); });
            if (const int migrated = Of(db, action); migrated > Latest())
                return ReadNewer(db, migrated, action);
        }
        TableLayout::SettleKeys(db, action);
    } catch (const StoreError&) {
        const int failure = db.LastFailure();
        if (!CannotWriteNow(failure))
            throw;
        db.RollBack();
        ReadUnmigrated(db, version, action);
        db.RefuseWrites(failure, action);
    }
}

}  // namespace LayoutVersion
