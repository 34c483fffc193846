#pragma once

#include <QString>

class ContactDb;

// The table file's layout version, kept in SQLite's user_version: one number for the
// contact table and the sync's tables together. Migration N takes a file of version N - 1
// to version N; version 0 is a file written before the version was kept, in the previous
// layout or in the one the migrations start from. A file of a version above the last
// migration comes from a newer program: it is read as it is and never written.
namespace LayoutVersion {

// The version this program writes.
int Latest();
// The version the open file carries.
int Of(const ContactDb& db, const QString& action);

// Builds the layout of a new, empty table file, inside the caller's transaction: the
// layout the migrations start from, then every migration, as an old file gets them.
void Create(const ContactDb& db, const QString& action);
// Brings an opened table up to date: the migrations it lacks, all in one transaction,
// then its keys (TableLayout::SettleKeys). Where that work cannot be written (a read-only
// medium, a full disk), the table is read as the last layout has it without writing the
// file, and every write is refused; a newer layout is read as it is, and every write is
// refused too.
void Settle(ContactDb& db, const QString& action);

}  // namespace LayoutVersion
