#include "file_contents.h"
#include "previous_layout.h"
#include "raw_table.h"
#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"
#include "layout_version.h"
#include "name_collation.h"
#include "store_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <csignal>
#include <functional>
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

// The keyed layout as a version that kept no layout version left it: the one the
// migrations start from, with the sync's tables only once it synced.
void UnversionedKeyedLayout(bool synced)
{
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
    const std::pair<const char*, std::function<void()>> files[] = {
        {"the previous layout", [&] { MakePreviousLayoutTable(); }},
        {"the keyed layout, never synced",
         [&] {
             AddNames(kNames);
             UnversionedKeyedLayout(false);
         }},
        {"the keyed layout, synced",
         [&] {
             AddNames(kNames);
             UnversionedKeyedLayout(true);
         }},
    };
    for (const auto& [what, make] : files) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        make();
        ASSERT_EQ(VersionOfTheFile(), QStringLiteral("0"));
        const QStringList rows = RawTable().Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid");

        EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
        EXPECT_EQ(VersionOfTheFile(), QStringLiteral("1"));
        EXPECT_EQ(LayoutOfTheFile(), newLayout_);
        RawTable raw;
        EXPECT_EQ(raw.Column("SELECT rowid || ' ' || Nome FROM contatos ORDER BY rowid"), rows);
        EXPECT_EQ(raw.Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        if (std::string(what) == "the keyed layout, synced") {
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
    const std::pair<const char*, std::function<void()>> files[] = {
        {"the previous layout", [&] { MakePreviousLayoutTable(); }},
        {"the keyed layout, never synced",
         [&] {
             AddNames(kNames);
             UnversionedKeyedLayout(false);
         }},
    };
    for (const auto& [what, make] : files) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        make();
        const QByteArray before = ReadFile(AppPaths::TableFile());
        {
            const FullDisk full;
            EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
            const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
            Statement links(db.Handle(),
                            "SELECT (SELECT count(*) FROM sincronia_vinculos) +"
                            " (SELECT count(*) FROM sincronia_estado) + (SELECT count(*) FROM sincronia_listagem)");
            ASSERT_TRUE(links.Step()) << links.Result();
            EXPECT_EQ(links.Int64(0), 0);
            EXPECT_EQ(db.WritesRefused(), std::optional(QStringLiteral("erro de leitura ou gravação no disco")));
            EXPECT_FALSE(db.NewerLayout());
            EXPECT_EQ(
                AddRefused(QStringLiteral("Bruno Lima")),
                QStringLiteral("Não foi possível gravar o registro \"Bruno Lima\": erro de leitura ou gravação no disco"));
        }
        EXPECT_EQ(ReadFile(AppPaths::TableFile()), before);
        EXPECT_EQ(NamesInOrder(), InCollationOrder(kNames));
        EXPECT_EQ(VersionOfTheFile(), QStringLiteral("1"));
        EXPECT_EQ(LayoutOfTheFile(), newLayout_);
    }
}
