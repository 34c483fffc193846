/*
 * Runs the admin program as a child process and checks its import and export of vCard and CSV
 * files: which contacts reach the table, what is reported on standard error and which exit status
 * comes back. SetUp makes an empty table for each test, and the runs of a test share it, so what
 * one import adds the next one meets as duplicates. The table is looked at through the program's
 * own CSV export, which Table returns raw, TableContacts parses and Names reduces to names. Status
 * 0 stands for success, 1 for an import that was refused and 2 for bad arguments.
 */
#include "isolated_folders.h"
#include "raw_table.h"

#include "app_paths.h"
#include "csv_exchange.h"
#include "vcard_exchange.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>

namespace {

struct AdminRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class AdminVcard : public IsolatedFolders {
protected:
    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
    }

    // The environment can be replaced for a single run, which the low-memory test uses; otherwise
    // the child gets that of the test process.
    AdminRun RunAdmin(const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
        // An EXPECT, since an ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }

    // The status is left to the caller, because many tests import files that must be refused.
    AdminRun Import(const QString& path, bool skipDuplicates = false)
    {
        QStringList arguments{QStringLiteral("import")};
        if (skipDuplicates)
            arguments << QStringLiteral("--skip-duplicates");
        return RunAdmin(arguments << path);
    }

    static QString Fixture(const char* name) { return QStringLiteral(QUINTAVO_FIXTURES "/") + QLatin1String(name); }

    // The table as the CSV export gives it.
    QByteArray Table()
    {
        const AdminRun run = RunAdmin({QStringLiteral("export")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run.out;
    }

    // Goes through the CSV export and ReadContactsCsv, so a fault in either one shows up here as
    // well as one in the import under test.
    std::vector<Contact> TableContacts()
    {
        const ContactsRead read = ReadContactsCsv(Table());
        EXPECT_TRUE(read.problems.empty());
        std::vector<Contact> contacts;
        for (const PlacedContact& placed : read.contacts)
            contacts.push_back(placed.contact);
        return contacts;
    }

    // The names come in the order of the export, not of the import: the tests expect them
    // alphabetical with accents set aside, as in Carlos, Célia, João. Each call runs the program
    // again.
    QStringList Names()
    {
        QStringList names;
        for (const Contact& contact : TableContacts())
            names << contact[Field::Nome];
        return names;
    }

    // Leaves six contacts, two from each file.
    void ImportTheThreeAddressBooks()
    {
        for (const char* file : {"vcard/gnome_contacts.vcf", "vcard/thunderbird.vcf", "vcard/windows_antigo.vcf"}) {
            const AdminRun run = Import(Fixture(file));
            ASSERT_EQ(run.status, 0) << file << "\n" << run.err.toStdString();
        }
    }
};

}  // namespace

TEST_F(AdminVcard, ImportsOtherAddressBooksWithEveryFieldInPlaceAndSaysWhatWasLeftOut)
{
    const AdminRun run = Import(Fixture("vcard/windows_antigo.vcf"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("cartão 1 (linha 5): ORG não tem campo na tabela e ficou de fora: \"Padaria Pão de Açúcar\"")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("cartão 2 (linha 26): PHOTO não tem campo na tabela")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("2 contatos importados.\n"))) << run.err.toStdString();
    const std::vector<Contact> contacts = TableContacts();
    ASSERT_EQ(contacts.size(), 2u);
    // The values follow the column order Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone,
    // FRamal, Celular, IMeio. João is at index 1 because the export puts Célia first.
    EXPECT_EQ(contacts[1].fields, (std::array<QString, kFieldCount>{
                                      "João Araújo", "Rua Barão de Studart, 1500, Sala 3", "Aldeota", "Fortaleza", "CE",
                                      "60120-000", "(85) 3222-1234", "12", "(85) 98765-4321", "joao.araujo@exemplo.com.br"}));
    for (const char* file : {"vcard/gnome_contacts.vcf", "vcard/thunderbird.vcf"})
        EXPECT_EQ(Import(Fixture(file)).status, 0) << file;
    EXPECT_EQ(Names(), (QStringList{"Beatriz Conceição", "Carlos Andrade", "Célia Matos", "João Araújo", "Otávio Nunes",
                                    "Zélia Prado"}));
}

TEST_F(AdminVcard, ExportThenImportGivesTheSameTable)
{
    ImportTheThreeAddressBooks();
    // Nine contacts come in on top of the six, and two of them repeat a name and are skipped: 6 +
    // 9 - 2 = 13. Without the flag the whole file would be refused.
    ASSERT_EQ(Import(Fixture("store/nove_contatos.csv"), true).status, 0);
    const QByteArray before = Table();
    ASSERT_EQ(TableContacts().size(), 13u);
    // The second pass exports the table that the first one rebuilt, so a loss in 3.0 would also
    // show in 4.0.
    for (const char* version : {"3.0", "4.0"}) {
        const AdminRun exported = RunAdmin(
            {QStringLiteral("export"), QStringLiteral("--vcard"), QStringLiteral("--version"), QLatin1String(version)});
        ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
        EXPECT_TRUE(exported.out.startsWith("BEGIN:VCARD\r\nVERSION:" + QByteArray(version) + "\r\n"));
        const QString file = ScratchFile(QStringLiteral("contatos-%1.vcf").arg(QLatin1String(version)), exported.out);
        // With the old table in place every card would be a duplicate and nothing would be
        // imported.
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        const AdminRun imported = Import(file);
        EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
        // The whole output is compared, not just its end: a note about any property left out would
        // fail here, so the import must know everything the export writes.
        EXPECT_EQ(imported.err, QStringLiteral("13 contatos importados.\n")) << version;
        EXPECT_EQ(Table(), before) << version;
    }
}

// Another program may write bytes into the table that are not UTF-8, or open a field with
// a byte order mark: the card holds the text the table reads as, as every other command
// shows it.
TEST_F(AdminVcard, TheExportWritesBytesThatAreNotUtf8AsTheTextTheyReadAs)
{
    ASSERT_EQ(Import(Fixture("vcard/thunderbird.vcf")).status, 0);
    // One row is kept so that each column read below gives exactly one value. Casting a blob to
    // TEXT keeps its bytes unchanged, which is how text that is not valid UTF-8 gets into the
    // table.
    ASSERT_EQ(
        RawTable().Execute("DELETE FROM contatos WHERE rowid > (SELECT min(rowid) FROM contatos);"
                           "UPDATE contatos SET Bairro = CAST(X'43656E74726FFF2C' AS TEXT),"
                           " Fone = CAST(X'EFBBBFEFBBBF72616D616CC0AF' AS TEXT), FRamal = CAST(X'EFBBBFEFBBBF31' AS TEXT),"
                           " IMeio = CAST(X'61EDA08040' AS TEXT), Identidade = CAST(X'6964F4908080' AS TEXT)"),
        SQLITE_OK);
    Contact contact;
    // Builds the expected contact from the text each column reads as. WriteContactVcard then has
    // to give, in this process, the same bytes the program exported.
    for (Field field : kAllFields) {
        const QStringList values = RawTable().Column(("SELECT " + FieldName(field) + " FROM contatos").toUtf8().constData());
        ASSERT_EQ(values.size(), 1);
        contact[field] = values.front();
    }
    const QString uid = RawTable().Column("SELECT Identidade FROM contatos").value(0);
    for (const VcardVersion version : {VcardVersion::V30, VcardVersion::V40}) {
        QStringList arguments{QStringLiteral("export"), QStringLiteral("--vcard"), QStringLiteral("--version"),
                              version == VcardVersion::V30 ? QStringLiteral("3.0") : QStringLiteral("4.0")};
        const AdminRun exported = RunAdmin(arguments);
        ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
        EXPECT_EQ(exported.out, WriteContactVcard(contact, version, uid));
        // Fone and FRamal are each stored with two byte order marks in front, and one of each pair
        // is left in the card. The literal is split before the 1 because a hex escape would take
        // that digit as part of itself.
        EXPECT_TRUE(exported.out.contains("X-QUINTAVO-RAMAL=2:\xEF\xBB\xBFramal\xEF\xBF\xBD\xEF\xBF\xBD ramal \xEF\xBB\xBF"
                                          "1\r\n"))
            << exported.out.toStdString();
    }
}

TEST_F(AdminVcard, ExportWritesVcard40UnlessTold)
{
    ASSERT_EQ(Import(Fixture("vcard/thunderbird.vcf")).status, 0);
    const AdminRun exported = RunAdmin({QStringLiteral("export"), QStringLiteral("--vcard")});
    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out.count("BEGIN:VCARD\r\nVERSION:4.0\r\n"), 2);
    // The extension travels inside the tel URI, as ext=45, not as a property of its own.
    EXPECT_TRUE(exported.out.contains("\r\nTEL;VALUE=uri;TYPE=voice:tel:+55-31-3222-1000;ext=45\r\n"))
        << exported.out.toStdString();
}

TEST_F(AdminVcard, ADuplicateNameImportsNothingAndSaysWhere)
{
    ASSERT_EQ(Import(Fixture("vcard/windows_antigo.vcf")).status, 0);
    // Only card 2 clashes with the table, but card 1 is not kept either: an import adds the whole
    // file or nothing. With --skip-duplicates, in the next test, the same file adds Renata Lopes.
    const AdminRun duplicate = Import(Fixture("vcard/duplicado_decomposto.vcf"));
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_TRUE(duplicate.err.contains(QStringLiteral("cartão 2 (linha 5): o nome"))) << duplicate.err.toStdString();
    EXPECT_TRUE(duplicate.err.contains(QStringLiteral("já está cadastrado"))) << duplicate.err.toStdString();
    EXPECT_TRUE(duplicate.err.endsWith(QStringLiteral("Nenhum contato foi importado.\n")));
    EXPECT_EQ(Names(), (QStringList{"Célia Matos", "João Araújo"}));

    const AdminRun repeated = Import(ScratchFile(
        QStringLiteral("repetido.vcf"), "BEGIN:VCARD\r\nFN:Rui\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Rui\r\nEND:VCARD\r\n"));
    EXPECT_EQ(repeated.status, 1);
    EXPECT_TRUE(repeated.err.contains(QStringLiteral("cartão 2 (linha 4)"))) << repeated.err.toStdString();
    EXPECT_TRUE(repeated.err.contains(QStringLiteral("cartão 1 (linha 1)"))) << repeated.err.toStdString();
    EXPECT_EQ(Names().size(), 2);
}

TEST_F(AdminVcard, SkipDuplicatesImportsTheRestAndListsWhatItSkipped)
{
    // The same rule for both formats: a vCard place is given as card and line, a CSV place as line
    // only. Each second file holds one name already in the first and one new one, given in added.
    const struct {
        const char* first;
        const char* second;
        const char* skippedPlace;
        const char* added;
    } cases[] = {
        {"vcard/windows_antigo.vcf", "vcard/duplicado_decomposto.vcf", "cartão 2 (linha 5)", "Renata Lopes"},
        {"store/nove_contatos.csv", "store/duplicado_decomposto.csv", "linha 3", "Ana Costa"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        ASSERT_EQ(Import(Fixture(c.first)).status, 0) << c.first;
        // Counted before the second import, so the check below asks for exactly one new contact
        // whatever the first file holds.
        const int before = static_cast<int>(Names().size());
        const AdminRun run = Import(Fixture(c.second), true);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.skippedPlace) + QStringLiteral(": o nome \"")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("já existe; o contato ficou de fora"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("1 contato importado; 1 repetido ficou de fora.\n")))
            << run.err.toStdString();
        EXPECT_EQ(Names().size(), before + 1) << c.second;
        EXPECT_TRUE(Names().contains(QString::fromUtf8(c.added))) << c.second;
    }
}

TEST_F(AdminVcard, LongValuesAndCardsWithoutANameImportNothing)
{
    const struct {
        const char* file;
        const char* report;
    } cases[] = {
        {"vcard/longo.vcf", "cartão 1 (linha 4): Estado tem mais de 2 caracteres: \"Pernambuco\""},
        {"vcard/sem_nome.vcf", "cartão 2 (linha 5): o cartão não tem nome (FN ou N)"},
    };
    for (const auto& c : cases) {
        // Skipping forgives repeated names only: a value that is too long or a card without a name
        // refuses the file with the flag as without it.
        for (const bool skip : {false, true}) {
            const AdminRun run = Import(Fixture(c.file), skip);
            EXPECT_EQ(run.status, 1) << c.file;
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.report))) << run.err.toStdString();
            EXPECT_TRUE(run.err.endsWith(QStringLiteral("Nenhum contato foi importado.\n"))) << run.err.toStdString();
        }
    }
    // Four runs have been made by now, two files with and without the flag, and none may have left
    // a contact behind.
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(AdminVcard, TheFormatIsChosenByExtensionOrContent)
{
    // Neither the extension nor the first bytes say vCard: the content check has to get past a
    // byte order mark and an empty line to reach BEGIN:VCARD.
    const QByteArray card = "\xEF\xBB\xBF\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Costa\r\nEND:VCARD\r\n";
    EXPECT_EQ(Import(ScratchFile(QStringLiteral("agenda.txt"), card)).status, 0);
    // The extension, in capitals too, outranks the content: this CSV text is read as vCard and
    // refused for lack of a card. Had it gone in, the next import would have met Bia as a
    // duplicate.
    const AdminRun vcardByName = Import(ScratchFile(QStringLiteral("vazio.VCARD"), "Nome\r\nBia\r\n"));
    EXPECT_EQ(vcardByName.status, 1);
    EXPECT_TRUE(vcardByName.err.contains(QStringLiteral("BEGIN:VCARD"))) << vcardByName.err.toStdString();
    EXPECT_EQ(Import(ScratchFile(QStringLiteral("agenda.csv"), "Nome\r\nBia\r\n")).status, 0);
    EXPECT_EQ(Names(), (QStringList{"Ana Costa", "Bia"}));
}

TEST_F(AdminVcard, BadArgumentsShowTheUsage)
{
    // In order: a version without --vcard, an unsupported version, a version without its value, a
    // repeated option, no file, an option but no file, two files, and an option cut short.
    const QStringList bad[] = {
        {"export", "--version", "3.0"},
        {"export", "--vcard", "--version", "2.1"},
        {"export", "--vcard", "--version"},
        {"export", "--vcard", "--vcard"},
        {"import"},
        {"import", "--skip-duplicates"},
        {"import", "a.vcf", "b.vcf"},
        {"import", "--skip", "a.vcf"},
    };
    for (const QStringList& arguments : bad) {
        const AdminRun run = RunAdmin(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        // The name of this option marks the usage text, which must appear for a bad export as well
        // as for a bad import.
        EXPECT_TRUE(run.err.contains(QStringLiteral("--skip-duplicates"))) << run.err.toStdString();
    }
}

TEST_F(AdminVcard, ImportsWhatPhonesAndOtherAddressBooksExport)
{
    // The names are listed in the export's order, since they are compared with Names as they
    // stand.
    const struct {
        const char* file;
        QStringList names;
    } cases[] = {
        {"vcard/iphone.vcf", {"Marina Souza", "Vítor Teles"}},
        {"vcard/utf16le_bom.vcf", {"Ênio Barreto", "Yara Campos"}},
        {"vcard/utf16be_sem_bom.vcf", {"Ênio Barreto", "Yara Campos"}},
        {"vcard/juntados.vcf", {"Ênio Barreto", "Yara Campos"}},
        {"csv/google.csv", {"Dra. Renata Albuquerque", "Tiago Moreira"}},
        {"csv/google_pt.csv", {"Luíza Helena Castro"}},
        {"csv/outlook.csv", {"Irene Queiroz", "Sérgio Bastos"}},
        {"csv/outlook_pt.csv", {"Sra. Ana Paula Ferreira"}},
        {"csv/thunderbird.csv", {"Paulo R. Nogueira", "Quitanda do Zé"}},
        {"csv/thunderbird_pt.csv", {"Carla Menezes", "Marcos Lima"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        const AdminRun run = Import(Fixture(c.file));
        EXPECT_EQ(run.status, 0) << c.file << "\n" << run.err.toStdString();
        // The summary has a singular form of its own for one contact.
        const QString summary = c.names.size() == 1 ? QStringLiteral("1 contato importado.\n")
                                                    : QStringLiteral("%1 contatos importados.\n").arg(c.names.size());
        EXPECT_TRUE(run.err.endsWith(summary)) << run.err.toStdString();
        EXPECT_EQ(Names(), c.names) << c.file;
        for (const Contact& contact : TableContacts()) {
            // None of these fixtures may leave a line break in a stored value, whatever its
            // format.
            for (const QString& value : contact.fields)
                EXPECT_FALSE(value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
                    << c.file << " " << value.toStdString();
        }
    }
    // The table still holds the contacts of the last case, which is this same file, so both of its
    // names clash. The last row of the list has to stay the one imported here.
    const AdminRun again = Import(Fixture("csv/thunderbird_pt.csv"));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err.count(QStringLiteral("já está cadastrado")), 2) << again.err.toStdString();
}

TEST_F(AdminVcard, LineBreaksAlreadyStoredComeBackAfterExportAndImport)
{
    // Covers CRLF, a lone CR and a lone LF inside values, breaks in a phone and in its extension,
    // and a phone that already starts with tel: and could be mistaken for the URI form of 4.0.
    const QByteArray csv = "Nome,Endereco,Bairro,Fone,FRamal\r\n"
                           "Ana,\"Rua A\r\nCasa 2\",\"Centro\rSul\",\"12\r\n34\",\"5\n6\"\r\n"
                           "Bia,\"Rua B\nFundos\",,tel:+55-48,\r\n";
    ASSERT_EQ(Import(ScratchFile(QStringLiteral("quebras.csv"), csv)).status, 0);
    const QByteArray before = Table();
    EXPECT_TRUE(before.contains("\"Rua A\r\nCasa 2\"")) << before.toStdString();
    for (const char* version : {"3.0", "4.0"}) {
        const AdminRun exported = RunAdmin(
            {QStringLiteral("export"), QStringLiteral("--vcard"), QStringLiteral("--version"), QLatin1String(version)});
        ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
        const QString file = ScratchFile(QStringLiteral("quebras-%1.vcf").arg(QLatin1String(version)), exported.out);
        ASSERT_TRUE(QFile::remove(AppPaths::TableFile()));
        ASSERT_EQ(RunAdmin({QStringLiteral("init")}).status, 0);
        const AdminRun imported = Import(file);
        // The message alone would not show a changed line break; comparing the table's bytes on
        // the next line does.
        EXPECT_EQ(imported.err, QStringLiteral("2 contatos importados.\n")) << version;
        EXPECT_EQ(Table(), before) << version;
    }
}

TEST_F(AdminVcard, MessagesQuoteAShortLineOfAValueAndAnUnknownHeaderGetsOneMessage)
{
    const QByteArray huge(4 * 1024 * 1024, 'x');
    // Estado takes 2 characters. This one has 4 MiB, then a line break and an escape sequence,
    // which would act on the terminal if the message repeated it.
    const AdminRun longValue =
        Import(ScratchFile(QStringLiteral("longo.csv"), "Nome,Estado\r\nAna,\"" + huge + "\n\x1B[2J\"\r\n"));
    EXPECT_EQ(longValue.status, 1);
    EXPECT_LT(longValue.err.size(), 400) << longValue.err.left(400).toStdString();
    EXPECT_FALSE(longValue.err.contains(QChar(0x1B)));
    // Two line breaks mean one line for the problem and one for the summary: the break inside the
    // value must not be printed.
    EXPECT_EQ(longValue.err.count(QLatin1Char('\n')), 2) << longValue.err.toStdString();

    const AdminRun unknown = Import(ScratchFile(QStringLiteral("outra.csv"), "Nome completo,Telefone,Empresa\r\nAna,1,X\r\n"));
    EXPECT_EQ(unknown.status, 1);
    // Three unknown columns still give a single message, which lists the expected header, followed
    // by the summary.
    EXPECT_EQ(unknown.err.count(QLatin1Char('\n')), 2) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio")))
        << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("vCard"))) << unknown.err.toStdString();
}

TEST_F(AdminVcard, AFileWithProblemsOfItsOwnListsOnlyThoseAndAddsNothing)
{
    ASSERT_EQ(Import(Fixture("store/nove_contatos.csv")).status, 0);
    QByteArray csv = "Nome,Estado\r\n";
    for (int i = 0; i < 3000; ++i)
        csv += "Contato " + QByteArray::number(i) + ",SP\r\n";
    const AdminRun duplicates =
        Import(ScratchFile(QStringLiteral("repetidos.csv"), csv + "Zélia Prado,PR\r\nContato 7,RJ\r\n"));
    EXPECT_EQ(duplicates.status, 1);
    EXPECT_EQ(duplicates.err, QStringLiteral("linha 3002: o nome \"Zélia Prado\" já está cadastrado\n"
                                             "linha 3003: o nome \"Contato 7\" já aparece em linha 9\n"
                                             "Nenhum contato foi importado.\n"));
    const AdminRun mixed = Import(ScratchFile(QStringLiteral("misto.csv"), csv + "Zélia Prado,PR\r\nBia,Paraná\r\n"));
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err,
              QStringLiteral("linha 3003: Estado tem mais de 2 caracteres: \"Paraná\"\nNenhum contato foi importado.\n"));
    EXPECT_EQ(Names().size(), 9);
}

// Each card has two notes; the first 50 are shown, and the rest are counted under their kind.
TEST_F(AdminVcard, ThousandsOfNotesAreToldInAScreenful)
{
    QByteArray cards;
    for (int i = 0; i < 5000; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contato " + QByteArray::number(i) +
                 "\r\nORG:Padaria\r\nNOTE:cliente antigo\r\nEND:VCARD\r\n";
    const AdminRun run = Import(ScratchFile(QStringLiteral("notas.vcf"), cards));
    ASSERT_EQ(run.status, 0) << run.err.left(2000).toStdString();
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_LE(lines.size(), 60) << run.err.left(2000).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("cartão 1 (linha 4): ORG não tem campo na tabela e ficou de fora: \"Padaria\""));
    EXPECT_EQ(lines.at(49), QStringLiteral("cartão 25 (linha 149): NOTE não tem campo na tabela e ficou de fora: "
                                           "\"cliente antigo\""));
    // 5000 cards with two notes each make 10000; 50 are shown and 9950 are counted in one line,
    // with the summary after it.
    EXPECT_EQ(lines.mid(50), (QStringList{QStringLiteral("mais 9950 vezes: uma propriedade sem campo na tabela ficou de fora"),
                                          QStringLiteral("5000 contatos importados.")}));
}

// A card's photo is many megabytes of a value that no field takes: it is passed over as it
// is read. A limit on each allocation under AddressSanitizer (on the address space
// otherwise) stands for little memory.
TEST_F(AdminVcard, ACardWithAHugePhotoImportsItsFieldsInLittleMemory)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Lima\r\nPHOTO;ENCODING=b;TYPE=JPEG:";
    const QByteArray folded = "\r\n " + QByteArray(74, 'A');
    for (int i = 0; i < 300000; ++i)
        card += folded;
    // The phone and the e-mail come after both large values, so finding them in the table shows
    // that the reading went on past those.
    card += "\r\nNOTE:" + QByteArray(4 << 20, 'n') +
            "\r\nTEL;TYPE=CELL:+55 11 91234-5678\r\nEMAIL:ana@exemplo.com.br\r\n"
            "END:VCARD\r\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes a single allocation above 8 MB fail, so neither the file nor the photo can be held in
    // one block. Only a program built with AddressSanitizer reads this variable.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=8:detect_leaks=0"));
    const AdminRun run = RunAdmin({QStringLiteral("import"), ScratchFile(QStringLiteral("foto.vcf"), card)}, environment);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The note for PHOTO quotes nothing of the value, while the one for NOTE quotes its beginning.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("cartão 1 (linha 4): PHOTO não tem campo na tabela e ficou de fora\n"
                                                  "cartão 1 (linha 300005): NOTE não tem campo na tabela e ficou de fora: "
                                                  "\"nnnn")))
        << run.err.toStdString();
    const std::vector<Contact> contacts = TableContacts();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0][Field::Nome], QStringLiteral("Ana Lima"));
    EXPECT_EQ(contacts[0][Field::Celular], QStringLiteral("+55 11 91234-5678"));
    EXPECT_EQ(contacts[0][Field::IMeio], QStringLiteral("ana@exemplo.com.br"));
}

// A line that goes to a field and is longer than any field is refused where it passes that
// length, and the cards after it are still read and checked.
TEST_F(AdminVcard, AnEndlessNameIsRefused)
{
    const QByteArray cards = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + QByteArray(1 << 20, 'a') +
                             "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n";
    const AdminRun run = Import(ScratchFile(QStringLiteral("longo.vcf"), cards));
    EXPECT_EQ(run.status, 1);
    // Compared in full: card 1 is reported once, for its long line, and not a second time as a
    // card without a name.
    EXPECT_EQ(run.err, QStringLiteral("cartão 1 (linha 3): a linha de FN tem mais de 65536 bytes, muito mais do que cabe em "
                                      "um campo\n"
                                      "cartão 2 (linha 5): o cartão não tem nome (FN ou N)\n"
                                      "Nenhum contato foi importado.\n"));
}
