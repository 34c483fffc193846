#pragma once

#include <QByteArray>

#include <optional>

class ContactDb;

// Numbering by name order, read from the row count and the name ranges the table file
// keeps: a record's number and the record at a number cost a walk over the ranges and
// at most a range's worth of index steps, never a walk over the whole table.
namespace NameOrder {

// The number of contacts: one row read.
qint64 Count(const ContactDb& db);
// How many names sort before the given sort key.
qint64 CountBefore(const ContactDb& db, const QByteArray& key);
// The rowid of the contact with `before` names ahead of it; none past the end. `count`
// is the table's count, which tells from which end the walk is shorter.
std::optional<qint64> RowAt(const ContactDb& db, qint64 before, qint64 count);

}  // namespace NameOrder
