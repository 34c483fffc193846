/*
 * Feeds vCard text to the reader and contacts to the writer, and compares the results with tables
 * of expected values. ReadContactsVcard turns bytes into a ContactsRead, which carries the
 * contacts with their place in the text, the problems that refuse something, and the notes about
 * data that had no field to go to. The writing tests go the other way, from Contact to bytes, and
 * the round trip joins both directions. TrickyContacts supplies the awkward contacts that several
 * writing tests share. The tests keep no common state, so they can run in any order.
 */
#include "vcard_exchange.h"

#include "exchange_texts.h"
#include "qt_printers.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "file_contents.h"

#include <array>
#include <random>
#include <utility>

namespace {

QByteArray Card(const char* version, const char* body)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + body + "END:VCARD\r\n";
}

// Sorting makes the comparison independent of the order in which the problems were reported, so an
// expected list with several places has to be in text order. Repeated places are kept: two
// problems at one line give two entries and do not match a list with one.
QStringList Places(const std::vector<ExchangeProblem>& problems)
{
    QStringList places;
    for (const ExchangeProblem& problem : problems)
        places << problem.place;
    places.sort();
    return places;
}

// Counts the notes of one card by the start of their place, which has the form "cartão 2 (linha
// 26)". Cards are numbered from 1.
int NotesOfCard(const ContactsRead& read, int card)
{
    // The blank after the number ends it: without the blank, card 1 would also count the notes of
    // cards 10 to 19.
    const QString prefix = QStringLiteral("cartão %1 ").arg(card);
    int count = 0;
    for (const ExchangeNote& note : read.notes)
        count += note.place.startsWith(prefix) ? 1 : 0;
    return count;
}

QByteArray Fixture(const char* name)
{
    return FixtureFile(QStringLiteral("vcard/") + QLatin1String(name));
}

}  // namespace

TEST(VcardReading, MapsPropertiesToTheTenFields)
{
    // The N parts come as family, given, additional, prefix and suffix, and the name is put
    // together as prefix, given, additional, family, suffix: "Costa;Ana;Maria,Clara;Dra.;Jr."
    // gives "Dra. Ana Maria Clara Costa Jr.". The second part of ADR goes to Bairro and the third
    // to Endereco. Unfolding drops the line end and the one blank or tab after it, so "Ana", line
    // end, tab, "Costa" reads as "AnaCosta". In version 2.1 a backslash escapes the semicolon
    // alone, so "\n" stays as two characters there.
    const struct {
        const char* what;
        QByteArray text;
        Contact contact;
        // The exact number of notes for the whole text. In the case with eight TEL lines, 3 goes
        // to Fone and 4 to Celular, while fax 1, text 2, voice 5, cell 6 and pager 7 give a note
        // each, which makes 5; the empty TEL loses nothing and gives none. A line break inside an
        // address counts too, because its lines are joined with ", ".
        int notes;
    } cases[] = {
        {"N without FN gives the name in natural order", Card("3.0", "N:Costa;Ana;Maria,Clara;Dra.;Jr.\r\n"),
         Make({{Field::Nome, "Dra. Ana Maria Clara Costa Jr."}}), 0},
        {"FN wins over N", Card("3.0", "N:Outro;Nome;;;\r\nFN:Ana Costa\r\n"), Make({{Field::Nome, "Ana Costa"}}), 0},
        {"a blank FN leaves the name to N", Card("4.0", "FN: \r\nN:Costa;Ana;;;\r\n"), Make({{Field::Nome, "Ana Costa"}}), 0},
        {"values are not trimmed", Card("4.0", "FN: Ana \r\n"), Make({{Field::Nome, " Ana "}}), 0},
        {"names are case-insensitive and groups are ignored",
         "begin:vcard\r\nversion:3.0\r\nfn:Ana\r\nitem1.tel;type=cell:9999-0000\r\nitem1.X-ABLabel:celular\r\n"
         "item2.Email;type=INTERNET:ana@x.br\r\nend:vcard\r\n",
         Make({{Field::Nome, "Ana"}, {Field::Celular, "9999-0000"}, {Field::IMeio, "ana@x.br"}}), 1},
        {"escapes in text and in address parts",
         Card("4.0", "FN:Costa\\, Ana\r\nADR:;Centro\\;Sul;Rua A\\, 10\\nFundos;Natal;RN;59000-000;\r\n"),
         Make({{Field::Nome, "Costa, Ana"},
               {Field::Bairro, "Centro;Sul"},
               {Field::Endereco, "Rua A, 10, Fundos"},
               {Field::Cidade, "Natal"},
               {Field::Estado, "RN"},
               {Field::CEP, "59000-000"}}),
         1},
        {"tel: URI with an extension and percent-encoding",
         Card("4.0", "FN:A\r\nTEL;VALUE=uri;TYPE=voice:tel:(11)%203333-4444;ext=21\r\n"),
         Make({{Field::Nome, "A"}, {Field::Fone, "(11) 3333-4444"}, {Field::FRamal, "21"}}), 0},
        {"a tel: URI with its semicolon escaped, as Radicale stores it",
         Card("4.0", "FN:A\r\nTEL;VALUE=uri;TYPE=voice:tel:+55-11-3333-4444\\;ext=21\r\n"),
         Make({{Field::Nome, "A"}, {Field::Fone, "+55-11-3333-4444"}, {Field::FRamal, "21"}}), 0},
        {"other parts of a tel: URI are noted", Card("4.0", "FN:A\r\nTEL;VALUE=uri:tel:3333-4444;phone-context=+55-11\r\n"),
         Make({{Field::Nome, "A"}, {Field::Fone, "3333-4444"}}), 1},
        {"a URI that is not tel: is noted", Card("4.0", "FN:A\r\nTEL;VALUE=uri:sip:ana@voip.br\r\n"),
         Make({{Field::Nome, "A"}}), 1},
        {"the first voice and the first cell phone; the rest is noted",
         Card("3.0", "FN:A\r\nTEL;TYPE=fax:1\r\nTEL;TYPE=text:2\r\nTEL;TYPE=pref:3\r\nTEL;TYPE=cell:4\r\n"
                     "TEL;TYPE=voice:5\r\nTEL;TYPE=cell,voice:6\r\nTEL;TYPE=pager:7\r\nTEL:\r\n"),
         Make({{Field::Nome, "A"}, {Field::Fone, "3"}, {Field::Celular, "4"}}), 5},
        {"an extension on a cell phone is noted", Card("4.0", "FN:A\r\nTEL;TYPE=cell:tel:9999-0000;ext=3\r\n"),
         Make({{Field::Nome, "A"}, {Field::Celular, "9999-0000"}}), 1},
        {"PO box, country and a second address are noted",
         Card("3.0",
              "FN:A\r\nADR;TYPE=home:Caixa Postal 10;;Rua A;Natal;RN;59000-000;Brasil\r\nADR;TYPE=work:;;Rua B;;;;\r\n"),
         Make({{Field::Nome, "A"},
               {Field::Endereco, "Rua A"},
               {Field::Cidade, "Natal"},
               {Field::Estado, "RN"},
               {Field::CEP, "59000-000"}}),
         3},
        {"an empty address lets the next one in", Card("3.0", "FN:A\r\nADR:;;;;;;\r\nADR:;;Rua B\r\n"),
         Make({{Field::Nome, "A"}, {Field::Endereco, "Rua B"}}), 0},
        {"other properties and a second e-mail are noted; bookkeeping is not",
         Card("4.0", "FN:A\r\nEMAIL:a@x\r\nEMAIL:b@x\r\nORG:Empresa\r\nNOTE:nota\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
                     "UID:1\r\nPRODID:x\r\nREV:1\r\nKIND:individual\r\nX-VAZIO:\r\n"),
         Make({{Field::Nome, "A"}, {Field::IMeio, "a@x"}}), 4},
        {"2.1 quoted-printable with a soft break and Latin-1",
         Card("2.1", "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Jos=E9 da Concei=\r\n=E7=E3o\r\nTEL;WORK;VOICE:(85) "
                     "3222-1234\r\n"),
         Make({{Field::Nome, "José da Conceição"}, {Field::Fone, "(85) 3222-1234"}}), 0},
        {"2.1 unescapes only the semicolon", Card("2.1", "N:Costa\\;Lima;Ana\r\nADR:;;Rua A, 10\\n;Natal;RN;;\r\n"),
         Make({{Field::Nome, "Ana Costa;Lima"},
               {Field::Endereco, "Rua A, 10\\n"},
               {Field::Cidade, "Natal"},
               {Field::Estado, "RN"}}),
         0},
        {"a 2.1 agent's card is passed over and noted",
         Card("2.1", "FN:Ana\r\nAGENT:BEGIN:VCARD\r\nFN:Secretária\r\nTEL:1111\r\nEND:VCARD\r\nTEL:2222\r\n"),
         Make({{Field::Nome, "Ana"}, {Field::Fone, "2222"}}), 1},
        {"3.0 with CHARSET=UTF-8 and quoted-printable",
         Card("3.0", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o\r\n"), Make({{Field::Nome, "João"}}), 0},
        {"LF line ends and tab folding", "BEGIN:VCARD\nVERSION:3.0\nFN:Ana\n\tCosta\nEND:VCARD\n",
         Make({{Field::Nome, "AnaCosta"}}), 0},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsVcard(c.text);
        EXPECT_TRUE(read.problems.empty()) << c.what << "\n" << Texts(read.problems).toStdString();
        // ASSERT instead of EXPECT, because front() on an empty vector is undefined. It ends the
        // whole test, so the cases after a failing one do not run.
        ASSERT_EQ(read.contacts.size(), 1u) << c.what;
        EXPECT_EQ(read.contacts.front().contact, c.contact)
            << c.what << "\n got: " << Describe(read.contacts.front().contact) << "\nwant: " << Describe(c.contact);
        EXPECT_EQ(static_cast<int>(read.notes.size()), c.notes) << c.what << "\n" << Texts(read.notes).toStdString();
    }
}

TEST(VcardReading, SplitsAnExtensionTypedWithTheNumber)
{
    // The extension is split off only when a marker word stands by itself with something after it.
    // "3333-4444 Max" keeps its x, because that x belongs to a word, and "3333-4444 ramal" stays
    // whole, because nothing follows. The punctuation around the marker goes away with it:
    // "3333-4444, r. 7" gives "3333-4444" and "7". A marker with no number before it leaves Fone
    // empty and still fills FRamal.
    const struct {
        const char* value;
        const char* number;
        const char* extension;
    } cases[] = {
        {"(11) 3333-4444 ramal 210", "(11) 3333-4444", "210"},
        {"3333-4444 Ramal: 21", "3333-4444", "21"},
        {"3333-4444 ext. 21", "3333-4444", "21"},
        {"+1 555 123 4567 x89", "+1 555 123 4567", "89"},
        {"3333-4444, r. 7", "3333-4444", "7"},
        {"3333-4444 extensão 7B", "3333-4444", "7B"},
        {"ramal 5", "", "5"},
        {"0800 777 1234", "0800 777 1234", ""},
        {"3333-4444 Max", "3333-4444 Max", ""},
        {"3333-4444 ramal", "3333-4444 ramal", ""},
        {"3333-4444 X 12", "3333-4444", "12"},
        {"3333-4444 RAMAL 3", "3333-4444", "3"},
        {"3333-4444 EXT 4", "3333-4444", "4"},
    };
    for (const auto& c : cases) {
        // TYPE=work sends the number to Fone. The joined QByteArray is a temporary that lives
        // until the end of this statement, and Card has copied its bytes by then, so the pointer
        // from constData() stays valid for as long as it is needed.
        const ContactsRead read =
            ReadContactsVcard(Card("3.0", (QByteArray("FN:A\r\nTEL;TYPE=work:") + c.value + "\r\n").constData()));
        ASSERT_EQ(read.contacts.size(), 1u) << c.value;
        EXPECT_EQ(read.contacts.front().contact[Field::Fone], QString::fromUtf8(c.number)) << c.value;
        EXPECT_EQ(read.contacts.front().contact[Field::FRamal], QString::fromUtf8(c.extension)) << c.value;
    }
}

TEST(VcardReading, ProblemsNameTheCardAndLine)
{
    const struct {
        const char* what;
        QByteArray text;
        QStringList places;
        // A piece of text that has to occur somewhere in the messages, so the rest of the wording
        // can change without breaking the test.
        const char* word;
    } cases[] = {
        {"a card without a name",
         Card("3.0", "FN:Ana\r\n") + Card("3.0", "EMAIL:x@y\r\nN:;;;;\r\n"),
         {"cartão 2 (linha 5)"},
         "nome"},
        {"a value longer than its field",
         Card("3.0", "FN:Ana\r\nADR:;;Rua;Natal;Rio Grande do Norte;59000-000;\r\n"),
         {"cartão 1 (linha 4)"},
         "Estado"},
        {"an extension longer than its field",
         Card("4.0", "FN:Ana\r\nTEL;VALUE=uri:tel:3333;ext=123456\r\n"),
         {"cartão 1 (linha 4)"},
         "FRamal"},
        {"a name from N longer than its field",
         Card("3.0", (QByteArray("N:") + QByteArray(60, 'a') + ";" + QByteArray(60, 'b') + "\r\n").constData()),
         {"cartão 1 (linha 3)"},
         "Nome"},
        {"text outside a card", "oi\r\n" + Card("3.0", "FN:A\r\n"), {"linha 1"}, "fora"},
        {"an END without a BEGIN", "END:VCARD\r\n", {"linha 1"}, "fora"},
        {"a card without END", "BEGIN:VCARD\r\nFN:A\r\n", {"cartão 1 (linha 1)"}, "END:VCARD"},
        {"a line that is no property", Card("3.0", "FN:A\r\nlixo\r\n"), {"cartão 1 (linha 4)"}, ":"},
        {"a name not in UTF-8", Card("3.0", "FN:Jo\xe3o\r\n"), {"cartão 1 (linha 3)"}, "UTF-8"},
        {"an unknown CHARSET", Card("2.1", "N;CHARSET=X-NADA:Costa;Ana\r\n"), {"cartão 1 (linha 3)"}, "X-NADA"},
        {"no card at all", "", {"arquivo"}, "BEGIN:VCARD"},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsVcard(c.text);
        EXPECT_EQ(Places(read.problems), c.places) << c.what << "\n" << Texts(read.problems).toStdString();
        EXPECT_TRUE(Texts(read.problems).contains(QString::fromUtf8(c.word))) << c.what << "\n"
                                                                              << Texts(read.problems).toStdString();
    }
}

TEST(VcardReading, ContactsCarryTheirCardPlace)
{
    const ContactsRead read = ReadContactsVcard(Card("3.0", "FN:Ana\r\n") + "\r\n" + Card("4.0", "FN:Bia\r\n"));
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].place, QStringLiteral("cartão 1 (linha 1)"));
    EXPECT_EQ(read.contacts[1].place, QStringLiteral("cartão 2 (linha 6)"));
}

TEST(VcardReading, ReadsWhatOtherAddressBooksWrite)
{
    // The expected values depend on the fixture files byte for byte: a line added to one of them
    // can change the number of notes here and the line numbers in NotesSayWhatWasLeftOut, which
    // reads windows_antigo.vcf as well.
    const struct {
        const char* file;
        std::vector<std::pair<Contact, int>> cards;  // the contact and its number of notes
    } cases[] = {
        {"gnome_contacts.vcf",
         {{Make({{Field::Nome, "Beatriz Conceição"},
                 {Field::Endereco, "Rua Voluntários da Pátria, 45 - apartamento 302 - bloco B"},
                 {Field::Bairro, "Botafogo"},
                 {Field::Cidade, "Rio de Janeiro"},
                 {Field::Estado, "RJ"},
                 {Field::CEP, "22270-000"},
                 {Field::Fone, "(21) 2555-0101"},
                 {Field::Celular, "+55 21 98888-7777"},
                 {Field::IMeio, "bia.conceicao@exemplo.com.br"}}),
           4},
          {Make({{Field::Nome, "Otávio Nunes"},
                 {Field::Endereco, "Avenida Brigadeiro Luís Antônio, 1200"},
                 {Field::Bairro, "Bela Vista"},
                 {Field::Cidade, "São Paulo"},
                 {Field::Estado, "SP"},
                 {Field::CEP, "01318-001"},
                 {Field::Fone, "(11) 3333-4444"},
                 {Field::FRamal, "210"},
                 {Field::IMeio, "otavio@nunesefilhos.exemplo.com.br"}}),
           2}}},
        {"thunderbird.vcf",
         {{Make({{Field::Nome, "Carlos Andrade"},
                 {Field::Endereco, "Av. Afonso Pena, 1000"},
                 {Field::Bairro, "Centro"},
                 {Field::Cidade, "Belo Horizonte"},
                 {Field::Estado, "MG"},
                 {Field::CEP, "30130-000"},
                 {Field::Fone, "+55-31-3222-1000"},
                 {Field::FRamal, "45"},
                 {Field::Celular, "+55-31-99999-0000"},
                 {Field::IMeio, "carlos.andrade@exemplo.com.br"}}),
           3},
          {Make({{Field::Nome, "Zélia Prado"}, {Field::Fone, "+55-51-3333-2020"}, {Field::IMeio, "zelia@exemplo.com.br"}}),
           1}}},
        {"windows_antigo.vcf",
         {{Make({{Field::Nome, "João Araújo"},
                 {Field::Endereco, "Rua Barão de Studart, 1500, Sala 3"},
                 {Field::Bairro, "Aldeota"},
                 {Field::Cidade, "Fortaleza"},
                 {Field::Estado, "CE"},
                 {Field::CEP, "60120-000"},
                 {Field::Fone, "(85) 3222-1234"},
                 {Field::FRamal, "12"},
                 {Field::Celular, "(85) 98765-4321"},
                 {Field::IMeio, "joao.araujo@exemplo.com.br"}}),
           7},
          {Make({{Field::Nome, "Célia Matos"},
                 {Field::Endereco, "Av. Conselheiro Aguiar, 2000"},
                 {Field::Bairro, "Boa Viagem"},
                 {Field::Cidade, "Recife"},
                 {Field::Estado, "PE"},
                 {Field::CEP, "51020-020"},
                 {Field::Fone, "(81) 3421-0000"},
                 {Field::FRamal, "7"},
                 {Field::Celular, "(81) 99123-4567"},
                 {Field::IMeio, "celia@exemplo.com.br"}}),
           1}}},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsVcard(Fixture(c.file));
        EXPECT_TRUE(read.problems.empty()) << c.file << "\n" << Texts(read.problems).toStdString();
        // The loop below indexes read.contacts by the expected cards, so the sizes must agree
        // before it starts.
        ASSERT_EQ(read.contacts.size(), c.cards.size()) << c.file;
        for (size_t i = 0; i < c.cards.size(); ++i) {
            EXPECT_EQ(read.contacts[i].contact, c.cards[i].first)
                << c.file << " card " << i + 1 << "\n got: " << Describe(read.contacts[i].contact)
                << "\nwant: " << Describe(c.cards[i].first);
            // Notes are counted per card, so a note given to the wrong card is caught even when
            // the total is right. The index starts at 0 and the card numbers at 1, hence i + 1.
            EXPECT_EQ(NotesOfCard(read, static_cast<int>(i + 1)), c.cards[i].second) << c.file << " card " << i + 1 << "\n"
                                                                                     << Texts(read.notes).toStdString();
        }
    }
}

TEST(VcardReading, NotesSayWhatWasLeftOut)
{
    const ContactsRead read = ReadContactsVcard(Fixture("windows_antigo.vcf"));
    const QString notes = Texts(read.notes);
    // Whole messages are compared here, with the place, the reason and the quoted value. The last
    // one ends in a line break, which proves that the PHOTO note stops there and quotes none of
    // the picture's data. The line break added to notes below lets that match even if this note is
    // the last line.
    for (const char* expected :
         {"cartão 1 (linha 5): ORG não tem campo na tabela e ficou de fora: \"Padaria Pão de Açúcar\"",
          "cartão 1 (linha 7): outro telefone ficou de fora (só o primeiro vai para Fone): \"(85) 3222-9999\"",
          "cartão 1 (linha 9): telefone do tipo work,fax não tem campo na tabela",
          "cartão 1 (linha 10): o país do endereço não tem campo na tabela e ficou de fora: \"Brasil\"",
          "cartão 1 (linha 16): NOTE não tem campo na tabela e ficou de fora: \"Cliente desde 2003 – pão francês toda manhã\"",
          "cartão 2 (linha 26): PHOTO não tem campo na tabela e ficou de fora\n"})
        EXPECT_TRUE((notes + QLatin1Char('\n')).contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                                       << notes.toStdString();
}

namespace {

// Contacts whose values are easily changed on the way out and back: blanks at the ends, real line
// breaks beside a typed backslash and n, separators inside values, and an extension without a
// number. Numbers such as "x1", "3333 ramal 9" and "tel:123" look like something the reader would
// take apart. The name of 100 "ç" takes 200 bytes in UTF-8 and the address of 100 "€" takes 300,
// so their lines must be folded. Tests use the first and the third contact by position, so new
// ones belong at the end.
std::vector<Contact> TrickyContacts()
{
    return {
        Make({{Field::Nome, "Ana Maria da Silva"},
              {Field::Endereco, "Rua A, 10; fundos\nCasa 2"},
              {Field::Bairro, "Centro\\Sul"},
              {Field::Cidade, "São José"},
              {Field::Estado, "SC"},
              {Field::CEP, "88100-000"},
              {Field::Fone, "(48) 3333-4444"},
              {Field::FRamal, "210"},
              {Field::Celular, "+55 48 99999-0000"},
              {Field::IMeio, "ana@exemplo.com.br"}}),
        Make({{Field::Nome, QString(100, QChar(0x00E7))}, {Field::Endereco, QString(100, QChar(0x20AC))}}),
        Make({{Field::Nome, " Bia "}, {Field::Fone, "3333 ramal 9"}}),
        Make({{Field::Nome, "Caio"}, {Field::FRamal, "21"}}),
        Make({{Field::Nome, "Duda, a; Bela"}, {Field::Fone, "3333-4444 "}, {Field::FRamal, "7"}}),
        Make({{Field::Nome, "Edu"}, {Field::Fone, "0800 #1/2 %20"}, {Field::FRamal, "21B"}, {Field::Celular, "9;9,9"}}),
        Make({{Field::Nome, "Fábio"}, {Field::Fone, "x1"}}),
        Make({{Field::Nome, "Gil 😀 Souza"}, {Field::Estado, "RS"}}),
        Make({{Field::Nome, QStringLiteral("\uFEFFHeloísa")},
              {Field::Bairro, " "},
              {Field::Fone, "tel:123"},
              {Field::Celular, "tel:9"}}),
        Make({{Field::Nome, "Ivo"}, {Field::Fone, "12\r34"}, {Field::FRamal, "5\n6"}, {Field::Celular, " "}}),
        Make({{Field::Nome, "Jussara"},
              {Field::Endereco, "Rua A\r\nCasa 2\rFundos\n"},
              {Field::Bairro, "\\r\\n"},
              {Field::Fone, "+55 (48) 3333.4444"},
              {Field::FRamal, "1-2"},
              {Field::Celular, "+5548999990000"}}),
        Make({{Field::Nome, "Kátia"}, {Field::Fone, "tel:+55-48"}, {Field::FRamal, "x"}, {Field::Celular, "tel:+55-48-9"}}),
        Make({{Field::Nome, "Lia"}, {Field::Fone, "+55-48-3333-4444"}, {Field::FRamal, "12a"}, {Field::Celular, "+"}}),
    };
}

}  // namespace

// Equality here is exact, to the last blank and line break, and no note is allowed either. That is
// stricter than what cards from elsewhere get: their address lines are joined with ", " and noted,
// while the line breaks written here have to come back as they were.
TEST(VcardWriting, RoundTripGivesTheSameContacts)
{
    const std::vector<Contact> contacts = TrickyContacts();
    for (const VcardVersion version : {VcardVersion::V30, VcardVersion::V40}) {
        const QByteArray text = WriteContactsVcard(contacts, version);
        const ContactsRead read = ReadContactsVcard(text);
        EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
        EXPECT_TRUE(read.notes.empty()) << Texts(read.notes).toStdString();
        // Stops the test if a contact was lost, because the loop below indexes both vectors
        // together.
        ASSERT_EQ(read.contacts.size(), contacts.size());
        for (size_t i = 0; i < contacts.size(); ++i)
            EXPECT_EQ(read.contacts[i].contact, contacts[i])
                << "version " << (version == VcardVersion::V30 ? "3.0" : "4.0")
                << "\n got: " << Describe(read.contacts[i].contact) << "\nwant: " << Describe(contacts[i]);
        // Splitting at the line feed leaves the carriage return on each piece, so the limit of 76
        // is 75 bytes of text plus that one. The text ends in a line feed, so the last piece is
        // empty, which the second check allows. The size is counted in bytes, not characters.
        for (const QByteArray& line : text.split('\n')) {
            EXPECT_LE(line.size(), 76) << line.toStdString();
            EXPECT_TRUE(line.isEmpty() || line.endsWith('\r')) << line.toStdString();
        }
    }
}

TEST(VcardWriting, WritesTheCardsOtherAddressBooksRead)
{
    // A copy, not a reference, because the vector that TrickyContacts returns is gone at the end
    // of this statement.
    const Contact contact = TrickyContacts().front();
    // The whole card is compared, so the order of the properties is fixed as well. In N the
    // particle goes with the family name: "Ana Maria da Silva" gives "da Silva" and "Ana Maria".
    // The number has blanks and brackets, so it is written as text, and the extension follows it
    // after "ramal", the form that the reader splits again.
    EXPECT_EQ(WriteContactVcard(contact, VcardVersion::V40),
              QByteArray("BEGIN:VCARD\r\n"
                         "VERSION:4.0\r\n"
                         "PRODID:-//Quintavo Prontix//quintavo-admin//PT\r\n"
                         "FN:Ana Maria da Silva\r\n"
                         "N:da Silva;Ana Maria;;;\r\n"
                         "ADR:;Centro\\\\Sul;Rua A\\, 10\\; fundos\\nCasa 2;S\xC3\xA3o Jos\xC3\xA9;SC;88100-000;\r\n"
                         "TEL;VALUE=text;TYPE=voice:(48) 3333-4444 ramal 210\r\n"
                         "TEL;VALUE=text;TYPE=cell:+55 48 99999-0000\r\n"
                         "EMAIL:ana@exemplo.com.br\r\n"
                         "END:VCARD\r\n"));
    const QByteArray v30 = WriteContactVcard(contact, VcardVersion::V30);
    EXPECT_TRUE(v30.contains("\r\nVERSION:3.0\r\n"));
    EXPECT_TRUE(v30.contains("\r\nTEL;TYPE=voice:(48) 3333-4444 ramal 210\r\n")) << v30.toStdString();
    EXPECT_TRUE(v30.contains("\r\nTEL;TYPE=cell:+55 48 99999-0000\r\n")) << v30.toStdString();
    // This contact has "3333 ramal 9" in Fone and nothing in FRamal. Written plainly, the reader
    // would split it into a number and an extension; the added parameter with the value 0 marks
    // the text as one number, and the round trip depends on that.
    EXPECT_TRUE(WriteContactVcard(TrickyContacts()[2], VcardVersion::V30)
                    .contains("\r\nTEL;TYPE=voice;X-QUINTAVO-RAMAL=0:3333 ramal 9\r\n"));
    // A name of one word goes to the given name and leaves the family name empty. N is still
    // written.
    EXPECT_TRUE(WriteContactVcard(Make({{Field::Nome, "Ana"}}), VcardVersion::V30).contains("\r\nN:;Ana;;;\r\n"));
    // Without any address field there is no ADR line at all, instead of one made of empty parts.
    EXPECT_FALSE(WriteContactVcard(Make({{Field::Nome, "Ana"}}), VcardVersion::V40).contains("ADR"));
}

TEST(VcardWriting, TheNameIsSplitIntoWordsAtAsciiBlanksOnly)
{
    // Blanks and tabs separate words, and a run of them counts as one: "Zé  da", tab, "Costa"
    // gives the family name "da Costa". The no-break space U+00A0 and U+2003 belong to the word,
    // so "Eva Lima" joined by the first is one given name. Particles match in any ASCII case, as
    // in "DOS", but "Dos" followed by U+017F is no particle. Escaping comes after the split, so a
    // semicolon in a name stays inside its part. One literal is cut in two because the "a" after
    // \xA9 would be taken as another hex digit.
    const struct {
        const char16_t* name;
        const char* n;
    } cases[] = {
        {u"Eva\u00A0Lima", "N:;Eva\xC2\xA0Lima;;;"},
        {u"L\u00E9a\u2003Rocha", "N:;L\xC3\xA9"
                                 "a\xE2\x80\x83Rocha;;;"},
        {u"Z\u00E9  da\t Costa", "N:da Costa;Z\xC3\xA9;;;"},
        {u"Maria DOS Anjos", "N:DOS Anjos;Maria;;;"},
        {u"Ana Dos\u017F Anjos", "N:Anjos;Ana Dos\xC5\xBF;;;"},
        {u"da Silva", "N:da Silva;;;;"},
        {u" ", "N:;;;;"},
        {u"Ana; Bia,\\", "N:Bia\\,\\\\;Ana\\;;;;"},
    };
    for (const auto& c : cases) {
        const QByteArray card = WriteContactVcard(Make({{Field::Nome, QString::fromUtf16(c.name)}}), VcardVersion::V40);
        // The line breaks on both sides make this a match of the whole line, so extra parts at its
        // end or a fold inside it would fail.
        EXPECT_TRUE(card.contains("\r\n" + QByteArray(c.n) + "\r\n")) << card.toStdString();
    }
}

// A lone half of a surrogate pair is written as toUtf8 writes it, in every field.
TEST(VcardWriting, ALoneSurrogateIsWrittenAsAQuestionMark)
{
    const QString broken = QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b");
    const QByteArray card = WriteContactVcard(Make({{Field::Nome, broken}, {Field::IMeio, broken}}), VcardVersion::V40);
    EXPECT_TRUE(card.contains("\r\nFN:a?b\r\n")) << card.toStdString();
    EXPECT_TRUE(card.contains("\r\nEMAIL:a?b\r\n")) << card.toStdString();
}

namespace {

// The fields as the table's rows hand them to the writer: bytes alone, without the text.
QByteArray CardFromBytes(const Contact& contact, VcardVersion version)
{
    // Holds the UTF-8 of the fields until the card has been appended, so that the fields of utf8
    // can refer to these bytes without owning them. It has to be declared in this function and not
    // inside the loop.
    std::array<QByteArray, kFieldCount> bytes;
    ContactUtf8 utf8;
    for (int i = 0; i < kFieldCount; ++i) {
        bytes[i] = contact.fields[i].toUtf8();
        utf8.fields[i] = bytes[i];
    }
    QByteArray card;
    // The uid has to be the same as the one given to WriteContactVcard in the comparison, or the
    // cards would differ in that line.
    AppendContactVcard(card, utf8, version, "uid-1");
    return card;
}

}  // namespace

// The phones that need a second look at their text get it from the bytes: an extension, a
// "ramal" or a "tel:" typed into a number, a byte order mark that opens one.
TEST(VcardWriting, CardsWrittenFromBytesAreTheCardsWrittenFromText)
{
    std::vector<Contact> contacts = TrickyContacts();
    // In these contacts a byte order mark stands before the number or before the extension, and
    // "RAMAL" and "Tel:" are written in other cases. Both ways of writing must reach the same
    // decision about them. This test shows that the two agree, not that the card is right, which
    // the other writing tests check against fixed text.
    contacts.push_back(
        Make({{Field::Nome, "Rui"}, {Field::Fone, QStringLiteral("\uFEFF3333 ramal 9")}, {Field::FRamal, "1"}}));
    contacts.push_back(Make({{Field::Nome, "Rui Lima"}, {Field::Fone, "3333"}, {Field::FRamal, QStringLiteral("\uFEFF1")}}));
    contacts.push_back(Make({{Field::Nome, "Rui Souza"}, {Field::Fone, "RAMAL 12"}, {Field::Celular, "Tel:+5548"}}));
    for (const VcardVersion version : {VcardVersion::V30, VcardVersion::V40}) {
        for (const Contact& contact : contacts)
            EXPECT_EQ(CardFromBytes(contact, version), WriteContactVcard(contact, version, QStringLiteral("uid-1")))
                << Describe(contact);
    }
}

// Bytes that QString::fromUtf8 reads as other characters, or not at all, stand for what it
// reads; any others for themselves.
TEST(VcardWriting, BytesThatAreNotUtf8StandForTheTextTheyReadAs)
{
    // Covers the edges of UTF-8: a byte order mark at the start, doubled and at the end, overlong
    // forms such as C0 80, an encoded surrogate (ED A0 80), the last code point U+10FFFF (F4 8F BF
    // BF) and the first value beyond it (F4 90 80 80), stray continuation bytes and sequences cut
    // short. The entry with a NUL needs its explicit length, because the constructor would
    // otherwise stop at the NUL.
    std::vector<QByteArray> cases{"",
                                  "Jo\xC3\xA3o",
                                  "\xEF\xBB\xBFJo",
                                  "\xEF\xBB\xBF\xEF\xBB\xBF",
                                  "a\xEF\xBB\xBF",
                                  "\xED\xA0\x80",
                                  "\xC0\x80",
                                  "\xE0\x80\x80",
                                  "\xF0\x80\x80\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xF4\x8F\xBF\xBF",
                                  "\xF0\x9F\x98\x80",
                                  "\xEF\xBF\xBE",
                                  "\x80",
                                  "\xC3",
                                  "\xE2\x82",
                                  "a\xF8\x88\x80\x80\x80",
                                  "\xFF\xFE",
                                  QByteArray("a\0b", 3)};
    // A fixed seed gives the same 5000 strings on each run, and the standard defines the output of
    // mt19937, so a failure can be repeated elsewhere.
    std::mt19937 random(20261231);
    // A mix of plain characters, lead bytes and continuation bytes, so that short random strings
    // often come out as valid, broken or truncated sequences. The array has no terminating NUL, so
    // its sizeof is exactly the number of pieces to choose from.
    const char pieces[] = {'a', ',', '\\', '\x80', '\xBF', '\xC3', '\xE2', '\xED', '\xEF', '\xF0', '\xF4', '\xBB'};
    for (int i = 0; i < 5000; ++i) {
        QByteArray bytes;
        // Lengths run from 0 to 7, so empty strings are among the cases.
        for (int length = random() % 8; length > 0; --length)
            bytes += pieces[random() % sizeof(pieces)];
        cases.push_back(bytes);
    }
    for (const QByteArray& bytes : cases) {
        // Declared before written and in the same scope, so that it outlives the view, which may
        // point into it.
        QByteArray spare;
        const QByteArrayView written = Utf8AsWrittenBack(bytes, spare);
        // The reference is what Qt itself does with a decode and an encode. Two byte order marks
        // in a row show the detail: fromUtf8 drops the first and keeps the second as U+FEFF, so
        // written must be the three bytes EF BB BF.
        EXPECT_EQ(written, QString::fromUtf8(bytes).toUtf8()) << bytes.toHex().toStdString();
        ContactUtf8 contact;
        contact.fields[static_cast<int>(Field::Fone)] = written;
        // Text must give back that U+FEFF from the same three bytes. Another plain fromUtf8 would
        // drop it as a byte order mark and return an empty string.
        EXPECT_EQ(contact.Text(Field::Fone), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}

TEST(VcardWriting, PhonesAreTelUrisOnlyWhereTheStoredTextIsOneAndNeverUrisIn30)
{
    // A number becomes a tel: URI in 4.0 when it starts with "+" and holds nothing but digits and
    // the separators "-", ".", "(" and ")", with at least one digit, and its extension, if there
    // is one, fits too. So "+55.21.(3030)2001" with 45 is a URI with ";ext=45", while a blank in
    // the number, the extension "7B" or a bare "+-" turns the whole line into text. In 3.0 the
    // same values are written as text, with the extension after "ramal".
    const struct {
        const char* number;
        const char* extension;
        const char* v40;
        const char* v30;
    } cases[] = {
        {"+55-21-3030-2001", "", "TEL;VALUE=uri;TYPE=voice:tel:+55-21-3030-2001", "TEL;TYPE=voice:+55-21-3030-2001"},
        {"+55.21.(3030)2001", "45", "TEL;VALUE=uri;TYPE=voice:tel:+55.21.(3030)2001;ext=45",
         "TEL;TYPE=voice:+55.21.(3030)2001 ramal 45"},
        {"+55 21 3030-2001", "", "TEL;VALUE=text;TYPE=voice:+55 21 3030-2001", "TEL;TYPE=voice:+55 21 3030-2001"},
        {"(21) 3030-2001", "7", "TEL;VALUE=text;TYPE=voice:(21) 3030-2001 ramal 7", "TEL;TYPE=voice:(21) 3030-2001 ramal 7"},
        {"+55-21-3030-2001", "7B", "TEL;VALUE=text;TYPE=voice:+55-21-3030-2001 ramal 7B",
         "TEL;TYPE=voice:+55-21-3030-2001 ramal 7B"},
        {"+-", "", "TEL;VALUE=text;TYPE=voice:+-", "TEL;TYPE=voice:+-"},
        {"3030 ramal 9", "", "TEL;VALUE=text;TYPE=voice;X-QUINTAVO-RAMAL=0:3030 ramal 9",
         "TEL;TYPE=voice;X-QUINTAVO-RAMAL=0:3030 ramal 9"},
    };
    for (const auto& c : cases) {
        const Contact contact = Make({{Field::Nome, "Ana"}, {Field::Fone, c.number}, {Field::FRamal, c.extension}});
        EXPECT_TRUE(WriteContactVcard(contact, VcardVersion::V40).contains("\r\n" + QByteArray(c.v40) + "\r\n"))
            << WriteContactVcard(contact, VcardVersion::V40).toStdString();
        EXPECT_TRUE(WriteContactVcard(contact, VcardVersion::V30).contains("\r\n" + QByteArray(c.v30) + "\r\n"))
            << WriteContactVcard(contact, VcardVersion::V30).toStdString();
    }
    const QByteArray v30 = WriteContactsVcard(TrickyContacts(), VcardVersion::V30);
    EXPECT_FALSE(v30.contains("VALUE=uri")) << v30.toStdString();
    // The pattern leaves no room for percent-encoding or other parameters, so the URI holds the
    // stored characters as they are. The pieces come from a split at the line feed and still end
    // in a carriage return, hence the \r before the end anchor.
    static const QRegularExpression telUri(QStringLiteral(R"(^TEL;VALUE=uri;TYPE=\w+:tel:\+[-.()0-9]+(;ext=[-.()0-9]+)?\r$)"));
    for (const QByteArray& line : WriteContactsVcard(TrickyContacts(), VcardVersion::V40).split('\n')) {
        if (line.contains("VALUE=uri")) {
            EXPECT_TRUE(telUri.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
        }
    }
}

TEST(VcardReading, ReadsFilesAsPhonesAndOtherProgramsWriteThem)
{
    // Three of the fixtures must give exactly these two contacts and no notes, so differences in
    // how those files are stored cannot show in the result.
    const std::vector<Contact> others{
        Make({{Field::Nome, "Yara Campos"},
              {Field::Endereco, "Rua Potengi, 88"},
              {Field::Bairro, "Petrópolis"},
              {Field::Cidade, "Natal"},
              {Field::Estado, "RN"},
              {Field::CEP, "59020-030"},
              {Field::Celular, "(84) 99400-1234"},
              {Field::IMeio, "yara.campos@exemplo.com.br"}}),
        Make({{Field::Nome, "Ênio Barreto"}, {Field::Fone, "(84) 3211-0000"}}),
    };
    const struct {
        const char* file;
        std::vector<Contact> contacts;
        int notes;
    } cases[] = {
        {"iphone.vcf",
         {Make({{Field::Nome, "Marina Souza"},
                {Field::Endereco, "Rua Augusta, 1500, apto 42"},
                {Field::Cidade, "São Paulo"},
                {Field::Estado, "SP"},
                {Field::CEP, "01304-001"},
                {Field::Fone, "(11) 3061-2000"},
                {Field::Celular, "+55 11 98765-4321"},
                {Field::IMeio, "marina.souza@exemplo.com.br"}}),
          Make({{Field::Nome, "Vítor Teles"}, {Field::Fone, "(48) 3224-5500"}})},
         4},
        {"utf16le_bom.vcf", others, 0},
        {"utf16be_sem_bom.vcf", others, 0},
        {"juntados.vcf", others, 0},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsVcard(Fixture(c.file));
        EXPECT_TRUE(read.problems.empty()) << c.file << "\n" << Texts(read.problems).toStdString();
        EXPECT_EQ(static_cast<int>(read.notes.size()), c.notes) << c.file << "\n" << Texts(read.notes).toStdString();
        ASSERT_EQ(read.contacts.size(), c.contacts.size()) << c.file;
        for (size_t i = 0; i < c.contacts.size(); ++i)
            EXPECT_EQ(read.contacts[i].contact, c.contacts[i])
                << c.file << "\n got: " << Describe(read.contacts[i].contact) << "\nwant: " << Describe(c.contacts[i]);
    }
    const ContactsRead iphone = ReadContactsVcard(Fixture("iphone.vcf"));
    EXPECT_EQ(iphone.contacts.at(1).place, QStringLiteral("cartão 2 (linha 13)"));
    // A carriage return alone also ends a line, so this text has five lines and not one.
    const ContactsRead lone = ReadContactsVcard("BEGIN:VCARD\rVERSION:3.0\rFN:Ana\rTEL:1\rEND:VCARD\r");
    EXPECT_TRUE(lone.problems.empty()) << Texts(lone.problems).toStdString();
    // at() throws if no contact was read, which fails this test cleanly, where operator[] would be
    // undefined.
    EXPECT_EQ(lone.contacts.at(0).contact, Make({{Field::Nome, "Ana"}, {Field::Fone, "1"}}));
}

TEST(VcardReading, ControlCharactersAreRefusedAndForeignLinesJoined)
{
    // Each case must give exactly one problem, which names the field and the character as U+ with
    // four hex digits. A line break in a name is refused, whether it comes from FN or N, while an
    // address may have several lines. The NUL is given as =00 in quoted-printable because Card
    // takes a char pointer and a real NUL would cut the body short.
    const struct {
        QByteArray body;
        const char* place;
        const char* word;
    } refused[] = {
        {"FN:Ana\x1B[2J\r\n", "cartão 1 (linha 3)", "Nome tem um caractere de controle (U+001B)"},
        {"FN:Ana\r\nEMAIL:a\x07@x\r\n", "cartão 1 (linha 4)", "IMeio tem um caractere de controle (U+0007)"},
        {"FN:Ana\r\nADR:;;Rua\x7F;;;;\r\n", "cartão 1 (linha 4)", "Endereco tem um caractere de controle (U+007F)"},
        {"FN:Ana\r\nADR:;;Rua;Na\\,tal\x01;;;\r\n", "cartão 1 (linha 4)", "Cidade tem um caractere de controle (U+0001)"},
        {"FN:Ana\\nCosta\r\n", "cartão 1 (linha 3)", "quebra de linha"},
        {"N:Costa;Ana\\nMaria;;;\r\n", "cartão 1 (linha 3)", "quebra de linha"},
        {"FN;ENCODING=QUOTED-PRINTABLE:Ana=00\r\n", "cartão 1 (linha 3)", "U+0000"},
    };
    for (const auto& c : refused) {
        const ContactsRead read = ReadContactsVcard(Card("3.0", c.body.constData()));
        ASSERT_EQ(read.problems.size(), 1u) << c.body.toStdString() << "\n" << Texts(read.problems).toStdString();
        EXPECT_EQ(read.problems.front().place, QString::fromUtf8(c.place));
        EXPECT_TRUE(read.problems.front().text.contains(QString::fromUtf8(c.word)))
            << read.problems.front().text.toStdString();
        // The message gives the code of the character and never the escape character itself, which
        // could act on a terminal that prints it.
        EXPECT_FALSE(read.problems.front().text.contains(QChar(0x1B)));
    }
    const ContactsRead joined =
        ReadContactsVcard(Card("4.0", "FN:Ana\r\nNOTE:x\r\nADR:;;Rua A\\n\\nCasa 2\\r\\n;Natal;;;\r\n"));
    EXPECT_TRUE(joined.problems.empty()) << Texts(joined.problems).toStdString();
    EXPECT_EQ(joined.contacts.at(0).contact[Field::Endereco], QStringLiteral("Rua A, Casa 2"));
    EXPECT_TRUE(
        Texts(joined.notes).contains(QStringLiteral("cartão 1 (linha 5): as linhas de Endereco foram juntadas com \", \"")))
        << Texts(joined.notes).toStdString();
}

TEST(VcardReading, MessagesQuoteAShortLineOfAValue)
{
    // The note is 100000 characters long and the street 300, both with a line break after the long
    // part, so a message that quoted either in full would go past the limit of 180 and one that
    // kept the break would have two lines.
    const QByteArray longNote = "NOTE:" + QByteArray(100000, 'a') + "\\n" + QByteArray(10, 'b') + "\r\n";
    const QByteArray longStreet = "ADR:;;" + QByteArray(300, 'r') + "\\nfim;;;;\r\n";
    const ContactsRead read =
        ReadContactsVcard(Card("3.0", ("FN:Ana\r\nTEL:1\\n2\x1B\r\n" + longNote + longStreet).constData()));
    // Makes sure that the loop has messages from problems to look at, and not from notes alone.
    ASSERT_FALSE(read.problems.empty());
    for (const QString& text : MessageTexts(read)) {
        EXPECT_LT(text.size(), 180) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0x1B)))
            << text.toStdString();
    }
}

TEST(VcardReading, AFileLongerThanOnePieceReadsTheSame)
{
    // Two forms of the same 2000 cards. The first is UTF-8 of nearly 190 kB with CR CR LF at the
    // line ends, the second is UTF-16 with CR LF. The accented letters and the growing numbers
    // move characters and line ends to ever different offsets, so a reader that works piece by
    // piece meets its borders in the middle of them.
    QByteArray iphone;
    QByteArray utf16;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray card = "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Conceição " + QByteArray::number(i) +
                                "\r\r\nTEL;type=CELL:+55 11 9" + QByteArray::number(10000000 + i) + "\r\r\nEND:VCARD\r\r\n";
        iphone += card;
        // The encoder adds no byte order mark by default, which is what this needs, since it is
        // called once per card. The single mark goes in front of the whole text in the loop below.
        utf16 += QStringEncoder(QStringEncoder::Utf16LE)(
            QString::fromUtf8(card).replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n")));
    }
    for (const QByteArray& text : {iphone, QByteArray("\xFF\xFE") + utf16}) {
        const ContactsRead read = ReadContactsVcard(text);
        EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
        EXPECT_TRUE(read.notes.empty()) << Texts(read.notes).toStdString();
        ASSERT_EQ(read.contacts.size(), 2000u);
        // Five lines per card put the BEGIN of card 2000 at 1999 * 5 + 1 = 9996. That holds for
        // both forms only if CR CR LF counts as one line end.
        EXPECT_EQ(read.contacts[1999].place, QStringLiteral("cartão 2000 (linha 9996)"));
        EXPECT_EQ(read.contacts[1999].contact, Make({{Field::Nome, QStringLiteral("Conceição 1999")},
                                                     {Field::Celular, QStringLiteral("+55 11 910001999")}}));
    }
}

TEST(VcardReading, NamesFromTheFileAreShownAsShortLinesToo)
{
    // Here the names of properties, types, parameters and character sets are what is long or holds
    // an escape character, not the values.
    const QByteArray longName = "X-" + QByteArray(5000, 'A');
    // The B's of the CHARSET are added as a separate array, because B is a hex digit and would be
    // taken into \x1B if it stood in the same literal.
    const ContactsRead read = ReadContactsVcard(Card("3.0", ("FN:Ana\r\nX-\x1B[2J:oi\r\n" + longName +
                                                             ":oi\r\nTEL;TYPE=\x1B[1m:1\r\nTEL;VALUE=uri:tel:1;x=\x1B\r\n"
                                                             "N;CHARSET=\x1B" +
                                                             QByteArray(500, 'B') + ":Costa\r\n")
                                                                .constData()));
    // The four notes are for the two X- properties, the unknown telephone type and the extra part
    // x of the tel: URI. The one problem is the unknown CHARSET; FN has already given the name, so
    // nothing is reported as missing.
    EXPECT_EQ(read.notes.size(), 4u) << Texts(read.notes).toStdString();
    EXPECT_EQ(read.problems.size(), 1u) << Texts(read.problems).toStdString();
    for (const QString& text : MessageTexts(read)) {
        EXPECT_LT(text.size(), 200) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x1B))) << text.toStdString();
    }
}
