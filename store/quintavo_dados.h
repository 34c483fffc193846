#pragma once

#include "contact.h"
#include "contact_db.h"
#include "store_error.h"

#include <QObject>
#include <QString>

#include <optional>

// The contact table component: opened by each command, positioned on one record,
// read or written field by field, and closed again. Records are numbered 1..N in name
// order; positioning reads the name ranges kept in the table and a few index entries,
// and never loads the table.
class TTableDados {
public:
    QString DatabaseName = QStringLiteral("Quintavo");
    QString TableName = QStringLiteral("quintavo.db");
    QString IndexFieldNames = QStringLiteral("Nome");

    void OpenTable();
    void CloseTable();
    bool Active() const { return db_.has_value(); }
    // Whether the open table's layout is newer than this program's, which only reads it.
    bool NewerLayout() const { return db_ && db_->NewerLayout(); }

    int CountRecords();
    int CurrentNumber() const;
    void GoToNumber(int number);
    void FindNearestName(const QString& text);

    QString GetField(const QString& fieldName) const;
    QString GetField(Field field) const;
    void BeginEdit();
    void BeginInsert();
    void SetField(const QString& fieldName, const QString& text);
    void SetField(Field field, const QString& text);
    void PostRecord();
    void DeleteCurrent();

private:
    struct Current {
        StoredContact row;
        QByteArray key;             // the name's sort key, where the record sits in name order
        std::optional<int> number;  // counted only when asked for
    };
    struct Pending {
        std::optional<qint64> rowid;  // none for a new record
        Contact values;
    };

    const ContactDb& Db() const;
    // The current record, reading record 1 first when the opening left it unread.
    std::optional<Current>& Settled() const;
    Field FieldByName(const QString& fieldName) const;
    std::optional<Current> FetchOne(const char* sqlTail, const std::optional<QByteArray>& key = std::nullopt,
                                    std::optional<qint64> rowid = std::nullopt) const;
    std::optional<Current> FetchByNumber(int number);
    int NumberOf(const QByteArray& key) const;
    void WritePending();

    std::optional<ContactDb> db_;
    mutable std::optional<Current> current_;
    // After the opening record 1 is current, but is read only when a command needs it:
    // most commands position elsewhere at once.
    mutable bool firstUnread_ = false;
    std::optional<Pending> pending_;
    std::optional<int> knownCount_;
};

// The data module: owns the contact table component.
class TDados : public QObject {
    Q_OBJECT
public:
    explicit TDados(QObject* parent = nullptr);
    TTableDados TableDados;
};

extern TDados* Dados;

// Opens the table for one command and closes it on every path.
class TableSession {
public:
    explicit TableSession(TTableDados& table) : table_(table) { table_.OpenTable(); }
    ~TableSession() { table_.CloseTable(); }
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

private:
    TTableDados& table_;
};
