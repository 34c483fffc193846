#include "contact_import.h"

#include "app_paths.h"
#include "contact_db.h"
#include "name_collation.h"
#include "store_error.h"

#include <sqlite3.h>

#include <map>

namespace {

struct CollatedLess {
    bool operator()(const QString& left, const QString& right) const { return NameCollation::Compare(left, right) < 0; }
};

// Aborts the transaction when the list has problems, so that nothing is written.
struct ImportRefused {};

ContactDb OpenTable()
{
    return ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
}

// Adds one contact; false when its name is taken, a raised error on any other failure.
bool Insert(const ContactDb& db, Statement& insert, const Contact& contact, const QString& action)
{
    insert.Reset();
    insert.BindContact(1, contact).Step();
    if (insert.Result() == SQLITE_DONE)
        return true;
    if ((insert.Result() & 0xff) != SQLITE_CONSTRAINT)
        db.Fail(action, insert.Result());
    return false;
}

}  // namespace

ImportOutcome ImportContacts(const std::vector<PlacedContact>& contacts, bool skipDuplicates)
{
    ImportOutcome outcome;
    const ContactDb db = OpenTable();
    const QString action = QStringLiteral("Não foi possível importar os contatos");
    std::map<QString, QString, CollatedLess> placeOfName;
    try {
        db.InTransaction(action, [&] {
            Statement insert(db.Handle(), ContactDb::kInsertContact);
            for (const PlacedContact& placed : contacts) {
                const QString& name = placed.contact[Field::Nome];
                const auto earlier = placeOfName.find(name);
                const bool repeated = earlier != placeOfName.end();
                if (!repeated && Insert(db, insert, placed.contact, action)) {
                    placeOfName.emplace(name, placed.place);
                    ++outcome.imported;
                } else if (skipDuplicates) {
                    outcome.skipped.push_back(placed);
                } else {
                    outcome.problems.push_back(
                        {placed.place, repeated ? QStringLiteral("o nome \"%1\" já aparece em %2").arg(name, earlier->second)
                                                : QStringLiteral("o nome \"%1\" já está cadastrado").arg(name)});
                }
            }
            if (!outcome.problems.empty())
                throw ImportRefused{};
        });
    } catch (const ImportRefused&) {
        outcome.imported = 0;
    }
    return outcome;
}

void ExportContacts(const std::function<void(const Contact&)>& write)
{
    const ContactDb db = OpenTable();
    const QByteArray sql = QByteArray(ContactDb::kSelectContact) + " ORDER BY ChaveNome";
    Statement select(db.Handle(), sql.constData());
    while (select.Step())
        write(select.ContactRow().values);
    if (select.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
}
