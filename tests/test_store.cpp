/*
 * Drives the contact table through its public operations: moving by record number, inserting,
 * editing, deleting and searching by name, and then the ways in which opening or creating it can
 * fail. Record numbers follow the collated name order and start at 1, so any insert, rename or
 * delete may shift them. A change begins with BeginInsert or BeginEdit, is filled in with SetField
 * and reaches the table only with PostRecord. The failure tests also open the SQLite file
 * directly, to lock it or alter it behind the store's back.
 */
#include "store_fixture.h"

#include "app_paths.h"
#include "name_collation.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

namespace {

// Deliberately out of order, with accented first letters. By plain code points Á, Ç and É would
// all sort after Z.
const QStringList kNine = {QStringLiteral("Zélia Prado"),   QStringLiteral("Álvaro Reis"),  QStringLiteral("Beatriz Lima"),
                           QStringLiteral("João Silva"),    QStringLiteral("Érico Alves"),  QStringLiteral("Alvaro Souza"),
                           QStringLiteral("Çecília Matos"), QStringLiteral("Otávio Nunes"), QStringLiteral("Joana Dias")};

QString Decomposed(const QString& text)
{
    // Splits accented letters into a base letter and a combining mark, so ã becomes two units. The
    // text reads the same but no longer matches unit by unit.
    return text.normalized(QString::NormalizationForm_D);
}

}  // namespace

using StoreOperations = StoreFixture;

TEST_F(StoreOperations, EmptyTableHasNoCurrentRecord)
{
    TableSession session(table);
    EXPECT_EQ(table.CountRecords(), 0);
    // Zero stands for no current record, as real numbers begin at 1. A search in an empty table
    // leaves it so.
    EXPECT_EQ(table.CurrentNumber(), 0);
    table.FindNearestName(QStringLiteral("Ana"));
    EXPECT_EQ(table.CurrentNumber(), 0);
    EXPECT_THROW(table.DeleteCurrent(), StoreError);
    EXPECT_THROW(table.BeginEdit(), StoreError);
}

TEST_F(StoreOperations, NamesFollowPortugueseOrder)
{
    AddNames(kNine);
    // Accents don't outweigh later letters: Álvaro Reis comes before Alvaro Souza because R
    // precedes S. Joana comes before João because n precedes o at the fourth letter.
    EXPECT_EQ(NamesInOrder(),
              (QStringList{QStringLiteral("Álvaro Reis"), QStringLiteral("Alvaro Souza"), QStringLiteral("Beatriz Lima"),
                           QStringLiteral("Çecília Matos"), QStringLiteral("Érico Alves"), QStringLiteral("Joana Dias"),
                           QStringLiteral("João Silva"), QStringLiteral("Otávio Nunes"), QStringLiteral("Zélia Prado")}));
}

TEST_F(StoreOperations, OpeningMakesRecordOneCurrentAndGoToNumberKeepsItOutOfRange)
{
    AddNames({QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")});
    TableSession session(table);
    EXPECT_EQ(table.CurrentNumber(), 1);
    // With three records, 4 is the first number past the end. A refused move keeps the current
    // record and raises no error.
    for (int outOfRange : {0, -1, 4, 1000}) {
        table.GoToNumber(outOfRange);
        EXPECT_EQ(table.CurrentNumber(), 1) << outOfRange;
        EXPECT_EQ(table.GetField(QStringLiteral("Nome")), QStringLiteral("A"));
    }
    table.GoToNumber(3);
    // Steps backwards, and later counts between moves, because neither may upset the position.
    table.GoToNumber(2);
    EXPECT_EQ(table.GetField(Field::Nome), QStringLiteral("B"));
    table.CountRecords();
    table.GoToNumber(3);
    table.GoToNumber(1);
    EXPECT_EQ(table.GetField(Field::Nome), QStringLiteral("A"));
}

TEST_F(StoreOperations, DuplicateNameFailsAndLeavesTableUnchanged)
{
    AddNames({QStringLiteral("João Silva"), QStringLiteral("Maria")});
    // The second spelling has different code units but is the same name, so it must be refused
    // too.
    for (const QString& twin : {QStringLiteral("João Silva"), Decomposed(QStringLiteral("João Silva"))}) {
        TableSession session(table);
        table.BeginInsert();
        table.SetField(Field::Nome, twin);
        table.SetField(Field::Cidade, QStringLiteral("Recife"));
        try {
            table.PostRecord();
            FAIL() << "a duplicate name was accepted";
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.Text().contains(QStringLiteral("já está cadastrado"))) << error.Text().toStdString();
        }
        // The refused record can still be read, so its other fields are not lost.
        EXPECT_EQ(table.GetField(Field::Cidade), QStringLiteral("Recife")) << "the record stays pending";
    }
    EXPECT_EQ(NamesInOrder(), (QStringList{QStringLiteral("João Silva"), QStringLiteral("Maria")}));
}

TEST_F(StoreOperations, EditedRecordNeverConflictsWithItselfAndMovesWhenRenamed)
{
    AddNames({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Diego")});
    {
        TableSession session(table);
        table.GoToNumber(2);
        // Posts without touching the name, which must not be taken for a duplicate of the record's
        // own stored name.
        table.BeginEdit();
        table.SetField(Field::Fone, QStringLiteral("5550123"));
        table.PostRecord();
        EXPECT_EQ(table.CurrentNumber(), 2);
        table.GoToNumber(1);
        table.BeginEdit();
        table.SetField(Field::Nome, QStringLiteral("Eduardo"));
        table.PostRecord();
        // Ana was number 1. As Eduardo she sorts after Diego, and the current number follows her
        // to 4.
        EXPECT_EQ(table.CurrentNumber(), 4);
    }
    EXPECT_EQ(NamesInOrder(), (QStringList{QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Diego"),
                                           QStringLiteral("Eduardo")}));
    TableSession session(table);
    // Bruno has moved up from 2 to 1, and the phone number posted earlier has moved with him.
    table.GoToNumber(1);
    EXPECT_EQ(table.GetField(Field::Fone), QStringLiteral("5550123"));
}

TEST_F(StoreOperations, DeleteShiftsLaterNumbers)
{
    AddNames({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    {
        TableSession session(table);
        table.GoToNumber(2);
        table.DeleteCurrent();
        // Carla, formerly number 3, takes over number 2 and becomes current.
        EXPECT_EQ(table.CurrentNumber(), 2);
        EXPECT_EQ(table.GetField(Field::Nome), QStringLiteral("Carla"));
        table.DeleteCurrent();
        // The last record has no successor, so the one before it becomes current.
        EXPECT_EQ(table.CurrentNumber(), 1);
        EXPECT_EQ(table.GetField(Field::Nome), QStringLiteral("Ana"));
    }
    EXPECT_EQ(NamesInOrder(), QStringList{QStringLiteral("Ana")});
}

TEST_F(StoreOperations, FindNearestName)
{
    AddNames(kNine);
    // The search stops at the first name that does not sort before the text, ignoring case and
    // accents: "Jo" stops at Joana, 6, and "alvaro s" passes Álvaro Reis to reach number 2. "Zz"
    // lies beyond every name and gives the last record, 9.
    const struct {
        QString text;
        int number;
    } cases[] = {
        {QStringLiteral("João Silva"), 7}, {QStringLiteral("Jo"), 6},
        {QStringLiteral("joao"), 7},       {QString(), 1},
        {QStringLiteral("Zz"), 9},         {QStringLiteral("alvaro s"), 2},
        {QStringLiteral("Be"), 3},         {Decomposed(QStringLiteral("Érico")), 5},
    };
    TableSession session(table);
    for (const auto& c : cases) {
        table.FindNearestName(c.text);
        EXPECT_EQ(table.CurrentNumber(), c.number) << c.text.toStdString();
    }
}

TEST_F(StoreOperations, CloseDropsPendingRecordAndLongTextsKeepWholeCharacters)
{
    {
        TableSession session(table);
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("Nunca gravado"));
    }
    // The session ended with the insert never posted, so nothing may have been stored.
    EXPECT_TRUE(NamesInOrder().isEmpty());
    // Each emoji takes two UTF-16 units, so a cut by units alone could leave half of one at the
    // end. The whole character must be dropped, leaving "AB".
    const QString astral = QString::fromUcs4(U"AB\U0001F600\U0001F600");
    {
        TableSession session(table);
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("X"));
        table.SetField(Field::Estado, astral);
        table.SetField(Field::FRamal, QStringLiteral("1234567"));
        table.SetField(Field::CEP, QStringLiteral("01234-5678"));
        table.PostRecord();
    }
    TableSession session(table);
    EXPECT_EQ(table.GetField(Field::Estado), QStringLiteral("AB"));
    EXPECT_EQ(table.GetField(Field::FRamal), QStringLiteral("12345"));
    EXPECT_EQ(table.GetField(Field::CEP), QStringLiteral("01234-567"));
    // An unknown field name is an error, not an empty value.
    EXPECT_THROW(table.GetField(QStringLiteral("Telefone")), StoreError);
}

TEST_F(StoreOperations, TextIsStoredExactlyAndNeverSplicedIntoSql)
{
    // The apostrophe would end a quoted SQL string if the name were pasted into the statement. The
    // spaces at both ends must survive as well.
    const QString hostile = QStringLiteral("  Robert'); DROP TABLE contatos;-- \"ç\" ");
    AddNames({hostile});
    EXPECT_EQ(NamesInOrder(), QStringList{hostile});
}

using StoreFailures = IsolatedFolders;

TEST_F(StoreFailures, OpenTellsWhatIsWrong)
{
    TTableDados table;
    // Returns the text of the error, or an empty string when opening succeeds, which then fails
    // the checks for expected words.
    const auto openError = [&] {
        try {
            table.OpenTable();
        } catch (const StoreError& error) {
            return error.Text();
        }
        return QString();
    };
    // Before the installer's step, the text says so in plain words and names the step.
    const QString folderMissing = openError();
    QDir().mkpath(AppPaths::AliasFolder());
    // Now the folder exists but the table file does not. Both states must lead the user to the
    // same step.
    const QString tableMissing = openError();
    for (const QString& text : {folderMissing, tableMissing}) {
        EXPECT_TRUE(text.contains(QStringLiteral("ainda não foi preparada"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"quintavo-admin init\""))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("apelido"))) << text.toStdString();
    }
    QFile junk(AppPaths::TableFile());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    const QByteArray content(4096, 'x');
    junk.write(content);
    junk.close();
    EXPECT_TRUE(openError().contains(QStringLiteral("não é uma tabela de contatos")));
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), content) << "a file that is not a table is never rewritten";
    EXPECT_FALSE(table.Active());
}

TEST_F(StoreFailures, CreateRefusesAnExistingTable)
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    EXPECT_THROW(ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db")), StoreError);
}

TEST_F(StoreFailures, LockedTableIsReportedAsLocked)
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(AppPaths::TableFile().toUtf8().constData(), &other), SQLITE_OK);
    NameCollation::Register(other);
    // EXCLUSIVE takes the lock at once rather than at the first write, and it is held until the
    // ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TTableDados table;
    // Opening and posting share one try block, since the lock may make itself felt at either
    // point.
    try {
        table.OpenTable();
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("Ana"));
        table.PostRecord();
        ADD_FAILURE() << "a locked table took a write";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.Text().contains(QStringLiteral("bloqueada"))) << error.Text().toStdString();
    }
    table.CloseTable();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(StoreFailures, IndexIsRebuiltWhenTheCollatorVersionChanges)
{
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(AppPaths::TableFile().toUtf8().constData(), &raw), SQLITE_OK);
        // Makes the file look as if its index had been built with another collator version.
        sqlite3_exec(raw, "UPDATE quintavo_meta SET valor = '0.0' WHERE chave = 'collator'", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    TTableDados table;
    // Opening alone must bring the stored version up to date; no record is touched.
    table.OpenTable();
    table.CloseTable();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(AppPaths::TableFile().toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "SELECT valor FROM quintavo_meta WHERE chave = 'collator'", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is valid only until it is finalized, so it is copied
    // into a QString first.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), NameCollation::Version());
    // Must come before sqlite3_close, which refuses to close a connection that still has open
    // statements.
    sqlite3_finalize(statement);
    sqlite3_close(raw);
}
