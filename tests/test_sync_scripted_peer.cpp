#include "isolated_folders.h"
#include "scripted_dav_server.h"

#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "multistatus.h"
#include "sync_engine.h"
#include "sync_error.h"
#include "sync_links.h"
#include "sync_table.h"

#include <QDateTime>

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

}  // namespace
