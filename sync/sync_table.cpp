#include "sync_table.h"

#include "contact_db.h"
#include "name_collation.h"

#include <sqlite3.h>

namespace {

const QByteArray kSelectContacts = "SELECT Identidade, " + FieldColumns() + " FROM contatos";

const QByteArray kUpdateContact =
    "UPDATE contatos SET (" + ContactColumns() + ") = (" + ContactParameters(2) + ") WHERE Identidade = ?1";

void Finish(const ContactDb& db, Statement& statement, const QString& action)
{
    statement.Step();
    if (statement.Result() != SQLITE_DONE)
        db.Fail(action, statement.Result());
}

}  // namespace

std::map<QString, Contact> SyncTable::Contacts() const
{
    Statement select(db_.Handle(), kSelectContacts.constData());
    std::map<QString, Contact> contacts;
    while (select.Step()) {
        Contact contact;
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

void SyncTable::Update(const QString& identity, const Contact& contact) const
{
    Statement update(db_.Handle(), kUpdateContact.constData());
    update.Bind(1, identity).BindContact(2, contact);
    Finish(db_, update, QStringLiteral("Não foi possível gravar o contato \"%1\"").arg(contact[Field::Nome]));
}

void SyncTable::Remove(const QString& identity) const
{
    Statement remove(db_.Handle(), "DELETE FROM contatos WHERE Identidade = ?1");
    remove.Bind(1, identity);
    Finish(db_, remove, QStringLiteral("Não foi possível excluir um contato"));
}
