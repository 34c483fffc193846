#include "isolated_folders.h"

#include "app_paths.h"

#include <QFile>
#include <QProcess>

namespace {

struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

class Admin : public IsolatedFolders {
protected:
    AdminRun RunAdmin(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString Fixture(const char* name) { return QStringLiteral(QUINTAVO_FIXTURES "/store/") + QLatin1String(name); }

    QStringList ExportedNames()
    {
        const AdminRun run = RunAdmin({QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        QStringList names;
        for (const QString& line : run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            names << line.section(QLatin1Char(','), 0, 0);
        return names;
    }
};

}  // namespace

TEST_F(Admin, InitCreatesTheTableOnceAndRefusesToTouchIt)
{
    EXPECT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    EXPECT_TRUE(QFile::exists(AppPaths::TableFile()));
    const AdminRun again = RunAdmin({QStringLiteral("init")});
    EXPECT_NE(again.status, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já existe"))) << again.err.toStdString();
    EXPECT_TRUE(ExportedNames().isEmpty());
}

TEST_F(Admin, ImportThenExportGivesNamesInPortugueseOrder)
{
    RunAdmin({QStringLiteral("init")});
    const AdminRun import = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_EQ(import.status, 0) << import.err.toStdString();
    EXPECT_EQ(ExportedNames(),
              (QStringList{QStringLiteral("Álvaro Reis"), QStringLiteral("Alvaro Souza"), QStringLiteral("Beatriz Lima"),
                           QStringLiteral("Cecília Matos"), QStringLiteral("Érico Alves"), QStringLiteral("Joana Dias"),
                           QStringLiteral("João Silva"), QStringLiteral("Otávio Nunes"), QStringLiteral("Zélia Prado")}));
    const AdminRun exported = RunAdmin({QStringLiteral("export")});
    EXPECT_TRUE(exported.out.contains(QStringLiteral("\"Rua Dois 2\nBloco B\"")));
    EXPECT_TRUE(exported.out.contains(QStringLiteral("\"Rua \"\"Nova\"\" 7\"")));
}

TEST_F(Admin, ImportWithADuplicateImportsNothing)
{
    RunAdmin({QStringLiteral("init")});
    RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    const AdminRun duplicate = RunAdmin({QStringLiteral("import"), Fixture("duplicado_decomposto.csv")});
    EXPECT_NE(duplicate.status, 0);
    EXPECT_TRUE(duplicate.err.contains(QStringLiteral("linha 3"))) << duplicate.err.toStdString();
    EXPECT_EQ(ExportedNames().size(), 9);
    EXPECT_FALSE(ExportedNames().contains(QStringLiteral("Ana Costa")));
    const AdminRun twice = RunAdmin({QStringLiteral("import"), Fixture("nove_contatos.csv")});
    EXPECT_NE(twice.status, 0);
    EXPECT_EQ(twice.err.count(QStringLiteral("já está cadastrado")), 9);
}

TEST_F(Admin, CommandsWithoutATableOrWithBadArgumentsFail)
{
    const AdminRun noTable = RunAdmin({QStringLiteral("export")});
    EXPECT_EQ(noTable.status, 1);
    EXPECT_TRUE(noTable.err.contains(QStringLiteral("não existe"))) << noTable.err.toStdString();
    EXPECT_EQ(RunAdmin({QStringLiteral("frobnicate")}).status, 2);
    EXPECT_EQ(RunAdmin({}).status, 2);
    RunAdmin({QStringLiteral("init")});
    EXPECT_EQ(RunAdmin({QStringLiteral("import"), Scratch() + QStringLiteral("/nada.csv")}).status, 1);
}
