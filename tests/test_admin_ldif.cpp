/*
 * Runs the admin program as a separate process, imports an LDIF file and reads its LDIF export
 * back with ReadContactsLdif in the test process. The exit status, standard output and standard
 * error gathered by RunAdmin are what the checks look at. The table made by init carries the
 * contacts from one run to the next, so the runs must stay in this order.
 */
#include "isolated_folders.h"

#include "ldif_exchange.h"

#include <QFile>
#include <QProcess>

namespace {

struct AdminRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class AdminLdif : public IsolatedFolders {
protected:
    AdminRun RunAdmin(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }
};

}  // namespace

// Thunderbird's export, with a base64 name, comes in; the export goes out as one entry
// per contact, which reads back as the table.
TEST_F(AdminLdif, ThunderbirdsExportImportsAndTheExportHasOneEntryPerContact)
{
    ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    // Copied without its suffix: the content alone says it is LDIF.
    const QString copy = Scratch() + QStringLiteral("/catalogo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUINTAVO_FIXTURES "/ldif/thunderbird.ldif"), copy));
    const AdminRun import = RunAdmin({QStringLiteral("import"), copy});
    ASSERT_EQ(import.status, 0) << import.err.toStdString();
    // An attribute with no column is only a note: the import names it on standard error and still
    // ends with 0.
    EXPECT_TRUE(import.err.contains(QStringLiteral("o não tem campo na tabela e ficou de fora: \"Padaria Real\"")))
        << import.err.toStdString();

    const AdminRun exported = RunAdmin({QStringLiteral("export"), QStringLiteral("--ldif")});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith("version: 1\n\n"));
    // The version header and its blank line come first, so even the first dn follows a line break
    // and is counted.
    EXPECT_EQ(exported.out.count("\ndn:"), 2);
    const ContactsRead back = ReadContactsLdif(exported.out);
    EXPECT_TRUE(back.problems.empty() && back.notes.empty());
    ASSERT_EQ(back.contacts.size(), 2u);
    EXPECT_EQ(back.contacts[0].contact[Field::Nome], QStringLiteral("Cecília Matos"));
    EXPECT_EQ(back.contacts[1].contact[Field::Nome], QStringLiteral("João da Silva"));
    EXPECT_EQ(back.contacts[1].contact[Field::FRamal], QStringLiteral("21"));
    // Two output formats at once are refused as bad usage, status 2.
    EXPECT_EQ(RunAdmin({QStringLiteral("export"), QStringLiteral("--ldif"), QStringLiteral("--vcard")}).status, 2);
}
