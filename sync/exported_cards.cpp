#include "exported_cards.h"

#include "app_paths.h"
#include "contact_db.h"

#include <sqlite3.h>

namespace {

const char* const kFields = "c.Nome, c.Endereco, c.Bairro, c.Cidade, c.Estado, c.CEP, c.Fone, c.FRamal, c.Celular, c.IMeio";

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
    return "SELECT c.rowid, " + QByteArray(kFields) + ", " + uid + " FROM contatos c" + join + " ORDER BY c.ChaveNome";
}

}  // namespace

void ExportContactsWithUid(const std::function<void(const Contact&, const QString& uid)>& write)
{
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    db.Execute(kMapTableForExport, QStringLiteral("Não foi possível ler a tabela"));
    const QByteArray sql = ExportSql(HasSyncLinks(db));
    Statement select(db.Handle(), sql.constData());
    while (select.Step())
        write(select.ContactRow().values, select.Text(kFieldCount + 1));
    if (select.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
}
