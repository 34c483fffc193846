// The floor of an import: the same rows put into the same table file by raw SQLite, one
// prepared insert in one transaction, read from a file of one contact a line with the ten
// fields separated by tabs. Each name gets its sort key, as the table's layout asks.
//
// Usage: quintavo_import_floor TABLE_FILE CONTACTS_TSV

#include "contact.h"
#include "contact_db.h"
#include "name_collation.h"

#include <sqlite3.h>

#include <QFile>

#include <array>
#include <cstdio>

namespace {

int Fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "quintavo_import_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    sqlite3_close_v2(db);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: quintavo_import_floor TABLE_FILE CONTACTS_TSV\n", stderr);
        return 2;
    }
    QFile rows(QFile::decodeName(argv[2]));
    if (!rows.open(QIODevice::ReadOnly))
        return Fail(nullptr, "cannot read the contacts");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return Fail(db, "cannot open the table");
    NameCollation::Register(db);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, ContactDb::kInsertContact, -1, &insert, nullptr) != SQLITE_OK)
        return Fail(db, "cannot prepare the insert");
    while (!rows.atEnd()) {
        const QList<QByteArray> fields = rows.readLine().chopped(1).split('\t');
        if (fields.size() != kFieldCount)
            continue;
        for (int i = 0; i < kFieldCount; ++i)
            sqlite3_bind_text(insert, i + 1, fields[i].constData(), static_cast<int>(fields[i].size()), SQLITE_STATIC);
        const QByteArray key = NameCollation::SortKey(QString::fromUtf8(fields[0]));
        sqlite3_bind_blob(insert, kFieldCount + 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return Fail(db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(db, "commit");
    sqlite3_close_v2(db);
    return 0;
}
