/*
 * Keeps a cursor over the contact table in name order, with at most one record under edit. Opening
 * the table does not place the cursor: the first record is fetched when something needs the
 * current position. A record's number is one more than the count of names before its sort key, and
 * stays empty until it is known. Changes go to a separate copy, started by BeginEdit or
 * BeginInsert, filled by SetField and written by PostRecord, which makes it the current record.
 */
#include "quintavo_dados.h"

#include "app_paths.h"
#include "code_points.h"
#include "name_collation.h"
#include "name_order.h"

#include <sqlite3.h>

TDados* Dados = nullptr;

TDados::TDados(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Dados"));
}

namespace {

QString NotOpen()
{
    return QStringLiteral("A tabela de contatos não está aberta");
}

// FetchOne depends on this column order: rowid first, the fields from column 1, the sort key at
// kFieldCount + 1.
const QByteArray kSelectWithKey = "SELECT rowid, " + ContactColumns() + " FROM contatos";

const QByteArray kUpdateContact =
    "UPDATE contatos SET (" + ContactColumns() + ") = (" + ContactParameters(2) + ") WHERE rowid = ?1";

}  // namespace

const ContactDb& TTableDados::Db() const
{
    if (!db_)
        throw StoreError(NotOpen());
    return *db_;
}

void TTableDados::OpenTable()
{
    if (db_)
        return;
    db_.emplace(ContactDb::Open(AppPaths::AliasFolder(), TableName));
    current_.reset();
    pending_.reset();
    knownCount_.reset();
    firstUnread_ = true;
}

// Fetches the first record if that is still owed. The flag is cleared only after the fetch, so an
// exception leaves it to be tried again; an empty table clears it too and leaves current_ empty.
std::optional<TTableDados::Current>& TTableDados::Settled() const
{
    if (firstUnread_) {
        auto first = FetchOne(" ORDER BY ChaveNome LIMIT 1");
        firstUnread_ = false;
        if (first) {
            current_ = std::move(first);
            current_->number = 1;
        }
    }
    return current_;
}

// Drops an unposted edit without writing it. Clearing firstUnread_ keeps Settled from fetching on
// the closed table.
void TTableDados::CloseTable()
{
    firstUnread_ = false;
    pending_.reset();
    current_.reset();
    knownCount_.reset();
    db_.reset();
}

// Counts anew on each call; the kept number spares FetchByNumber a query, and WritePending and
// DeleteCurrent keep it in step.
int TTableDados::CountRecords()
{
    knownCount_ = static_cast<int>(NameOrder::Count(Db()));
    return *knownCount_;
}

int TTableDados::CurrentNumber() const
{
    auto& current = Settled();
    if (!current)
        return 0;
    if (!current->number)
        current->number = NumberOf(current->key);
    return *current->number;
}

// key and rowid are both bound to ?1, so a call passes at most one. The number is left empty for
// the caller to set.
std::optional<TTableDados::Current> TTableDados::FetchOne(const char* sqlTail, const std::optional<QByteArray>& key,
                                                          std::optional<qint64> rowid) const
{
    const QByteArray sql = kSelectWithKey + sqlTail;
    Statement select(Db().Handle(), sql.constData());
    if (key)
        select.BindBlob(1, *key);
    if (rowid)
        select.Bind(1, *rowid);
    if (select.Step())
        return Current{select.ContactRow(), select.Blob(kFieldCount + 1), std::nullopt};
    if (select.Result() != SQLITE_DONE)
        Db().Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
    return std::nullopt;
}

// Moves by one along the index where it can, since that is a seek; otherwise finds the
// record through the name ranges.
std::optional<TTableDados::Current> TTableDados::FetchByNumber(int number)
{
    // 0 while the first record is unread, so that it is not fetched just to be left.
    const int from = firstUnread_ ? 0 : CurrentNumber();
    if (from > 0 && number == from + 1)
        return FetchOne(" WHERE ChaveNome > ?1 ORDER BY ChaveNome LIMIT 1", current_->key);
    if (from > 0 && number == from - 1)
        return FetchOne(" WHERE ChaveNome < ?1 ORDER BY ChaveNome DESC LIMIT 1", current_->key);
    const qint64 count = knownCount_ ? *knownCount_ : NameOrder::Count(Db());
    if (const auto rowid = NameOrder::RowAt(Db(), number - 1, count))
        return FetchOne(" WHERE rowid = ?1", std::nullopt, *rowid);
    return std::nullopt;
}

// A number beyond the last record finds nothing and the cursor stays where it is.
void TTableDados::GoToNumber(int number)
{
    Db();
    if (number < 1 || number == (firstUnread_ ? 1 : CurrentNumber()))
        return;
    if (auto row = FetchByNumber(number)) {
        current_ = std::move(row);
        current_->number = number;
        firstUnread_ = false;
    }
}

int TTableDados::NumberOf(const QByteArray& key) const
{
    return static_cast<int>(NameOrder::CountBefore(Db(), key)) + 1;
}

// Takes the first name at or after the text, else the last one. With Ana, Bruno and Carla, "Br"
// finds Bruno and "Z" finds Carla.
void TTableDados::FindNearestName(const QString& text)
{
    Db();
    firstUnread_ = false;
    current_ = FetchOne(" WHERE ChaveNome >= ?1 ORDER BY ChaveNome LIMIT 1", NameCollation::SortKey(text));
    if (!current_)
        current_ = FetchOne(" ORDER BY ChaveNome DESC LIMIT 1");
    if (current_)
        current_->number = NumberOf(current_->key);
}

Field TTableDados::FieldByName(const QString& fieldName) const
{
    if (auto field = FieldNamed(fieldName))
        return *field;
    throw StoreError(QStringLiteral("O campo \"%1\" não existe na tabela de contatos").arg(fieldName));
}

QString TTableDados::GetField(const QString& fieldName) const
{
    return GetField(FieldByName(fieldName));
}

// An edit under way hides the current record; an empty table gives an empty text.
QString TTableDados::GetField(Field field) const
{
    Db();
    if (pending_)
        return pending_->values[field];
    const auto& current = Settled();
    return current ? current->row.values[field] : QString();
}

// Works on a copy, so current_ keeps the stored values until PostRecord; calling it again starts
// over and drops changes not posted.
void TTableDados::BeginEdit()
{
    Db();
    if (!Settled())
        throw StoreError(QStringLiteral("Não foi possível editar o registro: a tabela está vazia"));
    pending_ = Pending{current_->row.rowid, current_->row.values};
}

// The missing rowid is what makes WritePending insert.
void TTableDados::BeginInsert()
{
    Db();
    pending_ = Pending{std::nullopt, Contact{}};
}

void TTableDados::SetField(const QString& fieldName, const QString& text)
{
    SetField(FieldByName(fieldName), text);
}

void TTableDados::SetField(Field field, const QString& text)
{
    Db();
    if (!pending_)
        throw StoreError(
            QStringLiteral("Não foi possível alterar o campo %1: a tabela não está em edição").arg(FieldName(field)));
    pending_->values[field] = KeepFirstCharacters(text, FieldWidth(field));
}

void TTableDados::WritePending()
{
    const QString action = QStringLiteral("Não foi possível gravar o registro \"%1\"").arg(pending_->values[Field::Nome]);
    const bool inserting = !pending_->rowid;
    Statement write(Db().Handle(), inserting ? ContactDb::kInsertContact : kUpdateContact.constData());
    if (inserting)
        write.BindContact(1, pending_->values);
    else
        write.Bind(1, *pending_->rowid).BindContact(2, pending_->values);
    write.Step();
    if (write.Result() != SQLITE_DONE)
        Db().Fail(action, write.Result());
    if (inserting) {
        // Must come before any other insert on the connection, which would change the answer;
        // PostRecord needs the rowid.
        pending_->rowid = sqlite3_last_insert_rowid(Db().Handle());
        if (knownCount_)
            ++*knownCount_;
    }
}

void TTableDados::PostRecord()
{
    Db();
    if (!pending_)
        throw StoreError(QStringLiteral("Não foi possível gravar: nenhum registro está em edição"));
    WritePending();
    // Built from what was written, before pending_ is reset. A changed name may have moved the
    // record, so its number is left for CurrentNumber to count.
    Current posted{{*pending_->rowid, pending_->values}, NameCollation::SortKey(pending_->values[Field::Nome]), std::nullopt};
    pending_.reset();
    firstUnread_ = false;
    current_ = std::move(posted);
}

void TTableDados::DeleteCurrent()
{
    Db();
    if (!Settled())
        throw StoreError(QStringLiteral("Não foi possível excluir o registro: a tabela está vazia"));
    Statement remove(Db().Handle(), "DELETE FROM contatos WHERE rowid = ?1");
    remove.Bind(1, current_->row.rowid).Step();
    if (remove.Result() != SQLITE_DONE)
        Db().Fail(QStringLiteral("Não foi possível excluir o registro \"%1\"").arg(current_->row.values[Field::Nome]),
                  remove.Result());
    if (knownCount_)
        --*knownCount_;
    // Kept aside because current_ is overwritten next. The following record takes over the number:
    // with 5 of 9 deleted, the old 6 becomes 5. With 9 deleted the cursor goes back to 8, and with
    // the only record deleted it is left empty.
    const QByteArray removedKey = current_->key;
    const std::optional<int> removedNumber = current_->number;
    if ((current_ = FetchOne(" WHERE ChaveNome > ?1 ORDER BY ChaveNome LIMIT 1", removedKey))) {
        current_->number = removedNumber;
    } else if ((current_ = FetchOne(" ORDER BY ChaveNome DESC LIMIT 1"))) {
        current_->number = removedNumber ? std::optional<int>(*removedNumber - 1) : std::nullopt;
    }
}
