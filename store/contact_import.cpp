#include "contact_import.h"

#include "app_paths.h"
#include "contact_db.h"
#include "name_collation.h"
#include "store_error.h"
#include "table_layout.h"

#include <sqlite3.h>

namespace {

const QString kAction = QStringLiteral("Não foi possível importar os contatos");

ContactDb OpenTable()
{
    return ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
}

}  // namespace

ContactImport::ContactImport(bool skipDuplicates) : skipDuplicates_(skipDuplicates) {}

ContactImport::~ContactImport()
{
    insert_.reset();
    remember_.reset();
    if (open_)
        sqlite3_exec(db_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Where each added contact came from goes into a table of the connection's own, on disk,
// so that a name repeated in the file can be traced to its first place at any size.
void ContactImport::Begin()
{
    db_ = std::make_unique<ContactDb>(OpenTable());
    db_->Execute("BEGIN IMMEDIATE", kAction);
    open_ = true;
    db_->Execute("CREATE TEMP TABLE importado (id INTEGER PRIMARY KEY, lugar TEXT NOT NULL)", kAction);
    insert_ = std::make_unique<Statement>(db_->Handle(), ContactDb::kInsertContact);
    remember_ = std::make_unique<Statement>(db_->Handle(), "INSERT INTO temp.importado (id, lugar) VALUES (?1, ?2)");
}

ContactImport::Outcome ContactImport::Add(const PlacedContact& placed, ExchangeProblem& problem)
{
    if (!open_)
        Begin();
    insert_->Reset();
    insert_->BindContact(1, placed.contact).Step();
    if (insert_->Result() == SQLITE_DONE) {
        remember_->Reset();
        remember_->Bind(1, static_cast<qint64>(sqlite3_last_insert_rowid(db_->Handle()))).Bind(2, placed.place).Step();
        if (remember_->Result() != SQLITE_DONE)
            db_->Fail(kAction, remember_->Result());
        ++added_;
        PauseUpkeepWhenLarge();
        return Outcome::Added;
    }
    if ((insert_->Result() & 0xff) != SQLITE_CONSTRAINT)
        db_->Fail(kAction, insert_->Result());
    if (skipDuplicates_)
        return Outcome::Skipped;
    const QString& name = placed.contact[Field::Nome];
    const std::optional<QString> earlier = EarlierPlace(name);
    problem = {placed.place, earlier ? QStringLiteral("o nome \"%1\" já aparece em %2").arg(name, *earlier)
                                     : QStringLiteral("o nome \"%1\" já está cadastrado").arg(name)};
    return Outcome::Refused;
}

// Keeping the count and the ranges at each insert costs more than the insert itself;
// drawing them afresh costs a walk along the whole index, which pays only once the
// import has added a range's worth of contacts.
void ContactImport::PauseUpkeepWhenLarge()
{
    if (upkeepPaused_ || added_ < TableLayout::kRangeSize)
        return;
    TableLayout::PauseInsertUpkeep(*db_, kAction);
    upkeepPaused_ = true;
}

std::optional<QString> ContactImport::EarlierPlace(const QString& name) const
{
    Statement find(db_->Handle(),
                   "SELECT lugar FROM temp.importado WHERE id = (SELECT rowid FROM contatos WHERE ChaveNome = ?1)");
    find.BindBlob(1, NameCollation::SortKey(name));
    if (find.Step())
        return find.Text(0);
    if (find.Result() != SQLITE_DONE)
        db_->Fail(kAction, find.Result());
    return std::nullopt;
}

void ContactImport::Finish(bool keep)
{
    if (!open_)
        Begin();
    insert_.reset();
    remember_.reset();
    open_ = false;
    if (keep) {
        if (upkeepPaused_)
            TableLayout::ResumeInsertUpkeep(*db_, kAction);
        db_->Execute("COMMIT", kAction);
        return;
    }
    sqlite3_exec(db_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    added_ = 0;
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
