/*
 * Runs the sync against real CardDAV servers and checks the tables, the cards and the messages it
 * leaves. Each test works in folders of its own called sides, each with its own table and
 * configuration. It runs the admin program there as a child process and makes outside changes by
 * SQL on the table's file or through a second DavClient, so the sync has to notice changes it did
 * not make. The fixture starts the server before the test and stops it after, and passes the
 * ETags-only switch through the process environment, which child processes and in-process engines
 * both see. Where a test must step in halfway, it drives SyncEngine itself, in the order Read,
 * WriteTable, Send. Running the same bodies per server and per listing mode is left to the suite
 * instantiations.
 */
#include "file_contents.h"
#include "isolated_folders.h"
#include "side_environment.h"
#include "previous_layout.h"

#include "app_paths.h"
#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "layout_version.h"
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
#include <QTcpServer>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>

namespace {

// What a finished command left behind. Both texts are decoded as UTF-8, so they can be compared
// directly with the Portuguese messages.
struct AdminRun {
    // Admin stores the exit code here, or 128 after a crash. The initial -1 is neither, so a value
    // that was not filled in cannot pass for success.
    int status = -1;
    QString out;
    QString err;
};

const QByteArray kHeader = "Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio\n";

// CSV lines of "Contato 00" onwards, each with a phone of its own: "11 1000-0000" onwards.
QByteArray NumberedContacts(int count, int digits)
{
    // The digits are a minimum width, padded with zeros: NumberedContacts(12, 3) gives "Contato
    // 000" with "11 1000-0000" up to "Contato 011" with "11 1000-0011". A test that looks a
    // contact up later must build the name with the same width.
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += QStringLiteral("Contato %1,,,,,,11 1000-%2,,,\n")
                     .arg(i, digits, 10, QLatin1Char('0'))
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    return lines;
}

// A server, and whether the sync must compare the collection's tag and the ETags
// although the server offers sync-collection.
struct SyncServer {
    // Besides choosing the server to start, tests read this where a server's own way of answering
    // changes what they expect.
    CardDavServer::Kind kind;
    // Left out of the braces in SyncServer{kind}, it stays false and the sync reads the listing in
    // its usual way. SetUp turns true into an environment variable.
    bool etagsOnly = false;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failed test, so it has to stay in the namespace of SyncServer. Without it the parameter would
// be printed as raw bytes.
void PrintTo(const SyncServer& server, std::ostream* out)
{
    *out << static_cast<int>(server.kind) << (server.etagsOnly ? ", ETags only" : "");
}

// Two data folders, each with its own table and its own hive, synced through one
// account on a real server.
class SyncWithServer : public IsolatedFolders, public ::testing::WithParamInterface<SyncServer> {
protected:
    // The switch is set before the server starts and before a derived SetUp or the test body runs
    // a sync. A fatal failure here, such as a server that does not start, makes GoogleTest skip
    // the test body, so tests can use server_ without checking it.
    void SetUp() override
    {
        // The base goes first because the server's folder below is placed under Scratch().
        IsolatedFolders::SetUp();
        // In this process's environment, the syncs it runs and the commands it starts see it.
        if (GetParam().etagsOnly)
            qputenv(ServerListing::kEtagsOnly, "1");
        // Each test gets a new server with a folder of its own, so the number of cards a test
        // expects does not depend on the tests that ran before it.
        server_ = std::make_unique<CardDavServer>(GetParam().kind, Scratch() + QStringLiteral("/servidor"));
        ASSERT_TRUE(server_->Failure().isEmpty()) << server_->Failure().toStdString();
    }

    // Undoes SetUp in reverse order. It also runs when SetUp failed halfway, where resetting an
    // empty pointer or unsetting a variable that is not set does nothing.
    void TearDown() override
    {
        // The server keeps its files under Scratch(), so it has to be gone before the base clears
        // up.
        server_.reset();
        // The environment belongs to the whole test process: a variable left set would turn the
        // next test with etagsOnly false into an ETags-only one.
        qunsetenv(ServerListing::kEtagsOnly);
        IsolatedFolders::TearDown();
    }

    // Sides with different names share nothing under Scratch() but the server, so "a" and "b"
    // behave like two computers with one account.
    QString Side(const char* name) const { return Scratch() + QLatin1Char('/') + QLatin1String(name); }
    // Has to match the place SideEnvironment sends the program to, because tests open quintavo.db
    // and the conflict log here without asking the program.
    static QString DataFolder(const QString& side) { return side + QStringLiteral("/dados/quintavo"); }

    // Runs one command to its end in the side's environment, with the input as its whole standard
    // input. A non-zero status is not a failure here: tests of refusals read it and the error text
    // from the result, and the others check it themselves.
    static AdminRun Admin(const QString& side, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(SideEnvironment(side));
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        process.write(input);
        // Closing the channel sends end of file once the input is written, so a command that reads
        // its standard input ends its reading instead of waiting until the time limit.
        process.closeWriteChannel();
        // An ASSERT cannot be used in a function that returns a value, so a command that runs out
        // of time is recorded as a failure and the function goes on.
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
        // The exit code means nothing after a crash. Reporting 128 keeps a crash apart from
        // success and from the 1 that refused commands end with.
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // For syncs that must succeed; a test that expects a refusal or needs the output calls Admin.
    // The ASSERT leaves only this helper, so after a failure the calling test still goes on.
    void Sync(const QString& side)
    {
        const AdminRun run = Admin(side, {QStringLiteral("sync")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }

    // Side "a" with these contacts and side "b" empty, both linked to the address book and
    // synced once, so that each holds the contacts.
    std::pair<QString, QString> TwoSidesInStep(const QByteArray& lines)
    {
        const QString a = Side("a");
        const QString b = Side("b");
        Prepare(a, lines);
        Prepare(b);
        // The order matters: a puts its contacts on the server, then b, which is empty, reads
        // them. With b first, the book would still be empty and b would need another sync.
        Sync(a);
        Sync(b);
        return {a, b};
    }

    // A table with these contacts (CSV lines), linked to the server's address book.
    void Prepare(const QString& side, const QByteArray& lines = {})
    {
        // The table has to exist before the import below can add to it, and the contacts have to
        // be in it before the setup, so that the first sync finds them waiting to be sent.
        ASSERT_EQ(Admin(side, {QStringLiteral("init")}).status, 0);
        if (!lines.isEmpty())
            Import(side, lines);
        // Only the account is stored here; the contacts stay on this side until a test calls Sync.
        // Tests rely on that to look at the state before a first sync.
        QStringList arguments{QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                              QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)};
        // The server has a fingerprint to give when it speaks TLS. An empty one means there is no
        // certificate to accept, and the option is left out.
        if (!server_->Fingerprint().isEmpty())
            arguments << QStringLiteral("--fingerprint") << server_->Fingerprint();
        // The password goes in on standard input, ended by a newline, and not as an argument.
        const AdminRun setup = Admin(side, arguments, QByteArray(CardDavServer::kPassword) + '\n');
        ASSERT_EQ(setup.status, 0) << setup.err.toStdString();
    }

    // Adds contacts through the program's own import, unlike Sql, which goes around it. The side's
    // folder has to exist already. The file is opened for writing anew each time, which empties
    // it, so a second call imports its own lines and not the earlier ones again.
    void Import(const QString& side, const QByteArray& lines)
    {
        const QString file = side + QStringLiteral("/novos.csv");
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(kHeader + lines);
        // Closing writes out what QFile still buffers; the import is another process and reads
        // what is in the file.
        csv.close();
        const AdminRun import = Admin(side, {QStringLiteral("import"), file});
        ASSERT_EQ(import.status, 0) << import.err.toStdString();
    }

    // The table as exported: each name with its line.
    static std::map<QString, QString> Table(const QString& side)
    {
        // Keys are the text before the first comma, and values are whole lines, so a test's
        // contains() finds its text in whichever column it stands. The first line, the header, is
        // dropped by mid(1). Two rows of one name would fold into one entry, and a name with a
        // comma in it would be cut, so test names have none.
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
        // Opens a connection of its own for one statement and closes it again, so no lock of the
        // test is left on the file when a sync starts. The SQL uses ?1 and ?2 for the two texts.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(DataFolder(side) + QStringLiteral("/quintavo.db")).constData(), &db),
                  SQLITE_OK);
        // SQLite keeps collations per connection. A statement that needs a collation named by the
        // table's definition fails on a connection where it was not registered.
        ASSERT_TRUE(NameCollation::Register(db));
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray one = first.toUtf8();
        const QByteArray two = second.toUtf8();
        sqlite3_bind_text(statement, 1, one.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, two.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_DONE means the statement ran and gave no row, so a SELECT does not fit here. An
        // UPDATE or DELETE that matches nothing also ends this way: a misspelt name goes unnoticed
        // until a later check.
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // Nothing but Fone changes, and nothing tells the sync about it: it has to find the edit by
    // comparing the row with what it knew at the last sync.
    static void SetFone(const QString& side, const QString& name, const QString& fone)
    {
        Sql(side, "UPDATE contatos SET Fone = ?2 WHERE Nome = ?1", name, fone);
    }

    // Each call makes a new client, separate from the ones the child processes use, so a test can
    // act as another program on the same book.
    std::unique_ptr<DavClient> Server() const { return ServerFor(server_->AddressBook()); }

    // Takes the book as a parameter because some tests look at a second book on the same server
    // with the same user.
    std::unique_ptr<DavClient> ServerFor(const QUrl& book) const
    {
        auto client =
            std::make_unique<DavClient>(book, QLatin1String(CardDavServer::kUser), QLatin1String(CardDavServer::kPassword));
        // Called for servers without TLS as well, whose fingerprint is empty, so that the callers
        // need no case of their own for TLS.
        client->PinCertificate(server_->Fingerprint());
        return client;
    }

    // A card as one GET returned it. The href is the one the listing gave and has to go through
    // Resolve before a request. The ETag belongs to exactly this text: after a write, read the
    // card again before using it for another Rewrite or Delete.
    struct Card {
        QByteArray href;
        QByteArray etag;
        QByteArray text;
    };

    // The server's cards, read through a client of their own.
    std::vector<Card> Cards() const { return CardsOf(server_->AddressBook()); }

    // Lists the collection at depth 1 and then reads the members one by one. Groups and cards
    // without a name count as well, so the size is the number of resources in the book and not the
    // number of contacts.
    std::vector<Card> CardsOf(const QUrl& book) const
    {
        const std::unique_ptr<DavClient> client = ServerFor(book);
        std::vector<Card> cards;
        for (const DavEntry& entry : ParseMultistatus(client->Propfind(client->Collection(), 1, ListingRequest()).body)) {
            // A depth 1 listing contains the collection itself next to its members, and that entry
            // is not a card.
            if (entry.collection)
                continue;
            // The ETag is taken from the same answer as the text and not from the listing, so the
            // two belong together even if the card changed in between.
            const DavResponse card = client->Get(client->Resolve(entry.href));
            cards.push_back({entry.href, card.etag, card.body});
        }
        return cards;
    }

    // Reads the whole book again on each call, so the result is current. Where several cards share
    // the name, the first in the server's order is returned. If there is none, the failure is
    // recorded and an empty card comes back, and the test goes on with it.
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
        // The card's ETag goes along with the PUT, so the card has to be the one last read.
        // Dividing the status by 100 accepts 200, 201 and 204 alike, since servers differ in which
        // of them they answer to a replacement.
        const std::unique_ptr<DavClient> client = Server();
        ASSERT_EQ(client->Put(client->Resolve(card.href), text, {card.etag}).status / 100, 2);
    }

    // A pointer, because the kind of server is known only once GetParam() can be called in SetUp,
    // and because TearDown has to stop it before the base clears up.
    std::unique_ptr<CardDavServer> server_;
};

// The cases where how the server's listing is read matters, run with sync-collection
// and with the collection's tag and the ETags.
using SyncInBothModes = SyncWithServer;

// Three syncs are needed to bring two tables together: the first side sends, the second reads that
// and sends its own, and the first reads what the second sent.
TEST_P(SyncInBothModes, TwoTablesConvergeOnAddAlterAndDeleteMadeOnEitherSide)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,Rua A 1,Centro,Recife,PE,50000-000,81 3333-1111,12,81 99999-0000,ana@ex.com\n"
               "Bruno Lima,,,,,,11 2222-3333,,,\n");
    Prepare(b, "Carla Dias,,,Natal,RN,,,,,carla@ex.com\n");
    // a sends Ana and Bruno, b takes them and sends Carla, and the second sync of a brings Carla
    // in: three contacts on both sides and three cards.
    Sync(a);
    Sync(b);
    Sync(a);
    ASSERT_EQ(Table(a).size(), 3u);
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(Cards().size(), 3u);

    // Each of the four changes touches a different contact, so there is no conflict to settle.
    // Deleting one contact of three is also no more than half, so the syncs below need no
    // --confirm.
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 4444-2222"));
    Sql(b, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Bruno Lima"));
    SetFone(a, QStringLiteral("Carla Dias"), QStringLiteral("84 5555-0000"));
    Import(a, "Davi Rocha,,,,,,,,21 98888-7777,\n");
    // b sends Ana's phone and Bruno's deletion. a takes both and sends Carla's phone and Davi. b
    // then takes those.
    Sync(b);
    Sync(a);
    Sync(b);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    EXPECT_FALSE(table.count(QStringLiteral("Bruno Lima")));
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-2222")));
    EXPECT_TRUE(table.at(QStringLiteral("Carla Dias")).contains(QStringLiteral("84 5555-0000")));
    EXPECT_TRUE(table.count(QStringLiteral("Davi Rocha")));
    // Three again by another route: the three cards from before, less Bruno, plus Davi.
    EXPECT_EQ(Cards().size(), 3u);
}

// The side that syncs first makes its value the server's, and the second side finds the conflict.
// Fone was changed on both sides, IMeio on b alone, so one contact shows both a conflict and a
// plain merge by field.
TEST_P(SyncWithServer, AFieldChangedOnBothSidesTakesTheServersValueAndLogsTheTables)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,ana@ex.com\n");
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 1111-0000"));
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 2222-0000"));
    Sql(b, "UPDATE contatos SET IMeio = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("ana@novo.com"));
    // a goes first, so 81 1111-0000 is the server's value by the time b syncs with 81 2222-0000.
    Sync(a);
    const AdminRun run = Admin(b, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The value that gives way is named in the output, and below in the log, so the user can still
    // find it.
    EXPECT_TRUE(run.out.contains(QStringLiteral("81 2222-0000"))) << run.out.toStdString();
    // Brings the e-mail that b merged into the card back to a, so that the two rows can be
    // compared.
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
    // Only b changed the e-mail, so nothing was overridden and the log has nothing to say about
    // it.
    EXPECT_FALSE(logged.contains(QStringLiteral("IMeio")));
}

// Another client adds properties to the card, then the phone is altered here. The checks compare
// lines by their bytes, because a sync that rebuilt the card from the table would drop or rewrite
// what it has no column for.
TEST_P(SyncWithServer, PropertiesWithoutAFieldSurviveAnAlterOfFone)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,81 99999-0000,ana@ex.com\n");
    Prepare(b);
    Sync(a);
    // The fax is a TEL as well, so the alter has to change the one TEL that carries Fone and leave
    // the other. The comma in NOTE is escaped and the PHOTO line is long, so the escaping and the
    // folding of untouched lines are tried too.
    const QByteArray extras =
        "ORG:Quintavo Ltda.\r\nNOTE:Conhecida desde 1999\\, em Recife\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGBgAAAABQABpfZFQAAAAABJRU5ErkJggg==\r\n"
        "TEL;TYPE=fax:81 3333-9999\r\nX-QUINTAVO-TESTE:fica\r\n";
    const Card before = CardNamed(QStringLiteral("Ana Souza"));
    QByteArray withExtras = before.text;
    withExtras.insert(withExtras.lastIndexOf("END:VCARD"), extras);
    Rewrite(before, withExtras);
    // a has to read the extras before Fone is changed; the edit below is then made to the card
    // that already has them.
    Sync(a);
    Sync(b);
    // Taken after the rewrite and before the alter: the server may have written the card its own
    // way, and the lines it serves are the ones the alter has to leave as they are.
    const QByteArray served = CardNamed(QStringLiteral("Ana Souza")).text;
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));
    Sync(a);
    Sync(b);

    const QByteArray after = CardNamed(QStringLiteral("Ana Souza")).text;
    // DAViCal keeps a card as it renders it again, its long lines folded.
    const QByteArray unfolded = QByteArray(after).replace("\r\n ", QByteArray());
    for (const QByteArray& line : extras.split('\n'))
        EXPECT_TRUE(unfolded.contains(line.trimmed())) << line.toStdString() << "\n" << after.toStdString();
    // Every line ends in CR LF, though the card came through XML, and every line the alter
    // did not touch has the bytes the server gave.
    EXPECT_EQ(after.count('\n'), after.count("\r\n")) << after.toStdString();
    EXPECT_TRUE(after.endsWith("END:VCARD\r\n")) << after.toStdString();
    for (const QByteArray& line : served.split('\n')) {
        // Two lines have nothing to be compared with: the one holding the phone that was replaced,
        // and the empty piece that split leaves after the last line end.
        if (line.contains("81 3333-1111") || line.isEmpty())
            continue;
        // Splitting at the line feed leaves a carriage return on the piece. It is taken off and
        // the full line end added, so the line must be found up to its end and not as the
        // beginning of a longer one.
        EXPECT_TRUE(after.contains(QByteArray(line).replace('\r', QByteArray()) + "\r\n")) << line.toStdString();
    }
    EXPECT_TRUE(after.contains("81 7777-1234")) << after.toStdString();
    EXPECT_FALSE(after.contains("81 3333-1111")) << after.toStdString();
    EXPECT_TRUE(Table(b).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 7777-1234")));
}

// The first property of that name in a card, unfolded and parsed.
std::optional<VcardLine> FirstProperty(const QByteArray& card, const QByteArray& name)
{
    // Lines that do not parse are passed over and do not end the search. If no line has that name
    // the result is empty, so callers check it before they use the value.
    for (const VcardRawLine& raw : UnfoldVcard(card))
        if (const std::optional<VcardLine> line = ParseVcardLine(raw); line && line->name == name)
            return line;
    return std::nullopt;
}

// An ADR has seven components in a fixed order: post box, extended address, street, town, region,
// postal code, country. The street alone is changed here, and the other six, with the TYPE and
// LABEL parameters, have to come out as the other client wrote them.
TEST_P(SyncWithServer, AnAddressAlteredHereKeepsTheComponentsAndParametersTheTableHasNoFieldFor)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, "Ana Souza,Rua A 1,Centro,Recife,PE,50000-000,,,,\n");
    Prepare(b);
    Sync(a);
    const Card before = CardNamed(QStringLiteral("Ana Souza"));
    // The UID of the card as it was is kept, so this is the same contact with a different address
    // and not a new card.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + ReadCard(before.text).uid +
                            "\r\nFN:Ana Souza\r\nN:Souza;Ana;;;\r\n"
                            "ADR;TYPE=work;LABEL=\"Caixa Postal 12\":"
                            "Caixa Postal 12;Sala 3;Rua X\\, 10;Cidade;SP;01000-000;Brasil\r\n"
                            "END:VCARD\r\n";
    Rewrite(before, card);
    Sync(a);
    // Shows that the sync took in the new address, with the escaped comma read as a plain one.
    // Without that, the edit below would start from the old address and the test would prove
    // nothing.
    ASSERT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("Rua X, 10")));
    // The semicolon and the comma are there to be escaped: a bare semicolon in ADR would split the
    // street in two and push the town and what follows one place along.
    Sql(a, "UPDATE contatos SET Endereco = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"),
        QStringLiteral("Rua Nova; 20, fundos"));
    Sync(a);
    Sync(b);

    const QByteArray after = CardNamed(QStringLiteral("Ana Souza")).text;
    const std::optional<VcardLine> address = FirstProperty(after, "ADR");
    ASSERT_TRUE(address) << after.toStdString();
    const QList<QByteArray> expected{"Caixa Postal 12", "Sala 3", "Rua Nova\\; 20\\, fundos", "Cidade", "SP",
                                     "01000-000",       "Brasil"};
    // Splitting at unescaped semicolons leaves the backslashes in, so the street is compared as
    // "Rua Nova\; 20\, fundos" and still counts as one of seven components.
    EXPECT_EQ(SplitUnescaped(address->value, ';'), expected) << after.toStdString();
    EXPECT_EQ(ParameterValues(*address, "TYPE", false), QStringList{QStringLiteral("work")}) << after.toStdString();
    EXPECT_EQ(ParameterValues(*address, "LABEL", false), QStringList{QStringLiteral("Caixa Postal 12")})
        << after.toStdString();
    EXPECT_TRUE(Table(b).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("Rua Nova; 20, fundos")));
}

// N holds family name, given name, additional names, prefixes and suffixes. Both contacts get
// Maria, Dra. and PhD there from another client and are then renamed in the table, which has one
// column for the whole name.
TEST_P(SyncWithServer, ARenameHereKeepsTheHonorificsOfNUnlessTheNewNameSpellsThemOut)
{
    struct Case {
        QString before;
        QString after;
        // The five parts of N after the rename. For "Ana Lima", Maria goes with the old name while
        // Dra. and PhD stay. For "Dra. Rita Lima", the new name itself says Dra., so it stands
        // with the given name and the prefix place is emptied, or it would appear twice; PhD
        // stays.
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
        // The first word of the name, Ana or Rita, which is the second component of the N that the
        // sync wrote.
        const QByteArray given = one.before.section(QLatin1Char(' '), 0, 0).toUtf8();
        QByteArray card = before.text;
        // N alone is replaced. FN still gives the old full name, so Nome stays the same in the
        // table and the rename below finds its row by it.
        card.replace("N:Souza;" + given + ";;;", "N;LANGUAGE=pt:Souza;" + given + ";Maria;Dra.;PhD");
        Rewrite(before, card);
    }
    // Brings the honorifics to a before the rename, so that the rename has something to keep.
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

// The change has to fall between two steps of one sync, which a child process gives no hold on. So
// the engine runs in this process, and its client's progress callback makes the other client's
// change at the moment the PUT is announced.
TEST_P(SyncWithServer, ACardChangedBetweenTheReadingAndThePutIsReadAgainAndMerged)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,ana@ex.com\n");
    Sync(a);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));

    const std::unique_ptr<DavClient> client = Server();
    // The callback acts on the first PUT alone. The PUT that follows the second reading has to go
    // through undisturbed, or each attempt would meet one more change.
    bool changed = false;
    client->SetProgress([&](const QByteArray& verb, const QUrl&) {
        if (verb != "PUT" || changed)
            return;
        changed = true;
        // CardNamed and Rewrite use clients of their own, which have no callback set, so their
        // requests do not come back in here.
        const Card card = CardNamed(QStringLiteral("Ana Souza"));
        QByteArray text = card.text;
        text.replace("ana@ex.com", "ana@outro.com");
        Rewrite(card, text);
    });
    const ContactDb db = ContactDb::Open(DataFolder(a), QStringLiteral("quintavo.db"));
    SyncEngine engine(*client, db, DataFolder(a) + QStringLiteral("/conflitos.txt"), false);
    // The order the engine is driven in: the card is read with its old ETag, the table is written,
    // and then the card is sent. The change in the callback falls within the last step, after the
    // ETag was read.
    engine.Read();
    engine.WriteTable();
    const SyncSummary summary = engine.Send();
    EXPECT_TRUE(changed);
    // One card sent, although it took a second attempt: the PUT that the server turned down is not
    // counted.
    EXPECT_EQ(summary.sent, 1);

    const QByteArray card = CardNamed(QStringLiteral("Ana Souza")).text;
    // The merged card holds the other client's e-mail and the phone from here; neither overwrote
    // the other.
    EXPECT_TRUE(card.contains("ana@outro.com")) << card.toStdString();
    EXPECT_TRUE(card.contains("81 7777-1234")) << card.toStdString();
    // The table was written before the PUT met the change: it comes with the next sync.
    Sync(a);
    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("ana@outro.com")));
}

// While the program's lock is held, a sync still sends what was changed here but puts off writing
// to the table. The rest comes with the first sync after the lock is free.
TEST_P(SyncInBothModes, WhileTheProgramRunsChangesAreSentAndTheTableIsLeftAlone)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,\n");
    Import(b, "Bruno Lima,,,,,,11 2222-3333,,,\n");
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 1234-5678"));
    Sync(b);
    // Both sides give Ana the same new phone, so this is a change on each side without being a
    // conflict. Her e-mail is then changed on a alone, which leaves something to send while the
    // lock is held.
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 1234-5678"));
    Sql(a, "UPDATE contatos SET IMeio = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("ana@ex.com"));

    QProcess program;
    program.setProcessEnvironment(SideEnvironment(a));
    program.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    // Waits for the holder's first output before going on; starting the sync as soon as the
    // process exists could run it before the lock is taken.
    ASSERT_TRUE(program.waitForReadyRead(30000));
    const std::map<QString, QString> before = Table(a);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    // The lock ends with the process that holds it, so the later syncs find it free. Waiting for
    // the process to finish makes sure of that before the next command.
    program.kill();
    program.waitForFinished(10000);

    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("O Quintavo está aberto"))) << run.out.toStdString();
    // Bruno was waiting on the server during that sync, so an unchanged table shows that his
    // arrival was put off and not lost: the next sync brings him in.
    EXPECT_EQ(Table(a), before);
    EXPECT_TRUE(CardNamed(QStringLiteral("Ana Souza")).text.contains("ana@ex.com"));
    Sync(a);
    EXPECT_TRUE(Table(a).count(QStringLiteral("Bruno Lima")));
    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
}

// A table that an earlier version wrote to needs settling, and a sync always writes. On a
// medium that cannot be written the sync ends with a message before it asks the server
// anything, even while the program runs and the table would not be written anyway: what
// it sent could never be linked, and would be sent again.
TEST_P(SyncWithServer, ATableThatNeedsSettlingButCannotBeWrittenIsNotSynced)
{
    // Ana is synced first, so one card is on the server and one contact is linked. Bruno is then
    // added the way an earlier version would, and his card is the one that must not be sent.
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Sync(a);
    Sql(a, kPreviousInsert, QStringLiteral("Bruno Lima"));

    QProcess program;
    program.setProcessEnvironment(SideEnvironment(a));
    program.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("NorvaleQuintavo19990406")});
    ASSERT_TRUE(program.waitForReadyRead(30000));
    QProcess sync;
    sync.setProcessEnvironment(SideEnvironment(a));
    // The helper runs the admin program with the data folder mounted read-only for that command
    // alone. The other commands of the test still find the folder writable.
    sync.start(QStringLiteral(QUINTAVO_OWN_MOUNTS),
               {QStringLiteral("--read-only"), DataFolder(a), QStringLiteral(QUINTAVO_ADMIN), QStringLiteral("sync")});
    EXPECT_TRUE(sync.waitForFinished(60000));
    program.kill();
    program.waitForFinished(10000);
    const QString err = QString::fromUtf8(sync.readAllStandardError());
    EXPECT_EQ(sync.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Não foi possível sincronizar: a tabela precisa ser atualizada e não pode ser "
                                            "gravada (a tabela está protegida contra gravação)")))
        << err.toStdString();
    // Ana's card and no other: Bruno was not sent by the sync that refused.
    EXPECT_EQ(Cards().size(), 1u);
    // Status reads and does not need to write, so on the same read-only folder it ends well and
    // still counts Bruno as the one change to send.
    QProcess status;
    status.setProcessEnvironment(SideEnvironment(a));
    status.start(QStringLiteral(QUINTAVO_OWN_MOUNTS),
                 {QStringLiteral("--read-only"), DataFolder(a), QStringLiteral(QUINTAVO_ADMIN), QStringLiteral("sync"),
                  QStringLiteral("status")});
    EXPECT_TRUE(status.waitForFinished(60000));
    EXPECT_EQ(status.exitCode(), 0) << status.readAllStandardError().toStdString();
    EXPECT_TRUE(status.readAllStandardOutput().contains("Mudanças daqui a enviar: 1"));

    // With the folder writable and the lock free, the same table is settled and synced, and Bruno
    // becomes the second card.
    Sync(a);
    EXPECT_EQ(Cards().size(), 2u);
}

// A table a newer program wrote is never written here, and a sync always writes: it ends
// with the reason before it asks the server anything.
TEST_P(SyncWithServer, ATableOfANewerLayoutIsNotSynced)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Sync(a);
    Sql(a, kPreviousInsert, QStringLiteral("Bruno Lima"));
    const QByteArray newer = "PRAGMA user_version = " + QByteArray::number(LayoutVersion::Latest() + 1);
    Sql(a, newer.constData(), QString());
    const AdminRun sync = Admin(a, {QStringLiteral("sync")});
    EXPECT_EQ(sync.status, 1);
    // The whole message is compared, line end included, with both numbers: the layout found in the
    // table and the newest one known here.
    EXPECT_EQ(sync.err, QStringLiteral("Não foi possível sincronizar: a tabela foi gravada por uma versão mais nova do "
                                       "Quintavo (estrutura %1; esta versão conhece até a %2) e aqui só pode ser lida.\n")
                            .arg(LayoutVersion::Latest() + 1)
                            .arg(LayoutVersion::Latest()));
    // Bruno was in the table and unsent; one card means the refusal came before anything was sent.
    EXPECT_EQ(Cards().size(), 1u);
}

// The lock of a running sync is held by a helper process, so the second sync meets it for certain
// and not by a matter of timing.
TEST_P(SyncWithServer, ASecondSyncEndsWithAMessageAndStatusTellsWhatWaits)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    // Status works before the first sync too: it has no date to give and counts Ana as waiting.
    const AdminRun before = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
    EXPECT_EQ(before.status, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("Última sincronia: nenhuma"))) << before.out.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("Mudanças daqui a enviar: 1"))) << before.out.toStdString();

    QProcess running;
    running.setProcessEnvironment(SideEnvironment(a));
    running.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QStringLiteral("QuintavoSincronia")});
    ASSERT_TRUE(running.waitForReadyRead(30000));
    const AdminRun second = Admin(a, {QStringLiteral("sync")});
    running.kill();
    running.waitForFinished(10000);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Outra sincronia"))) << second.err.toStdString();
    // Ana was waiting to be sent, so an empty book shows that the refused sync sent nothing.
    EXPECT_EQ(Cards().size(), 0u);

    Sync(a);
    const AdminRun after = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
    EXPECT_TRUE(after.out.contains(QStringLiteral("Mudanças daqui a enviar: 0"))) << after.out.toStdString();
    EXPECT_TRUE(after.out.contains(server_->AddressBook().toString())) << after.out.toStdString();
}

// The two contacts take opposite parts: Ana is deleted on a and changed on b, Bruno deleted on b
// and changed on a. So one sync of a meets both cases, a row to bring back here and a card to put
// back on the server.
TEST_P(SyncInBothModes, AChangeBeatsADeletionOnEitherSide)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Sql(a, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Ana Souza"));
    SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 9999-0000"));
    Sql(b, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Bruno Lima"));
    SetFone(a, QStringLiteral("Bruno Lima"), QStringLiteral("11 8888-0000"));
    // b goes first. It sends Ana's new phone and deletes Bruno's card. One of two is exactly half,
    // which is not yet more than half, so no confirmation is asked for.
    Sync(b);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Restaurados"))) << run.out.toStdString();
    // Takes Bruno back on b from the card that a restored.
    Sync(b);
    Sync(a);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 9999-0000")));
    EXPECT_TRUE(table.at(QStringLiteral("Bruno Lima")).contains(QStringLiteral("11 8888-0000")));
    EXPECT_EQ(Cards().size(), 2u);
}

// A card deleted on the server but changed here comes back as the link kept it, with the
// change: what the table has no field for (ORG, NOTE) comes back too.
TEST_P(SyncWithServer, ACardRestoredToTheServerKeepsWhatTheTableHasNoFieldFor)
{
    // Another client gives the card ORG and NOTE, a reads them, and then the card is deleted on
    // the server while its phone changes here. The restored card cannot be built from the row,
    // which has neither of the two.
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\nCarla Dias,,,,,,,,,\n");
    Sync(a);
    const Card before = CardNamed(QStringLiteral("Ana Souza"));
    QByteArray withOrg = before.text;
    withOrg.insert(withOrg.lastIndexOf("END:VCARD"), "ORG:Quintavo Ltda.\r\nNOTE:desde 1999\r\n");
    Rewrite(before, withOrg);
    // It is this sync that stores the card with ORG and NOTE in the link. Without it the link
    // would hold the card as it was before them, and they could not come back.
    Sync(a);
    const Card kept = CardNamed(QStringLiteral("Ana Souza"));
    const std::unique_ptr<DavClient> client = Server();
    // The ETag is that of the card just read, after the sync, since the one in before went out of
    // date with the rewrite.
    ASSERT_EQ(client->Delete(client->Resolve(kept.href), kept.etag).status / 100, 2);
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 4444-0000"));
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("volta ao servidor"))) << run.out.toStdString();

    const QByteArray restored = CardNamed(QStringLiteral("Ana Souza")).text;
    EXPECT_TRUE(restored.contains("ORG:Quintavo Ltda.\r\n")) << restored.toStdString();
    EXPECT_TRUE(restored.contains("NOTE:desde 1999\r\n")) << restored.toStdString();
    EXPECT_TRUE(restored.contains("81 4444-0000")) << restored.toStdString();
    EXPECT_FALSE(restored.contains("81 3333-1111")) << restored.toStdString();
    EXPECT_EQ(Cards().size(), 3u);
    EXPECT_EQ(Table(a).size(), 3u);
}

// The limit guards both directions: deletions here that would empty the server, and deletions
// there that would empty the table.
TEST_P(SyncWithServer, DeletingMoreThanHalfOfEitherSideWaitsForConfirmation)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,,,,\nBruno Lima,,,,,,,,,\nCarla Dias,,,,,,,,,\n");
    // Takes two contacts of three, which is more than half.
    Sql(b, "DELETE FROM contatos WHERE Nome <> ?1", QStringLiteral("Ana Souza"));
    // b has to go first. Its confirmed sync takes the server from three cards to one, and this is
    // what makes a, still with three rows, face the loss of two of its own.
    for (const QString& side : {b, a}) {
        const AdminRun refused = Admin(side, {QStringLiteral("sync")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--confirm"))) << refused.err.toStdString();
        // Refusing changes nothing: b's refusal leaves the three cards, and when a is refused the
        // book already has the one that b's confirmed sync left.
        EXPECT_EQ(Cards().size(), side == b ? 3u : 1u);
        const AdminRun confirmed = Admin(side, {QStringLiteral("sync"), QStringLiteral("--confirm")});
        EXPECT_EQ(confirmed.status, 0) << confirmed.err.toStdString();
    }
    EXPECT_EQ(Table(a).size(), 1u);
    EXPECT_EQ(Cards().size(), 1u);
}

// First a rename that nothing stands in the way of, then one on the server onto a name that
// another contact has.
TEST_P(SyncWithServer, ARenameTravelsByTheLinkAndARenameToATakenNameIsListedNotApplied)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Sql(a, "UPDATE contatos SET Nome = ?2 WHERE Nome = ?1", QStringLiteral("Ana Souza"), QStringLiteral("Ana Maria Souza"));
    Sync(a);
    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
    // Still two rows: b renamed the row it had linked to that card. Without the link it would have
    // seen one contact gone and another one new.
    EXPECT_EQ(Table(b).size(), 2u);
    const QByteArray renamed = CardNamed(QStringLiteral("Ana Maria Souza")).text;
    EXPECT_TRUE(renamed.contains("FN:Ana Maria Souza")) << renamed.toStdString();
    // The last word becomes the family name and the words before it the given name, so "Ana Maria
    // Souza" is written as "Souza;Ana Maria".
    EXPECT_TRUE(renamed.contains("N:Souza;Ana Maria;;;")) << renamed.toStdString();

    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    QByteArray taken = bruno.text;
    taken.replace("FN:Bruno Lima", "FN:Ana Maria Souza");
    Rewrite(bruno, taken);
    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("já é de outro contato"))) << run.out.toStdString();
    // Run once more to see that the rename held back stays held back, and that Bruno keeps his row
    // and his name here.
    Sync(a);
    EXPECT_TRUE(Table(a).count(QStringLiteral("Bruno Lima")));
    int named = 0;
    for (const Card& card : Cards())
        named += ReadCard(card.text).values[Field::Nome] == QStringLiteral("Ana Maria Souza") ? 1 : 0;
    // The refused rename is not undone on the server: both cards go on carrying the name there.
    EXPECT_EQ(named, 2);
}

// Renamed here onto the name another client's new card took in the meantime: the rename
// stays here and is listed, so the server never holds two cards of that name.
TEST_P(SyncWithServer, ARenameHereOntoTheNameOfANewServerCardIsHeldBackAndListed)
{
    // The name is taken on the server without a knowing it. a renames its contact, and b, which
    // still has the old name, adds a new contact under the new one and syncs first.
    const auto [a, b] = TwoSidesInStep("Kátia Velha,,,,,,81 3333-1111,,,\n");
    Sql(a, "UPDATE contatos SET Nome = ?2 WHERE Nome = ?1", QStringLiteral("Kátia Velha"), QStringLiteral("Kátia Nova"));
    Import(b, "Kátia Nova,,,,,,11 2222-3333,,,\n");
    Sync(b);
    // Twice, because a rename held back must not be forgotten after the first report: it is listed
    // again as long as the name is taken.
    for (int round = 0; round < 2; ++round) {
        const AdminRun run = Admin(a, {QStringLiteral("sync")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("renomeado aqui para \"Kátia Nova\""))) << run.out.toStdString();
    }
    Sync(b);
    std::map<QString, int> names;
    for (const Card& card : Cards())
        ++names[ReadCard(card.text).values[Field::Nome]];
    // The extra parentheses keep the commas of the braces from being read as further arguments of
    // the macro.
    EXPECT_EQ(names, (std::map<QString, int>{{QStringLiteral("Kátia Nova"), 1}, {QStringLiteral("Kátia Velha"), 1}}));
    EXPECT_TRUE(Table(b).at(QStringLiteral("Kátia Velha")).contains(QStringLiteral("81 3333-1111")));
}

// A sync killed after a new card's PUT and before its link was confirmed: the next sync
// finds the card, and a change made here in between still goes to the server.
TEST_P(SyncWithServer, NamesSwappedOrRotatedOnTheServerApplyTogetherAndKeepTheirLinks)
{
    // Five linked cards exchange names on the server at one time. Taken one by one, each new name
    // still belongs to another contact, so the renames can be applied only as a set. The phones
    // differ and stay with their cards, which shows who ended up with which name.
    const auto [a, b] =
        TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\nCarla Dias,,,,,,21 4444-5555,,,\n"
                       "Davi Reis,,,,,,31 6666-7777,,,\nElisa Mota,,,,,,41 8888-9999,,,\n");
    // Ana, Bruno and Carla pass their names round; Davi and Elisa swap theirs.
    const std::map<QString, QString> moves{{QStringLiteral("Ana Souza"), QStringLiteral("Bruno Lima")},
                                           {QStringLiteral("Bruno Lima"), QStringLiteral("Carla Dias")},
                                           {QStringLiteral("Carla Dias"), QStringLiteral("Ana Souza")},
                                           {QStringLiteral("Davi Reis"), QStringLiteral("Elisa Mota")},
                                           {QStringLiteral("Elisa Mota"), QStringLiteral("Davi Reis")}};
    // All five cards are read before the first is renamed. From then on two cards share a name,
    // and looking one up by name could return the wrong one.
    std::map<QString, Card> before;
    for (const auto& [from, to] : moves)
        before[from] = CardNamed(from);
    for (const auto& [from, to] : moves) {
        QByteArray text = before[from].text;
        text.replace("FN:" + from.toUtf8(), "FN:" + to.toUtf8());
        Rewrite(before[from], text);
    }

    const AdminRun run = Admin(b, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("já é de outro contato"))) << run.out.toStdString();
    const std::map<QString, QString> table = Table(b);
    ASSERT_EQ(table.size(), 5u);
    // Followed by phone: the card with 81 3333-1111 was Ana's and is now called Bruno Lima,
    // Bruno's is now Carla's, and Carla's is Ana's. The pair below it has simply changed places.
    EXPECT_TRUE(table.at(QStringLiteral("Bruno Lima")).contains(QStringLiteral("81 3333-1111")));
    EXPECT_TRUE(table.at(QStringLiteral("Carla Dias")).contains(QStringLiteral("11 2222-3333")));
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("21 4444-5555")));
    EXPECT_TRUE(table.at(QStringLiteral("Elisa Mota")).contains(QStringLiteral("31 6666-7777")));
    EXPECT_TRUE(table.at(QStringLiteral("Davi Reis")).contains(QStringLiteral("41 8888-9999")));

    // Each contact still goes to its own card.
    SetFone(b, QStringLiteral("Bruno Lima"), QStringLiteral("81 1234-0000"));
    Sync(b);
    const Card moved = CardNamed(QStringLiteral("Bruno Lima"));
    // The contact now called Bruno Lima is the one linked to Ana's old card, so its new phone has
    // to arrive under that card's href.
    EXPECT_EQ(moved.href, before[QStringLiteral("Ana Souza")].href);
    EXPECT_TRUE(moved.text.contains("81 1234-0000")) << moved.text.toStdString();
    EXPECT_EQ(Cards().size(), 5u);
    Sync(a);
    EXPECT_EQ(Table(a), Table(b));
}

// The program may start while the sync talks to the server: the sync holds the program's
// lock only for the table's one transaction. Seen from outside, through the kernel's list
// of held locks, so that looking never takes a lock the sync wants.
TEST_P(SyncWithServer, TheProgramsLockIsFreeWhileTheSyncTalksToTheServer)
{
    const QString a = Side("a");
    // Forty cards to send make the sync last long enough to be looked at many times while it talks
    // to the server.
    Prepare(a, NumberedContacts(40, 2));
    const QString locks = AppPaths::LockFolder() + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(locks));
    // The files have to exist before the first look, since the lookup below goes by their inode
    // numbers. Creating them takes no lock.
    for (const char* name : {"NorvaleQuintavo19990406", "QuintavoSincronia"}) {
        QFile file(locks + QLatin1String(name) + QStringLiteral(".lock"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
    }
    // Tells whether some process holds a lock on that file, by looking for its inode in the
    // kernel's list. If the file or the list cannot be read the answer is no.
    const auto held = [&](const char* name) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(locks + QLatin1String(name) + QStringLiteral(".lock"));
        if (::stat(path.constData(), &info) != 0)
            return false;
        QFile list(QStringLiteral("/proc/locks"));
        if (!list.open(QIODevice::ReadOnly))
            return false;
        // An entry names the file as major:minor:inode followed by a space. With the colon before
        // and the space after, inode 4711 is not found inside 14711 or 47110.
        const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ' ';
        return list.readAll().contains(inode);
    };

    QProcess sync;
    sync.setProcessEnvironment(SideEnvironment(a));
    sync.start(QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
    int syncingWithTheProgramFree = 0;
    // Each wait lasts at most 2 ms and returns false while the sync still runs, so this looks at
    // the locks every few milliseconds. It counts the moments when the sync's own lock is held and
    // the program's is free.
    while (!sync.waitForFinished(2))
        syncingWithTheProgramFree += held("QuintavoSincronia") && !held("NorvaleQuintavo19990406") ? 1 : 0;
    EXPECT_EQ(sync.exitCode(), 0) << sync.readAllStandardError().toStdString();
    // A handful of such moments is enough to show it, and leaves room for a fast server or a slow
    // test process that looks less often.
    EXPECT_GE(syncingWithTheProgramFree, 5);
    EXPECT_EQ(Cards().size(), 40u);
}

TEST_P(SyncWithServer, ANewCardLeftUnconfirmedKeepsTheChangesMadeSince)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    Sync(a);
    // Puts the link in the state it has when the card was sent and the answer did not get
    // recorded: marked pending, with no ETag and no copy of the card. The card itself is on the
    // server.
    Sql(a, "UPDATE sincronia_vinculos SET pendente = 1, etag = '', cartao = x'' WHERE Nome = ?1", QStringLiteral("Ana Souza"));
    SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 7777-1234"));
    Sync(a);

    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 7777-1234")));
    EXPECT_TRUE(CardNamed(QStringLiteral("Ana Souza")).text.contains("81 7777-1234"));
    // The pending link has to be joined to the card that is already there. Sending it anew would
    // leave two.
    EXPECT_EQ(Cards().size(), 1u);
}

// Syncs killed at random moments leave both sides consistent: the next sync finishes
// the work, with nothing lost and no card sent twice.
TEST_P(SyncInBothModes, SyncsKilledAtRandomPointsLoseAndDuplicateNothing)
{
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, NumberedContacts(40, 2));
    Prepare(b, "Bruno Lima,,,,,,11 2222-3333,,,\n");
    // The seed is new in each run and printed with a failure, so a failing sequence of delays can
    // be repeated by putting that number here.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    // Starts a sync and kills it after 0 to 799 ms, which may be before its first request, in the
    // middle, or after it has ended. Its status is therefore not looked at, only that the process
    // is gone before the next one starts.
    const auto killedSync = [&](const QString& side) {
        QProcess process;
        process.setProcessEnvironment(SideEnvironment(side));
        process.start(QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
        ASSERT_TRUE(process.waitForStarted(30000));
        QThread::msleep(random.bounded(800));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(30000));
    };
    for (int round = 0; round < 4; ++round) {
        killedSync(a);
        killedSync(b);
        // In round 0 a changes "Contato 00" to "21 0000-0" and b changes "Contato 10" to "31
        // 0000-0", so the two sides do not touch the same contact. b may not have received its
        // contact yet, and then its UPDATE matches no row; for that reason the end checks the
        // phones set on a and not those of b.
        SetFone(a, QStringLiteral("Contato %1").arg(round, 2, 10, QLatin1Char('0')), QStringLiteral("21 0000-%1").arg(round));
        SetFone(b, QStringLiteral("Contato %1").arg(10 + round), QStringLiteral("31 0000-%1").arg(round));
    }
    // Three undisturbed syncs, a, b and a again, are what two sides need to have everything of
    // each other.
    Sync(a);
    Sync(b);
    Sync(a);

    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table, Table(b));
    // Forty contacts from a and Bruno from b. Fewer would mean one was lost, and more cards than
    // this that one was sent twice.
    EXPECT_EQ(table.size(), 41u);
    EXPECT_EQ(Cards().size(), 41u);
    for (int round = 0; round < 4; ++round)
        EXPECT_TRUE(table.at(QStringLiteral("Contato %1").arg(round, 2, 10, QLatin1Char('0')))
                        .contains(QStringLiteral("21 0000-%1").arg(round)));
}

// The setup is given the address of the server and not that of a book. With one book it finds it
// alone; with two it refuses to guess and lists them.
TEST_P(SyncWithServer, SetupFindsTheAddressBookFromTheServersAddressAndAsksWhichOneWhenThereAreSeveral)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server_->Root().toString(),
                            QStringLiteral("--user"), QStringLiteral("ana")};
    const AdminRun found = Admin(a, setup, "segredo\n");
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains(server_->AddressBook().toString())) << found.out.toStdString();

    // Builds a neighbour of the first book: the final slash is cut, the last folder dropped and
    // the new one added, so "/ana/livro/" leads to "/ana/outro/".
    const QString other = QFileInfo(server_->AddressBook().path().chopped(1)).path() + QStringLiteral("/outro/");
    ASSERT_TRUE(server_->MakeAddressBook(other));
    const AdminRun several = Admin(a, setup, "segredo\n");
    EXPECT_EQ(several.status, 1);
    // The refusal names the option to use and the path to give it, so the user can copy both into
    // the next command.
    EXPECT_TRUE(several.err.contains(QStringLiteral("--addressbook")) && several.err.contains(other))
        << several.err.toStdString();
    const AdminRun chosen = Admin(a, setup + QStringList{QStringLiteral("--addressbook"), other}, "segredo\n");
    EXPECT_EQ(chosen.status, 0) << chosen.err.toStdString();
    EXPECT_TRUE(chosen.out.contains(other)) << chosen.out.toStdString();
}

// The links, the token and the listing belong to the address book they were made with.
// Met with another book, whose listing lacks their cards, they would read as deletions
// here, or as cards already there that need not be sent: a setup onto another book
// drops them, and the next sync pairs and sends as a first one does. A setup onto the
// same book keeps them.
TEST_P(SyncWithServer, SetupOntoAnotherAddressBookStartsAfreshAndOntoTheSameOneKeepsTheLinks)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\nCarla Dias,,,Natal,RN,,,,,\n");
    Sync(a);
    ASSERT_EQ(Cards().size(), 3u);
    // Reads the names straight from the server. They are sorted because servers list a book in an
    // order of their own.
    const auto names = [&](const QUrl& book) {
        QStringList found;
        for (const Card& card : CardsOf(book))
            found << ReadCard(card.text).values[Field::Nome];
        found.sort();
        return found;
    };
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                            QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)};

    const AdminRun same = Admin(a, setup, QByteArray(CardDavServer::kPassword) + '\n');
    ASSERT_EQ(same.status, 0) << same.err.toStdString();
    EXPECT_FALSE(same.out.contains(QStringLiteral("vínculos"))) << same.out.toStdString();
    // Deleting Bruno is how the links are seen to be still there. With its link the missing row is
    // read as a deletion and the card goes; without it, the card would look new and bring Bruno
    // back.
    Sql(a, "DELETE FROM contatos WHERE Nome = ?1", QStringLiteral("Bruno Lima"));
    Sync(a);
    EXPECT_EQ(names(server_->AddressBook()), (QStringList{QStringLiteral("Ana Souza"), QStringLiteral("Carla Dias")}));

    // Resolved against the book's address, "../outro/" goes up one folder: a book at "/ana/livro/"
    // gives "/ana/outro/".
    const QUrl other = server_->AddressBook().resolved(QUrl(QStringLiteral("../outro/")));
    ASSERT_TRUE(server_->MakeAddressBook(other.path()));
    const std::unique_ptr<DavClient> client = ServerFor(other);
    // Carla is in the table already, without a phone, and the card has one, so pairing the two
    // shows in her row. Davi is unknown here and has to come in as a new contact.
    for (const auto& [file, name] : {std::pair{"carla.vcf", "Carla Dias"}, std::pair{"davi.vcf", "Davi Rocha"}}) {
        const QByteArray card = QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:outro-") + file + "\r\nFN:" + name +
                                "\r\nN:;;;;\r\nTEL:84 5555-0000\r\nEND:VCARD\r\n";
        ASSERT_EQ(client->Put(client->Resolve(QByteArray(file)), card, {}).status / 100, 2);
    }
    QStringList onOther = setup;
    // Place 2 of the list holds the address, after "sync" and "setup".
    onOther[2] = other.toString();

    // Refused while a sync runs, which would go on with the old book's links, and where the
    // links cannot go: the account stays as it was, with its links.
    const auto refusedSetup = [&](const char* holder, const QString& program, const QStringList& arguments,
                                  const QString& message) {
        // With a holder given, its lock is taken before the setup starts and kept until it ends.
        // Without one this process is never started, and killing it below does nothing.
        QProcess held;
        held.setProcessEnvironment(SideEnvironment(a));
        if (holder) {
            held.start(QStringLiteral(QUINTAVO_LOCK_HOLDER), {QLatin1String(holder)});
            ASSERT_TRUE(held.waitForReadyRead(30000));
        }
        QProcess setupRun;
        setupRun.setProcessEnvironment(SideEnvironment(a));
        setupRun.start(program, arguments);
        setupRun.write(QByteArray(CardDavServer::kPassword) + '\n');
        setupRun.closeWriteChannel();
        EXPECT_TRUE(setupRun.waitForFinished(60000));
        held.kill();
        held.waitForFinished(10000);
        const QString err = QString::fromUtf8(setupRun.readAllStandardError());
        EXPECT_EQ(setupRun.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(message)) << err.toStdString();
        // The account is checked after each refusal, through status: it still names the old book,
        // so the attempt did not leave half of the new setup behind.
        const AdminRun status = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
        EXPECT_TRUE(status.out.contains(QStringLiteral("Servidor: ") + server_->AddressBook().toString()))
            << status.out.toStdString();
    };
    // First the case where a sync is running, by the lock that a sync holds, then the one where
    // the data folder cannot be written and the links cannot be removed from the table.
    refusedSetup("QuintavoSincronia", QStringLiteral(QUINTAVO_ADMIN), onOther,
                 QStringLiteral("Uma sincronia está em andamento; rode o comando de novo quando ela terminar"));
    refusedSetup(nullptr, QStringLiteral(QUINTAVO_OWN_MOUNTS),
                 QStringList{QStringLiteral("--read-only"), DataFolder(a), QStringLiteral(QUINTAVO_ADMIN)} + onOther,
                 QStringLiteral("Os vínculos com o catálogo anterior não puderam ser desfeitos, e a sincronia continua "
                                "como estava"));

    const AdminRun moved = Admin(a, onOther, QByteArray(CardDavServer::kPassword) + '\n');
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_TRUE(moved.out.contains(QStringLiteral("Os vínculos com o catálogo anterior, ") +
                                   server_->AddressBook().toString() + QStringLiteral(", foram desfeitos")))
        << moved.out.toStdString();
    Sync(a);

    const std::map<QString, QString> table = Table(a);
    // Ana from here, Carla on both sides and Davi from the new book. Bruno was deleted before the
    // move and does not return.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_TRUE(table.count(QStringLiteral("Ana Souza")) && table.count(QStringLiteral("Davi Rocha")));
    EXPECT_TRUE(table.count(QStringLiteral("Carla Dias")) &&
                table.at(QStringLiteral("Carla Dias")).contains(QStringLiteral("84 5555-0000")));
    EXPECT_EQ(names(other),
              (QStringList{QStringLiteral("Ana Souza"), QStringLiteral("Carla Dias"), QStringLiteral("Davi Rocha")}));
    // The old book is left as it stood at the last sync with it: the move deletes nothing there.
    EXPECT_EQ(names(server_->AddressBook()), (QStringList{QStringLiteral("Ana Souza"), QStringLiteral("Carla Dias")}));
}

// A copy of the table made while it was synced with one book, restored once the account
// names another, brings back the old book's links: the sync stops, changing nothing on
// either side, until a setup drops them.
TEST_P(SyncWithServer, LinksOfAnotherBookThanTheAccountsAreNotSyncedUntilASetupDropsThem)
{
    // The links are stored in the table's file and the account outside it, so restoring an older
    // copy of the file can bring back links that belong to another book than the account names.
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\n");
    Sync(a);
    const QString copy = a + QStringLiteral("/copia.db");
    ASSERT_EQ(Admin(a, {QStringLiteral("backup"), copy}).status, 0);
    const QUrl other = server_->AddressBook().resolved(QUrl(QStringLiteral("../outro/")));
    ASSERT_TRUE(server_->MakeAddressBook(other.path()));
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), other.toString(), QStringLiteral("--user"),
                            QLatin1String(CardDavServer::kUser)};
    // This setup drops the links from the table, but the copy made above still has them.
    ASSERT_EQ(Admin(a, setup, QByteArray(CardDavServer::kPassword) + '\n').status, 0);
    const AdminRun restored = Admin(a, {QStringLiteral("restore"), copy});
    ASSERT_EQ(restored.status, 0) << restored.err.toStdString();
    const std::map<QString, QString> before = Table(a);

    const AdminRun refused = Admin(a, {QStringLiteral("sync")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Os vínculos da tabela são do catálogo ") +
                                     server_->AddressBook().toString() + QStringLiteral(", não do configurado, ") +
                                     other.toString() + QStringLiteral("; nada foi alterado")))
        << refused.err.toStdString();
    // Nothing happened on either side: the rows are the same, and the configured book did not
    // receive a card.
    EXPECT_EQ(Table(a), before);
    EXPECT_TRUE(CardsOf(other).empty());

    // The same command as before, onto the book already configured. This time it does drop links,
    // because those in the table belong to another book.
    const AdminRun again = Admin(a, setup, QByteArray(CardDavServer::kPassword) + '\n');
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("foram desfeitos"))) << again.out.toStdString();
    Sync(a);
    EXPECT_EQ(Table(a), before);
    // Both contacts are sent to the new book as on a first sync, and the old one keeps its two
    // cards.
    EXPECT_EQ(CardsOf(other).size(), 2u);
    EXPECT_EQ(Cards().size(), 2u);
}

TEST_P(SyncWithServer, SetupRefusesUnsafeAddressesAndAWrongPasswordAndKeepsNoSecretInTheHive)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    const QString book = server_->AddressBook().toString();
    // Each row is a setup that has to fail, with a piece of the message that tells the user why.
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
        // Not each server set up for the tests checks passwords; one that takes whatever it is
        // given could not refuse the wrong one.
        if (attempt.password == "errada" && !server_->ChecksPasswords())
            continue;
        const AdminRun run = Admin(
            a, {QStringLiteral("sync"), QStringLiteral("setup"), attempt.url, QStringLiteral("--user"), QStringLiteral("ana")},
            attempt.password + '\n');
        EXPECT_EQ(run.status, 1) << attempt.url.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(attempt.message))) << run.err.toStdString();
        // Shows that the failed setup stored no account: a sync after it has nothing to work with
        // and fails as well.
        EXPECT_EQ(Admin(a, {QStringLiteral("sync")}).status, 1);
    }

    Prepare(Side("b"));
    QFile hive(Side("b") + QStringLiteral("/config/quintavo/system.reg"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray hiveText = hive.readAll();
    // The address is looked for first, which shows that this is the file the account was written
    // to. Only then does the missing password mean something.
    EXPECT_TRUE(hiveText.contains(server_->AddressBook().path().toUtf8()));
    EXPECT_FALSE(hiveText.contains(CardDavServer::kPassword));
    const QFileInfo secret(Side("b") + QStringLiteral("/config/quintavo/sincronia.senha"));
    // The password is in a file of its own here, which group and others may neither read nor
    // write.
    EXPECT_EQ(secret.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);

    const AdminRun forget = Admin(Side("b"), {QStringLiteral("sync"), QStringLiteral("forget")});
    EXPECT_EQ(forget.status, 0) << forget.err.toStdString();
    EXPECT_FALSE(QFile::exists(secret.filePath()));
    // After forgetting, the account is gone as well as the password file, so a sync fails.
    EXPECT_EQ(Admin(Side("b"), {QStringLiteral("sync")}).status, 1);
}


// A server that is not there is named in Portuguese, not in Qt's English.
TEST_P(SyncWithServer, SetupToAClosedPortSaysSoInPortuguese)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    quint16 closed = 0;
    {
        // Listening on port 0 makes the system pick a free port. The probe closes at the end of
        // its scope, and the number is left as one where nothing listens, so a connection to it is
        // refused at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    const AdminRun run = Admin(
        a, {QStringLiteral("sync"), QStringLiteral("setup"), QStringLiteral("http://127.0.0.1:%1/").arg(closed)}, "segredo\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("o servidor recusou a conexão"))) << run.err.toStdString();
    // The word comes from Qt's own error text, which must not be shown in place of the translated
    // message or next to it.
    EXPECT_FALSE(run.err.contains(QStringLiteral("refused"))) << run.err.toStdString();
}

// On a terminal the password is asked for without echo, and the line of the prompt ends
// before the setup's own message: a user reads it on a line of its own.
TEST_P(SyncWithServer, SetupOnATerminalEndsThePromptsLineBeforeItsMessage)
{
    // A password read from a pipe gives no prompt, so the command needs a terminal. It gets one
    // from script, and what the user would see is read from there.
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    QProcess terminal;
    terminal.setProcessEnvironment(SideEnvironment(a));
    const QString command = QStringLiteral("'%1' sync setup '%2' --user ana")
                                .arg(QStringLiteral(QUINTAVO_ADMIN), server_->AddressBook().toString());
    // The options keep script from adding lines of its own, flush the output as it comes, return
    // the exit code of the command and name the command to run. The record it would keep goes to
    // /dev/null.
    terminal.start(QStringLiteral("/usr/bin/script"), {QStringLiteral("-qfec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForStarted(10000));
    QByteArray shown;
    // Output may come in pieces, so they are gathered until the prompt is there. The password is
    // typed only then, when the program is ready to read it.
    while (!shown.contains("Senha de") && terminal.waitForReadyRead(30000))
        shown += terminal.readAll();
    ASSERT_TRUE(shown.contains("Senha de ana em 127.0.0.1: ")) << shown.toStdString();
    terminal.write("segredo\n");
    ASSERT_TRUE(terminal.waitForFinished(60000));
    shown += terminal.readAll();
    EXPECT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    EXPECT_FALSE(shown.contains("segredo")) << shown.toStdString();
    // With echo off, the newline that the user types does not show, so the program has to end the
    // prompt's line itself. The terminal turns it into a carriage return and a line feed.
    EXPECT_TRUE(shown.contains("Senha de ana em 127.0.0.1: \r\nSincronia configurada")) << shown.toStdString();
}

// The same, with Radicale over TLS under a certificate the system does not trust.
using SyncOverTls = SyncWithServer;

TEST_P(SyncOverTls, AnUntrustedCertificateIsAcceptedOnlyByTheFingerprintGiven)
{
    const QString c = Side("c");
    ASSERT_EQ(Admin(c, {QStringLiteral("init")}).status, 0);
    const QStringList setup{QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                            QStringLiteral("--user"), QStringLiteral("ana")};
    // Has the form of a fingerprint but is not that of this server's certificate.
    const QString wrong = QString(64, QLatin1Char('0'));
    // The refusal says why in Portuguese and gives the certificate's fingerprint, in the
    // form people compare, with the option that accepts it once checked.
    const QString shown = QString::fromLatin1(QByteArray::fromHex(server_->Fingerprint().toLatin1()).toHex(':').toUpper());
    // Without a fingerprint and with one that does not match, the result is the same: a refusal
    // that shows the certificate's real one.
    for (const QStringList& refused : {setup, setup + QStringList{QStringLiteral("--fingerprint"), wrong}}) {
        const AdminRun run = Admin(c, refused, "segredo\n");
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        for (const QString& part : {QStringLiteral("Não foi possível falar com o servidor"), QStringLiteral("autoassinado"),
                                    QStringLiteral("--fingerprint ") + shown})
            EXPECT_TRUE(run.err.contains(part)) << part.toStdString() << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("SSL handshake"))) << run.err.toStdString();
    }
    // Given here in the form the message shows it, capitals with colons, so a user can paste it.
    // Prepare gives it below as the server object returns it.
    const AdminRun accepted = Admin(c, setup + QStringList{QStringLiteral("--fingerprint"), shown}, "segredo\n");
    EXPECT_EQ(accepted.status, 0) << accepted.err.toStdString();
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

// Makes the last part of a test's name. GoogleTest takes only letters, digits and underscores
// there, and no name twice within one instantiation, so the text of PrintTo would not do. Davical
// with etagsOnly becomes "DavicalPorEtags". Radicale over TLS is also called "Radicale", which is
// unambiguous because its instantiation holds nothing else.
std::string ServerName(const ::testing::TestParamInfo<SyncServer>& info)
{
    const std::string server = info.param.kind == CardDavServer::Kind::Xandikos  ? "Xandikos"
                               : info.param.kind == CardDavServer::Kind::Davical ? "Davical"
                                                                                 : "Radicale";
    return info.param.etagsOnly ? server + "PorEtags" : server;
}

// TEST_P and this macro go by the alias as it is written, so SyncOverTls is a suite of its own
// although its class is the same as SyncWithServer. The tests written for the other suites do not
// run over TLS.
INSTANTIATE_TEST_SUITE_P(Tls, SyncOverTls, ::testing::Values(SyncServer{CardDavServer::Kind::RadicaleOverTls}), ServerName);

// A server added here runs the tests written for SyncWithServer; for those of SyncInBothModes it
// has to be added to the list below as well.
INSTANTIATE_TEST_SUITE_P(Servers, SyncWithServer,
                         ::testing::Values(SyncServer{CardDavServer::Kind::Radicale},
                                           SyncServer{CardDavServer::Kind::Xandikos},
                                           SyncServer{CardDavServer::Kind::Davical}),
                         ServerName);

// The three servers twice over, first in their usual mode and then comparing tags and ETags: each
// of these tests runs six times.
INSTANTIATE_TEST_SUITE_P(Servers, SyncInBothModes,
                         ::testing::Values(SyncServer{CardDavServer::Kind::Radicale},
                                           SyncServer{CardDavServer::Kind::Xandikos}, SyncServer{CardDavServer::Kind::Davical},
                                           SyncServer{CardDavServer::Kind::Radicale, true},
                                           SyncServer{CardDavServer::Kind::Xandikos, true},
                                           SyncServer{CardDavServer::Kind::Davical, true}),
                         ServerName);

// A sync-collection answer as RFC 6578 writes it: changed members with their ETags,
// removed ones as 404, the collection itself as 507 when the server cut the answer
// short, and the token, wherever the prefixes point.
TEST(SyncCollectionReport, ReadsChangesRemovalsTheTruncationAndTheToken)
{
    // The prefix is x and not the usual D or d, so a reader that looked for names with a fixed
    // prefix would find nothing. The three responses are one changed card, one removed card and
    // the collection itself.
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
    // Entries keep the order of the answer. The last two have their status directly in the
    // response and not in a propstat, and both places have to end up in the same field.
    ASSERT_EQ(answer.entries.size(), 3u);
    EXPECT_EQ(answer.entries[0].href, QByteArray("/ana/livro/novo.vcf"));
    EXPECT_EQ(answer.entries[0].status, 200);
    // The quotes are part of an ETag and are kept, since it has to be sent back to the server
    // exactly as given.
    EXPECT_EQ(answer.entries[0].etag, QByteArray("\"e1\""));
    EXPECT_EQ(answer.entries[1].status, 404);
    // The 507 carries the href of the collection and not of a card; that is what tells a shortened
    // answer apart from a trouble with one member.
    EXPECT_EQ(answer.entries[2].href, QByteArray("/ana/livro/"));
    EXPECT_EQ(answer.entries[2].status, 507);
}

// The requests a sync made, from its summary.
int Requests(const AdminRun& run)
{
    // Reads the number out of the text that the user sees. If the summary is missing, the failure
    // is recorded with the command's output, and the 0 returned then says nothing about the
    // requests.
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
    // Requests are counted through four stages: nothing changed, one card deleted, one card
    // altered, and nothing changed again.
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a, NumberedContacts(12, 3));
    Prepare(b);
    const std::unique_ptr<DavClient> client = Server();
    const QByteArray group = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grupo-amigos\r\nFN:Amigos\r\nN:Amigos;;;;\r\n"
                             "X-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n";
    // A card that belongs to no row. It has to be remembered all the same, or it would look new
    // and be read again by each sync, and the counts below would not hold.
    ASSERT_EQ(client->Put(client->Collection().resolved(QUrl(QStringLiteral("grupo-amigos.vcf"))), group, {}).status / 100, 2);
    Sync(a);
    Sync(b);
    // The first syncs wrote the cards: the next ones may read a listing, then nothing more.
    // DAViCal keeps each card it is sent rewritten (it adds a REV) and so answers the PUT
    // without an ETag: the first sync after reads those cards once, as the server keeps them.
    const bool davical = GetParam().kind == CardDavServer::Kind::Davical;
    // Two passes over both sides: the first allows for the listing that follows the sides' own
    // writes, the second has to manage with a single request.
    for (const int most : {davical ? 3 : 2, 1}) {
        for (const QString& side : {a, b}) {
            const AdminRun unchanged = Admin(side, {QStringLiteral("sync")});
            ASSERT_EQ(unchanged.status, 0) << unchanged.err.toStdString();
            EXPECT_LE(Requests(unchanged), most) << unchanged.out.toStdString();
        }
    }

    // What finding out about a change costs: one request with sync-collection, or two by ETags,
    // one for the tag and one for the listing.
    const int listing = GetParam().etagsOnly ? 2 : 1;
    const Card gone = CardNamed(QStringLiteral("Contato 007"));
    ASSERT_EQ(client->Delete(client->Resolve(gone.href), gone.etag).status / 100, 2);
    const AdminRun deleted = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(deleted.status, 0) << deleted.err.toStdString();
    // The deletion is confirmed by the card's own href before it is applied: by a multiget,
    // and by a GET on DAViCal, which leaves a card it does not hold out of a multiget.
    EXPECT_EQ(Requests(deleted), listing + (davical ? 2 : 1)) << deleted.out.toStdString();
    EXPECT_FALSE(Table(a).count(QStringLiteral("Contato 007")));

    const Card changed = CardNamed(QStringLiteral("Contato 010"));
    Rewrite(changed, QByteArray(changed.text).replace("11 1000-0010", "11 9999-0010"));
    const AdminRun read = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    // One request more than the listing, for the one altered card. Radicale comes to 2 with
    // sync-collection and to 3 by ETags.
    EXPECT_EQ(Requests(read), listing + 1) << read.out.toStdString();
    EXPECT_TRUE(Table(a).at(QStringLiteral("Contato 010")).contains(QStringLiteral("11 9999-0010")));

    Sync(b);
    EXPECT_EQ(Table(a), Table(b));
    // Twelve contacts less the deleted one. The group is not counted, as it does not become a row.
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
    // Both saved marks are replaced, as the mode decides which of them is used. Where a key is not
    // stored the UPDATE matches nothing.
    for (const char* key : {"sync-token", "ctag"})
        Sql(a, "UPDATE sincronia_estado SET valor = ?2 WHERE chave = ?1", QLatin1String(key),
            QStringLiteral("http://example.com/ns/sync/0123456789abcdef0123456789abcdef01234567"));
    const Card ana = CardNamed(QStringLiteral("Ana Souza"));
    Rewrite(ana, QByteArray(ana.text).replace("81 3333-1111", "81 4444-1111"));
    const std::unique_ptr<DavClient> client = Server();
    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    // A deletion is the hard part here: without a known starting point the server cannot report
    // it, so it has to be seen from the card's absence in the full listing.
    ASSERT_EQ(client->Delete(client->Resolve(bruno.href), bruno.etag).status / 100, 2);

    const AdminRun run = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::map<QString, QString> table = Table(a);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-1111")));
    // The marks the server gave with the full listing were saved, so the sync after it is back to
    // the usual small cost.
    EXPECT_LE(Requests(Admin(a, {QStringLiteral("sync")})), 2);
}

// A token or tag that hides changes (here the server's own, saved as if this side had
// seen them) reads as nothing to do; sync --full reads the whole listing and heals it.
TEST_P(SyncInBothModes, SyncFullHealsWhatABadTokenHid)
{
    const QString a = Side("a");
    Prepare(a, "Ana Souza,,,,,,81 3333-1111,,,\nBruno Lima,,,,,,11 2222-3333,,,\nCarla Dias,,,,,,,,,\n");
    Sync(a);
    // The first sync sends the cards and this one reads the marks that include them, so the only
    // changes left to find are those made below.
    Sync(a);
    const std::unique_ptr<DavClient> client = Server();
    const Card bruno = CardNamed(QStringLiteral("Bruno Lima"));
    ASSERT_EQ(client->Delete(client->Resolve(bruno.href), bruno.etag).status / 100, 2);
    const QByteArray davi =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:davi-rocha\r\nFN:Davi Rocha\r\nN:Rocha;Davi;;;\r\nEND:VCARD\r\n";
    ASSERT_EQ(client->Put(client->Collection().resolved(QUrl(QStringLiteral("davi-rocha.vcf"))), davi, {}).status / 100, 2);
    // Depth 0 asks about the collection alone: its current tag and token, which already cover the
    // deletion and the new card.
    for (const DavEntry& entry : ParseMultistatus(client->Propfind(client->Collection(), 0, CollectionTagRequest()).body)) {
        Sql(a, "UPDATE sincronia_estado SET valor = ?2 WHERE chave = 'sync-token'", {}, QString::fromUtf8(entry.syncToken));
        // Where the server gives no tag the token is stored in its place, so that in ETags mode
        // too the saved mark equals the server's present state.
        Sql(a, "UPDATE sincronia_estado SET valor = ?2 WHERE chave = 'ctag'", {},
            QString::fromUtf8(entry.ctag.isEmpty() ? entry.syncToken : entry.ctag));
    }
    Sync(a);
    // An ordinary sync believes the saved mark: Bruno is still here and Davi has not come. This
    // shows that the trap works before --full is tried.
    EXPECT_TRUE(Table(a).count(QStringLiteral("Bruno Lima")));
    EXPECT_FALSE(Table(a).count(QStringLiteral("Davi Rocha")));

    const AdminRun full = Admin(a, {QStringLiteral("sync"), QStringLiteral("--full")});
    ASSERT_EQ(full.status, 0) << full.err.toStdString();
    const std::map<QString, QString> table = Table(a);
    EXPECT_FALSE(table.count(QStringLiteral("Bruno Lima")));
    EXPECT_TRUE(table.count(QStringLiteral("Davi Rocha")));
    // Ana, Carla and Davi.
    EXPECT_EQ(table.size(), 3u);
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
    // Gives the engine a card to send. Without it there would be no PUT, and the sync would not be
    // cut.
    SetFone(a, QStringLiteral("Carla Dias"), QStringLiteral("84 5555-0000"));

    const std::unique_ptr<DavClient> client = Server();
    std::vector<QByteArray> verbs;
    // The callback notes each request, and its exception on the first PUT travels out through
    // Send. By then the changes have been read and the table written.
    client->SetProgress([&](const QByteArray& verb, const QUrl&) {
        verbs.push_back(verb);
        if (verb == "PUT")
            throw SyncError(QStringLiteral("cortada"));
    });
    {
        // The scope closes the table and drops the engine before the next sync, which is another
        // process, opens the same file.
        const ContactDb db = ContactDb::Open(DataFolder(a), QStringLiteral("quintavo.db"));
        SyncEngine engine(*client, db, DataFolder(a) + QStringLiteral("/conflitos.txt"), false);
        engine.Read();
        engine.WriteTable();
        EXPECT_THROW(engine.Send(), SyncError);
    }
    ASSERT_FALSE(verbs.empty());
    // The switch decides how the listing is read: a tag first, or the changes first.
    EXPECT_EQ(verbs.front(), QByteArray(GetParam().etagsOnly ? "PROPFIND" : "REPORT"));

    Sync(a);
    const std::map<QString, QString> table = Table(a);
    // Ana and Carla are left. Bruno's deletion and Ana's new phone arrive although the sync that
    // first read them was cut short, and Carla's phone is sent this time.
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 4444-1111")));
    EXPECT_TRUE(CardNamed(QStringLiteral("Carla Dias")).text.contains("84 5555-0000"));
    EXPECT_EQ(Cards().size(), 2u);
}

// The same account with the password in a GNOME keyring, each command in a D-Bus session
// of its own that only the keyring's daemon joins: no prompter can be started, so a
// command that asked for one would fail rather than wait. The keyring's file stays in the
// side's data folder from one session to the next, as a desktop's login keyring does.
class SyncWithKeyring : public SyncWithServer {
protected:
    // The state the keyring is in when the program starts. In both cases the session's script
    // unlocks it first, since locking is a request to a daemon that is already running.
    enum class Keyring { Unlocked, Locked };

    void SetUp() override
    {
        SyncWithServer::SetUp();
        // Runs the program true in such a session, as a trial of the keyring alone. If the daemon
        // does not come up, the tests are skipped on this machine; any other failure is a real
        // one.
        const AdminRun probe = InKeyringSession(Side("a"), Keyring::Unlocked, QStringLiteral("true"), {});
        if (probe.status == kNoKeyring)
            GTEST_SKIP() << "gnome-keyring-daemon does not start here: " << probe.err.toStdString();
        ASSERT_EQ(probe.status, 0) << probe.err.toStdString();
    }

    // Runs the program in a new session whose keyring is unlocked with the test's keyring
    // password, then locked again when asked to.
    static AdminRun InKeyringSession(const QString& side, Keyring keyring, const QString& program,
                                     const QStringList& arguments, const QByteArray& input = {})
    {
        // The runtime folder lies inside the side, so that the daemon keeps its sockets there and
        // does not meet the one of the desktop that runs the tests.
        QProcessEnvironment environment = SideEnvironment(side);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), side + QStringLiteral("/tmp"));
        const QString config = side + QStringLiteral("/sessao.conf");
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The configuration names no folder of services, so this bus has nothing it could start on
        // request. It is written anew for each session because the path of its socket depends on
        // the side.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(side + QStringLiteral("/tmp")) +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n");
        file.close();
        // The daemon runs in the foreground of the session and is stopped with it: left
        // to itself it outlives the bus. Each wait is bounded.
        const QString session = QStringLiteral(
            "printf %s chave-de-teste | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &\n"
            "keyring=$!\n"
            "trap 'kill $keyring 2>/dev/null; wait $keyring' EXIT\n"
            "tries=0\n"
            "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do\n"
            "  tries=$((tries + 1))\n"
            "  if [ $tries -ge 200 ] || ! kill -0 $keyring 2>/dev/null; then exit 90; fi\n"
            "  sleep 0.1\n"
            "done\n"
            "if [ \"$1\" = trancado ]; then\n"
            "  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
            "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null "
            "|| exit 91\n"
            "fi\n"
            "shift\n"
            "timeout 50 \"$@\"\n");
        // The script receives "sh" as its own name, then "trancado" or "aberto", then the program
        // with its arguments; it reads the first and shifts it away. Its exit codes 90 and 91 mean
        // that the keyring did not appear, or could not be locked. The program gets 50 seconds,
        // less than the 60 waited for here, so a program that hangs is normally ended by the
        // script, which then stops the daemon too.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(
            QStringLiteral("dbus-run-session"),
            QStringList{QStringLiteral("--config-file=") + config, QStringLiteral("--"), QStringLiteral("sh"),
                        QStringLiteral("-c"), session, QStringLiteral("sh"),
                        keyring == Keyring::Locked ? QStringLiteral("trancado") : QStringLiteral("aberto"), program} +
                arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(QLatin1Char(' ')).toStdString();
        // If the session outlasts the wait it is killed, so that no process is left over and the
        // status below is that of one that has ended.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
        const int status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
        return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Unlike Prepare, it does not create the table and does not insist on success, since some
    // tests expect a refusal. The result is the caller's to check.
    AdminRun Setup(const QString& side, Keyring keyring)
    {
        return InKeyringSession(side, keyring, QStringLiteral(QUINTAVO_ADMIN),
                                {QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                                 QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)},
                                QByteArray(CardDavServer::kPassword) + '\n');
    }

    // The sync's password as the keyring holds it; empty when it holds none.
    static QString KeyringPassword(const QString& side)
    {
        // Asks with a separate program and in a session of its own, so the answer comes from the
        // keyring's file and not from something the setup still had in memory.
        return InKeyringSession(
                   side, Keyring::Unlocked, QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quintavo Prontix sincronia")})
            .out;
    }

    // Where the setup puts the password when there is no keyring, so with one in use this file
    // must not appear.
    static QString SecretFile(const QString& side) { return side + QStringLiteral("/config/quintavo/sincronia.senha"); }

    // Has to stay the same number as the exit in the session's script; otherwise SetUp would
    // report a missing keyring as a failure and not skip.
    static constexpr int kNoKeyring = 90;
};

// Setup, sync and forget run in three sessions, each with a daemon of its own. The password
// therefore has to last in the keyring between them.
TEST_P(SyncWithKeyring, SetupKeepsThePasswordInTheKeyringWhereSyncReadsItAndForgetRemovesIt)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    Import(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    const AdminRun setup = Setup(a, Keyring::Unlocked);
    ASSERT_EQ(setup.status, 0) << setup.err.toStdString();
    EXPECT_TRUE(setup.out.contains(QStringLiteral("chaveiro da sessão"))) << setup.out.toStdString();
    EXPECT_FALSE(QFile::exists(SecretFile(a)));
    EXPECT_EQ(KeyringPassword(a), QLatin1String(CardDavServer::kPassword));

    const AdminRun sync = InKeyringSession(a, Keyring::Unlocked, QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
    ASSERT_EQ(sync.status, 0) << sync.err.toStdString();
    EXPECT_EQ(Cards().size(), 1u);

    const AdminRun forget = InKeyringSession(a, Keyring::Unlocked, QStringLiteral(QUINTAVO_ADMIN),
                                             {QStringLiteral("sync"), QStringLiteral("forget")});
    ASSERT_EQ(forget.status, 0) << forget.err.toStdString();
    // Nothing is left in the keyring, and the contact is still in the table: forgetting concerns
    // the account and not the contacts.
    EXPECT_TRUE(KeyringPassword(a).isEmpty());
    EXPECT_EQ(Table(a).size(), 1u);
}

// The keyring is locked in turn for setup, sync and forget. A locked keyring is an error to
// report, not a reason to fall back on the file.
TEST_P(SyncWithKeyring, ALockedKeyringStopsSetupAndSyncWithAMessageAndNothingInAFile)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    Import(a, "Ana Souza,,,,,,81 3333-1111,,,\n");
    const AdminRun refused = Setup(a, Keyring::Locked);
    EXPECT_EQ(refused.status, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("trancado"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(SecretFile(a)));
    // Status fails when no account is set up, so this shows that the refused setup did not store
    // one without its password.
    EXPECT_EQ(Admin(a, {QStringLiteral("sync"), QStringLiteral("status")}).status, 1) << "no account was kept";

    ASSERT_EQ(Setup(a, Keyring::Unlocked).status, 0);
    const AdminRun sync = InKeyringSession(a, Keyring::Locked, QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
    EXPECT_EQ(sync.status, 1) << sync.out.toStdString();
    EXPECT_TRUE(sync.err.contains(QStringLiteral("trancado"))) << sync.err.toStdString();
    EXPECT_FALSE(QFile::exists(SecretFile(a)));
    // The sync stopped for want of the password before it could send Ana.
    EXPECT_EQ(Cards().size(), 0u);

    // Forgetting under a locked keyring keeps the account and the links together.
    ASSERT_EQ(InKeyringSession(a, Keyring::Unlocked, QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")}).status, 0);
    const AdminRun forget = InKeyringSession(a, Keyring::Locked, QStringLiteral(QUINTAVO_ADMIN),
                                             {QStringLiteral("sync"), QStringLiteral("forget")});
    EXPECT_EQ(forget.status, 1) << forget.out.toStdString();
    EXPECT_TRUE(forget.err.contains(QStringLiteral("trancado"))) << forget.err.toStdString();
    const AdminRun status = Admin(a, {QStringLiteral("sync"), QStringLiteral("status")});
    EXPECT_EQ(status.status, 0) << status.err.toStdString();
    // No change to send means that Ana is still linked to her card. If the links had gone, she
    // would count as a contact not yet sent.
    EXPECT_TRUE(status.out.contains(QStringLiteral("Mudanças daqui a enviar: 0"))) << status.out.toStdString();
}

// The password went to the keyring, and then the hive could not be written (the setup may
// write no file larger than one byte): the password goes again, and the message says why.
TEST_P(SyncWithKeyring, ASetupWhoseHiveCannotBeSavedTakesThePasswordOutOfTheKeyringAgain)
{
    const QString a = Side("a");
    ASSERT_EQ(Admin(a, {QStringLiteral("init")}).status, 0);
    // A write beyond the size limit normally ends the process with the signal XFSZ. The shell
    // ignores it, and an ignored signal stays ignored after exec, so the program gets an error
    // from the write and can react to it. The lookup of the password runs later without the limit.
    const AdminRun setup = InKeyringSession(
        a, Keyring::Unlocked, QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=1 \"$@\""), QStringLiteral("sh"),
         QStringLiteral(QUINTAVO_ADMIN), QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
         QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)},
        QByteArray(CardDavServer::kPassword) + '\n');

    EXPECT_EQ(setup.status, 1) << setup.out.toStdString();
    EXPECT_TRUE(setup.err.contains(QStringLiteral("Não foi possível gravar a configuração da sincronia em ") + a +
                                   QStringLiteral("/config/quintavo/system.reg: o arquivo é grande demais")))
        << setup.err.toStdString();
    // The three places are checked one by one: the keyring gave the password up again, no file
    // took it instead, and no hive was left behind.
    EXPECT_TRUE(KeyringPassword(a).isEmpty());
    EXPECT_FALSE(QFile::exists(SecretFile(a)));
    EXPECT_FALSE(QFile::exists(a + QStringLiteral("/config/quintavo/system.reg")));
}

// The hive could not be written when forgetting: the account stays as it was, password
// and all, so that the sync still runs and the forget can be tried again.
TEST_P(SyncWithKeyring, AForgetWhoseHiveCannotBeWrittenKeepsTheAccountWithItsPassword)
{
    const QString a = Side("a");
    ASSERT_EQ(Setup(a, Keyring::Unlocked).status, 0);
    // The bytes before the attempt, to compare with afterwards: a failed write must not leave the
    // hive cut short.
    const QByteArray hive = ReadFile(a + QStringLiteral("/config/quintavo/system.reg"));
    const AdminRun forget = InKeyringSession(
        a, Keyring::Unlocked, QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=1 \"$@\""), QStringLiteral("sh"),
         QStringLiteral(QUINTAVO_ADMIN), QStringLiteral("sync"), QStringLiteral("forget")});

    EXPECT_EQ(forget.status, 1) << forget.out.toStdString();
    EXPECT_TRUE(forget.err.contains(QStringLiteral("Não foi possível apagar a configuração da sincronia")))
        << forget.err.toStdString();
    EXPECT_EQ(ReadFile(a + QStringLiteral("/config/quintavo/system.reg")), hive);
    // The password has to be there still, as the account that needs it was kept.
    EXPECT_EQ(KeyringPassword(a), QLatin1String(CardDavServer::kPassword));
}

// One server is enough, because these tests vary where the password is kept and not how the server
// answers.
INSTANTIATE_TEST_SUITE_P(Keyring, SyncWithKeyring, ::testing::Values(SyncServer{CardDavServer::Kind::Radicale}), ServerName);

// The hive is shared with the program's own settings, so a file with such a key is put there
// before the setup. After setup, sync and forget it has to be the same byte for byte.
TEST_P(SyncWithServer, ForgetRemovesTheSyncsKeyFromTheHiveAndLeavesTheProgramsKeyAsItWas)
{
    const QString a = Side("a");
    const QString hivePath = a + QStringLiteral("/config/quintavo/system.reg");
    QDir().mkpath(QFileInfo(hivePath).path());
    // Holds a comment line between two values, which a rewrite from the parsed values alone would
    // lose.
    const QByteArray programs = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\n\"Porta\"=\"/dev/ttyS0\"\n"
                                "; o discador\n\"Disca\"=\"T\"\n\n";
    QFile hive(hivePath);
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write(programs);
    hive.close();
    Prepare(a, "Ana Souza,,,,,,,,,\n");
    Sync(a);
    // Shows that the setup did write its key into this file; otherwise finding it unchanged at the
    // end would prove nothing.
    ASSERT_TRUE(ReadFile(hivePath).contains("Quintavo 1.0 Sincronia"));

    const AdminRun forget = Admin(a, {QStringLiteral("sync"), QStringLiteral("forget")});
    ASSERT_EQ(forget.status, 0) << forget.err.toStdString();
    EXPECT_EQ(ReadFile(hivePath), programs);
    EXPECT_EQ(Table(a).size(), 1u);
}

// Each round makes a conflict on b, which is what has the log written.
TEST_P(SyncWithServer, TheConflictLogIsReadableByItsOwnerOnlyWhateverTheUmask)
{
    const auto [a, b] = TwoSidesInStep("Ana Souza,,,,,,81 3333-1111,,,\n");
    const QString log = DataFolder(b) + QStringLiteral("/conflitos-sincronia.txt");
    // The two ends of the range. Mask 0 takes nothing away, so a file created the usual way would
    // be open to others; 0277 takes away even the owner's right to write, so the mode has to be
    // set after the file is created.
    for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        // The mask is printed in decimal and makes the phones of the rounds differ: 0277 is 191,
        // so the second round has "81 1111-191" against "81 2222-191".
        SetFone(a, QStringLiteral("Ana Souza"), QStringLiteral("81 1111-%1").arg(mask));
        SetFone(b, QStringLiteral("Ana Souza"), QStringLiteral("81 2222-%1").arg(mask));
        Sync(a);
        QProcess sync;
        sync.setProcessEnvironment(SideEnvironment(b));
        // Runs in the child between fork and exec, so the mask holds for this sync and not for the
        // test process.
        sync.setChildProcessModifier([mask] { ::umask(mask); });
        sync.start(QStringLiteral(QUINTAVO_ADMIN), {QStringLiteral("sync")});
        ASSERT_TRUE(sync.waitForFinished(60000));
        ASSERT_EQ(sync.exitCode(), 0) << sync.readAllStandardError().toStdString();
        // Qt also reports what the current user may do, in flags of its own. They are taken out,
        // so that the owner, group and others bits are compared alone.
        EXPECT_EQ(QFileInfo(log).permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_TRUE(ReadFile(log).contains(QStringLiteral("81 2222-%1").arg(mask).toUtf8()));
        // Opens the log to others on purpose: the second round then has to close a file that
        // already exists, and not just create one properly.
        ASSERT_TRUE(QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
}

// Puts a card on the server under the resource name given, as another client would.
void PutNewCard(DavClient& client, const QByteArray& resource, const QByteArray& text)
{
    // The collection's path may come without a final slash, and one is added before the resource
    // name. Unlike Rewrite, no ETag is passed, as the card is meant to be new.
    QByteArray path = client.Collection().path(QUrl::FullyEncoded).toUtf8();
    if (!path.endsWith('/'))
        path += '/';
    ASSERT_EQ(client.Put(client.Resolve(path + resource), text, {}).status / 100, 2) << resource.toStdString();
}

QByteArray PersonCard(const QByteArray& uid, const QByteArray& name, const QByteArray& fone)
{
    // The whole name goes into the family part of N. FN has it too, and tests tell cards of the
    // same name apart by their phone and resource.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\nTEL;TYPE=voice:" + fone +
           "\r\nEND:VCARD\r\n";
}

// Each card with its ETag, by resource: what a sync must leave untouched.
template <typename Cards>
std::map<QByteArray, QByteArray> AsServed(const Cards& cards)
{
    // A template because Card is a protected type of the fixture, which a free function cannot
    // name. The ETag is kept with the text, so a card that was written again with the same content
    // still shows as changed.
    std::map<QByteArray, QByteArray> served;
    for (const auto& card : cards)
        served[card.href] = card.etag + '\n' + card.text;
    return served;
}

TEST_P(SyncWithServer, OfCardsSharingANameTheLinkedOneComesInElseTheFirstByResourceAndTheOthersStayAsTheyAre)
{
    const QString a = Side("a");
    Prepare(a);
    const std::unique_ptr<DavClient> client = Server();
    // Put on the server out of order, b, a, c, so that the first by resource name is not the first
    // to arrive. The phones tell which one the table took.
    PutNewCard(*client, "b-ana.vcf", PersonCard("ana-b", "Ana Souza", "81 2000-0002"));
    PutNewCard(*client, "a-ana.vcf", PersonCard("ana-a", "Ana Souza", "81 1000-0001"));
    PutNewCard(*client, "c-ana.vcf", PersonCard("ana-c", "Ana Souza", "81 3000-0003"));
    const std::map<QByteArray, QByteArray> before = AsServed(Cards());

    const AdminRun first = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ASSERT_EQ(Table(a).size(), 1u);
    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 1000-0001")));
    // The two cards left out are named to the user, and the one that came in is not.
    for (const char* other : {"b-ana.vcf", "c-ana.vcf"})
        EXPECT_TRUE(first.out.contains(QLatin1String(other))) << first.out.toStdString();
    EXPECT_FALSE(first.out.contains(QStringLiteral("a-ana.vcf"))) << first.out.toStdString();
    // Not one card was written: the sync neither renames nor merges the others.
    EXPECT_EQ(AsServed(Cards()), before);

    // A card that sorts first arrives with the name of the linked one, which changes too:
    // the linked one still comes in.
    PutNewCard(*client, "0-ana.vcf", PersonCard("ana-0", "Ana Souza", "81 0000-0000"));
    for (const Card& card : Cards()) {
        if (card.href.endsWith("/a-ana.vcf")) {
            QByteArray text = card.text;
            text.replace("81 1000-0001", "81 1111-1111");
            Rewrite(card, text);
        }
    }
    // Taken again, since the new card and the rewrite were the test's own changes and not the
    // sync's.
    const std::map<QByteArray, QByteArray> withNewcomer = AsServed(Cards());
    const AdminRun second = Admin(a, {QStringLiteral("sync")});
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    ASSERT_EQ(Table(a).size(), 1u);
    // The linked card's new phone came in, although 0-ana.vcf sorts before it: the link goes
    // before the order of the resources.
    EXPECT_TRUE(Table(a).at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 1111-1111")));
    EXPECT_TRUE(second.out.contains(QStringLiteral("0-ana.vcf"))) << second.out.toStdString();
    EXPECT_EQ(AsServed(Cards()), withNewcomer);
}

TEST_P(SyncWithServer, ANamelessCardIsListedAndAGroupCardIsNeverAContactAndBothStayAsTheyAre)
{
    const QString a = Side("a");
    Prepare(a, "Amigos,,,,,,,,,\n");
    const std::unique_ptr<DavClient> client = Server();
    // Radicale takes no card without FN, and such a card there has an empty one.
    const QByteArray noFn = GetParam().kind == CardDavServer::Kind::Xandikos ? "" : "FN:\r\n";
    // A card without a name, a group in the 4.0 form, a group in the form for 3.0, and a card
    // whose name is in N alone, which is read as "Ana Souza". The second group is called Amigos
    // like the contact in the table, to tempt the pairing by name.
    const std::pair<QByteArray, QByteArray> cards[] = {
        {"sem-nome.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:sem-nome\r\n" + noFn +
                             "TEL;TYPE=voice:81 4000-0004\r\n"
                             "EMAIL:alguem@ex.com\r\nEND:VCARD\r\n"},
        {"grupo-4.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:grupo-4\r\nKIND:group\r\nFN:Família\r\n"
                        "MEMBER:urn:uuid:ana-n\r\nEND:VCARD\r\n"},
        {"grupo-apple.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:grupo-apple\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                            "FN:Amigos\r\nN:Amigos;;;;\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:ana-n\r\nEND:VCARD\r\n"},
        {"so-n.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ana-n\r\n" + noFn +
                         "N:Souza;Ana;;;\r\nTEL;TYPE=voice:81 5000-0005\r\n"
                         "END:VCARD\r\n"},
    };
    for (const auto& [resource, text] : cards)
        PutNewCard(*client, resource, text);
    const std::map<QByteArray, QByteArray> before = AsServed(Cards());

    // Twice, so that the nameless card is seen to be listed again, and the groups left
    // unmentioned, when nothing is new.
    for (int round = 0; round < 2; ++round) {
        const AdminRun run = Admin(a, {QStringLiteral("sync")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("sem-nome.vcf"))) << run.out.toStdString();
        for (const char* group : {"grupo-4.vcf", "grupo-apple.vcf", "Família"})
            EXPECT_FALSE(run.out.contains(QString::fromUtf8(group))) << run.out.toStdString();
    }

    const std::map<QString, QString> table = Table(a);
    // The contact Amigos, and Ana from the card with N alone. The nameless card and the two groups
    // add no row.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.count(QStringLiteral("Amigos")));
    EXPECT_FALSE(table.at(QStringLiteral("Amigos")).contains(QStringLiteral("81"))) << "paired with the group";
    EXPECT_TRUE(table.at(QStringLiteral("Ana Souza")).contains(QStringLiteral("81 5000-0005")));
    std::map<QByteArray, QByteArray> after = AsServed(Cards());
    int amigos = 0;
    for (const Card& card : Cards())
        amigos += ReadCard(card.text).values[Field::Nome] == QStringLiteral("Amigos") ? 1 : 0;
    // Drops the card that the contact Amigos was sent as, so that what remains can be compared
    // with the cards put there at the start.
    std::erase_if(after, [&](const auto& served) { return !before.count(served.first); });
    EXPECT_EQ(after, before);
    // One is the group's card and the other the contact's, both with that name on the server.
    EXPECT_EQ(amigos, 2) << "the contact went to the server as a card of its own";
}

}  // namespace

namespace {

// Cards in 4.0 and in 2.1 (Android's quoted-printable), altered here: the server takes each
// edit, which keeps the card's version, the properties the table has no field for and the
// components of the changed one. Radicale stores a card as its own library writes it again.
TEST_P(SyncWithServer, CardsOfOtherWritersAlteredHereKeepTheirVersionAndWhatTheTableHasNoFieldFor)
{
    // One edit of a card made elsewhere: the card as put on the server, the contact it becomes,
    // the column changed, and what the property has to look like afterwards.
    struct Case {
        QByteArray card;
        QString name;
        Field field;
        QString value;
        QByteArray property;                   // the one that carries the field
        std::map<int, QByteArray> components;  // of that property after the edit
    };
    QFile evolution(QStringLiteral(QUINTAVO_FIXTURES "/sync/evolution_4.vcf"));
    ASSERT_TRUE(evolution.open(QIODevice::ReadOnly));
    // Values here are quoted-printable and the parameters stand without a name, as in TEL;CELL, so
    // the card has to be read, and written back, by the rules of 2.1.
    const QByteArray android =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ara=C3=BAjo;Jo=C3=A3o;;;\r\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o Ara=C3=BAjo\r\nTEL;CELL:+55 81 99123-4567\r\n"
        "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Rua Jo=C3=A3o Alfredo, 12;Recife;PE;50050-000;Brasil\r\n"
        "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Constru=C3=A7=C3=B5es Ara=C3=BAjo\r\nUID:android-1\r\nEND:VCARD\r\n";
    // The extension is written into the same TEL as the phone, as ";ext=34" after the number, so
    // it shows as a second component. Bairro goes into the second component of ADR, where the card
    // had nothing, and Brasil in the seventh has to stay.
    const Case cases[] = {
        {evolution.readAll(),
         QStringLiteral("Gabriel Tavares"),
         Field::FRamal,
         QStringLiteral("34"),
         "TEL",
         {{0, "tel:+55-51-3333-4444"}, {1, "ext=34"}}},
        {android,
         QStringLiteral("João Araújo"),
         Field::Bairro,
         QStringLiteral("Boa Vista do Capibaribe"),
         "ADR",
         {{1, "Boa Vista do Capibaribe"}, {6, "Brasil"}}},
    };
    const QString a = Side("a");
    const QString b = Side("b");
    Prepare(a);
    Prepare(b);
    const std::unique_ptr<DavClient> client = Server();
    for (const Case& one : cases) {
        // The distance from the start of the array is the index of the case, which gives
        // outro-0.vcf and outro-1.vcf.
        const QByteArray href = "outro-" + QByteArray::number(&one - cases) + ".vcf";
        ASSERT_EQ(client->Put(client->Resolve(href), one.card, {}).status / 100, 2);
    }
    Sync(a);
    for (const Case& one : cases) {
        // SQL does not take a column name as a parameter, so it is put into the text; the
        // contact's name and the value are still bound.
        const QByteArray column = FieldName(one.field).toLatin1();
        Sql(a, ("UPDATE contatos SET " + column + " = ?2 WHERE Nome = ?1").constData(), one.name, one.value);
    }
    Sync(a);
    Sync(b);

    for (const Case& one : cases) {
        SCOPED_TRACE(one.name.toStdString());
        const QByteArray after = CardNamed(one.name).text;
        // Counts how often each property name occurs in the altered card. Each line of the
        // original then uses one up, so a card that had two TEL lines needs two afterwards. Lines
        // that were added do no harm, as servers may put in some of their own.
        std::map<QByteArray, int> names;
        for (const VcardRawLine& raw : UnfoldVcard(after))
            ++names[ParseVcardLine(raw)->name];
        for (const VcardRawLine& raw : UnfoldVcard(one.card))
            EXPECT_GT(names[ParseVcardLine(raw)->name]--, 0) << raw.text.toStdString() << "\n" << after.toStdString();
        EXPECT_EQ(FirstProperty(after, "VERSION")->value, FirstProperty(one.card, "VERSION")->value);
        const std::optional<VcardLine> property = FirstProperty(after, one.property);
        ASSERT_TRUE(property) << after.toStdString();
        // The semicolon before the extension may come back bare or with a backslash, depending on
        // the server. Taking the backslash off makes both split into the same components.
        const QList<QByteArray> components = SplitUnescaped(QByteArray(property->value).replace("\\;", ";"), ';');
        for (const auto& [place, component] : one.components)
            EXPECT_EQ(components.value(place).toStdString(), component.toStdString()) << after.toStdString();
        // The edit also has to reach the other side, which shows that the altered card can be read
        // again in its own version.
        EXPECT_TRUE(Table(b).at(one.name).contains(one.value));
    }
}

}  // namespace
