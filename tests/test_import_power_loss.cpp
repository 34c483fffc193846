#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"
#include "import_command.h"
#include "power_loss_tally.h"
#include "power_loss_vfs.h"
#include "store_error.h"

#include <QDir>
#include <QFile>

#include <set>

namespace {

constexpr int kRounds = 300;
constexpr int kImported = 1000;
const QString kTableFile = QStringLiteral("quintavo.db");
const QStringList kEarlier{QStringLiteral("Ana Souza"), QStringLiteral("Bruno Lima"), QStringLiteral("Carla Dias")};
const QString kAddedAfter = QStringLiteral("Depois da Importação");

QString ImportedName(int number)
{
    return QStringLiteral("Importado %1").arg(number, 4, 10, QLatin1Char('0'));
}

std::set<QString> Names(const ContactDb& db)
{
    std::set<QString> names;
    Statement select(db.Handle(), "SELECT Nome FROM contatos");
    while (select.Step())
        names.insert(select.Text(0));
    return names;
}

// The contacts lost: an earlier one missing, an imported one missing when the import
// said it was done or when some of the others are there (all or none), and a contact
// nobody added. The contact added after the import may be there or not.
int Losses(const std::set<QString>& found, bool reportedDone)
{
    int earlier = 0;
    for (const QString& name : kEarlier)
        earlier += found.count(name) ? 1 : 0;
    int imported = 0;
    for (int number = 0; number < kImported; ++number)
        imported += found.count(ImportedName(number)) ? 1 : 0;
    const int missing = reportedDone || imported > 0 ? kImported - imported : 0;
    const int strangers = static_cast<int>(found.size()) - earlier - imported - (found.count(kAddedAfter) ? 1 : 0);
    return static_cast<int>(kEarlier.size()) - earlier + missing + strangers;
}

class ImportPowerLoss : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        AddNames(kEarlier);
        QFile file(CsvFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio\n");
        for (int number = 0; number < kImported; ++number)
            file.write(QStringLiteral("%1,Rua %2,Centro,Recife,PE,50000-000,81 3333-%2,,,\n")
                           .arg(ImportedName(number))
                           .arg(number, 4, 10, QLatin1Char('0'))
                           .toUtf8());
    }

    QString CsvFile() const { return Scratch() + QStringLiteral("/contatos.csv"); }

    // Runs the admin's import as the user does; whether it said the contacts were imported.
    bool Import()
    {
        QString messages;
        QTextStream err(&messages);
        try {
            const int status = ImportFile(CsvFile(), false, err);
            err.flush();
            EXPECT_EQ(status == 0, messages.contains(QStringLiteral("1000 contatos importados"))) << messages.toStdString();
            return status == 0;
        } catch (const StoreError&) {
            return false;
        }
    }

    // Imports, and adds a contact after the import, so that the power may also go once
    // the import has said it is done.
    bool ImportThenAdd()
    {
        const bool done = Import();
        try {
            AddNames({kAddedAfter});
        } catch (const StoreError&) {
        }
        return done;
    }

    // Puts the files the power loss left in a folder of their own and counts what the
    // table there lost.
    void CountRound(PowerLossTally& tally, const QString& folder, const std::map<QString, QByteArray>& left, bool reportedDone)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteFilesInto(left, folder);
        {
            const std::optional<ContactDb> db = OpenIntactTable(folder, kTableFile);
            const int lost = db ? Losses(Names(*db), reportedDone) : 0;
            EXPECT_EQ(lost, 0) << (reportedDone ? "reported done" : "reported failed");
            tally.Count(lost, !db);
        }
        QDir(folder).removeRecursively();
    }
};

TEST_F(ImportPowerLoss, AnImportOutlivesAPowerLossWholeOrNotAtAll)
{
    int changes = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_TRUE(ImportThenAdd());
        changes = uncut.Changes();
    }
    PowerLossTally tally(QStringLiteral("import"));
    SCOPED_TRACE(tally.Figures().toStdString());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto after =
            RunWithPowerCutAt(tally.RoundSeed(round), tally.CutPoint(changes), [&](PowerLossVfs&) { return ImportThenAdd(); });
        EXPECT_TRUE(after.cutWhileRunning);
        CountRound(tally, Scratch() + QStringLiteral("/round-%1").arg(round), after.left, after.result);
    }
    ReportTally(tally);
}

TEST_F(ImportPowerLoss, AnImportWhoseSyncFailsIsAnErrorNeverASuccess)
{
    int syncs = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_TRUE(Import());
        syncs = uncut.Syncs();
    }
    ASSERT_GT(syncs, 0);
    PowerLossTally tally(QStringLiteral("import, failing sync"));
    for (int sync = 1; sync <= syncs; ++sync) {
        SCOPED_TRACE(sync);
        const auto after = RunWithSyncFailing(tally.RoundSeed(sync), sync, [&](PowerLossVfs&) { return Import(); });
        EXPECT_FALSE(after.result) << "the import said it was done although a sync failed";
        CountRound(tally, Scratch() + QStringLiteral("/sync-%1").arg(sync), after.left, after.result);
    }
    ReportTally(tally);
}

}  // namespace
