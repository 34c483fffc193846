#include "exported_cards.h"

#include "app_paths.h"
#include "contact_db.h"

#include <sqlite3.h>

#include <array>

namespace {

// The rows are read in name order, which is seldom the order they were added in, so nearly
// every row is on another page than the one before: read through the page cache they
// would cost a system call each. Mapped, they are read where the system keeps them.
const char* const kMapTableForExport = "PRAGMA mmap_size = 268435456";

// The sync's tables are made on its first use; a table never synced has none.
bool HasSyncLinks(const ContactDb& db)
{
    return sqlite3_table_column_metadata(db.Handle(), "main", "sincronia_vinculos", "uid", nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

QByteArray ExportSql(bool linked)
{
    const QByteArray uid = linked ? "coalesce(v.uid, c.Identidade)" : "c.Identidade";
    const QByteArray join = linked ? " LEFT JOIN sincronia_vinculos v ON v.identidade = c.Identidade" : "";
    return "SELECT c.rowid, " + FieldColumns("c.") + ", " + uid + " FROM contatos c" + join + " ORDER BY c.ChaveNome";
}

}  // namespace

void ExportContactsWithUid(const std::function<void(const ContactUtf8&, QByteArrayView uid)>& write)
{
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    db.Execute(kMapTableForExport, QStringLiteral("Não foi possível ler a tabela"));
    const QByteArray sql = ExportSql(HasSyncLinks(db));
    Statement select(db.Handle(), sql.constData());
    // A column's text is taken where SQLite keeps it, unless it is not UTF-8 that a
    // field's text would write back as it stands; then what it writes is kept here.
    std::array<QByteArray, kFieldCount + 1> spares;
    ContactUtf8 contact;
    while (select.Step()) {
        for (int i = 0; i < kFieldCount; ++i)
            contact.fields[i] = Utf8AsWrittenBack(select.Utf8(i + 1), spares[i]);
        write(contact, Utf8AsWrittenBack(select.Utf8(kFieldCount + 1), spares[kFieldCount]));
    }
    if (select.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
}
