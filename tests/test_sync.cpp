#include "isolated_folders.h"

#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "multistatus.h"
#include "name_collation.h"
#include "sync_error.h"
#include "carddav_server.h"
#include "server_listing.h"
#include "sync_engine.h"
#include "vcard_syntax.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>

namespace {

struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

const QByteArray kHeader = "Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio\n";

// A server, and whether the sync must compare the collection's tag and the ETags
// although the server offers sync-collection.
struct SyncServer {
    CardDavServer::Kind kind;
    bool etagsOnly = false;
};

void PrintTo(const SyncServer& server, std::ostream* out)
{
    *out << static_cast<int>(server.kind) << (server.etagsOnly ? ", ETags only" : "");
}

// Two data folders, each with its own table and its own hive, synced through one
// account on a real server.
class SyncWithServer : public IsolatedFolders, public ::testing::WithParamInterface<SyncServer> {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        // In this process's environment, the syncs it runs and the commands it starts see it.
        if (GetParam().etagsOnly)
            qputenv(ServerListing::kEtagsOnly, "1");
        server_ = std::make_unique<CardDavServer>(GetParam().kind, Scratch() + QStringLiteral("/servidor"));
        ASSERT_TRUE(server_->Failure().isEmpty()) << server_->Failure().toStdString();
    }

    void TearDown() override
    {
        server_.reset();
        qunsetenv(ServerListing::kEtagsOnly);
        IsolatedFolders::TearDown();
    }

    QString Side(const char* name) const { return Scratch() + QLatin1Char('/') + QLatin1String(name); }
    static QString DataFolder(const QString& side) { return side + QStringLiteral("/dados/quintavo"); }

    static QProcessEnvironment Environment(const QString& side)
    {
        QDir().mkpath(side + QStringLiteral("/tmp"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), side);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), side + QStringLiteral("/dados"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), side + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TMPDIR"), side + QStringLiteral("/tmp"));
        // No keyring in the test's session: the password goes to its file.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return environment;
    }

    static AdminRun Admin(const QString& side, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(Environment(side));
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    void Sync(const QString& side)
    {
        const AdminRun run = Admin(side, {QStringLiteral("sync")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }

    // A table with these contacts (CSV lines), linked to the server's address book.
    void Prepare(const QString& side, const QByteArray& lines = {})
    {
        ASSERT_EQ(Admin(side, {QStringLiteral("init")}).status, 0);
        if (!lines.isEmpty())
            Import(side, lines);
        QStringList arguments{QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                              QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)};
        if (!server_->Fingerprint().isEmpty())
            arguments << QStringLiteral("--fingerprint") << server_->Fingerprint();
        const AdminRun setup = Admin(side, arguments, QByteArray(CardDavServer::kPassword) + '\n');
        ASSERT_EQ(setup.status, 0) << setup.err.toStdString();
    }

    void Import(const QString& side, const QByteArray& lines)
    {
        const QString file = side + QStringLiteral("/novos.csv");
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(kHeader + lines);
        csv.close();
        const AdminRun import = Admin(side, {QStringLiteral("import"), file});
        ASSERT_EQ(import.status, 0) << import.err.toStdString();
    }

    // The table as exported: each name with its line.
    static std::map<QString, QString> Table(const QString& side)
    {
        const AdminRun run = Admin(side, {QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        std::map<QString, QString> rows;
        for (const QString& line : run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            rows[line.section(QLatin1Char(','), 0, 0)] = line;
        return rows;
    }

    // Writes the table as another program would: SQL of its own on the file.
    static void Sql(const QString& side, const char* sql, const QString& first, const QString& second = {})
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(DataFolder(side) + QStringLiteral("/quintavo.db")).constData(), &db),
                  SQLITE_OK);
        ASSERT_TRUE(NameCollation::Register(db));
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray one = first.toUtf8();
        const QByteArray two = second.toUtf8();
        sqlite3_bind_text(statement, 1, one.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, two.constData(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    static void SetFone(const QString& side, const QString& name, const QString& fone)
    {
        Sql(side, "UPDATE contatos SET Fone = ?2 WHERE Nome = ?1", name, fone);
    }

    std::unique_ptr<DavClient> Server() const
    {
        auto client = std::make_unique<DavClient>(server_->AddressBook(), QLatin1String(CardDavServer::kUser),
                                                  QLatin1String(CardDavServer::kPassword));
        client->PinCertificate(server_->Fingerprint());
        return client;
    }

    struct Card {
        QByteArray href;
        QByteArray etag;
        QByteArray text;
    };

    // The server's cards, read through a client of their own.
    std::vector<Card> Cards() const
    {
        const std::unique_ptr<DavClient> client = Server();
        std::vector<Card> cards;
        for (const DavEntry& entry : ParseMultistatus(client->Propfind(client->Collection(), 1, ListingRequest()).body)) {
            if (entry.collection)
                continue;
            const DavResponse card = client->Get(client->Resolve(entry.href));
            cards.push_back({entry.href, card.etag, card.body});
        }
        return cards;
    }

    Card CardNamed(const QString& name) const
    {
        for (const Card& card : Cards())
            if (ReadCard(card.text).values[Field::Nome] == name)
                return card;
        ADD_FAILURE() << "no card named " << name.toStdString();
        return {};
    }

    // Replaces a card on the server, as another client would.
    void Rewrite(const Card& card, const QByteArray& text) const
    {
        const std::unique_ptr<DavClient> client = Server();
        ASSERT_EQ(client->Put(client->Resolve(card.href), text, {card.etag}).status / 100, 2);
    }

    std::unique_ptr<CardDavServer> server_;
};

// The cases where how the server's listing is read matters, run with sync-collection
// and with the collection's tag and the ETags.
using SyncInBothModes = SyncWithServer;

TEST_P(SyncInBothModes, TwoTablesConvergeOnAddAlterAndDeleteMadeOnEitherSide)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,Rua A 1,Centro,Recife,PE,50000-000,81 3333-1111,12,81 99999-0000,ana@ex.com\n"
               "Bruno Lima,,,,,,11 2222-3333,,,\n");
    Prepare(b, "Carla Dias,,,Natal,RN,,,,,carla@ex.com\n");
    Sync(a);
    Sync(b);
    Sync(a);
    ASSERT_EQ(Table(a).size(), 3u);
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(Cards().size(), 3u);

    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 4444-2222"));
    Sql(b, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Bruno Lima"));
    SetFone(a, QStringLiteral("Carla Dias"), QStringLiteral("84 5555-0000"));
    Import(a, "Davi Rocha,,,,,,,,21 98888-7777,\n");
    Sync(b);
    Sync(a);
    Sync(b);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    EXPECT_FALSE(table.count(QStringLiteral("Bruno Lima")));
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-2222")));
    EXPECT_TRUE(table.at(QStringLiteral("Carla Dias")).contains(QStringLiteral("84 5555-0000")));
    EXPECT_TRUE(table.count(QStringLiteral("Davi Rocha")));
    EXPECT_EQ(Cards().size(), 3u);
}

TEST_P(SyncWithServer, AFieldChangedOnBothSidesTakesTheServersValueAndLogsTheTables)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,ana@ex.com\n");
    Prepare(b);
    Sync(a);
    Sync(b);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 1111-0000"));
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 2222-0000"));
    Sql(b, "UPDATE contatos SET IMeio = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("ana@novo.com"));
    Sync(a);
    const AdminRun run = Admin(b, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("81 2222-0000"))) << run.out.toStdString();
    Sync(a);

    const QString row = Table(b).at(QStringLiteral("Ana Souza"));
    EXPECT_EQ(row, Table(a).at(QStringLiteral("Ana Souza")));
    EXPECT_TRUE(row.contains(QStringLiteral("81 1111-0000"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("ana@novo.com"))) << row.toStdString();
    QFile log(DataFolder(b) + QStringLiteral("/conflitos-sincronia.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Fone")) && logged.contains(QStringLiteral("81 2222-0000")))
        << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("IMeio")));
}

TEST_P(SyncWithServer, PropertiesWithoutAFieldSurviveAnAlterOfFone)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,81 99999-0000,ana@ex.com\n");
    Prepare(b);
    Sync(a);
    const QByteArray extras =
        "ORG:Quintavo Ltda.\r\nNOTE:Conhecida desde 1999\\, em Recife\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGBgAAAABQABpfZFQAAAAABJRU5ErkJggg==\r\n"
        "TEL;TYPE=fax:81 3333-9999\r\nX-QUINTAVO-TESTE:fica\r\n";
    const Card before = CardNamed(QStringLiteral("Ana Souza"));
    QByteArray withExtras = before.text;
    withExtras.insert(withExtras.lastIndexOf("END:VCARD"), extras);
    Rewrite(before, withExtras);
    Sync(a);
    Sync(b);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));
    Sync(a);
    Sync(b);

    const QByteArray after = CardNamed(QStringLiteral("Ana Souza")).text;
    for (const QByteArray& line : extras.split('\n'))
        EXPECT_TRUE(after.contains(line.trimmed())) << line.toStdString() << "\n" << after.toStdString();
    EXPECT_TRUE(after.contains("81 7777-1234")) << after.toStdString();
    EXPECT_FALSE(after.contains("81 3333-1111")) << after.toStdString();
    EXPECT_TRUE(Table(b).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 7777-1234")));
}

// The first property of that name in a card, unfolded and parsed.
std::optional<VcardLine> FirstProperty(const QByteArray& card, const QByteArray& name)
{
    for (const VcardRawLine& raw : UnfoldVcard(card))
        if (const std::optional<VcardLine> line = ParseVcardLine(raw); line && line->name == name)
            return line;
    return std::nullopt;
}

TEST_P(SyncWithServer, AnAddressAlteredHereKeepsTheComponentsAndParametersTheTableHasNoFieldFor)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,Rua A 1,Centro,Recife,PE,50000-000,,,,\n");
    Prepare(b);
    Sync(a);
    const Card before = CardNamed(QStringLiteral("Ana Souza"));
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + ReadCard(before.text).uid +
                            "\r\nFN:Ana Souza\r\nN:Souza;Ana;;;\r\n"
                            "ADR;TYPE=work;LABEL=\"Caixa Postal 12\":"
                            "Caixa Postal 12;Sala 3;Rua X\\, 10;Cidade;SP;01000-000;Brasil\r\n"
                            "END:VCARD\r\n";
    Rewrite(before, card);
    Sync(a);
    ASSERT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("Rua X, 10")));
    Sql(a, "UPDATE contatos SET Endereco = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"),
        QStringLiteral("Rua Nova; 20, fundos"));
    Sync(a);
    Sync(b);

    const QByteArray after = CardNamed(QStringLiteral("Ana Souza")).text;
    const std::optional<VcardLine> address = FirstProperty(after, "ADR");
    ASSERT_TRUE(address) << after.toStdString();
    const QList<QByteArray> expected{"Caixa Postal 12", "Sala 3", "Rua Nova\\; 20\\, fundos", "Cidade", "SP",
                                     "01000-000",       "Brasil"};
    EXPECT_EQ(SplitUnescaped(address->value, ';'), expected) << after.toStdString();
    EXPECT_EQ(ParameterValues(*address, "TYPE", false), QStringList{QStringLiteral("work")}) << after.toStdString();
    EXPECT_EQ(ParameterValues(*address, "LABEL", false), QStringList{QStringLiteral("Caixa Postal 12")})
        << after.toStdString();
    EXPECT_TRUE(Table(b).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("Rua Nova; 20, fundos")));
}

TEST_P(SyncWithServer, ARenameHereKeepsTheHonorificsOfNUnlessTheNewNameSpellsThemOut)
{
    struct Case {
        QString before;
        QString after;
        QList<QByteArray> components;
    };
    const Case cases[] = {
        {QStringLiteral("Ana Souza"), QStringLiteral("Ana Lima"), {"Lima", "Ana", "", "Dra.", "PhD"}},
        {QStringLiteral("Rita Souza"), QStringLiteral("Dra. Rita Lima"), {"Lima", "Dra. Rita", "", "", "PhD"}},
    };
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,,,,\nRita Souza,,,,,,,,,\n");
    Prepare(b);
    Sync(a);
    for (const Case& one : cases) {
        const Card before = CardNamed(one.before);
        const QByteArray given = one.before.section(QLatin1Char(' '), 0, 0).toUtf8();
        QByteArray card = before.text;
        card.replace("N:Souza;" + given + ";;;", "N;LANGUAGE=pt:Souza;" + given + ";Maria;Dra.;PhD");
        Rewrite(before, card);
    }
    Sync(a);
    for (const Case& one : cases)
        Sql(a, "UPDATE contatos SET Nome = ?2 WHERE Nome = ?1", one.before, one.after);
    Sync(a);
    Sync(b);

    for (const Case& one : cases) {
        const QByteArray after = CardNamed(one.after).text;
        const std::optional<VcardLine> name = FirstProperty(after, "N");
        ASSERT_TRUE(name) << after.toStdString();
        EXPECT_EQ(SplitUnescaped(name->value, ';'), one.components) << after.toStdString();
        EXPECT_EQ(ParameterValues(*name, "LANGUAGE", false), QStringList{QStringLiteral("pt")}) << after.toStdString();
    }
}

TEST_P(SyncWithServer, ACardChangedBetweenTheReadingAndThePutIsReadAgainAndMerged)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,ana@ex.com\n");
    Sync(a);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));

    const std::unique_ptr<DavClient> client = Server();
    bool changed = false;
    client->SetProgress([&](const QByteArray& verb, const QUrl&) {
        if (verb != "PUT" || changed)
            return;
        changed = true;
        const Card card = CardNamed(QStringLiteral("Ana Souza"));
        QByteArray text = card.text;
        text.replace("ana@ex.com", "ana@outro.com");
        Rewrite(card, text);
    });
    const ContactDb db = ContactDb::Open(DataFolder(a), QStringLiteral("quintavo.db"));
    const SyncSummary summary = SyncEngine(*client, db, DataFolder(a) + QStringLiteral("/conflitos.txt"), true, false).Run();
    EXPECT_TRUE(changed);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.changed, 1);

    const QByteArray card = CardNamed(QStringLiteral("Ana Souza")).text;
    EXPECT_TRUE(card.contains("ana@outro.com")) << card.toStdString();
    EXPECT_TRUE(card.contains("81 7777-1234")) << card.toStdString();
    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("ana@outro.com")));
}

TEST_P(SyncInBothModes, WhileTheProgramRunsChangesAreSentAndTheTableIsLeftAlone)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Prepare(b);
    Sync(a);
    Sync(b);
    Import(b, "Bruno Lima,,,,,,11 2222-3333,,,\n");
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 1234-5678"));
    Sync(b);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 1234-5678"));
    Sql(a, "UPDATE contatos SET IMeio = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("ana@ex.com"));

    QProcess program;
    program.setProcessEnvironment(Environment(a));
    program.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    ASSERT_TRUE(program.waitForReadyRead(30000));
    const std::map<QString, QString> before = Table(a);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    program.kill();
    program.waitForFinished(10000);

    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("O Quintavo está aberto"))) << run.out.toStdString();
    EXPECT_EQ(Table(a), before);
    EXPECT_TRUE(CardNamed(QStringLiteral("Ana Souza")).text.contains("ana@ex.com"));
    Sync(a);
    EXPECT_TRUE(Table(a).count(QStringLiteral("Bruno Lima")));
    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
}

TEST_P(SyncWithServer, ASecondSyncEndsWithAMessageAndStatusTellsWhatWaits)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    const AdminRun before = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
    EXPECT_EQ(before.status, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("Última sincronia: nenhuma"))) << before.out.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("Mudanças daqui a enviar: 1"))) << before.out.toStdString();

    QProcess running;
    running.setProcessEnvironment(Environment(a));
    running.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("QuintavoSincronia")});
    ASSERT_TRUE(running.waitForReadyRead(30000));
    const AdminRun second = Admin(a, {QStringLiteral("sync")});
    running.kill();
    running.waitForFinished(10000);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Outra sincronia"))) << second.err.toStdString();
    EXPECT_EQ(Cards().size(), 0u);

    Sync(a);
    const AdminRun after = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
    EXPECT_TRUE(after.out.contains(QStringLiteral("Mudanças daqui a enviar: 0"))) << after.out.toStdString();
    EXPECT_TRUE(after.out.contains(server_->AddressBook().toString())) << after.out.toStdString();
}

TEST_P(SyncInBothModes, AChangeBeatsADeletionOnEitherSide)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Prepare(b);
    Sync(a);
    Sync(b);
    Sql(a, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Ana Souza"));
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 9999-0000"));
    Sql(b, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Bruno Lima"));
    SetFone(a, QStringLiteral("Bruno Lima"), QStringLiteral("11 8888-0000"));
    Sync(b);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Restaurados"))) << run.out.toStdString();
    Sync(b);
    Sync(a);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 9999-0000")));
    EXPECT_TRUE(table.at(QStringLiteral("Bruno Lima")).contains(QStringLiteral("11 8888-0000")));
    EXPECT_EQ(Cards().size(), 2u);
}

TEST_P(SyncWithServer, DeletingMoreThanHalfOfEitherSideWaitsForConfirmation)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,,,,\nBruno Lima,,,,,,,,,\nCarla Dias,,,,,,,,,\n");
    Prepare(b);
    Sync(a);
    Sync(b);
    Sql(b, "DELETE FROM contatos WHERE Nome <> ?1", QStringLiteral("Ana Souza"));
    for (const QString& side : {b, a}) {
        const AdminRun refused = Admin(side, {QStringLiteral("sync")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--confirm"))) << refused.err.toStdString();
        EXPECT_EQ(Cards().size(), side == b ? 3u : 1u);
        const AdminRun confirmed = Admin(side, {QStringLiteral("sync"), QStringLiteral("--confirm")});
        EXPECT_EQ(confirmed.status, 0) << confirmed.err.toStdString();
    }
    EXPECT_EQ(Table(a).size(), 1u);
    EXPECT_EQ(Cards().size(), 1u);
}

TEST_P(SyncWithServer, ARenameTravelsByTheLinkAndARenameToATakenNameIsListedNotApplied)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Prepare(b);
    Sync(a);
    Sync(b);
    Sql(a, "UPDATE contatos SET Nome = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("Ana Maria Souza"));
    Sync(a);
    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(Table(b).size(), 2u);
    const QByteArray renamed = CardNamed(QStringLiteral("Ana Maria Souza")).text;
    EXPECT_TRUE(renamed.contains("FN:Ana Maria Souza")) << renamed.toStdString();
    EXPECT_TRUE(renamed.contains("N:Souza;Ana Maria;;;")) << renamed.toStdString();

    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    QByteArray taken = bruno.text;
    taken.replace("FN:Bruno Lima", "FN:Ana Maria Souza");
    Rewrite(bruno, taken);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("já é de outro contato"))) << run.out.toStdString();
    Sync(a);
    EXPECT_TRUE(Table(a).count(QStringLiteral("Bruno Lima")));
    int named = 0;
    for (const Card& card : Cards())
        named += ReadCard(card.text).values[Field::Nome] == QStringLiteral("Ana Maria Souza") ? 1 : 0;
    EXPECT_EQ(named, 2);
}

// A sync killed after a new card's PUT and before its link was confirmed: the next sync
// finds the card, and a change made here in between still goes to the server.
TEST_P(SyncWithServer, ANewCardLeftUnconfirmedKeepsTheChangesMadeSince)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Sync(a);
    Sql(a, "UPDATE sincronia_vinculos SET pendente = 1, etag = '', cartao = x'' WHERE Nome = ?1", QStringLiteral("Ana Souza"));
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));
    Sync(a);

    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 7777-1234")));
    EXPECT_TRUE(CardNamed(QStringLiteral("Ana Souza")).text.contains("81 7777-1234"));
    EXPECT_EQ(Cards().size(), 1u);
}

// Syncs killed at random moments leave both sides consistent: the next sync finishes
// the work, with nothing lost and no card sent twice.
TEST_P(SyncInBothModes, SyncsKilledAtRandomPointsLoseAndDuplicateNothing)
{
    const QString a = Side("a");
    const QString b = Side("b");
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += QStringLiteral("Contato %1,,,,,,11 1000-%2,,,\n")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    Prepare(a, lines);
    Prepare(b, "Bruno Lima,,,,,,11 2222-3333,,,\n");
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    const auto killedSync = [&](const QString& side) {
        QProcess process;
        process.setProcessEnvironment(Environment(side));
        process.start(QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
        ASSERT_TRUE(process.waitForStarted(30000));
        QThread::msleep(random.bounded(800));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(30000));
    };
    for (int round = 0; round < 4; ++round) {
        killedSync(a);
        killedSync(b);
        SetFone(a, QStringLiteral("Contato %1").arg(round, 2, 10, QLatin1Char('0')), QStringLiteral("21 0000-%1").arg(round));
        SetFone(b, QStringLiteral("Contato %1").arg(10 + round), QStringLiteral("31 0000-%1").arg(round));
    }
    Sync(a);
    Sync(b);
    Sync(a);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    EXPECT_EQ(table.size(), 41u);
    EXPECT_EQ(Cards().size(), 41u);
    for (int round = 0; round < 4; ++round)
        EXPECT_TRUE(table.at(QStringLiteral("Contato %1").arg(round, 2, 10, QLatin1Char('0')))
                        .contains(QStringLiteral("21 0000-%1").arg(round)));
}

TEST_P(SyncWithServer, SetupFindsTheAddressBookFromTheServersAddressAndAsksWhichOneWhenThereAreSeveral)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server_->Root().toString(),
                            QStringLiteral("--user"), QStringLiteral("ana")};
    const AdminRun found = Admin(a, setup, "segredo\n");
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains(server_->AddressBook().toString())) << found.out.toStdString();

    const QString other = QFileInfo(server_->AddressBook().path().chopped(1)).path() + QStringLiteral("/outro/");
    ASSERT_TRUE(server_->MakeAddressBook(other));
    const AdminRun several = Admin(a, setup, "segredo\n");
    EXPECT_EQ(several.status, 1);
    EXPECT_TRUE(several.err.contains(QStringLiteral("--addressbook")) && several.err.contains(other))
        << several.err.toStdString();
    const AdminRun chosen = Admin(a, setup + QStringList{QStringLiteral("--addressbook"), other}, "segredo\n");
    EXPECT_EQ(chosen.status, 0) << chosen.err.toStdString();
    EXPECT_TRUE(chosen.out.contains(other)) << chosen.out.toStdString();
}

TEST_P(SyncWithServer, SetupRefusesUnsafeAddressesAndAWrongPasswordAndKeepsNoSecretInTheHive)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    const QString book = server_->AddressBook().toString();
    const struct {
        QString url;
        QByteArray password;
        const char* message;
    } refused[] = {
        {QString(book).replace(QStringLiteral("http://"), QStringLiteral("http://ana:segredo@")), "segredo",
         "usuário ou senha"},
        {QStringLiteral("http://example.com/ana/livro/"), "segredo", "https://"},
        {QStringLiteral("ftp://127.0.0.1/ana/livro/"), "segredo", "https://"},
        {book, "errada", "recusou o usuário ou a senha"},
    };
    for (const auto& attempt : refused) {
        if (attempt.password == "errada" && !server_->ChecksPasswords())
            continue;
        const AdminRun run = Admin(
            a, {QStringLiteral("sync"), QStringLiteral("setup"), attempt.url, QStringLiteral("--user"), QStringLiteral("ana")},
            attempt.password + '\n');
        EXPECT_EQ(run.status, 1) << attempt.url.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(attempt.message))) << run.err.toStdString();
        EXPECT_EQ(Admin(a, {QStringLiteral("sync")}).status, 1);
    }

    Prepare(Side("b"));
    QFile hive(Side("b") + QStringLiteral("/config/quintavo/system.reg"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray hiveText = hive.readAll();
    EXPECT_TRUE(hiveText.contains(server_->AddressBook().path().toUtf8()));
    EXPECT_FALSE(hiveText.contains(CardDavServer::kPassword));
    const QFileInfo secret(Side("b") + QStringLiteral("/config/quintavo/sincronia.senha"));
    EXPECT_EQ(secret.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);

    const AdminRun forget = Admin(Side("b"), {QStringLiteral("sync"), QStringLiteral("forget")});
    EXPECT_EQ(forget.status, 0) << forget.err.toStdString();
    EXPECT_FALSE(QFile::exists(secret.filePath()));
    EXPECT_EQ(Admin(Side("b"), {QStringLiteral("sync")}).status, 1);
}

// The same, with Radicale over TLS under a certificate the system does not trust.
using SyncOverTls = SyncWithServer;

TEST_P(SyncOverTls, AnUntrustedCertificateIsAcceptedOnlyByTheFingerprintGiven)
{
    const QString c = Side("c");
    ASSERT_EQ(Admin(c, {QStringLiteral("init")}).status, 0);
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                            QStringLiteral("--user"), QStringLiteral("ana")};
    const QString wrong = QString(64, QLatin1Char('0'));
    for (const QStringList& refused : {setup, setup + QStringList{QStringLiteral("--fingerprint"), wrong}}) {
        const AdminRun run = Admin(c, refused, "segredo\n");
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Não foi possível falar com o servidor"))) << run.err.toStdString();
    }
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Prepare(b, "Bruno Lima,,,,,,,,,\n");
    Sync(a);
    Sync(b);
    Sync(a);
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(Table(a).size(), 2u);
}

std::string ServerName(const ::testing::TestParamInfo<SyncServer>& info)
{
    const std::string server = info.param.kind == CardDavServer::Kind::Xandikos ? "Xandikos" : "Radicale";
    return info.param.etagsOnly ? server + "PorEtags" : server;
}

INSTANTIATE_TEST_SUITE_P(Tls, SyncOverTls, ::testing::Values(SyncServer{CardDavServer::Kind::RadicaleOverTls}), ServerName);

INSTANTIATE_TEST_SUITE_P(Servers, SyncWithServer,
                         ::testing::Values(SyncServer{CardDavServer::Kind::Radicale},
                                           SyncServer{CardDavServer::Kind::Xandikos}),
                         ServerName);

INSTANTIATE_TEST_SUITE_P(Servers, SyncInBothModes,
                         ::testing::Values(SyncServer{CardDavServer::Kind::Radicale},
                                           SyncServer{CardDavServer::Kind::Xandikos},
                                           SyncServer{CardDavServer::Kind::Radicale, true},
                                           SyncServer{CardDavServer::Kind::Xandikos, true}),
                         ServerName);

// A sync-collection answer as RFC 6578 writes it: changed members with their ETags,
// removed ones as 404, the collection itself as 507 when the server cut the answer
// short, and the token, wherever the prefixes point.
TEST(SyncCollectionReport, ReadsChangesRemovalsTheTruncationAndTheToken)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<x:multistatus xmlns:x=\"DAV:\">"
                            "<x:response><x:href>/ana/livro/novo.vcf</x:href><x:propstat><x:prop>"
                            "<x:getetag>\"e1\"</x:getetag></x:prop><x:status>HTTP/1.1 200 OK</x:status></x:propstat>"
                            "</x:response>"
                            "<x:response><x:href>/ana/livro/velho.vcf</x:href><x:status>HTTP/1.1 404 Not Found</x:status>"
                            "</x:response>"
                            "<x:response><x:href>/ana/livro/</x:href><x:status>HTTP/1.1 507 Insufficient Storage</x:status>"
                            "<x:error><x:number-of-matches-within-limits/></x:error></x:response>"
                            "<x:sync-token>http://example.com/ns/sync/1234</x:sync-token>"
                            "</x:multistatus>";
    const SyncCollectionAnswer answer = ParseSyncCollection(body);
    EXPECT_EQ(answer.token, QByteArray("http://example.com/ns/sync/1234"));
    ASSERT_EQ(answer.entries.size(), 3u);
    EXPECT_EQ(answer.entries[0].href, QByteArray("/ana/livro/novo.vcf"));
    EXPECT_EQ(answer.entries[0].status, 200);
    EXPECT_EQ(answer.entries[0].etag, QByteArray("\"e1\""));
    EXPECT_EQ(answer.entries[1].status, 404);
    EXPECT_EQ(answer.entries[2].href, QByteArray("/ana/livro/"));
    EXPECT_EQ(answer.entries[2].status, 507);
}

// The requests a sync made, from its summary.
int Requests(const AdminRun& run)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("(\\d+) pedido\\(s\\) ao servidor")).match(run.out);
    EXPECT_TRUE(match.hasMatch()) << run.out.toStdString() << run.err.toStdString();
    return match.captured(1).toInt();
}

// Only what changed on the server travels: with sync-collection its changes since the
// last sync, else the listing once the collection's tag moved. A card is read only when
// its ETag is new; one no contact holds, as a group, is kept from the last read.
TEST_P(SyncInBothModes, AnUnchangedSyncCostsOneRequestAndAChangedOneReadsOnlyWhatChanged)
{
    const QString a = Side("a");
    const QString b = Side("b");
    QByteArray lines;
    for (int i = 0; i < 12; ++i)
        lines += QStringLiteral("Contato %1,,,,,,11 1000-%2,,,\n")
                     .arg(i, 3, 10, QLatin1Char('0'))
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    Prepare(a, lines);
    Prepare(b);
    const std::unique_ptr<DavClient> client = Server();
    const QByteArray group = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grupo-amigos\r\nFN:Amigos\r\nN:Amigos;;;;\r\n"
                             "X-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n";
    ASSERT_EQ(client->Put(client->Collection().resolved(QUrl(QStringLiteral("grupo-amigos.vcf"))), group, {}).status / 100, 2);
    Sync(a);
    Sync(b);
    // The first syncs wrote the cards: the next ones may read a listing, then nothing more.
    for (const int most : {2, 1}) {
        for (const QString& side : {a, b}) {
            const AdminRun unchanged = Admin(side, {QStringLiteral("sync")});
            ASSERT_EQ(unchanged.status, 0) << unchanged.err.toStdString();
            EXPECT_LE(Requests(unchanged), most) << unchanged.out.toStdString();
        }
    }

    const int listing = GetParam().etagsOnly ? 2 : 1;
    const Card gone = CardNamed(QStringLiteral("Contato 007"));
    ASSERT_EQ(client->Delete(client->Resolve(gone.href), gone.etag).status / 100, 2);
    const AdminRun deleted = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(deleted.status, 0) << deleted.err.toStdString();
    EXPECT_EQ(Requests(deleted), listing) << deleted.out.toStdString();
    EXPECT_FALSE(Table(a).count(QStringLiteral("Contato 007")));

    const Card changed = CardNamed(QStringLiteral("Contato 010"));
    Rewrite(changed, QByteArray(changed.text).replace("11 1000-0010", "11 9999-0010"));
    const AdminRun read = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_EQ(Requests(read), listing + 1) << read.out.toStdString();
    EXPECT_TRUE(Table(a).at(QStringLiteral("Contato 010")).contains(QStringLiteral("11 9999-0010")));

    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(Table(b).size(), 11u);
    for (const QString& side : {a, b})
        EXPECT_EQ(Requests(Admin(side, {QStringLiteral("sync")})), 1);
}

// A token or a tag the server no longer knows costs one full listing, not an error;
// what changed meanwhile still arrives.
TEST_P(SyncInBothModes, AnUnknownTokenOrTagReadsTheWholeListingOnce)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Sync(a);
    for (const char* key : {"sync-token", "ctag"})
        Sql(a, "UPDATE sincronia_estado SET valor = ?2 WHERE chave = ?1", QLatin1String(key),
            QStringLiteral("http://example.com/ns/sync/0123456789abcdef0123456789abcdef01234567"));
    const Card ana = CardNamed(QStringLiteral("Ana Souza"));
    Rewrite(ana, QByteArray(ana.text).replace("81 3333-1111", "81 4444-1111"));
    const std::unique_ptr<DavClient> client = Server();
    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    ASSERT_EQ(client->Delete(client->Resolve(bruno.href), bruno.etag).status / 100, 2);

    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-1111")));
    EXPECT_LE(Requests(Admin(a, {QStringLiteral("sync")})), 2);
}

// A sync that fails after reading the server's changes keeps nothing of its reading:
// the next one reads the same changes again and applies them.
TEST_P(SyncInBothModes, ASyncCutShortReadsTheSameChangesAgain)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\nCarla Dias,,,,,,,,,\n");
    Sync(a);
    const Card ana = CardNamed(QStringLiteral("Ana Souza"));
    Rewrite(ana, QByteArray(ana.text).replace("81 3333-1111", "81 4444-1111"));
    const std::unique_ptr<DavClient> writer = Server();
    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    ASSERT_EQ(writer->Delete(writer->Resolve(bruno.href), bruno.etag).status / 100, 2);
    SetFone(a, QStringLiteral("Carla Dias"), QStringLiteral("84 5555-0000"));

    const std::unique_ptr<DavClient> client = Server();
    std::vector<QByteArray> verbs;
    client->SetProgress([&](const QByteArray& verb, const QUrl&) {
        verbs.push_back(verb);
        if (verb == "PUT")
            throw SyncError(QStringLiteral("cortada"));
    });
    {
        const ContactDb db = ContactDb::Open(DataFolder(a), QStringLiteral("quintavo.db"));
        EXPECT_THROW(SyncEngine(*client, db, DataFolder(a) + QStringLiteral("/conflitos.txt"), true, false).Run(), SyncError);
    }
    ASSERT_FALSE(verbs.empty());
    // The switch decides how the listing is read: a tag first, or the changes first.
    EXPECT_EQ(verbs.front(), QByteArray(GetParam().etagsOnly ? "PROPFIND" : "REPORT"));

    Sync(a);
    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-1111")));
    EXPECT_TRUE(CardNamed(QStringLiteral("Carla Dias")).text.contains("84 5555-0000"));
    EXPECT_EQ(Cards().size(), 2u);
}

}  // namespace
