#include "contact_db.h"

#include "name_collation.h"
#include "private_files.h"
#include "store_error.h"
#include "layout_version.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBusyTimeoutMs = 1000;

// A connection is opened, used and closed by one thread, the one of the command: SQLite need
// not lock it for each call, which an import or export makes a dozen times a contact.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// FULL syncs the journal and the table, but not the folder once the journal is removed:
// a power loss right after a commit can bring the journal back, and with it the rollback
// of a change already reported as saved. EXTRA syncs the folder as well.
const char* const kDurableCommits = "PRAGMA synchronous=EXTRA";

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// A first start before the installer's step is the usual reason for a missing folder or
// table, so the text says what to do rather than what the engine calls it.
QString NotPrepared(const QString& whatIsMissing)
{
    return QStringLiteral("A agenda de contatos ainda não foi preparada: %1. Para prepará-la, execute uma vez "
                          "o comando \"quintavo-admin init\" e tente de novo")
        .arg(whatIsMissing);
}


}  // namespace

QByteArray FieldList(const std::function<QByteArray(Field)>& item, int layout)
{
    QByteArray list;
    for (Field field : kAllFields) {
        if (FieldLayout(field) <= layout)
            list += (list.isEmpty() ? "" : ", ") + item(field);
    }
    return list;
}

QByteArray FieldColumns(const char* prefix, int layout)
{
    return FieldList([prefix](Field field) { return prefix + FieldName(field).toLatin1(); }, layout);
}

QByteArray FieldParameters(int first)
{
    return FieldList([first](Field field) { return "?" + QByteArray::number(first + static_cast<int>(field)); });
}

QByteArray ContactColumns()
{
    return FieldColumns() + ", ChaveNome";
}

QByteArray ContactParameters(int first)
{
    return FieldParameters(first) + ", ?" + QByteArray::number(first + kFieldCount);
}

QByteArray ContactColumnsWithIdentity()
{
    return ContactColumns() + ", Identidade";
}

QByteArray ContactParametersWithIdentity(int first)
{
    return ContactParameters(first) + ", ?" + QByteArray::number(first + kFieldCount + 1);
}

QString StoreFailureReason(int result)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. The default branch still shows the full code.
    switch (result & 0xff) {
    case SQLITE_CONSTRAINT:
        return QStringLiteral("este nome já está cadastrado");
    case SQLITE_READONLY:
        return QStringLiteral("a tabela está protegida contra gravação");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("a tabela está bloqueada por outro programa");
    case SQLITE_NOTADB:
        return QStringLiteral("o arquivo não é uma tabela de contatos");
    case SQLITE_CORRUPT:
        return QStringLiteral("o arquivo da tabela está danificado");
    case SQLITE_FULL:
        return QStringLiteral("o disco está cheio");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("o arquivo não pode ser aberto (verifique as permissões)");
    case SQLITE_IOERR:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_NOMEM:
        return QStringLiteral("falta memória");
    case SQLITE_TOOBIG:
        return QStringLiteral("um valor é grande demais para a tabela");
    case SQLITE_ERROR:
        return QStringLiteral("a estrutura do arquivo não é a de uma tabela de contatos do Quintavo");
    default:
        return QStringLiteral("erro do banco de dados (código %1)").arg(result);
    }
}

bool CannotWriteNow(int result)
{
    switch (result & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return true;
    default:
        return false;
    }
}

// A failed prepare leaves statement_ null and its code in result_, which holds back the later
// binds and steps; finalizing a null statement does nothing.
Statement::Statement(sqlite3* db, const char* sql) : db_(db)
{
    result_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

// The text is encoded straight into a buffer the statement keeps for that parameter and
// binds without a copy: an import binds ten fields a contact, and a copy or a new buffer
// for each would cost as much as the encoding. SQLite reads the buffer only while the
// statement runs, and it stays as it is until the parameter is bound again.
Statement& Statement::Bind(int index, const QString& text)
{
    if (result_ != SQLITE_OK)
        return *this;
    if (texts_.size() <= static_cast<size_t>(index))
        texts_.resize(static_cast<size_t>(index) + 1);
    QByteArray& utf8 = texts_[static_cast<size_t>(index)];
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    utf8.resize(encoder.requiredSpace(text.size()) + 1);
    const char* end = encoder.appendToBuffer(utf8.data(), text);
    result_ = sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(end - utf8.constData()), SQLITE_STATIC);
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes: BindContact passes a temporary sort key that is
// gone before the statement is stepped.
Statement& Statement::BindBlob(int index, const QByteArray& bytes)
{
    if (result_ != SQLITE_OK)
        return *this;
    // An empty blob is still a blob: a null pointer would bind NULL instead.
    result_ = bytes.isEmpty()
                  ? sqlite3_bind_zeroblob(statement_, index, 0)
                  : sqlite3_bind_blob(statement_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, qint64 value)
{
    if (result_ == SQLITE_OK)
        result_ = sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::BindContact(int first, const Contact& contact)
{
    for (int i = 0; i < kFieldCount; ++i)
        Bind(first + i, contact.fields[i]);
    return BindBlob(first + kFieldCount, NameCollation::SortKey(contact[Field::Nome]));
}

bool Statement::Step()
{
    // A row or done code lets the statement be stepped again; an error code stays in place, so
    // Result() still tells the first failure.
    if (result_ != SQLITE_OK && result_ != SQLITE_ROW && result_ != SQLITE_DONE)
        return false;
    result_ = sqlite3_step(statement_);
    return result_ == SQLITE_ROW;
}

qint64 Statement::Int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

QByteArray Statement::Blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArray(bytes, sqlite3_column_bytes(statement_, column));
}

QString Statement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length is asked for after the text, because the conversion to UTF-8 can change it.
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

QByteArrayView Statement::Utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement_, column));
}

StoredContact Statement::ContactRow() const
{
    StoredContact row;
    row.rowid = Int64(0);
    for (int i = 0; i < kFieldCount; ++i)
        row.values.fields[i] = Text(i + 1);
    return row;
}

void Statement::Reset()
{
    // The return value of sqlite3_reset repeats the error of the last step, so it is not kept.
    // result_ must go back to SQLITE_OK, since even the done code of one insert would make the
    // next Bind do nothing.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    result_ = SQLITE_OK;
}

namespace {
const QByteArray kSelectContactSql = "SELECT rowid, " + FieldColumns() + " FROM contatos";
const QByteArray kInsertContactSql = "INSERT INTO contatos (" + ContactColumns() + ") VALUES (" + ContactParameters(1) + ")";
const QByteArray kInsertContactWithIdentitySql =
    "INSERT INTO contatos (" + ContactColumnsWithIdentity() + ") VALUES (" + ContactParametersWithIdentity(1) + ")";
}  // namespace

const char* ContactDb::kSelectContact = kSelectContactSql.constData();
const char* ContactDb::kInsertContact = kInsertContactSql.constData();
const char* ContactDb::kInsertContactWithIdentity = kInsertContactWithIdentitySql.constData();

ContactDb::ContactDb(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

ContactDb::ContactDb(ContactDb&& other) noexcept
    : db_(other.db_),
      path_(std::move(other.path_)),
      failure_(other.failure_),
      refusal_(std::move(other.refusal_)),
      newerLayout_(other.newerLayout_)
{
    other.db_ = nullptr;
}

ContactDb& ContactDb::operator=(ContactDb&& other) noexcept
{
    std::swap(db_, other.db_);
    std::swap(path_, other.path_);
    std::swap(failure_, other.failure_);
    std::swap(refusal_, other.refusal_);
    std::swap(newerLayout_, other.newerLayout_);
    return *this;
}

ContactDb::~ContactDb()
{
    if (db_ && failure_ != SQLITE_OK)
        RollBack();
    sqlite3_close_v2(db_);
}

ContactDb ContactDb::Open(const QString& folder, const QString& fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString action = QStringLiteral("Não foi possível abrir a tabela %1").arg(Quoted(path));
    if (!QFileInfo(folder).isDir())
        throw StoreError(NotPrepared(QStringLiteral("a pasta %1 não existe").arg(Quoted(folder))));
    if (!QFileInfo::exists(path))
        throw StoreError(NotPrepared(QStringLiteral("o arquivo %1 não existe").arg(Quoted(path))));
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, kOpenFlags, nullptr);
    ContactDb table(db, path);
    if (opened != SQLITE_OK)
        table.Fail(action, opened);
    if (!NameCollation::Register(db))
        table.Fail(action, sqlite3_errcode(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    table.Execute(kDurableCommits, action);
    table.CheckTable();
    LayoutVersion::Settle(table, QStringLiteral("Não foi possível atualizar a estrutura da tabela %1").arg(Quoted(path)));
    return table;
}

// The table is built whole in a temporary file beside its place and only then renamed
// into place, so that an init cut short by a full disk or a kill never leaves a file
// under the table's name.
void ContactDb::Create(const QString& folder, const QString& fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString action = QStringLiteral("Não foi possível criar a tabela %1").arg(Quoted(path));
    const QString exists = action + QStringLiteral(": o arquivo já existe e não foi alterado");
    if (!PrivateFiles::MakePrivateFolder(folder)) {
        const int error = errno;
        throw StoreError(action +
                         QStringLiteral(": a pasta %1 não pode ser criada (%2)").arg(Quoted(folder), SystemErrorText(error)));
    }
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(folder))
        throw StoreError(action + QStringLiteral(": ") + *distrust);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw StoreError(exists);
    QByteArray building = QFile::encodeName(folder + QStringLiteral("/.") + fileName + QStringLiteral(".novo-XXXXXX"));
    const int fd = ::mkostemp(building.data(), O_CLOEXEC);
    if (fd < 0)
        throw StoreError(action + QStringLiteral(": ") + SystemErrorText(errno));
    ::close(fd);
    try {
        BuildEmptyTable(QFile::decodeName(building), action);
    } catch (...) {
        ::unlink(building.constData());
        ::unlink((building + "-journal").constData());
        throw;
    }
    const QByteArray target = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, building.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        ::unlink(building.constData());
        throw StoreError(error == EEXIST ? exists : action + QStringLiteral(": ") + SystemErrorText(error));
    }
    // A table the power loss may take away again is not reported as made; it holds
    // nothing yet, and with it gone another init can try again.
    if (!PrivateFiles::SyncFolder(QFile::encodeName(folder))) {
        const int error = errno;
        ::unlink(target.constData());
        throw StoreError(
            action +
            QStringLiteral(": a pasta %1 não pôde ser gravada no disco (%2)").arg(Quoted(folder), SystemErrorText(error)));
    }
}

void ContactDb::BuildEmptyTable(const QString& path, const QString& action)
{
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    ContactDb table(db, path);
    if (opened != SQLITE_OK)
        table.Fail(action, opened);
    NameCollation::Register(db);
    table.Execute(kDurableCommits, action);
    table.InTransaction(action, [&] { LayoutVersion::Create(table, action); });
}

void ContactDb::Fail(const QString& action, int result) const
{
    failure_ = result;
    const bool refused = refusal_ && (result & 0xff) == SQLITE_READONLY;
    throw StoreError(action + QStringLiteral(": ") + (refused ? *refusal_ : StoreFailureReason(result)));
}

// The connection's query_only setting makes SQLite refuse every write, to the file and
// to the connection's temporary tables alike, as the table file itself would refuse it.
void ContactDb::RefuseWrites(int failure, const QString& action)
{
    Execute("PRAGMA query_only = ON", action);
    refusal_ = StoreFailureReason(failure);
}

void ContactDb::RefuseWritesToNewerLayout(int version, int known, const QString& action)
{
    Execute("PRAGMA query_only = ON", action);
    refusal_ = QStringLiteral("a tabela foi gravada por uma versão mais nova do Quintavo (estrutura %1; esta versão "
                              "conhece até a %2) e aqui só pode ser lida")
                   .arg(version)
                   .arg(known);
    newerLayout_ = true;
}

std::optional<QString> ContactDb::WritesRefused() const
{
    return refusal_;
}

void ContactDb::RequireKnownLayout(const QString& action) const
{
    if (newerLayout_)
        throw StoreError(action + QStringLiteral(": ") + *refusal_);
}

void ContactDb::Execute(const char* sql, const QString& action) const
{
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        Fail(action, result);
}

void ContactDb::InTransaction(const QString& action, const std::function<void()>& work) const
{
    Execute("BEGIN IMMEDIATE", action);
    try {
        work();
        Execute("COMMIT", action);
    } catch (...) {
        RollBack();
        throw;
    }
}

void ContactDb::InSavepoint(const char* name, const QString& action, const std::function<void()>& work) const
{
    const QByteArray savepoint(name);
    Execute("SAVEPOINT " + savepoint, action);
    try {
        work();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint, nullptr, nullptr, nullptr);
        throw;
    }
    Execute("RELEASE " + savepoint, action);
}

// A write that fails on a full disk can leave the table grown and its journal behind, for
// the next opening to play back. Reading the schema plays the journal back now, while
// this connection still holds the table, and the program ends with the file as it was.
void ContactDb::RollBack() const
{
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
}

// Every command opens the table, so the check looks the columns up in the schema
// instead of preparing a query, which would cost as much as the command's own work.
void ContactDb::CheckTable() const
{
    const QString action = QStringLiteral("Não foi possível abrir a tabela %1").arg(Quoted(path_));
    for (Field field : kAllFields) {
        const QByteArray column = FieldName(field).toLatin1();
        const int result = sqlite3_table_column_metadata(db_, "main", "contatos", column.constData(), nullptr, nullptr,
                                                         nullptr, nullptr, nullptr);
        // SQLITE_ERROR here means that the table or the column is absent; other codes, such as a
        // lock or a damaged file, keep their own reason through Fail.
        if (result == SQLITE_ERROR)
            throw StoreError(action + QStringLiteral(": o arquivo não é uma tabela de contatos do Quintavo"));
        if (result != SQLITE_OK)
            Fail(action, result);
    }
}
