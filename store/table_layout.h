#pragma once

#include <QString>

class ContactDb;

// The table file's layout. Beside each name the contact table keeps the name's sort key,
// under the unique index that orders and matches names; beside the table, its row count
// and the name ranges: boundaries about kRangeSize keys apart, each with the number of
// keys from it to the next. Triggers made of plain SQL keep the count and the ranges
// right whoever writes, a previous version of the program included; a name such a
// version writes is left without a key, and gets one on the next opening.
namespace TableLayout {

inline constexpr int kRangeSize = 1024;

// Creates the tables, the index and the triggers of the contact table in an empty table
// file, inside the caller's transaction: the layout the numbered migrations start from.
void Create(const ContactDb& db, const QString& action);
// Rebuilds a table of the previous layout, which has no keys, in this one, inside the
// caller's transaction; a table of this layout is left as it is.
void UpgradePreviousLayout(const ContactDb& db, const QString& action);
// In one transaction of its own: a table whose keys were made by another
// collator version gets new keys, and names written without a key get one.
void SettleKeys(const ContactDb& db, const QString& action);
// For a table read without being written (a read-only medium, a full disk, a newer
// layout): where its keys need settling, the table is read through an order made in
// memory for this opening. Writes nothing to the file.
void OrderForReading(const ContactDb& db, const QString& action);

// For many inserts inside the caller's transaction: the count and the ranges stop being
// kept at each insert, and Resume counts and draws them afresh, once, and keeps them at
// each insert again. Resume comes before the commit, so that no reader, and no opening
// after a writer was killed, ever finds the table without its upkeep.
void PauseInsertUpkeep(const ContactDb& db, const QString& action);
void ResumeInsertUpkeep(const ContactDb& db, const QString& action);

}  // namespace TableLayout
