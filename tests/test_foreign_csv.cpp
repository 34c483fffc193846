/*
 * Feeds the CSV reader with exports of other address books, in English and Portuguese, and checks
 * the contacts, notes and problems it returns. A note tells of a value that was left out or
 * rearranged while the contact is still read; a problem tells of a value or file that is refused.
 * Whole exports come from fixture files, and single rules from short texts built in the tests. The
 * header row decides how the columns are understood, so even the shortest text begins with one
 * that shows its source.
 */
#include "csv_exchange.h"

#include "exchange_texts.h"
#include "file_contents.h"
#include "qt_printers.h"
#include "vcard_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts the notes of one row: a note and the contact it concerns carry the same place, such as
// "linha 2".
int NotesAt(const ContactsRead& read, const QString& place)
{
    return static_cast<int>(
        std::count_if(read.notes.cbegin(), read.notes.cend(), [&](const ExchangeNote& note) { return note.place == place; }));
}

// Holds only how many notes a row gives; their wording is checked in a test of its own.
struct ExpectedRow {
    Contact contact;
    int notes;
};

}  // namespace

TEST(ForeignCsv, ReadsWhatOtherAddressBooksExport)
{
    // The rows show how values are brought together: several address lines become one Endereco
    // joined with ", ", an extension is split from its number into FRamal, and states are stored
    // as two letters. In google_pt.csv the "sala 804" stands in Bairro, since an extended address
    // goes there.
    const struct {
        const char* file;
        std::vector<ExpectedRow> rows;
    } cases[] = {
        {"google.csv",
         {{Make({{Field::Nome, "Dra. Renata Albuquerque"},
                 {Field::Endereco, "Rua Visconde de Pirajá, 550, Sala 1201"},
                 {Field::Cidade, "Rio de Janeiro"},
                 {Field::Estado, "RJ"},
                 {Field::CEP, "22410-002"},
                 {Field::Fone, "(21) 2233-4455"},
                 {Field::FRamal, "12"},
                 {Field::Celular, "+55 21 99876-5432"},
                 {Field::IMeio, "renata@clinicasorriso.exemplo.com.br"}}),
           8},
          {Make({{Field::Nome, "Tiago Moreira"},
                 {Field::Endereco, "Av. Ipiranga, 6681"},
                 {Field::Cidade, "Porto Alegre"},
                 {Field::Estado, "RS"},
                 {Field::CEP, "90619-900"},
                 {Field::Celular, "+55 51 98111-2222"},
                 {Field::IMeio, "tiago.moreira@exemplo.com.br"}}),
           2}}},
        {"google_pt.csv",
         {{Make({{Field::Nome, "Luíza Helena Castro"},
                 {Field::Endereco, "Rua da Bahia, 1148"},
                 {Field::Bairro, "sala 804"},
                 {Field::Cidade, "Belo Horizonte"},
                 {Field::Estado, "MG"},
                 {Field::CEP, "30160-011"},
                 {Field::Fone, "(31) 3344-5566"},
                 {Field::FRamal, "3"},
                 {Field::Celular, "(31) 98888-1234"},
                 {Field::IMeio, "luiza.castro@exemplo.com.br"}}),
           1}}},
        {"outlook.csv",
         {{Make({{Field::Nome, "Sérgio Bastos"},
                 {Field::Endereco, "Av. Sete de Setembro, 1200, Conjunto 3"},
                 {Field::Cidade, "Salvador"},
                 {Field::Estado, "BA"},
                 {Field::CEP, "40060-001"},
                 {Field::Fone, "(71) 3321-0001"},
                 {Field::FRamal, "45"},
                 {Field::Celular, "(71) 99123-0000"},
                 {Field::IMeio, "sergio@bastos.exemplo.com.br"}}),
           6},
          {Make({{Field::Nome, "Irene Queiroz"},
                 {Field::Endereco, "Rua Ceará, 75"},
                 {Field::Cidade, "Maceió"},
                 {Field::Estado, "AL"},
                 {Field::CEP, "57035-000"},
                 {Field::Fone, "(82) 3326-7000"}}),
           0}}},
        {"outlook_pt.csv",
         {{Make({{Field::Nome, "Sra. Ana Paula Ferreira"},
                 {Field::Endereco, "Rua Marechal Deodoro, 300, Apto 12"},
                 {Field::Cidade, "Curitiba"},
                 {Field::Estado, "PR"},
                 {Field::CEP, "80010-010"},
                 {Field::Fone, "(41) 3222-1111"},
                 {Field::Celular, "(41) 99777-8888"},
                 {Field::IMeio, "ana.ferreira@exemplo.com.br"}}),
           1}}},
        {"thunderbird.csv",
         {{Make({{Field::Nome, "Paulo R. Nogueira"},
                 {Field::Endereco, "Rua 10, 250, Setor Oeste"},
                 {Field::Cidade, "Goiânia"},
                 {Field::Estado, "GO"},
                 {Field::CEP, "74120-020"},
                 {Field::Fone, "(62) 3212-4000"},
                 {Field::FRamal, "8"},
                 {Field::Celular, "(62) 98100-2000"},
                 {Field::IMeio, "paulo@nogueira.exemplo.com.br"}}),
           6},
          {Make({{Field::Nome, "Quitanda do Zé"}, {Field::IMeio, "pedidos@quitandadoze.exemplo.com.br"}}), 0}}},
        {"thunderbird_pt.csv",
         {{Make({{Field::Nome, "Carla Menezes"},
                 {Field::Endereco, "Rua Chile, 20"},
                 {Field::Cidade, "Salvador"},
                 {Field::Estado, "BA"},
                 {Field::CEP, "40020-000"},
                 {Field::Fone, "(71) 3240-1122"},
                 {Field::Celular, "(71) 98877-6655"},
                 {Field::IMeio, "carla.menezes@exemplo.com.br"}}),
           2},
          {Make({{Field::Nome, "Marcos Lima"},
                 {Field::Endereco, "Av. Brigadeiro Faria Lima, 3477"},
                 {Field::Cidade, "São Paulo"},
                 {Field::Estado, "SP"},
                 {Field::CEP, "04538-133"},
                 {Field::Fone, "(11) 3090-1000"}}),
           0}}},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsCsv(FixtureFile(QStringLiteral("csv/") + QLatin1String(c.file)));
        EXPECT_TRUE(read.problems.empty()) << c.file << "\n" << Texts(read.problems).toStdString();
        // Stops the test when the counts differ, because the loop below indexes the contacts read
        // by the expected rows.
        ASSERT_EQ(read.contacts.size(), c.rows.size()) << c.file;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const PlacedContact& placed = read.contacts[i];
            // Whole contacts are compared, so a value that landed in a wrong field fails even if
            // the right one is filled.
            EXPECT_EQ(placed.contact, c.rows[i].contact)
                << c.file << " " << placed.place.toStdString() << "\n got: " << Describe(placed.contact)
                << "\nwant: " << Describe(c.rows[i].contact);
            // Counted by row and not by file: the second row of outlook.csv must give none
            // although the first gives six.
            EXPECT_EQ(NotesAt(read, placed.place), c.rows[i].notes) << c.file << "\n" << Texts(read.notes).toStdString();
        }
    }
}

TEST(ForeignCsv, NotesSayWhatHadNoField)
{
    const ContactsRead read = ReadContactsCsv(FixtureFile(QStringLiteral("csv/outlook.csv")));
    // Texts puts line breaks between notes but none after the last. The added one lets each
    // expected text end in a break, so a note with anything behind the quoted value does not
    // match.
    const QString notes = Texts(read.notes) + QLatin1Char('\n');
    for (const char* expected :
         {"linha 2: a coluna \"Company\" não tem campo na tabela e ficou de fora: \"Bastos & Filhos Ltda.\"\n",
          "linha 2: a coluna \"Notes\" não tem campo na tabela e ficou de fora: \"Entrega às terças\"\n",
          "linha 2: telefone do tipo \"Business Fax\" não tem campo na tabela e ficou de fora: \"(71) 3321-0000\"\n",
          "linha 2: o país do endereço não tem campo na tabela e ficou de fora: \"Brasil\"\n"})
        EXPECT_TRUE(notes.contains(QString::fromUtf8(expected))) << expected << "\n" << notes.toStdString();
    const ContactsRead google = ReadContactsCsv(FixtureFile(QStringLiteral("csv/google.csv")));
    EXPECT_TRUE(Texts(google.notes)
                    .contains(QStringLiteral(
                        "linha 2: telefone do tipo \"Work Fax\" não tem campo na tabela e ficou de fora: \"(21) 2233-4456\"")))
        << Texts(google.notes).toStdString();
    // Joining lines is reported although nothing is lost. The note separates the original lines
    // with " / ", so they can be told from the ", " already inside the first one.
    EXPECT_TRUE(
        Texts(google.notes)
            .contains(QStringLiteral(
                "linha 2: as linhas de Endereco foram juntadas com \", \": \"Rua Visconde de Pirajá, 550 / Sala 1201\"")))
        << Texts(google.notes).toStdString();
}

TEST(ForeignCsv, StatesWrittenOutBecomeTheirCodesAndOtherLongValuesAreRefused)
{
    // The state is the seventh column, so a row needs six commas before it: one after "Ana" and
    // five after "Costa".
    const QByteArray header = "First Name,Last Name,Display Name,Primary Email,Home Address,Home City,Home State\r\n";
    // Names are matched without regard to case, accents or doubled blanks: "ESPIRITO SANTO" gives
    // ES and "Distrito  Federal" gives DF. A value that is already a code stays as it is.
    const struct {
        const char* state;
        const char* code;
    } cases[] = {{"São Paulo", "SP"},
                 {"rio grande do norte", "RN"},
                 {"ESPIRITO SANTO", "ES"},
                 {"Distrito  Federal", "DF"},
                 {"PE", "PE"}};
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsCsv(header + "Ana,Costa,,,,," + c.state + "\r\n");
        EXPECT_TRUE(read.problems.empty()) << c.state << "\n" << Texts(read.problems).toStdString();
        ASSERT_EQ(read.contacts.size(), 1u);
        EXPECT_EQ(read.contacts.front().contact[Field::Estado], QString::fromUtf8(c.code));
    }
    // "Ohio" is no state the reader knows, so it stays four characters long in a field of two. It
    // is refused, not shortened to "Oh".
    const ContactsRead ohio = ReadContactsCsv(header + "Ana,Costa,,,,,Ohio\r\n");
    ASSERT_EQ(ohio.problems.size(), 1u) << Texts(ohio.problems).toStdString();
    EXPECT_EQ(ohio.problems.front().text, QStringLiteral("Estado tem mais de 2 caracteres: \"Ohio\""));
}

TEST(ForeignCsv, OnlyOutlookMayBeWindows1252)
{
    // In Windows-1252 the bytes E9, E1 and F3 are é, á and ó. They are not valid UTF-8 here,
    // because no continuation bytes follow them.
    const QByteArray outlook = "First Name,Last Name,Home Street,Home City\r\nS\xE9rgio,Bastos,Rua Cear\xE1,Macei\xF3\r\n";
    const ContactsRead read = ReadContactsCsv(outlook);
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    ASSERT_EQ(read.contacts.size(), 1u);
    EXPECT_EQ(read.contacts.front().contact[Field::Nome], QStringLiteral("Sérgio Bastos"));
    EXPECT_EQ(read.contacts.front().contact[Field::Cidade], QStringLiteral("Maceió"));
    // The same byte under a Thunderbird header is a fault: the heading "Primary Email" takes the
    // place of Outlook's "Home Street" and "Home City", and the file must then be UTF-8.
    const ContactsRead thunderbird = ReadContactsCsv("First Name,Last Name,Primary Email\r\nS\xE9rgio,Bastos,s@x\r\n");
    ASSERT_EQ(thunderbird.problems.size(), 1u);
    EXPECT_TRUE(thunderbird.problems.front().text.contains(QStringLiteral("UTF-8")));
}

TEST(ForeignCsv, ControlCharactersAndLineBreaksInNamesAreRefused)
{
    const QByteArray header = "First Name,Last Name,Display Name,Primary Email\r\n";
    // The name holds two control characters, U+001B and U+0007; one problem is given for the value
    // and it names the first.
    const ContactsRead escape = ReadContactsCsv(header + "Ana,Costa,\"Ana\x1B]0;x\x07\",a@x\r\n");
    ASSERT_EQ(escape.problems.size(), 1u) << Texts(escape.problems).toStdString();
    EXPECT_TRUE(escape.problems.front().text.startsWith(QStringLiteral("Nome tem um caractere de controle (U+001B)")));
    // Within quotes a line break belongs to the value and does not end the row, so this is one
    // contact with a two-line name, and the name is what gets refused.
    const ContactsRead broken = ReadContactsCsv(header + "Ana,Costa,\"Ana\r\nCosta\",a@x\r\n");
    ASSERT_EQ(broken.problems.size(), 1u) << Texts(broken.problems).toStdString();
    EXPECT_TRUE(broken.problems.front().text.contains(QStringLiteral("quebra de linha")));
}

TEST(ForeignCsv, AGoogleFileWithoutPhonesOrEmailsIsKnownToo)
{
    // No phone or e-mail heading is there to recognise the source by; headings such as "Phonetic
    // First Name" and "Labels" have to be enough.
    const ContactsRead read = ReadContactsCsv("First Name,Middle Name,Last Name,Phonetic First Name,Notes,Labels\r\n"
                                              "Ana,,Costa,,Vizinha,* myContacts\r\n");
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    ASSERT_EQ(read.contacts.size(), 1u);
    // The empty middle name must not leave a second blank between the two parts.
    EXPECT_EQ(read.contacts.front().contact[Field::Nome], QStringLiteral("Ana Costa"));
    // The whole text is compared, so it also shows that "Labels" is passed over without a note
    // although it has no field either.
    EXPECT_EQ(Texts(read.notes),
              QStringLiteral("linha 2: a coluna \"Notes\" não tem campo na tabela e ficou de fora: \"Vizinha\""));
}

// The encoding is found while reading, once: Outlook's Windows-1252 may show itself only
// far into the file, after rows of ASCII.
TEST(ForeignCsv, Windows1252FarIntoTheFileIsStillKnown)
{
    const QByteArray header = "First Name,Last Name,Home Street,Home City\r\n";
    QByteArray rows;
    // About 144,000 bytes of plain ASCII, which reads the same in both encodings, so nothing
    // before the last row tells them apart.
    for (int i = 0; i < 5000; ++i)
        rows += "Ana,Costa " + QByteArray::number(i) + ",Rua A,Recife\r\n";
    const QByteArray late = "S\xE9rgio,Bastos,Rua Cear\xE1,Macei\xF3\r\n";
    const ContactsRead read = ReadContactsCsv(header + rows + late);
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    // The 5000 rows and the late one: changing the encoding midway must neither lose nor repeat a
    // row.
    ASSERT_EQ(read.contacts.size(), 5001u);
    EXPECT_EQ(read.contacts.back().contact[Field::Cidade], QStringLiteral("Maceió"));
    // C3 A3 is ã in UTF-8, so the first row rules out Windows-1252 and the last one rules out
    // UTF-8. No single encoding fits, and the problem is placed at the file instead of a line.
    const ContactsRead mixed = ReadContactsCsv(header + "Jo\xC3\xA3o,Lima,,\r\n" + rows + late);
    EXPECT_EQ(Texts(mixed.problems), QStringLiteral("arquivo: o texto não está em UTF-8"));
    // The same verdict when the UTF-8 and the fault come in one piece of the file.
    const ContactsRead close = ReadContactsCsv(header + "Jo\xC3\xA3o,Lima,,\r\n" + late);
    EXPECT_EQ(Texts(close.problems), QStringLiteral("arquivo: o texto não está em UTF-8"));
}

// A column that goes to no field is only quoted in a note, so its value may be of any
// length; one that goes to a field is refused past what any field holds.
TEST(ForeignCsv, AnEndlessValueIsNotedOrRefusedByItsColumn)
{
    const QByteArray header = "First Name,Last Name,Notes,Primary Email\r\n";
    const ContactsRead noted =
        ReadContactsCsv(header + "Ana,Costa,\"" + QByteArray(1 << 20, 'x') + "\",a@x\r\nBia,Reis,,b@x\r\n");
    // The value has 1,048,576 characters, far more than the 65536 allowed in a column that fills a
    // field, yet the row is kept and so is the one after it.
    EXPECT_TRUE(noted.problems.empty()) << Texts(noted.problems).toStdString();
    ASSERT_EQ(noted.contacts.size(), 2u);
    EXPECT_EQ(noted.contacts[0].contact[Field::IMeio], QStringLiteral("a@x"));
    ASSERT_EQ(noted.notes.size(), 1u);
    EXPECT_TRUE(
        noted.notes[0].text.startsWith(QStringLiteral("a coluna \"Notes\" não tem campo na tabela e ficou de fora: \"xxx")));
    // The note quotes only the beginning of the value, so its length does not grow with the input.
    EXPECT_LT(noted.notes[0].text.size(), 160);
    // The same value now stands in the fourth column, "Primary Email", which goes to a field.
    const ContactsRead refused =
        ReadContactsCsv(header + "Ana,Costa,,\"" + QByteArray(1 << 20, 'x') + "\"\r\nBia,Reis,,b@x\r\n");
    // Bia's row is correct but comes after the endless value, where reading has stopped, so no
    // contact at all is returned.
    EXPECT_TRUE(refused.contacts.empty());
    EXPECT_EQ(Texts(refused.problems),
              QStringLiteral("linha 2: a coluna 4 tem um valor de mais de 65536 caracteres, muito mais "
                             "do que cabe em um campo; o arquivo não foi lido além dele"));
}

// A card that went through Google comes back the same whichever way it is exported.
TEST(ForeignCsv, GooglesExtendedAddressIsTheDistrictAsInAVcard)
{
    // The parts of ADR are separated by semicolons: the first, the post office box, is empty, and
    // "Boa Viagem" is in the second, the extended address.
    const ContactsRead card = ReadContactsVcard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Costa\r\n"
                                                "ADR:;Boa Viagem;Rua A 1;Recife;PE;51020-000;\r\nEND:VCARD\r\n");
    const ContactsRead google =
        ReadContactsCsv("First Name,Last Name,Phonetic First Name,Address 1 - Street,Address 1 - City,Address 1 - "
                        "Region,Address 1 - Postal Code,"
                        "Address 1 - Extended Address\r\nAna,Costa,,Rua A 1,Recife,PE,51020-000,Boa Viagem\r\n");
    // Both routes must fill the same fields and stay silent: a note here would mean that the
    // district was treated as a value without a field.
    for (const ContactsRead* read : {&card, &google}) {
        EXPECT_TRUE(read->problems.empty() && read->notes.empty()) << Texts(read->problems).toStdString();
        ASSERT_EQ(read->contacts.size(), 1u);
        EXPECT_EQ(read->contacts.front().contact[Field::Bairro], QStringLiteral("Boa Viagem"));
        EXPECT_EQ(read->contacts.front().contact[Field::Endereco], QStringLiteral("Rua A 1"));
    }
    // Two columns lead to Bairro when a neighbourhood is given as well. They are joined with ", ",
    // the neighbourhood first, instead of one replacing the other.
    const ContactsRead both =
        ReadContactsCsv("First Name,Phonetic First Name,Address 1 - Neighborhood,Address 1 - Extended Address\r\n"
                        "Ana,,Boa Viagem,Bloco B\r\n");
    ASSERT_EQ(both.contacts.size(), 1u);
    EXPECT_EQ(both.contacts.front().contact[Field::Bairro], QStringLiteral("Boa Viagem, Bloco B")) << "neither is lost";
}
