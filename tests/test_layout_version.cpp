#include "file_contents.h"
#include "previous_layout.h"
#include "raw_table.h"
#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"
#include "contact_import.h"
#include "contact_search.h"
#include "layout_version.h"
#include "name_collation.h"
#include "store_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

const QStringList kNames = {QStringLiteral("Zélia Prado"), QStringLiteral("Álvaro Reis"), QStringLiteral("Beatriz Lima"),
                            QStringLiteral("João Silva"), QStringLiteral("Érico Alves")};

QStringList InCollationOrder(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& left, const QString& right) { return NameCollation::Compare(left, right) < 0; });
    return names;
}

// Every table, index and trigger of the file, with each table's columns: what a program
// reading or writing the file by name meets.
QStringList LayoutOfTheFile()
{
    return RawTable().Column(
        "SELECT m.type || ' ' || m.name || ' ' || CASE WHEN m.type = 'table' THEN"
        " (SELECT group_concat(x, ', ') FROM (SELECT p.name || ' ' || p.type || ' ' || p.\"notnull\" || ' ' || p.pk"
        " || ' ' || coalesce(p.dflt_value, '') AS x FROM pragma_table_info(m.name) p ORDER BY p.cid))"
        " ELSE m.sql END FROM sqlite_schema m WHERE m.name NOT LIKE 'sqlite_%' ORDER BY m.type, m.name");
}

QString VersionOfTheFile()
{
    return RawTable().Column("PRAGMA user_version").value(0);
}

// The search index of version 2 taken away by SQL: a file as version 1 left it.
void Version1Layout()
{
    ASSERT_EQ(RawTable().Execute("DROP TRIGGER contatos_busca_inclusao; DROP TRIGGER contatos_busca_alteracao;"
                                 "DROP TRIGGER contatos_busca_exclusao; DROP TABLE contatos_busca;"
                                 "DROP TABLE contatos_busca_pendentes; PRAGMA user_version = 1"),
              SQLITE_OK);
}

// The keyed layout as a version that kept no layout version left it: the one the
// migrations start from, with the sync's tables only once it synced.
void UnversionedKeyedLayout(bool synced)
{
    Version1Layout();
    ASSERT_EQ(RawTable().Execute("DROP TABLE sincronia_vinculos; DROP TABLE sincronia_estado;"
                                 "DROP TABLE sincronia_listagem; PRAGMA user_version = 0"),
              SQLITE_OK);
    if (!synced)
        return;
    ASSERT_EQ(RawTable().Execute(kUnversionedSyncTables), SQLITE_OK);
    ASSERT_EQ(
        RawTable().Execute("INSERT INTO sincronia_vinculos SELECT Identidade, '/livro/1.vcf', 'uid-1', '\"e1\"', X'00', 0,"
                           " Nome, '', '', '', '', '', '', '', '', '' FROM contatos WHERE Nome = 'Beatriz Lima';"
                           "INSERT INTO sincronia_estado VALUES ('ultima', '2026-12-30');"
                           "INSERT INTO sincronia_listagem VALUES ('/livro/1.vcf', '\"e1\"', X'00')"),
        SQLITE_OK);
}

// Writes the file as the sqlite3 shell does, with nothing of this program registered.
void WriteWithTheShell(const char* sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {AppPaths::TableFile(), QString::fromUtf8(sql)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

// Stands in for a full disk in this process: no journal, so no write, can be made.
class FullDisk {
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{1, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
};

}  // namespace

class LayoutVersionTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        newLayout_ = LayoutOfTheFile();
    }

    void MakePreviousLayoutTable()
    {
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        RawTable raw;
        ASSERT_EQ(raw.Execute(kPreviousLayout), SQLITE_OK);
        ASSERT_EQ(raw.Run("INSERT INTO quintavo_meta (chave, valor) VALUES ('collator', ?1)", {NameCollation::Version()}),
                  SQLITE_DONE);
        for (const QString& name : kNames)
            ASSERT_EQ(raw.Run(kPreviousInsert, {name}), SQLITE_DONE);
    }

    struct FileOfNoVersion {
        const char* what;
        bool keyed;
        bool synced;
    };

    // The files a version without the layout version wrote.
    static constexpr FileOfNoVersion kFilesOfNoVersion[] = {
        {"the previous layout", false, false},
        {"the keyed layout, never synced", true, false},
        {"the keyed layout, synced", true, true},
    };

    // The table file replaced by one as `file` was left.
    void MakeFileOfNoVersion(const FileOfNoVersion& file)
    {
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        if (!file.keyed) {
            MakePreviousLayoutTable();
            return;
        }
        AddNames(kNames);
        UnversionedKeyedLayout(file.synced);
    }

    // Tries to add a contact; the store's text when it is refused.
    QString AddRefused(const QString& name)
    {
        try {
            AddNames({name});
        } catch (const StoreError& error) {
            return error.Text();
        }
        return {};
    }

    QStringList newLayout_;  // the layout of a new table file
};

TEST_F(LayoutVersionTest, ANewTableCarriesTheLatestVersion)
{
    EXPECT_GE(LayoutVersion::Latest(), 1);
    EXPECT_EQ(VersionOfTheFile(), QString::number(LayoutVersion::Latest()));
    for (const char* table : {"sincronia_vinculos", "sincronia_estado", "sincronia_listagem"})
        EXPECT_TRUE(newLayout_.join('\n').contains(QStringLiteral("table %1 ").arg(QLatin1String(table)))) << table;
}

// Migration 1 takes each file a version without the layout version wrote: its contacts,
// rowids and links kept, and its layout that of a new file.
TEST_F(LayoutVersionTest, MigrationOneTakesEveryFileOfNoVersion)
{
    for (const FileOfNoVersion& file : kFilesOfNoVersion) {
        SCOPED_TRACE(file.what);
        MakeFileOfNoVersion(file);
        ASSERT_EQ(VersionOfTheFile(), QStringLiteral("0"));
        const QStringList rows = RawTable().Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid");

        EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
        EXPECT_EQ(VersionOfTheFile(), QString::number(LayoutVersion::Latest()));
        EXPECT_EQ(LayoutOfTheFile(), newLayout_);
        RawTable raw;
        EXPECT_EQ(raw.Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid"), rows);
        EXPECT_EQ(raw.Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        if (file.synced) {
            EXPECT_EQ(raw.Column("SELECT v.href || ' ' || c.Nome FROM sincronia_vinculos v"
                                 " JOIN contatos c ON c.Identidade = v.identidade"),
                      QStringList{QStringLiteral("/livro/1.vcf Beatriz Lima")});
            EXPECT_EQ(raw.Column("SELECT valor FROM sincronia_estado"), QStringList{QStringLiteral("2026-12-30")});
            EXPECT_EQ(raw.Column("SELECT count(*) FROM sincronia_listagem"), QStringList{QStringLiteral("1")});
        }
    }
}

// The migrations of an opening are one transaction: one that fails halfway leaves the
// file as it was, previous layout and all.
TEST_F(LayoutVersionTest, AMigrationThatFailsLeavesTheFileAsItWas)
{
    MakePreviousLayoutTable();
    // The meta table refuses the collator's record, which the migration writes once the
    // rows have moved into the keyed table.
    ASSERT_EQ(RawTable().Execute("CREATE TRIGGER recusa BEFORE INSERT ON quintavo_meta WHEN NEW.chave = 'icu' BEGIN"
                                 " SELECT RAISE(ABORT, 'recusado'); END"),
              SQLITE_OK);
    const QByteArray before = ReadFile(AppPaths::TableFile());
    EXPECT_THROW(table.OpenTable(), StoreError);
    table.CloseTable();
    EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
    EXPECT_EQ(VersionOfTheFile(), QStringLiteral("0"));
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM pragma_table_info('contatos') WHERE name = 'ChaveNome'"),
              QStringList{QStringLiteral("0")});
}

// A file of a newer program is read as it is, in name order even where its keys need
// settling; every write is refused with the reason, and the file stays byte for byte.
TEST_F(LayoutVersionTest, ANewerLayoutIsReadAsItIsAndNeverWritten)
{
    AddNames(kNames);
    const QByteArray newer = "PRAGMA user_version = " + QByteArray::number(LayoutVersion::Latest() + 1);
    ASSERT_EQ(RawTable().Execute(newer.constData()), SQLITE_OK);
    ASSERT_EQ(RawTable().Run(kPreviousInsert, {QStringLiteral("Ana Costa")}), SQLITE_DONE);
    const QByteArray before = ReadFile(AppPaths::TableFile());

    EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames + QStringList{QStringLiteral("Ana Costa")}));
    const QString refused = AddRefused(QStringLiteral("Bruno Lima"));
    EXPECT_EQ(refused, QStringLiteral("Não foi possível gravar o registro \"Bruno Lima\": a tabela foi gravada por uma "
                                      "versão mais nova do Quintavo (estrutura %1; esta versão conhece até a %2) e aqui "
                                      "só pode ser lida")
                           .arg(LayoutVersion::Latest() + 1)
                           .arg(LayoutVersion::Latest()));
    {
        TableSession session(table);
        table.GoToNumber(1);
        EXPECT_THROW(table.DeleteCurrent(), StoreError);
        EXPECT_TRUE(table.NewerLayout());
    }
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    EXPECT_THROW(db.RequireKnownLayout(QStringLiteral("Não foi possível importar os contatos")), StoreError);
    EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
}

// A file that needs a migration on a disk that takes no write is read as the last layout
// has it, sync tables included, and the next opening that can write migrates it.
TEST_F(LayoutVersionTest, AFileThatNeedsAMigrationButCannotBeWrittenIsReadAsItIs)
{
    for (const FileOfNoVersion& file : kFilesOfNoVersion) {
        SCOPED_TRACE(file.what);
        MakeFileOfNoVersion(file);
        const QByteArray before = ReadFile(AppPaths::TableFile());
        {
            const FullDisk full;
            EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
            const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
            Statement links(db.Handle(),
                            "SELECT (SELECT count(*) FROM sincronia_vinculos) +"
                            " (SELECT count(*) FROM sincronia_estado) + (SELECT count(*) FROM sincronia_listagem)");
            ASSERT_TRUE(links.Step()) << links.Result();
            EXPECT_EQ(links.Int64(0), file.synced ? 3 : 0);
            EXPECT_EQ(db.WritesRefused(), std::optional(QStringLiteral("erro de leitura ou gravação no disco")));
            EXPECT_FALSE(db.NewerLayout());
            EXPECT_EQ(
                AddRefused(QStringLiteral("Bruno Lima")),
                QStringLiteral("Não foi possível gravar o registro \"Bruno Lima\": erro de leitura ou gravação no disco"));
        }
        EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
        EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
        EXPECT_EQ(VersionOfTheFile(), QString::number(LayoutVersion::Latest()));
        EXPECT_EQ(LayoutOfTheFile(), newLayout_);
    }
}

// Contacts with addresses, cities and the letters the search folds.
class SearchIndexTest : public LayoutVersionTest {
protected:
    void AddContacts()
    {
        const QStringList rows[] = {
            {QStringLiteral("João Silva"), QStringLiteral("Curitiba"), QStringLiteral("joao@exemplo.com")},
            {QStringLiteral("Ana Costa"), QStringLiteral("Recife"), QStringLiteral("ana@exemplo.com")},
            {QStringLiteral("Bruno Dias"), QStringLiteral("Curitiba"), QString()},
            {QStringLiteral("Zélia Prado"), QStringLiteral("São Paulo"), QStringLiteral("zelia@exemplo.com")},
            {QStringLiteral("Straße Müller"), QStringLiteral("Porto Alegre"), QStringLiteral("mueller@exemplo.com")},
            {QStringLiteral("Carla \"Aspas\" Reis"), QStringLiteral("Natal"), QStringLiteral("carla@exemplo.com")},
        };
        TableSession session(table);
        for (const QStringList& row : rows) {
            table.BeginInsert();
            table.SetField(Field::Nome, row[0]);
            table.SetField(Field::Cidade, row[1]);
            table.SetField(Field::IMeio, row[2]);
            table.PostRecord();
        }
    }

    static QStringList Found(const QString& text)
    {
        QStringList names;
        SearchContactsWithEmail(text, [&](const Contact& contact) { names << contact[Field::Nome]; });
        return names;
    }

    // What the search finds, against every contact with an address checked one by one.
    void ExpectEveryTextFoundAsByAFullScan()
    {
        for (const char* text :
             {"JOAO", "curitiba", "jo", "SAO PAULO", "\"aspas", "strasse", "straße", "exemplo", "a r", "ã", "nada disso"}) {
            SCOPED_TRACE(text);
            const ContactSearch search(QString::fromUtf8(text));
            QStringList expected;
            TableSession session(table);
            for (int number = 1; number <= table.CountRecords(); ++number) {
                table.GoToNumber(number);
                Contact contact;
                for (Field field : kAllFields)
                    contact[field] = table.GetField(field);
                if (!contact[Field::IMeio].isEmpty() && search.Matches(contact))
                    expected << contact[Field::Nome];
            }
            table.CloseTable();
            EXPECT_EQ(Found(QString::fromUtf8(text)), expected);
        }
        EXPECT_EQ(Found(QStringLiteral("JOAO")), QStringList{QStringLiteral("João Silva")});
    }

    static QString Pending() { return RawTable().Column("SELECT count(*) FROM contatos_busca_pendentes").value(0); }
    static QString Segments() { return RawTable().Column("SELECT count(DISTINCT segid) FROM contatos_busca_idx").value(0); }
    // Entries of the index that name another contact than the one under their rowid, or none.
    static QString EntriesOfOtherContacts()
    {
        return RawTable()
            .Column("SELECT count(*) FROM contatos_busca b LEFT JOIN contatos c ON c.rowid = b.rowid"
                    " WHERE b.identidade IS NOT c.Identidade")
            .value(0);
    }

    // Contacts "Pessoa 0" onwards with the addresses p0@exemplo.com onwards, every seventh
    // in Curitiba and the others in Recife, added in one transaction as another program's
    // import would add them: all of them pending.
    static void AddPeople(int count)
    {
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        db.InTransaction(QStringLiteral("import"), [&] {
            Statement insert(db.Handle(), ContactDb::kInsertContact);
            for (int i = 0; i < count; ++i) {
                Contact contact = ContactNamed(QStringLiteral("Pessoa %1").arg(i));
                contact[Field::Cidade] = i % 7 ? QStringLiteral("Recife") : QStringLiteral("Curitiba");
                contact[Field::IMeio] = QStringLiteral("p%1@exemplo.com").arg(i);
                insert.Reset();
                insert.BindContact(1, contact).Step();
                ASSERT_EQ(insert.Result(), SQLITE_DONE);
            }
        });
    }

    // What the search finds for the text, against every contact with an address read
    // from the file and checked by ContactSearch, in any order.
    static void ExpectFoundAsByAFullScan(const QString& text)
    {
        SCOPED_TRACE(text.toStdString());
        QByteArray fields;
        for (Field field : kAllFields)
            fields += (fields.isEmpty() ? "" : " || char(31) || ") + FieldName(field).toLatin1();
        const QByteArray sql = "SELECT " + fields + " FROM contatos WHERE IMeio <> ''";
        const ContactSearch search(text);
        QStringList expected;
        for (const QString& row : RawTable().Column(sql.constData())) {
            const QStringList values = row.split(QChar(31));
            Contact contact;
            for (int i = 0; i < kFieldCount; ++i)
                contact[kAllFields[i]] = values.value(i);
            if (search.Matches(contact))
                expected << contact[Field::Nome];
        }
        QStringList found = Found(text);
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected);
    }
};

// Migration 2 lists every contact of a version 1 file as pending; the first search folds
// them into the index, and finds what a search of every contact finds.
TEST_F(SearchIndexTest, MigrationTwoIndexesEveryContactForTheSearch)
{
    AddContacts();
    Version1Layout();
    ASSERT_EQ(RawTable().Execute(kUnversionedSyncTables), SQLITE_OK);
    const QStringList rows = RawTable().Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid");
    {
        TableSession session(table);
    }
    EXPECT_EQ(VersionOfTheFile(), QStringLiteral("2"));
    EXPECT_EQ(LayoutOfTheFile(), newLayout_);
    EXPECT_EQ(Pending(), QStringLiteral("6"));
    EXPECT_EQ(RawTable().Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid"), rows);
    ExpectEveryTextFoundAsByAFullScan();
    EXPECT_EQ(Pending(), QStringLiteral("0"));
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos_busca"), QStringList{QStringLiteral("6")});
}

// The triggers are plain SQL: the sqlite3 shell, which has none of this program's
// functions, writes the file, and what it changed is found by the next search.
TEST_F(SearchIndexTest, WhatAnotherProgramWritesIsFoundByTheNextSearch)
{
    AddContacts();
    ExpectEveryTextFoundAsByAFullScan();
    // Without the collation of the names, the shell picks contacts by their addresses.
    WriteWithTheShell("UPDATE contatos SET Cidade = 'Curitiba' WHERE IMeio = 'ana@exemplo.com';"
                      "UPDATE contatos SET Cidade = 'Manaus' WHERE IMeio = 'joao@exemplo.com';"
                      "DELETE FROM contatos WHERE IMeio = 'zelia@exemplo.com';");
    ASSERT_EQ(RawTable().Run(kPreviousInsert, {QStringLiteral("Joana Curitibana")}), SQLITE_DONE);
    ASSERT_EQ(RawTable().Execute("UPDATE contatos SET IMeio = 'joana@exemplo.com' WHERE Nome = 'Joana Curitibana'"),
              SQLITE_OK);
    EXPECT_EQ(Pending(), QStringLiteral("3"));
    EXPECT_EQ(Found(QStringLiteral("curitiba")),
              (QStringList{QStringLiteral("Ana Costa"), QStringLiteral("Joana Curitibana")}));
    ExpectEveryTextFoundAsByAFullScan();
    EXPECT_EQ(RawTable().Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos_busca"), RawTable().Column("SELECT count(*) FROM contatos"));
}

// Where the index cannot be written, the pending contacts are read as they are: a
// version 1 file, all of whose contacts are pending, and a file with changes pending.
TEST_F(SearchIndexTest, WhereTheIndexCannotBeWrittenThePendingContactsAreReadAsTheyAre)
{
    AddContacts();
    Found(QStringLiteral("JOAO"));
    ASSERT_EQ(RawTable().Execute("UPDATE contatos SET Cidade = 'Curitiba' WHERE Nome = 'Ana Costa'"), SQLITE_OK);
    for (const bool version1 : {false, true}) {
        SCOPED_TRACE(version1 ? "version 1" : "changes pending");
        if (version1)
            Version1Layout();
        const QByteArray before = ReadFile(AppPaths::TableFile());
        const FullDisk full;
        EXPECT_EQ(Found(QStringLiteral("curitiba")), (QStringList{QStringLiteral("Ana Costa"), QStringLiteral("João Silva")}));
        ExpectEveryTextFoundAsByAFullScan();
        EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
    }
}

// A VACUUM may give the contacts new rowids, under the index's old ones; new rowids set
// by the shell stand in for it. The search sees it by the identities, and builds the
// index again, or reads every contact where it cannot.
TEST_F(SearchIndexTest, ContactsGivenNewRowidsMisleadNoSearch)
{
    AddContacts();
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "index built again" : "every contact read");
        Found(QStringLiteral("JOAO"));
        // The rowids in reverse order: each entry of the index names another contact.
        const QByteArray ends = RawTable().Column("SELECT max(rowid) + min(rowid) FROM contatos").value(0).toLatin1();
        const QByteArray reverse = "UPDATE contatos SET Cidade = 'Curitiba' WHERE IMeio = 'zelia@exemplo.com';"
                                   "UPDATE contatos SET rowid = -rowid; UPDATE contatos SET rowid = " +
                                   ends + " + rowid;";
        WriteWithTheShell(reverse.constData());
        const QByteArray moved = ReadFile(AppPaths::TableFile());
        std::optional<FullDisk> full;
        if (!writable)
            full.emplace();
        ExpectEveryTextFoundAsByAFullScan();
        EXPECT_EQ(ReadFile(AppPaths::TableFile()) == moved, !writable);
    }
}

// After an import of more contacts than a search folds, each search folds one batch of
// them and reads the rest as they are: every search finds what a search of every contact
// finds, and the following searches fold the rest and merge the index into one piece.
TEST_F(SearchIndexTest, ManyPendingContactsAreFoldedABatchPerSearch)
{
    AddContacts();
    const int added = 2 * kContactsFoldedPerSearch + 500;
    AddPeople(added);
    const QString first = QStringLiteral("Pessoa 0");
    const QString last = QStringLiteral("Pessoa %1").arg(added - 1);
    // João Silva and every seventh of the added; Bruno Dias has no address.
    const qsizetype inCuritiba = 1 + (added + 6) / 7;
    const auto expectEveryTextFound = [&] {
        EXPECT_EQ(Found(QStringLiteral("curitiba")).size(), inCuritiba);
        EXPECT_EQ(Found(last), QStringList{last});
        EXPECT_EQ(Found(QStringLiteral("JOAO")), QStringList{QStringLiteral("João Silva")});
        EXPECT_EQ(Found(QStringLiteral("pessoa 0")), QStringList{first});
    };
    int pending = 6 + added;
    for (int search = 0; pending > 0 && search < 4; ++search) {
        SCOPED_TRACE(pending);
        // The last contacts added are pending until the last batch.
        EXPECT_EQ(Found(last), QStringList{last});
        pending = std::max(0, pending - kContactsFoldedPerSearch);
        EXPECT_EQ(Pending(), QString::number(pending));
        EXPECT_EQ(Found(QStringLiteral("curitiba")).size(), inCuritiba);
        pending = std::max(0, pending - kContactsFoldedPerSearch);
        EXPECT_EQ(Pending(), QString::number(pending));
    }
    EXPECT_EQ(Pending(), QStringLiteral("0"));
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos_busca"), RawTable().Column("SELECT count(*) FROM contatos"));
    for (int search = 0; Segments() != QStringLiteral("1") && search < 50; ++search)
        expectEveryTextFound();
    EXPECT_EQ(Segments(), QStringLiteral("1"));
    expectEveryTextFound();
    EXPECT_EQ(RawTable().Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
}

// Contacts changed or deleted while a fold is half done, some of them already folded and
// some still pending: every search finds them by their new texts alone, deleted ones
// never, until the index holds every contact.
TEST_F(SearchIndexTest, ContactsChangedBetweenPartialFoldsAreFoundByTheirNewTextsOnly)
{
    AddContacts();
    const int added = kContactsFoldedPerSearch + kContactsFoldedPerSearch / 2;
    AddPeople(added);
    Found(QStringLiteral("nada disso"));
    ASSERT_NE(Pending(), QStringLiteral("0"));
    // Pessoa 7 and the first ones were folded by that search; the last ones are pending.
    const int pendingInCuritiba = (added - 10) / 7 * 7;
    const QByteArray changes = "UPDATE contatos SET Cidade = 'Manaus' WHERE IMeio IN ('p7@exemplo.com', 'p" +
                               QByteArray::number(pendingInCuritiba) +
                               "@exemplo.com');"
                               "UPDATE contatos SET IMeio = 'nova1@outro.org' WHERE IMeio = 'p1@exemplo.com';"
                               "UPDATE contatos SET IMeio = 'nova2@outro.org' WHERE IMeio = 'p" +
                               QByteArray::number(added - 2) +
                               "@exemplo.com';"
                               "DELETE FROM contatos WHERE IMeio IN ('p3@exemplo.com', 'p" +
                               QByteArray::number(added - 3) + "@exemplo.com');";
    ASSERT_EQ(RawTable().Execute(changes.constData()), SQLITE_OK);
    const QStringList texts = {QStringLiteral("manaus"),
                               QStringLiteral("curitiba"),
                               QStringLiteral("recife"),
                               QStringLiteral("p7@exemplo.com"),
                               QStringLiteral("p1@exemplo.com"),
                               QStringLiteral("nova1@outro"),
                               QStringLiteral("p%1@exemplo.com").arg(added - 2),
                               QStringLiteral("nova2@outro"),
                               QStringLiteral("p3@exemplo.com"),
                               QStringLiteral("p%1@exemplo.com").arg(added - 3),
                               QStringLiteral("Pessoa %1").arg(added - 3),
                               QStringLiteral("outro.org")};
    const auto expectEveryTextFound = [&] {
        for (const QString& text : texts)
            ExpectFoundAsByAFullScan(text);
    };
    expectEveryTextFound();
    EXPECT_EQ(Found(QStringLiteral("manaus")).size(), 2);
    EXPECT_EQ(Found(QStringLiteral("outro.org")).size(), 2);
    EXPECT_TRUE(Found(QStringLiteral("p3@exemplo.com")).isEmpty());
    EXPECT_TRUE(Found(QStringLiteral("p%1@exemplo.com").arg(added - 2)).isEmpty());
    for (int search = 0; (Pending() != QStringLiteral("0") || Segments() != QStringLiteral("1")) && search < 20; ++search)
        expectEveryTextFound();
    EXPECT_EQ(Pending(), QStringLiteral("0"));
    EXPECT_EQ(Segments(), QStringLiteral("1"));
    expectEveryTextFound();
    EXPECT_EQ(EntriesOfOtherContacts(), QStringLiteral("0"));
}

// An import leaves what it adds pending, for the searches to fold, as an import with the
// fold costs three times as long: the searches after it find the contacts all the same,
// and once folded, a card's UID, which becomes the contact's identity after the insert,
// is the identity its entry keeps. An import thrown away leaves only what was pending.
TEST_F(SearchIndexTest, AnImportsContactsAreFoundBeforeAndAfterTheirFold)
{
    AddContacts();
    Found(QStringLiteral("nada disso"));
    ASSERT_EQ(RawTable().Execute("UPDATE contatos SET Cidade = 'Curitiba' WHERE Nome = 'Ana Costa'"), SQLITE_OK);
    const auto import = [](const QStringList& names, bool keep) {
        ContactImport import(false);
        ExchangeProblem problem;
        for (const QString& name : names) {
            Contact contact = ContactNamed(name);
            contact[Field::Cidade] = QStringLiteral("Curitiba");
            contact[Field::IMeio] = QStringLiteral("%1@importado.org").arg(name.size());
            const PlacedContact placed{QStringLiteral("linha 2"), contact, QStringLiteral("urn:uuid:%1").arg(name.size())};
            ASSERT_EQ(import.Add(placed, problem), ContactImport::Outcome::Added) << problem.text.toStdString();
        }
        import.Finish(keep);
    };
    import({QStringLiteral("Sônia Prates"), QStringLiteral("Tânia Melo")}, false);
    EXPECT_EQ(Pending(), QStringLiteral("1"));
    import({QStringLiteral("Vânia Lobo"), QStringLiteral("Otávio Luzia")}, true);
    EXPECT_EQ(Pending(), QStringLiteral("3"));
    ExpectFoundAsByAFullScan(QStringLiteral("importado"));
    EXPECT_EQ(Pending(), QStringLiteral("0"));
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos_busca"), RawTable().Column("SELECT count(*) FROM contatos"));
    EXPECT_EQ(RawTable().Column("SELECT Identidade FROM contatos WHERE Nome = 'Vânia Lobo'"),
              QStringList{QStringLiteral("urn:uuid:10")});
    EXPECT_EQ(EntriesOfOtherContacts(), QStringLiteral("0"));
    for (const char* text : {"curitiba", "importado", "VANIA", "sonia"})
        ExpectFoundAsByAFullScan(QString::fromUtf8(text));
    EXPECT_EQ(Found(QStringLiteral("importado")), (QStringList{QStringLiteral("Otávio Luzia"), QStringLiteral("Vânia Lobo")}));
}

// Rowids that no entry of the index had, as after a VACUUM of a table that lost
// contacts: the entries left under rowids without a contact are taken away, and the
// index comes to hold each contact once, under its own rowid.
TEST_F(SearchIndexTest, EntriesOfRowidsWithoutAContactAreTakenAway)
{
    AddContacts();
    Found(QStringLiteral("nada disso"));
    WriteWithTheShell("UPDATE contatos SET rowid = rowid + 1000;");
    ExpectEveryTextFoundAsByAFullScan();
    for (int search = 0; Pending() != QStringLiteral("0") && search < 5; ++search)
        ExpectEveryTextFoundAsByAFullScan();
    EXPECT_EQ(RawTable().Column("SELECT count(*) FROM contatos_busca"), RawTable().Column("SELECT count(*) FROM contatos"));
    EXPECT_EQ(EntriesOfOtherContacts(), QStringLiteral("0"));
}
