#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// The one order of names: ICU's Portuguese collation at tertiary strength, with
// canonical normalisation, so that a name and its decomposed-accent twin are one name.
// Order, uniqueness and the nearest lookup all go through it.
namespace NameCollation {

// The collation's name inside the table file.
inline constexpr const char* kSqlName = "pt";
// The SQL function that gives a name's sort key, for statements of this program only:
// the table's own schema never calls it, so that a previous version can still write.
inline constexpr const char* kSortKeyFunction = "chave_pt";

// Makes the collation and the sort key function known to a connection; true on success.
// The collator itself is opened on first use.
bool Register(sqlite3* db);
// The collator's version; a table whose keys were made under another must be rekeyed.
// Raises StoreError, as SortKey does, when ICU cannot give the collator.
QString Version();
// The ICU library's version, read without opening the collator: while it stays the
// same, so does the collator's version.
QString LibraryVersion();
// Compares two names: negative, zero or positive.
int Compare(const QString& left, const QString& right);
// The name's sort key: two keys compare bytewise as their names compare, so the table
// orders and matches names without calling the collator.
QByteArray SortKey(const QString& name);

}  // namespace NameCollation
