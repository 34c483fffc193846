#pragma once

#include <QStringList>

struct sqlite3;

// A connection to the table file as another program has it: plain SQL, with the
// collation every version registers.
class RawTable {
public:
    RawTable();
    ~RawTable();
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;

    int Execute(const char* sql);
    // Runs one statement with text parameters; its result code.
    int Run(const char* sql, const QStringList& texts = {});
    // The first column of every row the statement gives.
    QStringList Column(const char* sql);

private:
    sqlite3* db_ = nullptr;
};
