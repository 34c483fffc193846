/*
 * Checks how a contact's Identidade column and the UID of its vCard follow each other through
 * import, export and sync links. SetUp makes an empty table, Import feeds it cards through the
 * admin program, and the tests then compare two maps from name to identifier: ExportedUids parses
 * the program's export, while Identities reads the database directly. Both maps are keyed by name,
 * so the contacts of a test need different names.
 */
#include "admin_text_run.h"
#include "isolated_folders.h"

#include "app_paths.h"
#include "contact_db.h"
#include "sync_links.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

namespace {

class AdminUid : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    }

    void Import(const QByteArray& content)
    {
        // The ASSERT below leaves only this helper, so a test goes on after a failed import and
        // fails again at its own checks.
        const AdminRun run = RunAdmin({QStringLiteral("import"), ScratchFile(QStringLiteral("in.vcf"), content)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }

    // Name to UID, as one export gives them.
    std::map<QString, QString> ExportedUids(const char* version)
    {
        const AdminRun run = RunAdmin(
            {QStringLiteral("export"), QStringLiteral("--vcard"), QStringLiteral("--version"), QLatin1String(version)});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        std::map<QString, QString> uids;
        // Each piece keeps its BEGIN line, so FN and UID always have a line break before them for
        // the patterns to match. SkipEmptyParts drops the empty piece after the last card.
        for (const QString& card : run.out.split(QStringLiteral("END:VCARD\r\n"), Qt::SkipEmptyParts)) {
            static const QRegularExpression fn(QStringLiteral("\r\nFN:([^\r]*)\r\n"));
            static const QRegularExpression uid(QStringLiteral("\r\nUID:([^\r]*)\r\n"));
            EXPECT_EQ(card.count(QStringLiteral("\r\nUID:")), 1) << card.toStdString();
            uids[fn.match(card).captured(1)] = uid.match(card).captured(1);
        }
        return uids;
    }

    std::map<QString, QString> Identities()
    {
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        // Declared after db, so the statement is destroyed before the connection it uses.
        Statement select(db.Handle(), "SELECT Nome, Identidade FROM contatos");
        std::map<QString, QString> identities;
        while (select.Step())
            identities[select.Text(0)] = select.Text(1);
        return identities;
    }

    // A null uid leaves the UID line out altogether, which is how the tests ask for a generated
    // identity.
    static QByteArray Card(const char* name, const char* uid)
    {
        QByteArray card = QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + name + "\r\n";
        if (uid)
            card += QByteArray("UID:") + uid + "\r\n";
        return card + "END:VCARD\r\n";
    }
};

}  // namespace

// A peer refuses a card without a UID, and one that imports twice makes twins unless the
// UID is the same on every export.
TEST_F(AdminUid, EveryExportedCardHasItsContactsIdentityAsUid)
{
    Import(Card("Ana Costa", nullptr) + Card("Bruno Dias", nullptr) + Card("Carla Reis", nullptr));
    const std::map<QString, QString> identities = Identities();
    for (const char* version : {"3.0", "4.0"}) {
        const std::map<QString, QString> first = ExportedUids(version);
        EXPECT_EQ(first, identities) << version;
        EXPECT_EQ(ExportedUids(version), first) << "the same on every export, " << version;
    }
    // The map comparison above would pass if two contacts shared one identity; the set shrinks in
    // that case and its size gives it away.
    QSet<QString> distinct;
    for (const auto& [name, uid] : identities)
        distinct.insert(uid);
    EXPECT_EQ(distinct.size(), 3);
}

// Linked by the sync, the contact is its server card: the export carries that card's UID.
TEST_F(AdminUid, ALinkedContactCarriesItsServerCardsUid)
{
    Import(Card("Ana Costa", nullptr) + Card("Bruno Dias", nullptr));
    const QString anas = Identities().at(QStringLiteral("Ana Costa"));
    {
        // The block closes this connection before the export runs in another process.
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        SyncLink link;
        link.identity = anas;
        link.href = "/ana/contatos/x.vcf";
        link.uid = "servidor-0001";
        link.etag = "\"1\"";
        link.card = "BEGIN:VCARD\r\nEND:VCARD\r\n";
        SyncLinks(db).Save(link);
    }
    const std::map<QString, QString> uids = ExportedUids("4.0");
    EXPECT_EQ(uids.at(QStringLiteral("Ana Costa")), QStringLiteral("servidor-0001"));
    EXPECT_EQ(uids.at(QStringLiteral("Bruno Dias")), Identities().at(QStringLiteral("Bruno Dias")));
}

// A card's UID becomes the new contact's identity only while nothing holds it: not a
// contact of the table, not a sync link, not an earlier card of the same file.
TEST_F(AdminUid, ImportKeepsAUidNothingHoldsYet)
{
    Import(Card("Ana Costa", "uid-ana"));
    {
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        SyncLink link;
        // No contact has this identity: the link alone must hold both it and the uid below.
        link.identity = QStringLiteral("identidade-vinculada");
        link.href = "/ana/contatos/y.vcf";
        link.uid = "uid-do-servidor";
        link.etag = "\"1\"";
        link.card = "BEGIN:VCARD\r\nEND:VCARD\r\n";
        SyncLinks(db).Save(link);
    }
    // Only Bruno's UID is free. Carla's is in the table, Davi's repeats Bruno's, Eva's is the
    // link's uid, Fábio's is the link's identity, Gil's has a space and Hugo has none, so those
    // six get a fresh identity.
    Import(Card("Bruno Dias", "uid-bruno") + Card("Carla Reis", "uid-ana") + Card("Davi Lopes", "uid-bruno") +
           Card("Eva Lima", "uid-do-servidor") + Card("Fábio Melo", "identidade-vinculada") + Card("Gil Rocha", "com espaço") +
           Card("Hugo Paz", nullptr));
    const std::map<QString, QString> identities = Identities();
    EXPECT_EQ(identities.at(QStringLiteral("Ana Costa")), QStringLiteral("uid-ana"));
    EXPECT_EQ(identities.at(QStringLiteral("Bruno Dias")), QStringLiteral("uid-bruno"));
    const QRegularExpression fresh(QStringLiteral("^[0-9a-f]{32}$"));
    for (const char* name : {"Carla Reis", "Davi Lopes", "Eva Lima", "Fábio Melo", "Gil Rocha", "Hugo Paz"})
        EXPECT_TRUE(fresh.match(identities.at(QString::fromUtf8(name))).hasMatch())
            << name << ": " << identities.at(QString::fromUtf8(name)).toStdString();
}

// An export imported into another table keeps every identity, so its cards pair there too.
TEST_F(AdminUid, AnExportImportedElsewhereKeepsItsIdentities)
{
    Import(Card("Ana Costa", nullptr) + Card("Bruno Dias", nullptr));
    const std::map<QString, QString> before = Identities();
    const AdminRun exported = RunAdmin({QStringLiteral("export"), QStringLiteral("--vcard")});
    ASSERT_EQ(exported.status, 0);
    // Without the old table, the identities compared below can only have come from the exported
    // cards.
    ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
    ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    Import(exported.out.toUtf8());
    EXPECT_EQ(Identities(), before);
}
