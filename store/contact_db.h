#pragma once

#include "contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The SQL of every statement naming the fields is made from the field table, so that
// each lists them in the one order that BindContact and ContactRow follow. The names
// come only from that compiled-in table; values are always bound.

// A migration's SQL names the fields of its own layout version, so that it stays as it
// ran when a later migration adds a field; every other statement names them all.
inline constexpr int kEveryLayout = std::numeric_limits<int>::max();

// The field columns in field order, joined by ", ": `item` gives each one's text. Only
// the fields that a file of version `layout` holds are listed.
QByteArray FieldList(const std::function<QByteArray(Field)>& item, int layout = kEveryLayout);
// "Nome, Endereco, ..., IMeio", each name after `prefix` (a table's alias, "c.").
QByteArray FieldColumns(const char* prefix = "", int layout = kEveryLayout);
// "?first, ..., ?first+9": one numbered parameter for each field, in field order.
QByteArray FieldParameters(int first);
// The field columns and ChaveNome: what BindContact binds, in its order.
QByteArray ContactColumns();
// The parameters BindContact(first, ...) binds, for ContactColumns().
QByteArray ContactParameters(int first);
// ContactColumns() and Identidade, for an insert that gives the contact its identity.
QByteArray ContactColumnsWithIdentity();
// ContactParameters(first) and one more, bound to the identity.
QByteArray ContactParametersWithIdentity(int first);

// A contact as stored: its identity and its ten fields.
struct StoredContact {
    qint64 rowid = 0;
    Contact values;
};

// One prepared statement; every value is bound, never spliced into the SQL.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const QString& text);
    Statement& Bind(int index, qint64 value);
    Statement& BindBlob(int index, const QByteArray& bytes);
    // Binds the ten fields to the parameters first..first + 9, and the name's sort key
    // to first + 10.
    Statement& BindContact(int first, const Contact& contact);
    // Steps once: true while a row is there; the SQLite result code on failure.
    bool Step();
    int Result() const { return result_; }
    qint64 Int64(int column) const;
    QString Text(int column) const;
    // The column's text as SQLite keeps it, in UTF-8; valid until the next step.
    QByteArrayView Utf8(int column) const;
    QByteArray Blob(int column) const;
    // Reads a row made of the rowid followed by the ten fields.
    StoredContact ContactRow() const;
    void Reset();

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int result_ = 0;
    std::vector<QByteArray> texts_;  // the text bound to each parameter, by its index
};

// The table file, open for one command. Failures raise StoreError with a text naming
// what failed and why.
class ContactDb {
public:
    // Opens an existing table; never creates one.
    static ContactDb Open(const QString& folder, const QString& fileName);
    // Creates the folder and an empty table with its index; refuses an existing file.
    static void Create(const QString& folder, const QString& fileName);

    ContactDb(ContactDb&& other) noexcept;
    ContactDb& operator=(ContactDb&& other) noexcept;
    ContactDb(const ContactDb&) = delete;
    ContactDb& operator=(const ContactDb&) = delete;
    ~ContactDb();

    sqlite3* Handle() const { return db_; }
    QString Path() const { return path_; }

    // Raises the store's error for a failed SQLite call; `action` says what was tried.
    [[noreturn]] void Fail(const QString& action, int result) const;
    // Runs SQL without parameters, raising on failure.
    void Execute(const char* sql, const QString& action) const;
    // Runs `work` inside one transaction: all of it is written, or none of it.
    void InTransaction(const QString& action, const std::function<void()>& work) const;
    // Runs `work` as one step under the savepoint `name`: all of it or none of it, also
    // inside a transaction the caller holds, in which a transaction could not begin.
    void InSavepoint(const char* name, const QString& action, const std::function<void()>& work) const;
    // Throws away the transaction under way, if any, and whatever a failed write left in
    // the file; never raises.
    void RollBack() const;
    // The SQLite result code of the last call that failed; SQLITE_OK when none did.
    int LastFailure() const { return failure_; }

    // From here on every write fails, with the reason of `failure`: for a table read
    // without being written, when writing failed for that reason.
    void RefuseWrites(int failure, const QString& action);
    // From here on every write fails: the file's layout version is one that a newer
    // program wrote, which this one reads as it is and never writes.
    void RefuseWritesToNewerLayout(int version, int known, const QString& action);
    // The reason every write fails, when one of the above said so.
    std::optional<QString> WritesRefused() const;
    // Raises StoreError, `action` and the reason, when the file's layout is newer than
    // this program's: for the commands that would write, before they do anything.
    void RequireKnownLayout(const QString& action) const;
    bool NewerLayout() const { return newerLayout_; }

    // The SQL that reads the rowid and the ten fields, in field order. Both are made
    // once, as the program starts.
    static const char* kSelectContact;
    // The SQL that adds a contact from ContactParameters(1): bind them with
    // BindContact(1, ...).
    static const char* kInsertContact;
    // The same with the contact's identity as well, from ContactParametersWithIdentity(1):
    // the identity is bound to kIdentityParameter.
    static const char* kInsertContactWithIdentity;
    static constexpr int kIdentityParameter = kFieldCount + 2;

private:
    ContactDb(sqlite3* db, QString path);
    static void BuildEmptyTable(const QString& path, const QString& action);
    void CheckTable() const;

    sqlite3* db_ = nullptr;
    QString path_;
    mutable int failure_ = 0;         // once a call failed, the closing leaves the file as it was
    std::optional<QString> refusal_;  // the reason every write is refused for
    bool newerLayout_ = false;
};

// The text of a store failure for a SQLite result code.
QString StoreFailureReason(int result);
// Whether a failure says that the table cannot be written now, not that it is broken.
bool CannotWriteNow(int result);
