/*
 * Opens its own SQLite connection to the table file and runs plain SQL on it, handing back result
 * codes or text.
 */
#include "raw_table.h"

#include "app_paths.h"
#include "contact_db.h"
#include "name_collation.h"

#include <sqlite3.h>

RawTable::RawTable()
{
    sqlite3_open_v2(AppPaths::TableFile().toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Comes before any statement, since SQL that uses a collation unknown to the connection fails.
    NameCollation::Register(db_);
}

RawTable::~RawTable()
{
    sqlite3_close(db_);
}

int RawTable::Execute(const char* sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int RawTable::Run(const char* sql, const QStringList& texts)
{
    Statement statement(db_, sql);
    for (int i = 0; i < texts.size(); ++i)
        statement.Bind(i + 1, texts[i]);
    statement.Step();
    // Keeps the primary code: the extended code 2067, a unique constraint, becomes 19,
    // SQLITE_CONSTRAINT.
    return statement.Result() & 0xff;
}

QStringList RawTable::Column(const char* sql)
{
    Statement statement(db_, sql);
    QStringList values;
    while (statement.Step())
        values << statement.Text(0);
    return values;
}
