#pragma once

#include <QString>

struct sqlite3;

// The one order of names: ICU's Portuguese collation at tertiary strength, with
// canonical normalisation, so that a name and its decomposed-accent twin are one name.
// Order, uniqueness and the nearest lookup all go through it.
namespace NameCollation {

// The collation's name inside the table file.
inline constexpr const char* kSqlName = "pt";

// Makes the collation known to a connection; true on success.
bool Register(sqlite3* db);
// The collator's version; a table whose index was built under another must be reindexed.
QString Version();
// Compares two names: negative, zero or positive.
int Compare(const QString& left, const QString& right);

}  // namespace NameCollation
