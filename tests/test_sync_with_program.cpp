#include "main_window_fixture.h"

#include "app_paths.h"
#include "card_edit.h"
#include "carddav_server.h"
#include "contact_db.h"
#include "dav_client.h"
#include "instance_lock.h"
#include "limited_edit.h"
#include "modal_answer.h"
#include "multistatus.h"
#include "quintavo_inclui_edita.h"
#include "sync_table.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <map>
#include <memory>

#include <unistd.h>

namespace {

const QString kProgramLock = QStringLiteral("NorvaleQuintavo19990406");

struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs quintavo-admin over this test's folders while the event loop goes on, as it does
// for the program's windows while a sync runs beside them.
AdminRun Admin(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No keyring in the test's session: the password goes to its file.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
    process.write(input);
    process.closeWriteChannel();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "quintavo-admin " << arguments.join(QLatin1Char(' ')).toStdString() << " did not end";
        process.kill();
        process.waitForFinished(10000);
        return {};
    }
    const int status = process.exitStatus() == QProcess::CrashExit ? 128 : process.exitCode();
    return {status, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The program's lock goes with its process. This process stands in for the program and
// lives on after its windows close, so it lets the lock go as its end would: by closing
// the file that holds it.
void ReleaseProgramLock()
{
    const QString lockFile =
        QFileInfo(AppPaths::LockFolder() + QLatin1Char('/') + kProgramLock + QStringLiteral(".lock")).canonicalFilePath();
    for (const QFileInfo& descriptor :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (descriptor.symLinkTarget() == lockFile)
            ::close(descriptor.fileName().toInt());
    }
}

}  // namespace

// The program running, with its alter dialog open, while a sync runs: the sync sends
// what changed here and writes nothing into the table, so the record the dialog was
// opened on is still the one its OK alters.
class SyncWithProgram : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        server_ = std::make_unique<CardDavServer>(CardDavServer::Kind::Radicale, Scratch() + QStringLiteral("/servidor"));
        ASSERT_TRUE(server_->Failure().isEmpty()) << server_->Failure().toStdString();
    }

    void TearDown() override
    {
        server_.reset();
        MainWindowFixture::TearDown();
    }

    // Every contact of the table: its name with its fields in order.
    static std::map<QString, QStringList> Contacts()
    {
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        std::map<QString, QStringList> byName;
        for (const auto& [identity, contact] : SyncTable(db).Contacts()) {
            QStringList& fields = byName[contact[Field::Nome]];
            for (Field field : kAllFields)
                fields << contact[field];
        }
        return byName;
    }

    static QString FoneOf(const std::map<QString, QStringList>& contacts, const QString& name)
    {
        return contacts.at(name).at(static_cast<int>(Field::Fone));
    }

    void SetField(const QString& name, Field field, const QString& value)
    {
        TableSession session(table);
        table.FindNearestName(name);
        ASSERT_EQ(table.GetField(Field::Nome), name);
        table.BeginEdit();
        table.SetField(field, value);
        table.PostRecord();
    }

    std::unique_ptr<DavClient> Server() const
    {
        return std::make_unique<DavClient>(server_->AddressBook(), QLatin1String(CardDavServer::kUser),
                                           QLatin1String(CardDavServer::kPassword));
    }

    struct Card {
        QByteArray href;
        QByteArray etag;
        QByteArray text;
    };

    // The server's cards by name, read through a client of their own.
    std::map<QString, Card> Cards() const
    {
        const std::unique_ptr<DavClient> client = Server();
        std::map<QString, Card> cards;
        for (const DavEntry& entry : ParseMultistatus(client->Propfind(client->Collection(), 1, ListingRequest()).body)) {
            if (entry.collection)
                continue;
            const DavResponse card = client->Get(client->Resolve(entry.href));
            cards[ReadCard(card.body).values[Field::Nome]] = {entry.href, card.etag, card.body};
        }
        return cards;
    }

    // Puts a card as another client would: a new one under that resource name, or a
    // known one changed.
    void Put(const QByteArray& href, const QByteArray& text, const QByteArray& etag = {}) const
    {
        const std::unique_ptr<DavClient> client = Server();
        ASSERT_EQ(client->Put(client->Resolve(href), text, {etag}).status / 100, 2) << href.toStdString();
    }

    std::unique_ptr<CardDavServer> server_;
};

TEST_F(SyncWithProgram, ASyncWhileTheAlterDialogIsOpenWritesNothingIntoTheTableAndTheAlterLandsOnItsContact)
{
    AddNames({QStringLiteral("Bruno Lima"), QStringLiteral("Carla Dias"), QStringLiteral("Davi Rocha")});
    const AdminRun setup = Admin({QStringLiteral("sync"), QStringLiteral("setup"), server_->AddressBook().toString(),
                                  QStringLiteral("--user"), QLatin1String(CardDavServer::kUser)},
                                 QByteArray(CardDavServer::kPassword) + '\n');
    ASSERT_EQ(setup.status, 0) << setup.err.toStdString();
    ASSERT_EQ(Admin({QStringLiteral("sync")}).status, 0);
    ASSERT_EQ(Cards().size(), 3u);

    // On the server, a contact that sorts ahead of the one the dialog will alter, and a
    // change to another; here, a change the sync sends while the program runs.
    Put(server_->AddressBook().path(QUrl::FullyEncoded).toUtf8() + "ana.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ana\r\nFN:Ana Souza\r\nN:Souza;Ana;;;\r\nEND:VCARD\r\n");
    const Card carla = Cards().at(QStringLiteral("Carla Dias"));
    QByteArray carlaText = carla.text;
    carlaText.insert(carlaText.lastIndexOf("END:VCARD"), "TEL;TYPE=voice:84 5555-0000\r\n");
    Put(carla.href, carlaText, carla.etag);
    SetField(QStringLiteral("Davi Rocha"), Field::Cidade, QStringLiteral("Natal"));

    ASSERT_EQ(CreateNamedMutex(kProgramLock), InstanceLock::Created);
    ShowMainWindow();
    const std::map<QString, QStringList> before = Contacts();
    AdminRun whileOpen;
    std::map<QString, QStringList> duringSync;
    ModalAnswer edit([&](QWidget*) {
        whileOpen = Admin({QStringLiteral("sync")});
        duringSync = Contacts();
        formEditaDados->Box(Field::Fone)->setText(QStringLiteral("11 7777-0000"));
        ModalAnswer::PressButton(formEditaDados, QStringLiteral("OK"));
    });
    PressCard(1);
    ASSERT_EQ(Main().Card(1).Nome->text(), QStringLiteral("Bruno Lima"));
    ClickHotSpot("ImgAltera");
    ASSERT_TRUE(edit.Answered());

    EXPECT_EQ(whileOpen.status, 0) << whileOpen.err.toStdString();
    EXPECT_TRUE(whileOpen.out.contains(QStringLiteral("O Quintavo está aberto"))) << whileOpen.out.toStdString();
    EXPECT_EQ(duringSync, before);
    EXPECT_TRUE(Cards().at(QStringLiteral("Davi Rocha")).text.contains("Natal"));
    const std::map<QString, QStringList> altered = Contacts();
    ASSERT_EQ(altered.size(), 3u);
    EXPECT_EQ(FoneOf(altered, QStringLiteral("Bruno Lima")), QStringLiteral("11 7777-0000"));
    for (const QString& other : {QStringLiteral("Carla Dias"), QStringLiteral("Davi Rocha")})
        EXPECT_EQ(altered.at(other), before.at(other)) << other.toStdString();

    ReleaseProgramLock();
    const AdminRun after = Admin({QStringLiteral("sync")});
    ASSERT_EQ(after.status, 0) << after.err.toStdString();
    EXPECT_FALSE(after.out.contains(QStringLiteral("O Quintavo está aberto"))) << after.out.toStdString();
    const std::map<QString, QStringList> synced = Contacts();
    EXPECT_TRUE(synced.count(QStringLiteral("Ana Souza")));
    EXPECT_EQ(FoneOf(synced, QStringLiteral("Carla Dias")), QStringLiteral("84 5555-0000"));
    EXPECT_EQ(FoneOf(synced, QStringLiteral("Bruno Lima")), QStringLiteral("11 7777-0000"));
    EXPECT_TRUE(Cards().at(QStringLiteral("Bruno Lima")).text.contains("11 7777-0000"));
}
