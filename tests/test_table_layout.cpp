/*
 * Checks that the contact table keeps its order, record numbers, range counts, keys and identities
 * through layout upgrades, writes by plain SQL, collator changes, imports and renames. The tests
 * change the table on one of two routes, the program's own session and import classes or raw SQL
 * on the same file, and keep a plain list of the names that should result. That list then goes to
 * a shared check, which opens the table through the program and compares it with the list and with
 * the bookkeeping columns. Raw connections and sessions are mostly held in short blocks, so that
 * one side has finished before the other opens the file.
 */
#include "store_fixture.h"

#include "previous_layout.h"
#include "raw_table.h"

#include "app_paths.h"
#include "contact_db.h"
#include "contact_import.h"
#include "name_collation.h"
#include "table_layout.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <algorithm>

namespace {

// The list is taken by value, so the caller's own order survives; tests rely on that when
// positions in the unsorted list matter.
QStringList InCollationOrder(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& left, const QString& right) { return NameCollation::Compare(left, right) < 0; });
    return names;
}

// The order here is deliberately not the sorted one, and the position counts: the imports number
// name i as line i + 2, so "Beatriz Lima" at index 2 is expected as "linha 4". "Álvaro Reis" and
// "Alvaro Souza" sort apart from each other if accents are compared as plain code points.
const QStringList kNames = {QStringLiteral("Zélia Prado"), QStringLiteral("Álvaro Reis"),  QStringLiteral("Beatriz Lima"),
                            QStringLiteral("João Silva"),  QStringLiteral("Érico Alves"),  QStringLiteral("Alvaro Souza"),
                            QStringLiteral("Ana"),         QStringLiteral("Otávio Nunes"), QStringLiteral("Joana Dias")};

}  // namespace

class TableLayoutTest : public StoreFixture {
protected:
    // The table must read back as `names` in collation order, by number and by name,
    // with nothing left keyless.
    void ExpectNames(const QStringList& names)
    {
        const QStringList ordered = InCollationOrder(names);
        // Compares exact strings, so a name stored with a decomposed accent must be listed that
        // way in `names` too, even though the collation treats both forms as equal.
        EXPECT_EQ(NamesInOrder(), ordered);
        TableSession session(table);
        EXPECT_EQ(table.CountRecords(), ordered.size());
        // Record numbers start at 1 while the list starts at 0, hence the - 1. Finding by name and
        // then asking for the number tests the opposite direction from the listing above.
        for (int number = 1; number <= ordered.size(); ++number) {
            table.FindNearestName(ordered[number - 1]);
            EXPECT_EQ(table.CurrentNumber(), number) << ordered[number - 1].toStdString();
        }
        RawTable raw;
        EXPECT_EQ(raw.Column("SELECT count(*) FROM contatos WHERE ChaveNome IS NULL"), QStringList{QStringLiteral("0")});
        // The ranges together must account for each row exactly once; a missed or doubled update
        // of a range shows here even when the order is still right.
        EXPECT_EQ(raw.Column("SELECT sum(linhas) FROM contatos_faixas"), QStringList{QString::number(names.size())});
    }

    void MakePreviousLayoutTable(const QStringList& names)
    {
        // The current table has to go first, since the previous layout is created from nothing in
        // the same place.
        QFile::remove(AppPaths::TableFile());
        RawTable raw;
        ASSERT_EQ(raw.Execute(kPreviousLayout), SQLITE_OK);
        // The present collator version is recorded, so the table differs from a current one by its
        // layout and not by its collator as well.
        ASSERT_EQ(raw.Run("INSERT INTO quintavo_meta (chave, valor) VALUES ('collator', ?1)", {NameCollation::Version()}),
                  SQLITE_DONE);
        for (const QString& name : names)
            ASSERT_EQ(raw.Run(kPreviousInsert, {name}), SQLITE_DONE);
    }

    // Imports `names` as the import command does, kept or thrown away at the end.
    static void Import(const QStringList& names, bool keep)
    {
        ContactImport import(false);
        ExchangeProblem problem;
        for (int i = 0; i < names.size(); ++i) {
            // Places begin at "linha 2" for the first name. They are the text that a refusal of a
            // repeated name quotes back.
            const PlacedContact placed{QStringLiteral("linha %1").arg(i + 2), ContactNamed(names[i])};
            ASSERT_EQ(import.Add(placed, problem), ContactImport::Outcome::Added) << problem.text.toStdString();
        }
        import.Finish(keep);
    }

    QStringList Identities()
    {
        // Sorted by key, so index i belongs to the i-th contact in name order and two readings can
        // be compared by position.
        RawTable raw;
        return raw.Column("SELECT Identidade FROM contatos ORDER BY ChaveNome");
    }
};

TEST_F(TableLayoutTest, PreviousLayoutIsUpgradedOnFirstOpeningKeepingRowsAndRowids)
{
    MakePreviousLayoutTable(kNames);
    // Rowid and name are joined into one string, so a row that kept its name but moved to another
    // rowid would no longer match. It is read raw, before the program first opens the table.
    const QStringList rowidsBefore = RawTable().Column("SELECT rowid || Nome FROM contatos ORDER BY rowid");
    ExpectNames(kNames);
    RawTable raw;
    EXPECT_EQ(raw.Column("SELECT rowid || Nome FROM contatos ORDER BY rowid"), rowidsBefore);
    EXPECT_EQ(raw.Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    const QStringList identities = Identities();
    // The set drops duplicates, so equal sizes mean that each contact received an identity of its
    // own.
    EXPECT_EQ(QSet<QString>(identities.begin(), identities.end()).size(), kNames.size());
    for (const QString& identity : identities)
        EXPECT_EQ(identity.size(), 32) << identity.toStdString();
}

// Each case writes as the previous version would, with plain SQL and the collation;
// the next opening takes it in.
TEST_F(TableLayoutTest, PreviousVersionWritesAreTakenInOnNextOpening)
{
    struct Case {
        const char* what;
        bool previousLayout;  // the table starts in the previous layout, upgraded at once
    };
    for (const Case& start : {Case{"a table of this layout", false}, Case{"an upgraded table", true}}) {
        SCOPED_TRACE(start.what);
        if (start.previousLayout) {
            MakePreviousLayoutTable(kNames);
            // Opening a session is enough to upgrade; it closes again at the end of this branch,
            // before the raw writes begin.
            TableSession upgrade(table);
        } else {
            QFile::remove(AppPaths::TableFile());
            ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
            AddNames(kNames);
        }
        {
            RawTable previous;
            EXPECT_EQ(previous.Run(kPreviousInsert, {QStringLiteral("Fábio Melo")}), SQLITE_DONE);
            // The new name comes first and the old one second: "Ana" becomes "Zuleica Alves".
            EXPECT_EQ(previous.Run(kPreviousRename, {QStringLiteral("Zuleica Alves"), QStringLiteral("Ana")}), SQLITE_DONE);
            EXPECT_EQ(previous.Run(kPreviousDelete, {QStringLiteral("João Silva")}), SQLITE_DONE);
            EXPECT_EQ(previous.Run(kPreviousInsert, {QStringLiteral("Beatriz Lima")}), SQLITE_CONSTRAINT);
            // The same name with its accent as a separate character counts as a duplicate, because
            // the unique index compares by collation and not by bytes.
            EXPECT_EQ(previous.Run(kPreviousInsert, {QStringLiteral("Zélia Prado").normalized(QString::NormalizationForm_D)}),
                      SQLITE_CONSTRAINT);
            // Renaming "Otávio Nunes" onto an existing name is refused. The refused writes must
            // leave nothing behind, so the expected list below ignores them.
            EXPECT_EQ(previous.Run(kPreviousRename, {QStringLiteral("Joana Dias"), QStringLiteral("Otávio Nunes")}),
                      SQLITE_CONSTRAINT);
        }
        QStringList expected = kNames;
        expected.removeAll(QStringLiteral("Ana"));
        expected.removeAll(QStringLiteral("João Silva"));
        expected << QStringLiteral("Fábio Melo") << QStringLiteral("Zuleica Alves");
        ExpectNames(expected);
    }
}

TEST_F(TableLayoutTest, KeysAreMadeAgainWhenTheCollatorVersionChanges)
{
    AddNames(kNames);
    const char* const otherCollator[] = {
        // this version, opening the table after the collator changed
        "UPDATE contatos SET ChaveNome = randomblob(8); UPDATE quintavo_meta SET valor = '0.0' WHERE chave = 'collator'",
        // the previous version, having rebuilt its index under the new collator
        "UPDATE contatos SET ChaveNome = randomblob(8); REINDEX contatos_nome;"
        "INSERT OR REPLACE INTO quintavo_meta (chave, valor) SELECT 'collator', valor FROM quintavo_meta"
        " WHERE chave = 'collator'",
        // another ICU library with the same collator: the keys stay
        "UPDATE quintavo_meta SET valor = '0.0/' || (SELECT valor FROM quintavo_meta WHERE chave = 'collator')"
        " WHERE chave = 'icu'",
    };
    // The cases run on one table in turn; each check brings the table back to order before the
    // next change. Random keys would scramble the order, so the first two pass only if the keys
    // are really rebuilt.
    for (const char* change : otherCollator) {
        SCOPED_TRACE(change);
        ASSERT_EQ(RawTable().Execute(change), SQLITE_OK);
        ExpectNames(kNames);
        // Sorted by `chave`, the collator row comes before the icu row, which holds the library
        // version, a slash and the collator version.
        EXPECT_EQ(RawTable().Column("SELECT valor FROM quintavo_meta WHERE chave IN ('collator', 'icu') ORDER BY chave"),
                  (QStringList{NameCollation::Version(), NameCollation::LibraryVersion() + '/' + NameCollation::Version()}));
    }
}

// Enough names for many ranges, added in one transaction as an import adds them; then
// a band deleted and names renamed across the order, so that ranges split and join.
TEST_F(TableLayoutTest, NumbersHoldAcrossManyRanges)
{
    QStringList names;
    for (int i = 0; i < 6 * TableLayout::kRangeSize; ++i)
        names << QStringLiteral("Pessoa %1 %2").arg(QChar(u'A' + i % 26)).arg(i * 7919 % 100003);
    {
        // One statement serves all the inserts, so it is reset before each new binding.
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        db.InTransaction(QStringLiteral("import"), [&] {
            Statement insert(db.Handle(), ContactDb::kInsertContact);
            for (const QString& name : names) {
                insert.Reset();
                insert.BindContact(1, ContactNamed(name)).Step();
                ASSERT_EQ(insert.Result(), SQLITE_DONE);
            }
        });
    }
    {
        RawTable raw;
        ASSERT_EQ(raw.Execute("DELETE FROM contatos WHERE Nome >= 'Pessoa C' AND Nome < 'Pessoa K'"), SQLITE_OK);
    }
    // Mirrors the SQL band: letters C to J go, since "Pessoa C 5" sorts after "Pessoa C" and each
    // J name before "Pessoa K".
    names.removeIf(
        [](const QString& name) { return name >= QStringLiteral("Pessoa C") && name < QStringLiteral("Pessoa K"); });
    {
        TableSession session(table);
        // A renamed contact moves behind all the "Pessoa" names, so later numbers refer to the
        // order after the earlier renames. The old name is therefore read from the table at each
        // step.
        for (int number : {1, 1500, 3000, 4000}) {
            table.GoToNumber(number);
            const QString old = table.GetField(Field::Nome);
            table.BeginEdit();
            table.SetField(Field::Nome, QStringLiteral("Renomeado ") + old);
            table.PostRecord();
            names.replace(names.indexOf(old), QStringLiteral("Renomeado ") + old);
        }
    }
    const QStringList ordered = InCollationOrder(names);
    TableSession session(table);
    ASSERT_EQ(table.CountRecords(), ordered.size());
    for (int number = 1; number <= ordered.size(); number += 97) {
        table.GoToNumber(number);
        EXPECT_EQ(table.GetField(Field::Nome), ordered[number - 1]) << number;
        table.FindNearestName(ordered[number - 1]);
        EXPECT_EQ(table.CurrentNumber(), number);
    }
    // Steps of 97 can miss the last record, so it is checked on its own.
    table.GoToNumber(ordered.size());
    EXPECT_EQ(table.GetField(Field::Nome), ordered.last());
    RawTable raw;
    // A range may be empty, but may not exceed 2048 rows or go below zero.
    EXPECT_EQ(raw.Column("SELECT count(*) FROM contatos_faixas WHERE linhas > 2 * 1024 OR linhas < 0"),
              QStringList{QStringLiteral("0")});
}

// An import large enough to leave the count and the ranges to its end, into a table with
// names already: kept, it leaves them right and kept at every later insert again; thrown
// away, it leaves the table and their upkeep as they were.
TEST_F(TableLayoutTest, LargeImportKeepsCountAndRangesRight)
{
    QStringList names = kNames;
    Import(names, true);
    QStringList imported;
    for (int i = 0; i < 2 * TableLayout::kRangeSize + 100; ++i)
        imported << QStringLiteral("Importado %1 %2").arg(QChar(u'A' + i % 26)).arg(i * 7919 % 100003);
    Import(imported, false);
    ExpectNames(names);
    // Adds one name by plain SQL and to the expected list together; it shows whether single
    // inserts are counted again after an import.
    const auto insertByAnotherProgram = [&names](const QString& name) {
        RawTable raw;
        ASSERT_EQ(raw.Run(kPreviousInsert, {name}), SQLITE_DONE);
        names << name;
    };
    insertByAnotherProgram(QStringLiteral("Bruna Campos"));
    ExpectNames(names);
    // The same names can be added a second time only because the first import was thrown away;
    // otherwise they would be refused as repeats.
    Import(imported, true);
    names << imported;
    ExpectNames(names);
    insertByAnotherProgram(QStringLiteral("Carlos Mota"));
    ExpectNames(names);
}

// Once the largest rowid is taken, new rows get rowids drawn at random: a name repeated
// in the file is still traced to its first place, and one already in the table to none.
TEST_F(TableLayoutTest, RepeatedNameIsTracedWhateverRowidsTheImportGets)
{
    // The second value is the largest rowid SQLite allows. After 1000, new rows simply continue
    // from 1001.
    for (const char* lastRowid : {"1000", "9223372036854775807"}) {
        {
            RawTable raw;
            ASSERT_EQ(raw.Execute("DELETE FROM contatos"), SQLITE_OK);
            const QByteArray insert = QByteArray("INSERT INTO contatos (rowid, Nome, ChaveNome) VALUES (") + lastRowid +
                                      ", 'Zuleica', chave_pt('Zuleica'))";
            ASSERT_EQ(raw.Execute(insert.constData()), SQLITE_OK);
        }
        ContactImport import(false);
        ExchangeProblem problem;
        for (int i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(import.Add({QStringLiteral("linha %1").arg(i + 2), ContactNamed(kNames[i])}, problem),
                      ContactImport::Outcome::Added);
        // Expected places follow from index + 2: "Joana Dias" at index 8 gives "linha 10".
        // "Zuleica" was in the table before the import, so its message names no line.
        const struct {
            QString name;
            QString text;
        } repeats[] = {
            {QStringLiteral("Beatriz Lima"), QStringLiteral("o nome \"Beatriz Lima\" já aparece em linha 4")},
            {QStringLiteral("Joana Dias"), QStringLiteral("o nome \"Joana Dias\" já aparece em linha 10")},
            {QStringLiteral("Zélia Prado"), QStringLiteral("o nome \"Zélia Prado\" já aparece em linha 2")},
            {QStringLiteral("Zuleica"), QStringLiteral("o nome \"Zuleica\" já está cadastrado")},
        };
        // A refusal does not end the import; the next repeat goes to the same object.
        for (const auto& repeat : repeats) {
            ASSERT_EQ(import.Add({QStringLiteral("linha 99"), ContactNamed(repeat.name)}, problem),
                      ContactImport::Outcome::Refused);
            EXPECT_EQ(problem.text, repeat.text) << lastRowid;
        }
        import.Finish(false);
    }
}

TEST_F(TableLayoutTest, IdentityOutlivesRenameVacuumAndIsNeverGivenAgain)
{
    AddNames({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")});
    const QStringList before = Identities();
    {
        TableSession session(table);
        table.GoToNumber(1);
        table.BeginEdit();
        // The accent changes the name but not its place: it stays first, so number 2 is still
        // "Bruno".
        table.SetField(Field::Nome, QStringLiteral("Ána"));
        table.PostRecord();
        table.GoToNumber(2);
        table.DeleteCurrent();
    }
    // VACUUM may renumber rowids where a table has no integer primary key, so an identity tied to
    // the rowid would not survive it.
    ASSERT_EQ(RawTable().Execute("VACUUM"), SQLITE_OK);
    AddNames({QStringLiteral("Bruno")});
    // The order is again Ána, Bruno, Carla, so each index matches the same position in `before`.
    const QStringList after = Identities();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]) << "renamed";
    EXPECT_EQ(after[2], before[2]) << "untouched";
    EXPECT_NE(after[1], before[1]) << "deleted and added again";
}

// A rename to the decomposed-accent twin keeps the key, and must not leave the name
// for the next opening to mend.
TEST_F(TableLayoutTest, RenameToTheDecomposedTwinKeepsItsKey)
{
    AddNames(kNames);
    {
        TableSession session(table);
        table.FindNearestName(QStringLiteral("Érico Alves"));
        table.BeginEdit();
        table.SetField(Field::Nome, QStringLiteral("Érico Alves").normalized(QString::NormalizationForm_D));
        table.PostRecord();
    }
    // Read raw before ExpectNames opens the table, because that opening could fill in a missing
    // key and hide the failure.
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos WHERE ChaveNome IS NULL"), QStringList{QStringLiteral("0")});
    QStringList expected = kNames;
    expected.replace(expected.indexOf(QStringLiteral("Érico Alves")),
                     QStringLiteral("Érico Alves").normalized(QString::NormalizationForm_D));
    ExpectNames(expected);
}
