/*
 * Reads and writes the contact table for the sync, finding contacts by Identidade, which stays the
 * same when a name changes. Each write is one statement that opens no transaction of its own, so
 * grouping several is up to the caller. The links are not touched here.
 */
#include "sync_table.h"

#include "contact_db.h"
#include "name_collation.h"

#include <sqlite3.h>

namespace {

void Finish(const ContactDb& db, Statement& statement, const QString& action)
{
    statement.Step();
    if (statement.Result() != SQLITE_DONE)
        db.Fail(action, statement.Result());
}

}  // namespace

std::map<QString, Contact> SyncTable::Contacts() const
{
    Statement select(db_.Handle(),
                     "SELECT Identidade, Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular, IMeio"
                     " FROM contatos");
    std::map<QString, Contact> contacts;
    while (select.Step()) {
        Contact contact;
        // Column 0 is the identity, so field 0 (Nome) is in column 1 and field 9 (IMeio) in column
        // 10.
        for (int i = 0; i < kFieldCount; ++i)
            contact.fields[i] = select.Text(1 + i);
        contacts.emplace(select.Text(0), contact);
    }
    if (select.Result() != SQLITE_DONE)
        db_.Fail(QStringLiteral("Não foi possível ler os contatos"), select.Result());
    return contacts;
}

// Compares sort keys, not text, so a name spelled differently but with the same key counts as
// held.
std::optional<QString> SyncTable::NameHolder(const QString& name) const
{
    Statement select(db_.Handle(), "SELECT Identidade FROM contatos WHERE ChaveNome = ?1");
    select.BindBlob(1, NameCollation::SortKey(name));
    return select.Step() ? std::optional(select.Text(0)) : std::nullopt;
}

QString SyncTable::Insert(const Contact& contact) const
{
    const QString action = QStringLiteral("Não foi possível incluir o contato \"%1\"").arg(contact[Field::Nome]);
    Statement insert(db_.Handle(), ContactDb::kInsertContact);
    insert.BindContact(1, contact);
    Finish(db_, insert, action);
    // The table's side gives the identity, so it is read back by rowid. This must directly follow
    // the insert: any other insert on this connection, even of a link, would change
    // last_insert_rowid().
    Statement identity(db_.Handle(), "SELECT Identidade FROM contatos WHERE rowid = last_insert_rowid()");
    if (!identity.Step())
        db_.Fail(action, identity.Result());
    return identity.Text(0);
}

// Writes all the fields, changed or not, with ChaveNome, which NameHolder searches. BindContact
// fills ?1 to ?11, leaving ?12 for the identity. An unknown identity changes no row and raises no
// error.
void SyncTable::Update(const QString& identity, const Contact& contact) const
{
    Statement update(db_.Handle(),
                     "UPDATE contatos SET Nome = ?1, Endereco = ?2, Bairro = ?3, Cidade = ?4, Estado = ?5, CEP = ?6,"
                     " Fone = ?7, FRamal = ?8, Celular = ?9, IMeio = ?10, ChaveNome = ?11 WHERE Identidade = ?12");
    update.BindContact(1, contact).Bind(12, identity);
    Finish(db_, update, QStringLiteral("Não foi possível gravar o contato \"%1\"").arg(contact[Field::Nome]));
}

void SyncTable::Remove(const QString& identity) const
{
    Statement remove(db_.Handle(), "DELETE FROM contatos WHERE Identidade = ?1");
    remove.Bind(1, identity);
    Finish(db_, remove, QStringLiteral("Não foi possível excluir um contato"));
}
