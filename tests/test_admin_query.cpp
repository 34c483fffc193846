#include "admin_text_run.h"
#include "isolated_folders.h"
#include "previous_layout.h"
#include "raw_table.h"

#include "layout_version.h"

#include <sqlite3.h>

#include <QFile>
#include <QProcess>

namespace {

class AdminQuery : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        const QString csv = Scratch() + QStringLiteral("/contatos.csv");
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nome,Cidade,IMeio\r\n"
                   "João Silva,Curitiba,joao@exemplo.com.br\r\n"
                   "Ana Costa,Recife,\"ana@exemplo.com, ana.costa@trabalho.exemplo\"\r\n"
                   "Bruno Dias,Curitiba,\r\n"
                   "\"Carla\tTab\",\"Rio\nde Janeiro\",carla@exemplo.com\r\n");
        file.close();
        const AdminRun import = RunAdmin({QStringLiteral("import"), csv});
        ASSERT_EQ(import.status, 0) << import.err.toStdString();
    }

    AdminRun Query(const QStringList& arguments) { return RunAdmin(QStringList{QStringLiteral("query")} << arguments); }
};

}  // namespace

// As mutt reads it: a status line, then "address TAB name TAB city" per address; a
// contact without an address has nothing to offer a mail client.
TEST_F(AdminQuery, AnswersInTheMailClientsFormat)
{
    const AdminRun city = Query({QStringLiteral("curitiba")});
    EXPECT_EQ(city.status, 0) << city.err.toStdString();
    QStringList lines = city.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << city.out.toStdString();
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\t'))) << "the first line is the status";
    EXPECT_EQ(lines[1], QStringLiteral("joao@exemplo.com.br\tJoão Silva\tCuritiba"));
    EXPECT_TRUE(lines[2].isEmpty());

    const AdminRun name = Query({QStringLiteral("JOAO")});
    EXPECT_EQ(name.status, 0);
    EXPECT_TRUE(name.out.contains(QStringLiteral("joao@exemplo.com.br\tJoão Silva\tCuritiba\n")));

    const AdminRun two = Query({QStringLiteral("ana")});
    EXPECT_EQ(two.out.split(QLatin1Char('\n')).mid(1),
              (QStringList{QStringLiteral("ana@exemplo.com\tAna Costa\tRecife"),
                           QStringLiteral("ana.costa@trabalho.exemplo\tAna Costa\tRecife"), QString()}))
        << "one line per address";
}

TEST_F(AdminQuery, NothingFoundEndsWithOneAndTheStatusLineCanBeLeftOut)
{
    const AdminRun none = Query({QStringLiteral("Manaus")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out.count(QLatin1Char('\n')), 1) << none.out.toStdString();
    EXPECT_TRUE(none.err.isEmpty()) << none.err.toStdString();

    const AdminRun bare = Query({QStringLiteral("--no-status-line"), QStringLiteral("recife")});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, QStringLiteral("ana@exemplo.com\tAna Costa\tRecife\nana.costa@trabalho.exemplo\tAna Costa\tRecife\n"));
    EXPECT_EQ(Query({}).status, 2);
    EXPECT_EQ(Query({QStringLiteral("a"), QStringLiteral("b")}).status, 2);
}

// A tab or a line break stored in a field would start a column or a line of its own.
TEST_F(AdminQuery, TabsAndLineBreaksInFieldsStayInTheirColumn)
{
    const AdminRun carla = Query({QStringLiteral("--no-status-line"), QStringLiteral("carla")});
    EXPECT_EQ(carla.out, QStringLiteral("carla@exemplo.com\tCarla Tab\tRio de Janeiro\n"));
}

// A table that is read without being written (a newer program's, or one that needs
// settling on a disk that takes no write) refuses writes to the connection's temporary
// tables as well: the query answers from it all the same.
TEST_F(AdminQuery, ATableReadWithoutBeingWrittenIsQueriedAllTheSame)
{
    const QByteArray newer = "PRAGMA user_version = " + QByteArray::number(LayoutVersion::Latest() + 1);
    ASSERT_EQ(RawTable().Execute(newer.constData()), SQLITE_OK);
    ASSERT_EQ(RawTable().Run(kPreviousInsert, {QStringLiteral("Zélia Prado")}), SQLITE_DONE);
    ASSERT_EQ(RawTable().Execute("UPDATE contatos SET Cidade = 'Curitiba', IMeio = 'zelia@exemplo.com'"
                                 " WHERE Nome = 'Zélia Prado'"),
              SQLITE_OK);
    const AdminRun city = Query({QStringLiteral("--no-status-line"), QStringLiteral("CURITIBA")});
    EXPECT_EQ(city.status, 0) << city.err.toStdString();
    EXPECT_EQ(city.out,
              QStringLiteral("joao@exemplo.com.br\tJoão Silva\tCuritiba\nzelia@exemplo.com\tZélia Prado\tCuritiba\n"));
}
