#include "isolated_folders.h"
#include "scripted_dav_server.h"

#include "address_book_discovery.h"
#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "multistatus.h"
#include "sync_engine.h"
#include "sync_error.h"
#include "sync_links.h"
#include "sync_table.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

using Answer = ScriptedDavServer::Answer;
using Request = ScriptedDavServer::Request;

Contact Person(const QString& name, const QString& fone = {})
{
    Contact contact;
    contact[Field::Nome] = name;
    contact[Field::Fone] = fone;
    return contact;
}

// A table of its own synced with the scripted peer by the engine, in the test's process,
// so that the peer answers from the event loop the client waits in.
class SyncWithScriptedPeer : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        folder_ = Scratch() + QStringLiteral("/dados");
        ContactDb::Create(folder_, QStringLiteral("quintavo.db"));
    }

    ContactDb Db() const { return ContactDb::Open(folder_, QStringLiteral("quintavo.db")); }

    SyncSummary Sync(ServerListing::Reading reading = ServerListing::Reading::Changes)
    {
        DavClient client(peer_.AddressBook(), QStringLiteral("ana"), QStringLiteral("segredo"));
        const ContactDb db = Db();
        SyncEngine engine(client, db, Scratch() + QStringLiteral("/conflitos.txt"), false);
        engine.Read(reading);
        engine.WriteTable();
        const SyncSummary summary = engine.Send();
        requests_ = client.RequestCount();
        return summary;
    }

    void Add(const Contact& contact) const { SyncTable(Db()).Insert(contact); }

    std::map<QString, Contact> Table() const
    {
        std::map<QString, Contact> byName;
        for (const auto& [identity, contact] : SyncTable(Db()).Contacts())
            byName[contact[Field::Nome]] = contact;
        return byName;
    }

    void SetFone(const QString& name, const QString& fone) const
    {
        for (auto [identity, contact] : SyncTable(Db()).Contacts())
            if (contact[Field::Nome] == name) {
                contact[Field::Fone] = fone;
                SyncTable(Db()).Update(identity, contact);
            }
    }

    // The hrefs of the peer's cards by the name each gives.
    std::multimap<QString, QByteArray> CardsByName() const
    {
        std::multimap<QString, QByteArray> names;
        for (const auto& [href, card] : peer_.Cards())
            names.emplace(ReadCard(card).values[Field::Nome], href);
        return names;
    }

    QByteArray HrefOf(const QString& name) const
    {
        const auto cards = CardsByName();
        const auto found = cards.find(name);
        return found == cards.end() ? QByteArray() : found->second;
    }

    void SetState(const QString& key, const QString& value) const { SyncLinks(Db()).SetState(key, value); }

    ScriptedDavServer peer_;
    QString folder_;
    int requests_ = 0;
};

QString Numbered(int i)
{
    return QStringLiteral("Contato %1").arg(i, 2, 10, QLatin1Char('0'));
}

// A listing may be short and still well formed, from the server or a middlebox on the way.
// The cards it leaves out are asked for by their own href: only a 404 deletes a contact,
// and a contact changed here goes to its own card, never to a second one.
TEST_F(SyncWithScriptedPeer, AShortListingDeletesNothingAndDuplicatesNothingInEitherWayOfReading)
{
    for (const bool syncCollection : {false, true}) {
        SCOPED_TRACE(syncCollection ? "sync-collection" : "ETags");
        peer_.SetOffersSyncCollection(syncCollection);
        for (int i = 0; i < 21; ++i)
            Add(Person(Numbered(i + (syncCollection ? 50 : 0)), QStringLiteral("11 1000-%1").arg(i)));
        Sync();
        const std::multimap<QString, QByteArray> before = CardsByName();
        const int offset = syncCollection ? 50 : 0;
        for (int i : {3, 4, 5})
            peer_.Hide(HrefOf(Numbered(i + offset)));
        SetFone(Numbered(5 + offset), QStringLiteral("11 5555-5555"));
        // Another client's card moves the collection's tag, so the listing is read again.
        peer_.Store("/livro/outro.vcf", NewCard(Person(QStringLiteral("Outro %1").arg(offset)), "outro"));
        Sync(syncCollection ? ServerListing::Reading::Full : ServerListing::Reading::Changes);

        const std::map<QString, Contact> table = Table();
        for (int i = 0; i < 21; ++i)
            EXPECT_TRUE(table.count(Numbered(i + offset))) << Numbered(i + offset).toStdString();
        const std::multimap<QString, QByteArray> after = CardsByName();
        EXPECT_EQ(after.count(Numbered(5 + offset)), 1u);
        EXPECT_TRUE(peer_.Cards().at(HrefOf(Numbered(5 + offset))).contains("11 5555-5555"));
        EXPECT_EQ(after.size(), before.size() + 1);
        for (int i : {3, 4, 5})
            peer_.Show(HrefOf(Numbered(i + offset)));
        peer_.Remove("/livro/outro.vcf");
        Sync();
    }
}

// A token that hid a change (one saved from a later state than the sync saw) reads as
// nothing to do, until the whole listing is read: on asking, and once a day.
TEST_F(SyncWithScriptedPeer, AHoleLeftByABadTokenHealsOnAFullListingAskedForOrADayLater)
{
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "--full" : "a day later");
        const QString kept = QStringLiteral("Ana Souza %1").arg(asked);
        const QString removed = QStringLiteral("Bruno Lima %1").arg(asked);
        const QString added = QStringLiteral("Carla Dias %1").arg(asked);
        for (const QString& name : {kept, removed, QStringLiteral("Davi %1").arg(asked), QStringLiteral("Eva %1").arg(asked)})
            Add(Person(name));
        // The second sync keeps the listing with the cards the first one sent.
        Sync();
        Sync();
        peer_.Remove(HrefOf(removed));
        peer_.Store("/livro/novo-" + QByteArray::number(asked) + ".vcf", NewCard(Person(added), "novo"));
        SetState(QStringLiteral("sync-token"), QString::fromUtf8(peer_.Token()));
        SetState(QStringLiteral("listagem-completa"), QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate));
        Sync();
        EXPECT_TRUE(Table().count(removed));
        EXPECT_FALSE(Table().count(added));

        if (!asked)
            SetState(QStringLiteral("listagem-completa"),
                     QDateTime::currentDateTimeUtc().addSecs(-25 * 3600).toString(Qt::ISODate));
        Sync(asked ? ServerListing::Reading::Full : ServerListing::Reading::Changes);
        const std::map<QString, Contact> table = Table();
        EXPECT_TRUE(table.count(kept));
        EXPECT_FALSE(table.count(removed));
        EXPECT_TRUE(table.count(added));
    }
}

// The text a failed sync gives, or none.
std::optional<QString> Failure(const std::function<void()>& sync)
{
    try {
        sync();
    } catch (const SyncError& error) {
        return error.Text();
    }
    return std::nullopt;
}

// A login the server took but a request it forbids is not a wrong password.
TEST_F(SyncWithScriptedPeer, AForbiddenReadingIsToldApartFromARefusedLogin)
{
    Add(Person(QStringLiteral("Ana Souza")));
    Sync();
    peer_.Store("/livro/outro.vcf", NewCard(Person(QStringLiteral("Bruno Lima")), "outro"));
    for (const int status : {403, 401}) {
        peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
            if (request.method == "REPORT" && request.body.contains("addressbook-multiget"))
                return Answer{status, {}, {}};
            return std::nullopt;
        });
        const std::optional<QString> failure = Failure([&] { Sync(); });
        ASSERT_TRUE(failure) << status;
        EXPECT_EQ(failure->contains(QStringLiteral("usuário ou a senha")), status == 401) << failure->toStdString();
        EXPECT_EQ(failure->contains(QStringLiteral("sem permissão")), status == 403) << failure->toStdString();
    }
}

// Finding the address book, likewise: the setup's first request may be the one forbidden.
TEST_F(SyncWithScriptedPeer, AForbiddenDiscoveryIsToldApartFromARefusedLogin)
{
    for (const int status : {403, 401}) {
        peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
            if (request.method == "PROPFIND")
                return Answer{status, {}, {}};
            return std::nullopt;
        });
        DavClient client(peer_.AddressBook(), QStringLiteral("ana"), QStringLiteral("segredo"));
        const std::optional<QString> failure = Failure([&] { FindAddressBooks(client, peer_.AddressBook()); });
        ASSERT_TRUE(failure) << status;
        EXPECT_EQ(failure->contains(QStringLiteral("usuário ou a senha")), status == 401) << failure->toStdString();
        EXPECT_EQ(failure->contains(QStringLiteral("sem permissão")), status == 403) << failure->toStdString();
    }
}

bool IsSyncCollection(const Request& request)
{
    return request.method == "REPORT" && request.body.contains("sync-collection");
}

// The sync-collection requests the peer answered.
int SyncCollections(const std::vector<Request>& requests)
{
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), IsSyncCollection));
}

// RFC 6578: a server that cuts its answer short says so with a 507 on the collection and
// a token to go on from; without a new token there is nowhere to go on from.
TEST_F(SyncWithScriptedPeer, AnAnswerCutShortIsReadOnFromItsNewTokenAndStopsWithoutOne)
{
    for (int i = 0; i < 3; ++i)
        peer_.Store("/livro/c" + QByteArray::number(i) + ".vcf", NewCard(Person(Numbered(i)), "c" + QByteArray::number(i)));
    for (const QByteArray& token : {QByteArray("http://roteiro.test/sync/1"), QByteArray()}) {
        SCOPED_TRACE(token.isEmpty() ? "without a token" : "with a new token");
        const size_t before = peer_.Requests().size();
        peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
            if (!IsSyncCollection(request) || request.body.contains("roteiro.test"))
                return std::nullopt;
            const QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response>"
                                    "<d:href>/livro/c0.vcf</d:href><d:propstat><d:prop><d:getetag>\"x\"</d:getetag>"
                                    "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                                    "<d:response><d:href>/livro/</d:href><d:status>HTTP/1.1 507 Insufficient Storage"
                                    "</d:status></d:response><d:sync-token>" +
                                    token + "</d:sync-token></d:multistatus>";
            return Answer{207, body, {}};
        });
        const std::optional<QString> failure = Failure([&] { Sync(); });
        const std::vector<Request> requests(peer_.Requests().begin() + before, peer_.Requests().end());
        if (token.isEmpty()) {
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->contains(QStringLiteral("cortou a lista"))) << failure->toStdString();
            EXPECT_TRUE(Table().empty());
        } else {
            EXPECT_FALSE(failure) << failure->toStdString();
            EXPECT_EQ(SyncCollections(requests), 2);
            EXPECT_EQ(Table().size(), 3u);
            SyncLinks(Db()).RemoveAll();
            for (const auto& [identity, contact] : SyncTable(Db()).Contacts())
                SyncTable(Db()).Remove(identity);
        }
    }
}

// A server without sync-collection is read by its tag and ETags, and not asked for the
// report again; one that refuses the token (RFC 6578's 403 or 409, Xandikos's 500) is read
// whole, once, and what changed meanwhile arrives.
TEST_F(SyncWithScriptedPeer, AnUnknownReportOrARefusedTokenFallsBackToTheWholeListing)
{
    peer_.SetOffersSyncCollection(false);
    Add(Person(QStringLiteral("Ana Souza")));
    Sync();
    Sync();
    const size_t before = peer_.Requests().size();
    peer_.Store("/livro/novo.vcf", NewCard(Person(QStringLiteral("Bruno Lima")), "novo"));
    Sync();
    EXPECT_EQ(SyncCollections({peer_.Requests().begin() + before, peer_.Requests().end()}), 0);
    EXPECT_TRUE(Table().count(QStringLiteral("Bruno Lima")));

    peer_.SetOffersSyncCollection(true);
    Sync();
    for (const int status : {403, 409, 500}) {
        SCOPED_TRACE(status);
        const QString name = QStringLiteral("Novo %1").arg(status);
        peer_.Store("/livro/novo-" + QByteArray::number(status) + ".vcf", NewCard(Person(name), "novo"));
        peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
            if (IsSyncCollection(request) && request.body.contains("roteiro.test"))
                return Answer{status, {}, {}};
            return std::nullopt;
        });
        const size_t from = peer_.Requests().size();
        Sync();
        EXPECT_TRUE(Table().count(name));
        EXPECT_EQ(SyncCollections({peer_.Requests().begin() + from, peer_.Requests().end()}), 2);
    }
}

// A member listed without an ETag leaves a hole in the listing: nothing goes on.
TEST_F(SyncWithScriptedPeer, AMemberWithoutAnETagStopsTheSyncWithNothingChanged)
{
    Add(Person(QStringLiteral("Ana Souza")));
    Add(Person(QStringLiteral("Bruno Lima")));
    Sync();
    Sync();
    peer_.Remove(HrefOf(QStringLiteral("Bruno Lima")));
    for (const bool syncCollection : {true, false}) {
        SCOPED_TRACE(syncCollection ? "sync-collection" : "ETags");
        peer_.SetOffersSyncCollection(syncCollection);
        peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
            Answer usual = peer_.Usual(request);
            if (request.method == "GET" || request.body.contains("multiget") || usual.status != 207)
                return usual;
            QString text = QString::fromUtf8(usual.body);
            text.replace(QRegularExpression(QStringLiteral("<d:getetag>[^<]*</d:getetag>")), QString());
            usual.body = text.toUtf8();
            return usual;
        });
        const std::optional<QString> failure = Failure([&] { Sync(ServerListing::Reading::Full); });
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->contains(QStringLiteral("incompleta"))) << failure->toStdString();
        EXPECT_EQ(Table().size(), 2u);
    }
}

// Xandikos refuses a card it will not take with a 207 that holds the status and the
// precondition: that is no success, and the change waits for the next sync.
TEST_F(SyncWithScriptedPeer, AMultistatusAnswerToAPutCountsByTheStatusInsideIt)
{
    Add(Person(QStringLiteral("Ana Souza"), QStringLiteral("81 3333-1111")));
    Sync();
    SetFone(QStringLiteral("Ana Souza"), QStringLiteral("81 4444-2222"));
    const QByteArray refusal = "<?xml version=\"1.0\"?><ns0:multistatus xmlns:ns0=\"DAV:\"><ns0:response>"
                               "<ns0:href>/livro/x.vcf</ns0:href><ns0:status>HTTP/1.1 412 Precondition Failed"
                               "</ns0:status><ns0:error><ns1:no-uid-conflict xmlns:ns1=\"urn:ietf:params:xml:ns:carddav\"/>"
                               "</ns0:error></ns0:response></ns0:multistatus>";
    peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
        if (request.method == "PUT")
            return Answer{207, refusal, {{"Content-Type", "text/xml"}}};
        return std::nullopt;
    });
    const std::optional<QString> failure = Failure([&] { Sync(); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("mesmo UID"))) << failure->toStdString();

    // A 207 that holds a success is one, with the ETag it gives.
    peer_.SetScript([&](const Request& request) -> std::optional<Answer> {
        if (request.method != "PUT")
            return std::nullopt;
        const Answer stored = peer_.Usual(request);
        const QByteArray etag = stored.headers.front().second;
        return Answer{207,
                      "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + request.path +
                          "</d:href><d:propstat><d:prop><d:getetag>" + etag +
                          "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                          "</d:multistatus>",
                      {}};
    });
    Sync();
    peer_.SetScript({});
    const size_t before = peer_.Requests().size();
    Sync();
    EXPECT_EQ(peer_.Requests().size() - before, 1u);
    EXPECT_TRUE(peer_.Cards().at(HrefOf(QStringLiteral("Ana Souza"))).contains("81 4444-2222"));
    EXPECT_EQ(Table().at(QStringLiteral("Ana Souza"))[Field::Fone], QStringLiteral("81 4444-2222"));
}

// The sync follows no redirect: the password would go where the server points. It stops,
// names the new address, and changes nothing.
TEST_F(SyncWithScriptedPeer, ARedirectStopsTheSyncNamingWhereItPointsAndChangesNothing)
{
    Add(Person(QStringLiteral("Ana Souza")));
    Sync();
    peer_.Store("/livro/novo.vcf", NewCard(Person(QStringLiteral("Bruno Lima")), "novo"));
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        peer_.SetScript([&](const Request&) -> std::optional<Answer> {
            return Answer{status, {}, {{"Location", "https://outro.example/livro/"}}};
        });
        const std::optional<QString> failure = Failure([&] { Sync(); });
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->contains(QStringLiteral("https://outro.example/livro/"))) << failure->toStdString();
        EXPECT_EQ(Table().size(), 1u);
    }
}

QStringList syncLog;

void RecordSyncLog(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (QByteArrayView(context.category) == "quintavo.sync")
        syncLog << text;
}

// Off by default; switched on, each request shows its method, href and status, and the
// way of reading shows, but no card's text and no password.
TEST_F(SyncWithScriptedPeer, TheSyncsLogCategoryTellsRequestsAndTheWayOfReadingButNoCardOrPassword)
{
    qInstallMessageHandler(RecordSyncLog);
    Add(Person(QStringLiteral("Ana Souza"), QStringLiteral("81 3333-1111")));
    Sync();
    EXPECT_TRUE(syncLog.isEmpty()) << syncLog.join(QLatin1Char('\n')).toStdString();

    QLoggingCategory::setFilterRules(QStringLiteral("quintavo.sync=true"));
    SetFone(QStringLiteral("Ana Souza"), QStringLiteral("81 4444-2222"));
    Sync();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(nullptr);

    const QString log = syncLog.join(QLatin1Char('\n'));
    const QString href = QString::fromUtf8(HrefOf(QStringLiteral("Ana Souza")));
    EXPECT_TRUE(log.contains(QStringLiteral("REPORT /livro/ 207"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("PUT %1 204").arg(href))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sync-collection"))) << log.toStdString();
    for (const char* secret : {"segredo", "YW5hOnNlZ3JlZG8=", "4444-2222", "3333-1111", "Ana Souza", "VCARD"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.toStdString();
}

}  // namespace
