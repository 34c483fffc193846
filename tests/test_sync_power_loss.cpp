#include "isolated_folders.h"
#include "side_environment.h"

#include "carddav_server.h"
#include "contact_db.h"
#include "dav_client.h"
#include "multistatus.h"
#include "power_loss_tally.h"
#include "power_loss_vfs.h"
#include "store_error.h"
#include "sync_engine.h"
#include "sync_error.h"
#include "sync_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <map>
#include <memory>

namespace {

constexpr int kRounds = 300;
const QString kTableFile = QStringLiteral("quintavo.db");
using Rows = std::map<QString, QString>;

Rows Select(const ContactDb& db, const char* sql)
{
    Rows rows;
    Statement select(db.Handle(), sql);
    while (select.Step())
        rows[select.Text(0)] = select.Text(1);
    return rows;
}

// Each contact's name and phone.
Rows Contents(const ContactDb& db)
{
    return Select(db, "SELECT Nome, Fone FROM contatos");
}

// Each link's name and phone, as the last sync left the card.
Rows Links(const ContactDb& db)
{
    return Select(db, "SELECT Nome, Fone FROM sincronia_vinculos");
}

// The contacts in which the two differ.
int Differences(const Rows& found, const Rows& wanted)
{
    int differences = 0;
    for (const auto& [name, fone] : wanted) {
        const auto stored = found.find(name);
        differences += stored == found.end() || stored->second != fone ? 1 : 0;
    }
    for (const auto& entry : found)
        differences += wanted.count(entry.first) ? 0 : 1;
    return differences;
}

// What the sync keeps in the table: how many links, listed cards and bookkeeping values.
struct SyncState {
    qint64 links = 0;
    qint64 listed = 0;
    qint64 values = 0;

    bool operator==(const SyncState&) const = default;
};

SyncState StateOf(const ContactDb& db)
{
    Statement count(db.Handle(), "SELECT (SELECT count(*) FROM sincronia_vinculos), (SELECT count(*) FROM"
                                 " sincronia_listagem), (SELECT count(*) FROM sincronia_estado)");
    EXPECT_TRUE(count.Step());
    return {count.Int64(0), count.Int64(1), count.Int64(2)};
}

// How far a sync went before it failed.
enum class Reached { Nothing, TableWritten, Finished };

QByteArray ContactLines(int first, int count)
{
    QByteArray lines;
    for (int number = first; number < first + count; ++number)
        lines += QStringLiteral("Contato %1,,,,,,81 3000-%1,,,\n").arg(number, 4, 10, QLatin1Char('0')).toUtf8();
    return lines;
}

// The files a power loss left, put in a folder of their own; their table, where it opens
// intact.
std::optional<ContactDb> TableLeftIn(const QString& folder, const std::map<QString, QByteArray>& left)
{
    if (!QDir().mkpath(folder))
        return std::nullopt;
    WriteFilesInto(left, folder);
    return OpenIntactTable(folder, kTableFile);
}

// A table ("b") linked to an address book on a real server, and changes another table
// ("a") has sent there since b's last sync: cards added, changed and deleted. b's next
// sync brings them all into its contact table and its link tables, in one transaction,
// and sends the one contact added in b since. After each round the server's storage is
// put back as it was, between two requests, so that every round meets the same server
// (a card deleted again would stay in its history, and every round would cost more).
class SyncPowerLoss : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        server_ = std::make_unique<CardDavServer>(CardDavServer::Kind::Radicale, ServerFolder());
        ASSERT_TRUE(server_->Failure().isEmpty()) << server_->Failure().toStdString();
        Prepare(Side("a"), ContactLines(0, 10));
        Admin(Side("a"), {QStringLiteral("sync")});
        Prepare(Side("b"), {});
        Admin(Side("b"), {QStringLiteral("sync")});
        Import(Side("b"), "Local 0001,,,,,,81 9999-0001,,,\n");
        Sql(Side("a"), "UPDATE contatos SET Fone = '84 5555-' || substr(Nome, 9) WHERE Nome < 'Contato 0003';"
                       "DELETE FROM contatos WHERE Nome > 'Contato 0007';");
        Import(Side("a"), ContactLines(10, 5));
        Admin(Side("a"), {QStringLiteral("sync")});
        after_ = Contents(ContactDb::Open(DataFolder(Side("a")), kTableFile));
        after_[QStringLiteral("Local 0001")] = QStringLiteral("81 9999-0001");
        before_ = Contents(ContactDb::Open(DataFolder(Side("b")), kTableFile));
        ASSERT_EQ(after_.size(), 14u);
        ASSERT_EQ(Differences(before_, after_), 3 + 2 + 5);
        cardsBefore_ = ServerCards().size();
        CopyFolder(ServerStorage(), Scratch() + QStringLiteral("/servidor-antes"));
    }

    void TearDown() override
    {
        server_.reset();
        IsolatedFolders::TearDown();
    }

    QString Side(const char* name) const { return Scratch() + QLatin1Char('/') + QLatin1String(name); }
    static QString DataFolder(const QString& side) { return side + QStringLiteral("/dados/quintavo"); }

    static void Admin(const QString& side, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(SideEnvironment(side));
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        process.write(input);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // No side ever runs the program: a sync that finds it open has met another one's
        // single-instance lock, and leaves the table as it was.
        ASSERT_FALSE(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("O Quintavo está aberto")))
            << "another Quintavo, or its sync, holds the lock in /tmp: run the test with a /tmp of its own, as ctest does";
    }

    void Prepare(const QString& side, const QByteArray& lines)
    {
        Admin(side, {QStringLiteral("init")});
        if (!lines.isEmpty())
            Import(side, lines);
        Admin(side,
              {QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(), QStringLiteral("--user"),
               QLatin1String(CardDavServer::kUser)},
              QByteArray(CardDavServer::kPassword) + '\n');
    }

    static void Import(const QString& side, const QByteArray& lines)
    {
        const QString file = side + QStringLiteral("/novos.csv");
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio\n" + lines);
        csv.close();
        Admin(side, {QStringLiteral("import"), file});
    }

    // Changes a table as another program would, with SQL of its own.
    static void Sql(const QString& side, const char* sql)
    {
        const ContactDb db = ContactDb::Open(DataFolder(side), kTableFile);
        db.Execute(sql, QStringLiteral("SQL do teste"));
    }

    // One sync of the table in the folder with the server, as the admin's runs it.
    Reached Sync(const QString& folder, SyncSummary* summary = nullptr)
    {
        Reached reached = Reached::Nothing;
        try {
            DavClient client(server_->AddressBook(), QLatin1String(CardDavServer::kUser),
                             QLatin1String(CardDavServer::kPassword));
            const ContactDb db = ContactDb::Open(folder, kTableFile);
            SyncEngine engine(client, db, folder + QStringLiteral("/conflitos.txt"), false);
            engine.Read();
            engine.WriteTable();
            reached = Reached::TableWritten;
            const SyncSummary done = engine.Send();
            if (summary)
                *summary = done;
            reached = Reached::Finished;
        } catch (const StoreError&) {
        } catch (const SyncError& error) {
            // The server never fails here: only the disk under the table does.
            ADD_FAILURE() << error.what();
        }
        return reached;
    }

    // Puts the files the power loss left in a folder of their own. The table there holds
    // all of the sync's changes when it reported them written, else all or none; a sync
    // from there brings the rest and sends nothing, and its links then agree with the
    // server.
    void CountRound(PowerLossTally& tally, const QString& folder, const std::map<QString, QByteArray>& left, Reached reached)
    {
        int lost = 0;
        bool damaged = false;
        {
            const std::optional<ContactDb> db = TableLeftIn(folder, left);
            damaged = !db;
            if (db) {
                const Rows found = Contents(*db);
                const int fromAfter = Differences(found, after_);
                lost = reached == Reached::Nothing ? std::min(Differences(found, before_), fromAfter) : fromAfter;
            }
        }
        EXPECT_EQ(lost, 0) << "the sync reached stage " << static_cast<int>(reached);
        if (!damaged) {
            EXPECT_EQ(Sync(folder), Reached::Finished);
            const ContactDb db = ContactDb::Open(folder, kTableFile);
            EXPECT_EQ(Contents(db), after_);
            EXPECT_EQ(Links(db), after_);
            EXPECT_EQ(ServerCards().size(), after_.size()) << "a card was sent twice, or deleted";
        }
        tally.Count(lost, damaged);
        QDir(folder).removeRecursively();
        PutTheServerBack();
    }

    DavClient Client() const
    {
        return DavClient(server_->AddressBook(), QLatin1String(CardDavServer::kUser), QLatin1String(CardDavServer::kPassword));
    }

    std::vector<DavEntry> ServerCards() const
    {
        DavClient client = Client();
        std::vector<DavEntry> cards;
        for (const DavEntry& entry : ParseMultistatus(client.Propfind(client.Collection(), 1, ListingRequest()).body))
            if (!entry.collection)
                cards.push_back(entry);
        return cards;
    }

    QString ServerFolder() const { return Scratch() + QStringLiteral("/servidor"); }
    QString ServerStorage() const { return ServerFolder() + QStringLiteral("/colecoes"); }

    static void CopyFolder(const QString& from, const QString& to)
    {
        ASSERT_TRUE(QDir().mkpath(to));
        for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString copy = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir())
                CopyFolder(entry.filePath(), copy);
            else
                ASSERT_TRUE(QFile::copy(entry.filePath(), copy)) << copy.toStdString();
        }
    }

    void PutTheServerBack() const
    {
        ASSERT_TRUE(QDir(ServerStorage()).removeRecursively());
        CopyFolder(Scratch() + QStringLiteral("/servidor-antes"), ServerStorage());
    }

    void Report(const PowerLossTally& tally) const
    {
        ReportTally(tally);
        EXPECT_EQ(ServerCards().size(), cardsBefore_) << "a sync deleted cards on the server";
    }

    std::unique_ptr<CardDavServer> server_;
    Rows before_;
    Rows after_;
    size_t cardsBefore_ = 0;  // those of "a" alone
};

TEST_F(SyncPowerLoss, ASyncCutAtAnyPointKeepsItsTableWriteWholeOrNotAtAll)
{
    const QString b = DataFolder(Side("b"));
    int changes = 0;
    {
        PowerLossVfs uncut(0);
        SyncSummary summary;
        ASSERT_EQ(Sync(b, &summary), Reached::Finished);
        ASSERT_EQ(summary.sent, 1);
        changes = uncut.Changes();
    }
    PutTheServerBack();
    PowerLossTally tally(QStringLiteral("sync"));
    SCOPED_TRACE(tally.Figures().toStdString());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto after =
            RunWithPowerCutAt(tally.RoundSeed(round), tally.CutPoint(changes), [&](PowerLossVfs&) { return Sync(b); });
        EXPECT_TRUE(after.cutWhileRunning);
        CountRound(tally, Scratch() + QStringLiteral("/round-%1").arg(round), after.left, after.result);
    }
    Report(tally);
}

TEST_F(SyncPowerLoss, ASyncWhoseDiskSyncFailsIsAnErrorNeverASuccess)
{
    const QString b = DataFolder(Side("b"));
    int syncs = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_EQ(Sync(b), Reached::Finished);
        syncs = uncut.Syncs();
    }
    PutTheServerBack();
    ASSERT_GT(syncs, 0);
    PowerLossTally tally(QStringLiteral("sync, failing sync"));
    for (int sync = 1; sync <= syncs; ++sync) {
        SCOPED_TRACE(sync);
        const auto after = RunWithSyncFailing(tally.RoundSeed(sync), sync, [&](PowerLossVfs&) { return Sync(b); });
        EXPECT_NE(after.result, Reached::Finished) << "the sync said it was done although a disk sync failed";
        CountRound(tally, Scratch() + QStringLiteral("/sync-%1").arg(sync), after.left, after.result);
    }
    Report(tally);
}

// A setup onto another address book drops the links, the listing and the token together:
// a sync meeting a part of them would read the cards of the part gone as deletions. A
// power loss, or a disk sync that fails, at any point of the drop leaves all of them or
// none, and none once the drop said it was done.
TEST_F(SyncPowerLoss, DroppingTheSyncStateLeavesAllOfItOrNone)
{
    const QString b = DataFolder(Side("b"));
    const SyncState before = StateOf(ContactDb::Open(b, kTableFile));
    ASSERT_GT(before.links, 0);
    ASSERT_GT(before.listed, 0);
    ASSERT_GT(before.values, 0);
    const auto drop = [&] {
        try {
            const ContactDb db = ContactDb::Open(b, kTableFile);
            SyncLinks(db).RemoveAll();
            return true;
        } catch (const StoreError&) {
            return false;
        }
    };
    int changes = 0;
    int syncs = 0;
    {
        PowerLossVfs uncut(0);
        ASSERT_TRUE(drop());
        changes = uncut.Changes();
        syncs = uncut.Syncs();
    }
    ASSERT_GT(syncs, 0);
    PowerLossTally tally(QStringLiteral("sync state dropped"));
    const auto countRound = [&](const QString& folder, const std::map<QString, QByteArray>& left, bool done) {
        int lost = 0;
        bool damaged = false;
        {
            const std::optional<ContactDb> db = TableLeftIn(folder, left);
            damaged = !db;
            if (db) {
                const SyncState after = StateOf(*db);
                const bool whole = after == before && !done;
                lost = whole || after == SyncState{} ? 0 : 1;
                EXPECT_EQ(lost, 0) << "links " << after.links << ", listed " << after.listed << ", values " << after.values
                                   << "; the drop " << (done ? "said it was done" : "failed");
            }
        }
        tally.Count(lost, damaged);
        QDir(folder).removeRecursively();
    };
    for (int cut = 1; cut <= changes; ++cut) {
        SCOPED_TRACE(cut);
        const auto after = RunWithPowerCutAt(tally.RoundSeed(cut), cut, [&](PowerLossVfs&) { return drop(); });
        countRound(Scratch() + QStringLiteral("/cut-%1").arg(cut), after.left, after.result);
    }
    for (int sync = 1; sync <= syncs; ++sync) {
        SCOPED_TRACE(sync);
        const auto after = RunWithSyncFailing(tally.RoundSeed(changes + sync), sync, [&](PowerLossVfs&) { return drop(); });
        EXPECT_FALSE(after.result) << "the drop said it was done although a disk sync failed";
        countRound(Scratch() + QStringLiteral("/sync-%1").arg(sync), after.left, after.result);
    }
    ReportTally(tally);
}

}  // namespace
