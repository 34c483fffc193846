#include "exported_cards.h"

#include "app_paths.h"
#include "contact_db.h"

#include <sqlite3.h>

namespace {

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

void ExportContactsWithUid(const std::function<void(const Contact&, const QString& uid)>& write)
{
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const QByteArray sql = ExportSql(HasSyncLinks(db));
    Statement select(db.Handle(), sql.constData());
    while (select.Step())
        write(select.ContactRow().values, select.Text(kFieldCount + 1));
    if (select.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
}
