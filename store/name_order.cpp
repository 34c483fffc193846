#include "name_order.h"

#include "contact_db.h"

#include <sqlite3.h>

#include <QString>

namespace NameOrder {

namespace {

QString ReadFailed()
{
    return QStringLiteral("Não foi possível ler a tabela");
}

qint64 OneNumber(const ContactDb& db, Statement& statement)
{
    if (!statement.Step())
        db.Fail(ReadFailed(), statement.Result());
    return statement.Int64(0);
}

struct Range {
    QByteArray start;
    qint64 skip = 0;  // names to skip from the start of the range
};

// The range holding the name with `before` names ahead of it, walking from the first
// range forward, or from the last one back when `fromEnd`.
std::optional<Range> RangeHolding(const ContactDb& db, qint64 before, qint64 count, bool fromEnd)
{
    Statement ranges(db.Handle(), fromEnd ? "SELECT inicio, linhas FROM contatos_faixas ORDER BY inicio DESC"
                                          : "SELECT inicio, linhas FROM contatos_faixas ORDER BY inicio");
    qint64 ahead = fromEnd ? count - 1 - before : before;
    while (ranges.Step()) {
        const qint64 size = ranges.Int64(1);
        if (ahead < size)
            return Range{ranges.Blob(0), fromEnd ? size - 1 - ahead : ahead};
        ahead -= size;
    }
    if (ranges.Result() != SQLITE_DONE)
        db.Fail(ReadFailed(), ranges.Result());
    return std::nullopt;
}

}  // namespace

qint64 Count(const ContactDb& db)
{
    Statement count(db.Handle(), "SELECT linhas FROM contatos_contagem");
    return OneNumber(db, count);
}

qint64 CountBefore(const ContactDb& db, const QByteArray& key)
{
    Statement before(db.Handle(), "SELECT (SELECT coalesce(sum(linhas), 0) FROM contatos_faixas WHERE inicio < r.inicio)"
                                  " + (SELECT count(*) FROM contatos WHERE ChaveNome >= r.inicio AND ChaveNome < ?1)"
                                  " FROM (SELECT max(inicio) AS inicio FROM contatos_faixas WHERE inicio <= ?1) AS r");
    before.BindBlob(1, key);
    return OneNumber(db, before);
}

// Skips over index entries alone: asking for the whole row while skipping would read
// every skipped record as well.
std::optional<qint64> RowAt(const ContactDb& db, qint64 before, qint64 count)
{
    if (before < 0 || before >= count)
        return std::nullopt;
    const auto range = RangeHolding(db, before, count, before > count / 2);
    if (!range)
        return std::nullopt;
    Statement row(db.Handle(), "SELECT rowid FROM contatos WHERE ChaveNome >= ?1 ORDER BY ChaveNome LIMIT 1 OFFSET ?2");
    row.BindBlob(1, range->start).Bind(2, range->skip);
    if (row.Step())
        return row.Int64(0);
    if (row.Result() != SQLITE_DONE)
        db.Fail(ReadFailed(), row.Result());
    return std::nullopt;
}

}  // namespace NameOrder
