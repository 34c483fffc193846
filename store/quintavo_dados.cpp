#include "quintavo_dados.h"

#include "app_paths.h"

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

std::optional<TTableDados::Current>& TTableDados::Settled() const
{
    if (firstUnread_) {
        auto first = FetchOne(" ORDER BY Nome LIMIT 1", std::nullopt, std::nullopt);
        firstUnread_ = false;
        if (first)
            current_ = Current{*first, 1};
    }
    return current_;
}

void TTableDados::CloseTable()
{
    firstUnread_ = false;
    pending_.reset();
    current_.reset();
    knownCount_.reset();
    db_.reset();
}

int TTableDados::CountRecords()
{
    Statement count(Db().Handle(), "SELECT count(*) FROM contatos");
    if (!count.Step())
        Db().Fail(QStringLiteral("Não foi possível contar os registros"), count.Result());
    knownCount_ = static_cast<int>(count.Int64(0));
    return *knownCount_;
}

int TTableDados::CurrentNumber() const
{
    auto& current = Settled();
    if (!current)
        return 0;
    if (!current->number)
        current->number = NumberOf(current->row.values[Field::Nome]);
    return *current->number;
}

std::optional<StoredContact> TTableDados::FetchOne(const char* sqlTail, const std::optional<QString>& name,
                                                   std::optional<qint64> offset) const
{
    const QByteArray sql = QByteArray(ContactDb::kSelectContact) + sqlTail;
    Statement select(Db().Handle(), sql.constData());
    if (name)
        select.Bind(1, *name);
    if (offset)
        select.Bind(name ? 2 : 1, *offset);
    if (select.Step())
        return select.ContactRow();
    if (select.Result() != SQLITE_DONE)
        Db().Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
    return std::nullopt;
}

// Moves by one along the index where it can, since that is a seek; otherwise walks
// from whichever end of the index is nearer. The walk skips over index entries alone:
// asking for the whole row while skipping would read every skipped record as well.
std::optional<StoredContact> TTableDados::FetchByNumber(int number)
{
    const int from = firstUnread_ ? 0 : CurrentNumber();
    if (from > 0 && number == from + 1)
        return FetchOne(" WHERE Nome > ?1 ORDER BY Nome LIMIT 1", current_->row.values[Field::Nome], std::nullopt);
    if (from > 0 && number == from - 1)
        return FetchOne(" WHERE Nome < ?1 ORDER BY Nome DESC LIMIT 1", current_->row.values[Field::Nome], std::nullopt);
    if (knownCount_ && number > *knownCount_ / 2) {
        if (number > *knownCount_)
            return std::nullopt;
        return FetchOne(" WHERE rowid = (SELECT rowid FROM contatos ORDER BY Nome DESC LIMIT 1 OFFSET ?1)", std::nullopt,
                        *knownCount_ - number);
    }
    return FetchOne(" WHERE rowid = (SELECT rowid FROM contatos ORDER BY Nome LIMIT 1 OFFSET ?1)", std::nullopt, number - 1);
}

void TTableDados::GoToNumber(int number)
{
    Db();
    if (number < 1 || number == (firstUnread_ ? 1 : CurrentNumber()))
        return;
    if (auto row = FetchByNumber(number)) {
        current_ = Current{*row, number};
        firstUnread_ = false;
    }
}

int TTableDados::NumberOf(const QString& name) const
{
    Statement before(Db().Handle(), "SELECT count(*) FROM contatos WHERE Nome < ?1");
    before.Bind(1, name);
    if (!before.Step())
        Db().Fail(QStringLiteral("Não foi possível localizar o registro"), before.Result());
    return static_cast<int>(before.Int64(0)) + 1;
}

void TTableDados::FindNearestName(const QString& text)
{
    Db();
    firstUnread_ = false;
    if (auto row = FetchOne(" WHERE Nome >= ?1 ORDER BY Nome LIMIT 1", text, std::nullopt)) {
        current_ = Current{*row, NumberOf(row->values[Field::Nome])};
    } else if (auto last = FetchOne(" ORDER BY Nome DESC LIMIT 1", std::nullopt, std::nullopt)) {
        current_ = Current{*last, NumberOf(last->values[Field::Nome])};
    } else {
        current_.reset();
    }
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

QString TTableDados::GetField(Field field) const
{
    Db();
    if (pending_)
        return pending_->values[field];
    const auto& current = Settled();
    return current ? current->row.values[field] : QString();
}

void TTableDados::BeginEdit()
{
    Db();
    if (!Settled())
        throw StoreError(QStringLiteral("Não foi possível editar o registro: a tabela está vazia"));
    pending_ = Pending{current_->row.rowid, current_->row.values};
}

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
        throw StoreError(QStringLiteral("Não foi possível alterar o campo %1: a tabela não está em edição").arg(FieldName(field)));
    pending_->values[field] = KeepFirstCharacters(text, FieldWidth(field));
}

void TTableDados::WritePending()
{
    const QString action = QStringLiteral("Não foi possível gravar o registro \"%1\"").arg(pending_->values[Field::Nome]);
    const bool inserting = !pending_->rowid;
    Statement write(Db().Handle(),
                    inserting ? ContactDb::kInsertContact
                              : "UPDATE contatos SET Nome = ?1, Endereco = ?2, Bairro = ?3, Cidade = ?4, Estado = ?5, "
                                "CEP = ?6, Fone = ?7, FRamal = ?8, Celular = ?9, IMeio = ?10 WHERE rowid = ?11");
    write.BindContact(1, pending_->values);
    if (!inserting)
        write.Bind(11, *pending_->rowid);
    write.Step();
    if (write.Result() != SQLITE_DONE)
        Db().Fail(action, write.Result());
    if (inserting) {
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
    const StoredContact posted{*pending_->rowid, pending_->values};
    pending_.reset();
    firstUnread_ = false;
    current_ = Current{posted, std::nullopt};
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
    const QString removedName = current_->row.values[Field::Nome];
    const std::optional<int> removedNumber = current_->number;
    if (auto next = FetchOne(" WHERE Nome > ?1 ORDER BY Nome LIMIT 1", removedName, std::nullopt))
        current_ = Current{*next, removedNumber};
    else if (auto last = FetchOne(" ORDER BY Nome DESC LIMIT 1", std::nullopt, std::nullopt))
        current_ = Current{*last, removedNumber ? std::optional<int>(*removedNumber - 1) : std::nullopt};
    else
        current_.reset();
}
