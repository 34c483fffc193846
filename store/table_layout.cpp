#include "table_layout.h"

#include "contact_db.h"
#include "name_collation.h"
#include "store_error.h"

#include <sqlite3.h>

#include <QByteArray>

namespace TableLayout {

namespace {

// Nome keeps its collation so that a previous version, which orders and matches by it,
// still can.
QByteArray FieldDefinition(Field field)
{
    return FieldName(field).toLatin1() + (field == Field::Nome ? " TEXT NOT NULL COLLATE pt" : " TEXT NOT NULL DEFAULT ''");
}

// Identidade is given once, at the insert, and never changes: it survives renames,
// VACUUM and the upgrade, and a deleted contact's is never given again.
QByteArray ContactTableSql(const char* name, int layout)
{
    return QByteArray("CREATE TABLE ") + name + " (" + FieldList(FieldDefinition, layout) +
           ", ChaveNome BLOB, Identidade TEXT NOT NULL DEFAULT (lower(hex(randomblob(16)))))";
}

// The index keeps the name of the previous layout's index, which a previous version
// rebuilds by that name when the collator changes.
const char* const kOrderTables =
    "CREATE UNIQUE INDEX IF NOT EXISTS contatos_nome ON contatos (ChaveNome);"
    "CREATE TABLE IF NOT EXISTS contatos_contagem (linhas INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS contatos_faixas (inicio BLOB PRIMARY KEY, linhas INTEGER NOT NULL) WITHOUT ROWID;";

// Spells out the shorthands of the triggers' text.
QByteArray Expanded(QByteArray sql)
{
    return sql.replace("%rangeOfNew", "(SELECT max(inicio) FROM contatos_faixas WHERE inicio <= NEW.ChaveNome)")
        .replace("%rangeOfOld", "(SELECT max(inicio) FROM contatos_faixas WHERE inicio <= OLD.ChaveNome)")
        .replace("%full", QByteArray::number(2 * kRangeSize))
        .replace("%size", QByteArray::number(kRangeSize))
        .replace("%worn", QByteArray::number(kRangeSize / 4));
}

const char* const kTriggerNames[] = {"contatos_nome_livre",  "contatos_renome_livre", "contatos_renome_sem_chave",
                                     "contatos_inclusao",    "contatos_exclusao",     "contatos_nova_chave",
                                     "contatos_faixa_cheia", "contatos_faixa_rala",   "quintavo_meta_collator"};

// The range holding a key is the one of the last boundary at or before it; a missing
// key is in none. A writer that gives no key is a previous version: it is held to unique
// names by the collation, as it was before, and its names are left keyless for the next
// opening. Nome compares under the collation, so a rename to the decomposed-accent twin,
// which keeps the key, counts as no rename at all.
//
// A full range is split at its kRangeSize-th key; a range worn below a quarter of that
// joins the one before it. The first range starts at the empty key and always stays.
//
// The inclusion trigger stands apart: a bulk insert takes it away for its transaction.
const char* const kInclusionTrigger = "CREATE TRIGGER contatos_inclusao AFTER INSERT ON contatos BEGIN"
                                      " UPDATE contatos_contagem SET linhas = linhas + 1;"
                                      " UPDATE contatos_faixas SET linhas = linhas + 1 WHERE inicio = %rangeOfNew; END;";

// A writer that gives no key is held to unique names by the collation. An import gives a key
// to every name, so it takes this trigger away for its transaction, with the inclusion one.
const char* const kKeylessNameTrigger =
    "CREATE TRIGGER contatos_nome_livre BEFORE INSERT ON contatos WHEN NEW.ChaveNome IS NULL BEGIN"
    " SELECT RAISE(ABORT, 'UNIQUE constraint failed: contatos.Nome')"
    " WHERE EXISTS (SELECT 1 FROM contatos WHERE Nome = NEW.Nome); END;";

QByteArray InclusionTriggerSql()
{
    return Expanded(kInclusionTrigger);
}

QByteArray TriggersSql()
{
    QByteArray sql =
        QByteArray(kKeylessNameTrigger) +
        "CREATE TRIGGER contatos_renome_livre BEFORE UPDATE OF Nome ON contatos"
        " WHEN NEW.Nome IS NOT OLD.Nome AND NEW.ChaveNome IS OLD.ChaveNome BEGIN"
        " SELECT RAISE(ABORT, 'UNIQUE constraint failed: contatos.Nome')"
        " WHERE EXISTS (SELECT 1 FROM contatos WHERE Nome = NEW.Nome AND rowid <> NEW.rowid); END;"
        "CREATE TRIGGER contatos_renome_sem_chave AFTER UPDATE OF Nome ON contatos"
        " WHEN NEW.Nome IS NOT OLD.Nome AND NEW.ChaveNome IS OLD.ChaveNome BEGIN"
        " UPDATE contatos SET ChaveNome = NULL WHERE rowid = NEW.rowid; END;"
        "CREATE TRIGGER contatos_exclusao AFTER DELETE ON contatos BEGIN"
        " UPDATE contatos_contagem SET linhas = linhas - 1;"
        " UPDATE contatos_faixas SET linhas = linhas - 1 WHERE inicio = %rangeOfOld; END;"
        "CREATE TRIGGER contatos_nova_chave AFTER UPDATE OF ChaveNome ON contatos"
        " WHEN NEW.ChaveNome IS NOT OLD.ChaveNome BEGIN"
        " UPDATE contatos_faixas SET linhas = linhas - 1 WHERE inicio = %rangeOfOld;"
        " UPDATE contatos_faixas SET linhas = linhas + 1 WHERE inicio = %rangeOfNew; END;"
        "CREATE TRIGGER contatos_faixa_cheia AFTER UPDATE OF linhas ON contatos_faixas WHEN NEW.linhas > %full BEGIN"
        " INSERT INTO contatos_faixas (inicio, linhas) SELECT ChaveNome, NEW.linhas - %size FROM contatos"
        " WHERE ChaveNome >= NEW.inicio ORDER BY ChaveNome LIMIT 1 OFFSET %size;"
        " UPDATE contatos_faixas SET linhas = %size WHERE inicio = NEW.inicio; END;"
        "CREATE TRIGGER contatos_faixa_rala AFTER UPDATE OF linhas ON contatos_faixas"
        " WHEN NEW.linhas < %worn AND NEW.inicio > X'' BEGIN"
        " UPDATE contatos_faixas SET linhas = linhas + NEW.linhas"
        " WHERE inicio = (SELECT max(inicio) FROM contatos_faixas WHERE inicio < NEW.inicio);"
        " DELETE FROM contatos_faixas WHERE inicio = NEW.inicio; END;"
        "CREATE TRIGGER quintavo_meta_collator AFTER INSERT ON quintavo_meta WHEN NEW.chave = 'collator' BEGIN"
        " UPDATE contatos SET ChaveNome = NULL; END;";
    return Expanded(sql + kInclusionTrigger);
}

void Run(const ContactDb& db, Statement& statement, const QString& action)
{
    statement.Step();
    if (statement.Result() != SQLITE_DONE && statement.Result() != SQLITE_ROW)
        db.Fail(action, statement.Result());
}

void DropTriggers(const ContactDb& db, const QString& action)
{
    for (const char* name : kTriggerNames)
        db.Execute((QByteArray("DROP TRIGGER IF EXISTS ") + name).constData(), action);
}

// The collator's version as seen under this ICU library: while the library stays, an
// opening trusts the recorded collator version without opening the collator.
QString LibraryAndCollator(const QString& collatorVersion)
{
    return NameCollation::LibraryVersion() + QLatin1Char('/') + collatorVersion;
}

void RecordMeta(const ContactDb& db, const char* key, const QString& value, const QString& action)
{
    Statement record(db.Handle(), "INSERT OR REPLACE INTO quintavo_meta (chave, valor) VALUES (?1, ?2)");
    record.Bind(1, QString::fromLatin1(key)).Bind(2, value);
    Run(db, record, action);
}

// Only while the triggers are off: a new collator version takes the keys away.
void RecordCollatorVersion(const ContactDb& db, const QString& action)
{
    const QString collator = NameCollation::Version();
    RecordMeta(db, "collator", collator, action);
    RecordMeta(db, "icu", LibraryAndCollator(collator), action);
}

// Counts the rows again and draws the ranges afresh, one walk along the index.
void RecountOrder(const ContactDb& db, const QString& action)
{
    db.Execute("DELETE FROM contatos_contagem; DELETE FROM contatos_faixas;"
               "INSERT INTO contatos_contagem (linhas) SELECT count(*) FROM contatos;",
               action);
    Statement keys(db.Handle(), "SELECT ChaveNome FROM contatos ORDER BY ChaveNome");
    Statement range(db.Handle(), "INSERT INTO contatos_faixas (inicio, linhas) VALUES (?1, ?2)");
    QByteArray start;
    qint64 inRange = 0;
    const auto closeRange = [&] {
        range.Reset();
        range.BindBlob(1, start).Bind(2, inRange);
        Run(db, range, action);
    };
    while (keys.Step()) {
        if (inRange == kRangeSize) {
            closeRange();
            start = keys.Blob(0);
            inRange = 0;
        }
        ++inRange;
    }
    if (keys.Result() != SQLITE_DONE)
        db.Fail(action, keys.Result());
    closeRange();
}

// Every key made again by this collator, the ranges drawn again and the triggers
// put back; the triggers are off meanwhile, as every row changes.
void RebuildOrder(const ContactDb& db, bool keysAreFresh, const QString& action)
{
    DropTriggers(db, action);
    db.Execute(kOrderTables, action);
    if (!keysAreFresh) {
        const QByteArray rekey = QByteArray("UPDATE contatos SET ChaveNome = NULL;"
                                            "UPDATE contatos SET ChaveNome = ") +
                                 NameCollation::kSortKeyFunction + "(Nome);";
        db.Execute(rekey.constData(), action);
    }
    RecountOrder(db, action);
    RecordCollatorVersion(db, action);
    db.Execute(TriggersSql().constData(), action);
}

// Read from the schema already loaded, without preparing a statement: every opening asks.
bool SchemaHasKeyColumn(const ContactDb& db)
{
    return sqlite3_table_column_metadata(db.Handle(), "main", "contatos", "ChaveNome", nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

// Asked inside a transaction, where the statement sees another program's changes.
bool HasKeyColumn(const ContactDb& db, const QString& action)
{
    Statement column(db.Handle(), "SELECT count(*) FROM pragma_table_info('contatos') WHERE name = 'ChaveNome'");
    if (!column.Step())
        db.Fail(action, column.Result());
    return column.Int64(0) > 0;
}

// The previous layout's rows move into a table of this one, keeping their rowids and
// getting their keys and identities on the way. It is the first migration's work.
void Upgrade(const ContactDb& db, const QString& action)
{
    const QByteArray fields = FieldColumns("", 1);
    const QByteArray sql = ContactTableSql("contatos_nova", 1) + ";INSERT INTO contatos_nova (rowid, " + fields +
                           ", ChaveNome) SELECT rowid, " + fields + ", " + NameCollation::kSortKeyFunction +
                           "(Nome) FROM contatos;"
                           "DROP TABLE contatos;"
                           "ALTER TABLE contatos_nova RENAME TO contatos;";
    db.Execute(sql.constData(), action);
    RebuildOrder(db, true, action);
}

struct Staleness {
    bool otherCollator = false;
    bool keylessNames = false;
    bool unrecordedLibrary = false;  // a new ICU library, with the same collator version
};

Staleness CheckStaleness(const ContactDb& db, const QString& action)
{
    Statement check(db.Handle(), "SELECT (SELECT valor FROM quintavo_meta WHERE chave = 'collator'),"
                                 " (SELECT valor FROM quintavo_meta WHERE chave = 'icu'),"
                                 " EXISTS (SELECT 1 FROM contatos WHERE ChaveNome IS NULL)");
    if (!check.Step())
        db.Fail(action, check.Result());
    const QString collator = check.Text(0);
    const bool keylessNames = check.Int64(2) != 0;
    if (check.Text(1) == LibraryAndCollator(collator))
        return {false, keylessNames, false};
    const bool otherCollator = collator != NameCollation::Version();
    return {otherCollator, keylessNames, !otherCollator};
}

void GiveKeysToKeylessNames(const ContactDb& db, const QString& action)
{
    const QByteArray sql =
        QByteArray("UPDATE contatos SET ChaveNome = ") + NameCollation::kSortKeyFunction + "(Nome) WHERE ChaveNome IS NULL";
    db.Execute(sql.constData(), action);
}

bool IsStale(const Staleness& stale)
{
    return stale.otherCollator || stale.keylessNames || stale.unrecordedLibrary;
}

}  // namespace

// The checks run on every opening and cost two index seeks; the work, when there is any,
// is checked again inside its transaction, since another program may have done it
// meanwhile.
void SettleKeys(const ContactDb& db, const QString& action)
{
    if (!IsStale(CheckStaleness(db, action)))
        return;
    db.InTransaction(action, [&] {
        const Staleness stale = CheckStaleness(db, action);
        if (stale.otherCollator)
            return RebuildOrder(db, false, action);
        if (stale.keylessNames)
            GiveKeysToKeylessNames(db, action);
        if (stale.unrecordedLibrary)
            RecordMeta(db, "icu", LibraryAndCollator(NameCollation::Version()), action);
    });
}

namespace {

// The table as this layout orders it, made in the connection's temporary schema, which
// lives in memory and whose tables stand in for the file's tables of the same names in
// every statement that does not name its schema: the file is only read. The order tables
// are made only here: the file's may be missing or stale.
void OrderInMemory(const ContactDb& db, const QString& action)
{
    db.Execute("PRAGMA temp_store = MEMORY", action);
    const QByteArray fields = FieldColumns();
    // The previous layout has no identities: the copy makes some up, for this opening only.
    const QByteArray identity = SchemaHasKeyColumn(db) ? ", Identidade" : "";
    const QByteArray sql = ContactTableSql("temp.contatos", kEveryLayout) + ";INSERT INTO temp.contatos (rowid, " + fields +
                           identity + ", ChaveNome) SELECT rowid, " + fields + identity + ", " +
                           NameCollation::kSortKeyFunction +
                           "(Nome) FROM main.contatos;"
                           "CREATE UNIQUE INDEX temp.contatos_nome ON contatos (ChaveNome);"
                           "CREATE TABLE temp.contatos_contagem (linhas INTEGER NOT NULL);"
                           "CREATE TABLE temp.contatos_faixas (inicio BLOB PRIMARY KEY, linhas INTEGER NOT NULL)"
                           " WITHOUT ROWID;";
    db.Execute(sql.constData(), action);
    RecountOrder(db, action);
}

}  // namespace

void UpgradePreviousLayout(const ContactDb& db, const QString& action)
{
    if (!HasKeyColumn(db, action))
        Upgrade(db, action);
}

// Reading never needs writing: a table whose keys need settling and that is not written
// now is read through an order made in memory, and settled by the next opening that writes.
void OrderForReading(const ContactDb& db, const QString& action)
{
    if (!SchemaHasKeyColumn(db) || IsStale(CheckStaleness(db, action)))
        OrderInMemory(db, action);
}

void PauseInsertUpkeep(const ContactDb& db, const QString& action)
{
    db.Execute("DROP TRIGGER contatos_inclusao; DROP TRIGGER contatos_nome_livre", action);
}

void ResumeInsertUpkeep(const ContactDb& db, const QString& action)
{
    RecountOrder(db, action);
    db.Execute(kKeylessNameTrigger, action);
    db.Execute(InclusionTriggerSql().constData(), action);
}

void Create(const ContactDb& db, const QString& action)
{
    db.Execute(ContactTableSql("contatos", 0).constData(), action);
    db.Execute("CREATE TABLE quintavo_meta (chave TEXT PRIMARY KEY, valor TEXT NOT NULL)", action);
    RebuildOrder(db, true, action);
}

}  // namespace TableLayout
