/*
 * Checks that a vCard can be read into a Contact, and that changed fields can be written back
 * without disturbing the rest of the card. ReadCard turns the card's bytes into table values,
 * Edited lays the changes over them and flags them, and EditCard gives the new bytes, which are
 * mostly read again and compared. Some tests compare the whole result byte for byte through
 * ExpectEdits, others compare logical lines or only the values read back. The cards come from
 * fixture files in the sync folder or are spelled out in the tests, with versions 2.1, 3.0 and 4.0
 * among them.
 */
#include "card_edit.h"

#include "qt_printers.h"
#include "vcard_syntax.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// GoogleTest picks this overload up when a comparison of contacts fails. It has to be visible
// beside Contact itself, which is why it stands outside the unnamed namespace below. Empty fields
// are left out, so a failure shows just the fields that hold something.
void PrintTo(const Contact& contact, std::ostream* out)
{
    for (Field field : kAllFields)
        if (!contact[field].isEmpty())
            *out << FieldName(field).toStdString() << "=\"" << contact[field].toStdString() << "\" ";
}

namespace {

// A file that can't be opened is reported by name and gives an empty array, so the caller goes on
// and fails further with an empty card. The check is an EXPECT because GoogleTest's ASSERT macros
// return without a value and can't be used in a function that returns one.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(QUINTAVO_FIXTURES "/sync/") + QLatin1String(name));
    // The name is streamed into the message because the failure would otherwise show only the
    // open() expression.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

const char* const kFixtures[] = {"nextcloud.vcf", "google.vcf", "ios.vcf", "android.vcf", "evolution_4.vcf", "radicale_4.vcf"};

// Fields not listed keep what a default Contact holds, so an expected contact also states which
// fields must stay unset. If a field is listed twice, the later value wins.
Contact Make(std::initializer_list<std::pair<Field, QString>> values)
{
    Contact contact;
    for (const auto& [field, value] : values)
        contact[field] = value;
    return contact;
}

using Changes = std::vector<std::pair<Field, QString>>;

// The card edited as the sync edits it: the table holds what the card gives, with the changes.
QByteArray Edited(const QByteArray& card, const Changes& changes, Contact& values)
{
    // The out parameter is overwritten here, so what the caller passes in doesn't matter. On
    // return it holds the card's values with the changes applied, which is what reading the edited
    // card must give back.
    values = ReadCard(card).values;
    // The braces start the flags at false; without a flag a field counts as untouched, even though
    // its value is handed over too.
    ChangedFields changed{};
    for (const auto& [field, value] : changes) {
        values[field] = value;
        // The flags are indexed by the numeric value of Field, so the enum's values must stay
        // within the size of ChangedFields.
        changed[static_cast<int>(field)] = true;
    }
    // EditCard gets the full set of values and not just the changed ones, because one property can
    // carry several fields: a new extension, for example, is written on the same line as the phone
    // number.
    return EditCard(card, values, changed);
}

// Lines are compared unfolded because a longer value moves the fold points. Compared as physical
// lines, one edited address could look like several changed lines.
std::vector<QByteArray> LogicalLines(const QByteArray& card)
{
    std::vector<QByteArray> lines;
    for (const VcardRawLine& raw : UnfoldVcard(card))
        lines.push_back(raw.text);
    return lines;
}

TEST(ReadCard, TakesTheFieldsFromWhatServersAndPhonesWrite)
{
    struct Case {
        const char* fixture;
        // The identifier is expected as the card writes it: the urn:uuid: prefix of the 4.0 cards
        // is kept, and the Android card is expected to give an empty one.
        QByteArray uid;
        Contact values;
    };
    // The expected values show how reading reshapes a card. A line break inside a street becomes a
    // comma and a space, so the iOS street reads "1980, Sala 1204". An extension is split from its
    // number, so "(21) 2555-0101 ramal 204" gives Fone "(21) 2555-0101" and FRamal "204". A tel:
    // URI loses its scheme, and its ext=12 becomes FRamal "12".
    const Case cases[] = {
        {"nextcloud.vcf", "7a1c5e2b-3f64-4b8e-9d21-5e1f00c0a001",
         Make({{Field::Nome, QStringLiteral("Beatriz Nogueira")},
               {Field::Endereco, QStringLiteral("Rua das Flores, 250")},
               {Field::Bairro, QStringLiteral("Apto 12")},
               {Field::Cidade, QStringLiteral("Curitiba")},
               {Field::Estado, QStringLiteral("PR")},
               {Field::CEP, QStringLiteral("80010-000")},
               {Field::Fone, QStringLiteral("(41) 3322-1100")},
               {Field::Celular, QStringLiteral("+55 41 99876-5432")},
               {Field::IMeio, QStringLiteral("beatriz.nogueira@exemplo.com.br")}})},
        {"google.vcf", "6b5c1d0a8e6f4b3c",
         Make({{Field::Nome, QStringLiteral("Carlos Eduardo Pires")},
               {Field::Endereco, QStringLiteral("Av. Atlântica, 1702")},
               {Field::Cidade, QStringLiteral("Rio de Janeiro")},
               {Field::Estado, QStringLiteral("RJ")},
               {Field::CEP, QStringLiteral("22021-001")},
               {Field::Fone, QStringLiteral("(21) 2555-0101")},
               {Field::FRamal, QStringLiteral("204")},
               {Field::Celular, QStringLiteral("+55 21 98888-7777")},
               {Field::IMeio, QStringLiteral("carlos.pires@exemplo.com")}})},
        {"ios.vcf", "B1C2D3E4-F5A6-4789-9ABC-DEF012345678",
         Make({{Field::Nome, QStringLiteral("Dra. Fernanda Maria Albuquerque")},
               {Field::Endereco, QStringLiteral("Rua Barão de Studart, 1980, Sala 1204")},
               {Field::Cidade, QStringLiteral("Fortaleza")},
               {Field::Estado, QStringLiteral("CE")},
               {Field::CEP, QStringLiteral("60120-001")},
               {Field::Fone, QStringLiteral("(85) 3261-0000")},
               {Field::Celular, QStringLiteral("+55 (85) 98123-4567")},
               {Field::IMeio, QStringLiteral("fernanda.albuquerque@exemplo.com.br")}})},
        {"android.vcf", "",
         Make({{Field::Nome, QStringLiteral("João Paulo Araújo")},
               {Field::Endereco, QStringLiteral("Avenida Conselheiro Aguiar, 4880, Apto 1502")},
               {Field::Cidade, QStringLiteral("Recife")},
               {Field::Estado, QStringLiteral("PE")},
               {Field::CEP, QStringLiteral("51111-011")},
               {Field::Fone, QStringLiteral("+55 81 3224-5566")},
               {Field::Celular, QStringLiteral("+55 81 99123-4567")},
               {Field::IMeio, QStringLiteral("joao.araujo@exemplo.com.br")}})},
        {"evolution_4.vcf", "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1",
         Make({{Field::Nome, QStringLiteral("Gabriel Tavares")},
               {Field::Endereco, QStringLiteral("Rua dos Andradas 1001")},
               {Field::Cidade, QStringLiteral("Porto Alegre")},
               {Field::Estado, QStringLiteral("RS")},
               {Field::CEP, QStringLiteral("90020-007")},
               {Field::Fone, QStringLiteral("+55-51-3333-4444")},
               {Field::FRamal, QStringLiteral("12")},
               {Field::Celular, QStringLiteral("+55-51-99876-0001")},
               {Field::IMeio, QStringLiteral("gabriel@exemplo.org")}})},
        {"radicale_4.vcf", "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1",
         Make({{Field::Nome, QStringLiteral("Gabriel Tavares")},
               {Field::Endereco, QStringLiteral("Rua dos Andradas 1001")},
               {Field::Cidade, QStringLiteral("Porto Alegre")},
               {Field::Estado, QStringLiteral("RS")},
               {Field::CEP, QStringLiteral("90020-007")},
               {Field::Fone, QStringLiteral("+55-51-3333-4444")},
               {Field::FRamal, QStringLiteral("12")},
               {Field::Celular, QStringLiteral("+55-51-99876-0001")},
               {Field::IMeio, QStringLiteral("gabriel@exemplo.org")}})},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.fixture);
        const CardContent content = ReadCard(Fixture(one.fixture));
        EXPECT_EQ(content.values, one.values);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(content.uid.toStdString(), one.uid.toStdString());
        EXPECT_TRUE(content.named);
        EXPECT_FALSE(content.group);
    }
}

// Each field changed alone on each card: the table reads back what it sent, and every line
// that carries no changed field stays as it was, in its place.
TEST(EditCard, AnyFieldChangedOnAnyWritersCardReadsBackAndLeavesTheOtherLines)
{
    // The values are picked to strain the writer: the street holds a semicolon and a comma, which
    // are separators in an address and must come back as text, several values need more than
    // ASCII, and Fone has parentheses and a blank while Celular has a form that fits a tel: URI.
    const Contact changes = Make({{Field::Nome, QStringLiteral("Lúcia Helena da Costa")},
                                  {Field::Endereco, QStringLiteral("Rua Nova; 99, fundos")},
                                  {Field::Bairro, QStringLiteral("São José")},
                                  {Field::Cidade, QStringLiteral("Natal")},
                                  {Field::Estado, QStringLiteral("RN")},
                                  {Field::CEP, QStringLiteral("59000-000")},
                                  {Field::Fone, QStringLiteral("(84) 3222-0000")},
                                  {Field::FRamal, QStringLiteral("77")},
                                  {Field::Celular, QStringLiteral("+55-84-98765-0000")},
                                  {Field::IMeio, QStringLiteral("novo@exemplo.com")}});
    for (const char* fixture : kFixtures) {
        const QByteArray card = Fixture(fixture);
        // The edit starts from the untouched fixture each time, so changes don't pile up and a
        // failure points to one field on one card.
        for (Field field : kAllFields) {
            SCOPED_TRACE(std::string(fixture) + " " + FieldName(field).toStdString());
            Contact values;
            const QByteArray edited = Edited(card, {{field, changes[field]}}, values);
            EXPECT_EQ(ReadCard(edited).values, values) << edited.toStdString();
            const std::vector<QByteArray> before = LogicalLines(card);
            const std::vector<QByteArray> after = LogicalLines(edited);
            // Index in the edited lines where the next search starts. Since it only moves forward,
            // the kept lines must appear in their old order, and two identical lines must both
            // still be there to match.
            size_t next = 0;
            int rewritten = 0;
            for (const QByteArray& line : before) {
                const auto found = std::find(after.begin() + next, after.end(), line);
                // A line not found from here on was rewritten, removed or moved up. That is
                // allowed only for the properties that carry the table's fields, so losing a UID
                // or a photo fails the check below.
                if (found == after.end()) {
                    ++rewritten;
                    const QByteArray name = ParseVcardLine({0, line})->name;
                    EXPECT_TRUE(name == "FN" || name == "N" || name == "ADR" || name == "TEL" || name == "EMAIL")
                        << line.toStdString();
                } else {
                    next = found - after.begin() + 1;
                }
            }
            // A name lives in two properties, FN and N, so both may change; any other field may
            // touch one line at most. The loop walks the old lines, so a line added for a field
            // the card lacked is not counted.
            EXPECT_LE(rewritten, field == Field::Nome ? 2 : 1) << edited.toStdString();
        }
    }
}

// The whole card after the edit: the card with only the lines given replaced, byte for byte.
struct EditCase {
    // Label shown by SCOPED_TRACE, the way to tell which case of a table failed.
    const char* what;
    QByteArray card;
    Changes changes;
    std::vector<std::pair<QByteArray, QByteArray>> lines;  // as they were, as they become
};

// Builds the expected card by text replacement on the original, then demands that the edit gives
// exactly those bytes and that they read back as the table's values. Both checks are needed: the
// bytes show that nothing else moved, the values that the new line can be understood.
void ExpectEdits(const std::vector<EditCase>& cases)
{
    for (const EditCase& one : cases) {
        SCOPED_TRACE(one.what);
        QByteArray expected = one.card;
        for (const auto& [before, after] : one.lines) {
            // Without this check a mistyped line would replace nothing and the unchanged card
            // would pass for the expectation. As an ASSERT it leaves the function, so the later
            // cases of the table don't run.
            ASSERT_TRUE(expected.contains(before)) << before.toStdString();
            // Replaces all occurrences, so the text given must be long enough to match only the
            // intended line. The pairs are applied in turn, each to the result of the one before.
            expected.replace(before, after);
        }
        Contact values;
        const QByteArray edited = Edited(one.card, one.changes, values);
        EXPECT_EQ(edited.toStdString(), expected.toStdString());
        EXPECT_EQ(ReadCard(edited).values, values);
    }
}

// An added line is described by replacing this ending with the new line followed by the ending,
// which also pins new properties to the place just before END:VCARD.
const QByteArray kEnd = "END:VCARD\r\n";

TEST(EditCard, A40CardGetsItsChangesIn40)
{
    const QByteArray evolution = Fixture("evolution_4.vcf");
    const QByteArray radicale = Fixture("radicale_4.vcf");
    // Has no phone at all, so both phones have to be added. The case below lists Celular first but
    // expects the Fone line first: the order of new lines doesn't follow the order of the changes.
    const QByteArray bare = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:u-1\r\nFN:Ana Lima\r\nN:Lima;Ana;;;\r\nEND:VCARD\r\n";
    // The third case shows a change of form: "(51) 3333-9999" can't stand in a tel: URI, so
    // VALUE=uri becomes VALUE=text, and the untouched extension moves from ";ext=12" to " ramal
    // 12" while TYPE and PREF stay. In the Radicale case the escaped semicolon is understood on
    // reading and written back without its backslash.
    ExpectEdits({
        {"a tel: URI stays one",
         evolution,
         {{Field::Celular, QStringLiteral("+55-51-99000-1234")}},
         {{"TEL;VALUE=uri;TYPE=cell:tel:+55-51-99876-0001\r\n", "TEL;VALUE=uri;TYPE=cell:tel:+55-51-99000-1234\r\n"}}},
        {"the extension of a tel: URI",
         evolution,
         {{Field::FRamal, QStringLiteral("34")}},
         {{"tel:+55-51-3333-4444;ext=12\r\n", "tel:+55-51-3333-4444;ext=34\r\n"}}},
        {"a number no tel: URI can hold goes as text",
         evolution,
         {{Field::Fone, QStringLiteral("(51) 3333-9999")}},
         {{"TEL;VALUE=uri;TYPE=\"voice,home\";PREF=1:tel:+55-51-3333-4444;ext=12\r\n",
           "TEL;VALUE=text;TYPE=\"voice,home\";PREF=1:(51) 3333-9999 ramal 12\r\n"}}},
        {"an extension after a semicolon that Radicale escapes",
         radicale,
         {{Field::FRamal, QStringLiteral("34")}},
         {{"VALUE=uri:tel:+55-51-3333-4444\\;ext=12\r\n", "VALUE=uri:tel:+55-51-3333-4444;ext=34\r\n"}}},
        {"a new phone is a tel: URI",
         bare,
         {{Field::Celular, QStringLiteral("+55-51-99000-1234")}, {Field::Fone, QStringLiteral("(51) 3222-1111")}},
         {{kEnd, "TEL;VALUE=text;TYPE=voice:(51) 3222-1111\r\nTEL;VALUE=uri;TYPE=cell:tel:+55-51-99000-1234\r\n" + kEnd}}},
    });
}

TEST(EditCard, APhoneOrMailKeepsItsGroupAndParameters)
{
    // Only the text after the colon may differ: the item1. prefix, the letter case of the
    // parameters, their order and the quotes around a type list must survive. In the last case an
    // empty extension takes the word "ramal" and the blank before it away too, leaving the bare
    // number.
    ExpectEdits({
        {"iOS cell phone",
         Fixture("ios.vcf"),
         {{Field::Celular, QStringLiteral("+55 (85) 99999-0000")}},
         {{"item1.TEL;type=CELL;type=VOICE;type=pref:+55 (85) 98123-4567\r\n",
           "item1.TEL;type=CELL;type=VOICE;type=pref:+55 (85) 99999-0000\r\n"}}},
        {"iOS mail",
         Fixture("ios.vcf"),
         {{Field::IMeio, QStringLiteral("fernanda@exemplo.com")}},
         {{"item2.EMAIL;type=INTERNET;type=HOME;type=pref:fernanda.albuquerque@exemplo.com.br\r\n",
           "item2.EMAIL;type=INTERNET;type=HOME;type=pref:fernanda@exemplo.com\r\n"}}},
        {"Nextcloud quoted types",
         Fixture("nextcloud.vcf"),
         {{Field::Fone, QStringLiteral("(41) 3322-9999")}},
         {{"TEL;TYPE=\"HOME,VOICE\":(41) 3322-1100\r\n", "TEL;TYPE=\"HOME,VOICE\":(41) 3322-9999\r\n"}}},
        {"Google grouped mail",
         Fixture("google.vcf"),
         {{Field::IMeio, QStringLiteral("carlos@novo.exemplo.com")}},
         {{"item1.EMAIL;TYPE=INTERNET:carlos.pires@exemplo.com\r\n",
           "item1.EMAIL;TYPE=INTERNET:carlos@novo.exemplo.com\r\n"}}},
        {"an extension taken away",
         Fixture("google.vcf"),
         {{Field::FRamal, QString()}},
         {{"TEL;TYPE=WORK:(21) 2555-0101 ramal 204\r\n", "TEL;TYPE=WORK:(21) 2555-0101\r\n"}}},
    });
}

TEST(EditCard, A21CardOrAnEncodedLineKeepsWhatTheTableHasNoFieldFor)
{
    const QByteArray android = Fixture("android.vcf");
    const qsizetype address = android.indexOf("ADR;");
    // Cuts the whole property out of the fixture, however many physical lines it spans, by running
    // up to the start of the ORG line. The name slices below work the same way, so they depend on
    // the order of the properties in android.vcf.
    const QByteArray androidAddress = android.mid(address, android.indexOf("ORG;") - address);
    // The byte E3 is "ã" in ISO-8859-1. When the postal code changes, the line is expected in
    // UTF-8 without its CHARSET parameter, because a leftover label would make the new bytes read
    // wrongly.
    const QByteArray latin1 =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nADR;TYPE=home;CHARSET=ISO-8859-1:;;Rua S\xe3o Bento 5;Santos;SP;"
        "11010-000;Brasil\r\nEND:VCARD\r\n";
    // Version 2.1 writes types bare, as in TEL;WORK, so new lines must come out as TEL;CELL and
    // EMAIL;INTERNET and not with TYPE=.
    const QByteArray bare21 = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lima;Rui\r\nTEL;WORK;VOICE:3333-4444\r\nEND:VCARD\r\n";
    // The address keeps its =0D=0A line break and the country, though the table shows the break as
    // a comma and has no field for a country. In the names, "ã" is the UTF-8 pair C3 A3 and so
    // becomes =C3=A3, and the last word goes first in N: "Souza;João Paulo". A plain ASCII name
    // drops both the CHARSET and the ENCODING parameter.
    ExpectEdits({
        {"a 2.1 address in quoted-printable",
         android,
         {{Field::Bairro, QStringLiteral("Boa Viagem")}},
         {{androidAddress, "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;Boa Viagem;Avenida Conselheiro "
                           "Aguiar, 4880=0D=0AApto 1502;Recife;PE;51111-011;Brasil\r\n"}}},
        {"a 2.1 bare type",
         android,
         {{Field::Celular, QStringLiteral("+55 81 98888-0000")}},
         {{"TEL;CELL:+55 81 99123-4567\r\n", "TEL;CELL:+55 81 98888-0000\r\n"}}},
        {"a 2.1 name that needs UTF-8",
         android,
         {{Field::Nome, QStringLiteral("João Paulo Souza")}},
         {{android.mid(android.indexOf("N;"), android.indexOf("FN;") - android.indexOf("N;")),
           "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Souza;Jo=C3=A3o Paulo;;;\r\n"},
          {android.mid(android.indexOf("FN;"), android.indexOf("X-ANDROID") - android.indexOf("FN;")),
           "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o Paulo Souza\r\n"}}},
        {"a 2.1 name in plain ASCII",
         android,
         {{Field::Nome, QStringLiteral("Ana Lima")}},
         {{android.mid(android.indexOf("N;"), android.indexOf("FN;") - android.indexOf("N;")), "N:Lima;Ana;;;\r\n"},
          {android.mid(android.indexOf("FN;"), android.indexOf("X-ANDROID") - android.indexOf("FN;")), "FN:Ana Lima\r\n"}}},
        {"a new 2.1 line",
         bare21,
         {{Field::IMeio, QStringLiteral("rui@exemplo.com")}, {Field::Celular, QStringLiteral("9999-0000")}},
         {{kEnd, "TEL;CELL:9999-0000\r\nEMAIL;INTERNET:rui@exemplo.com\r\n" + kEnd}}},
        {"a 3.0 line in Latin-1",
         latin1,
         {{Field::CEP, QStringLiteral("11010-100")}},
         {{"ADR;TYPE=home;CHARSET=ISO-8859-1:;;Rua S\xe3o Bento 5;Santos;SP;11010-000;Brasil\r\n",
           "ADR;TYPE=home:;;Rua São Bento 5;Santos;SP;11010-100;Brasil\r\n"}}},
    });
}

TEST(EditCard, AValueTheTableHoldsCutIsNotWrittenBackWhenAnotherFieldOfItsPropertyChanges)
{
    // Three copies make a street of well over a hundred characters; chopped(3) takes off the last
    // backslash, comma and blank, so that the value doesn't end in a separator.
    const QByteArray street = QByteArray("Rodovia Governador Mário Covas\\, quilômetro 12\\, ").repeated(3).chopped(3);
    const QByteArray address = ";Campinas;São Paulo;13000-000;";
    // FoldVcardLine also supplies the line ending, as the TEL line is joined straight on. The
    // expected line below goes through it too, so the fold points needn't be worked out by hand.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\n" + FoldVcardLine("ADR:;;" + street + address) +
                            "TEL;TYPE=work:+55 (19) 3333-4444 / 3333-5555 ramal 21\r\nEND:VCARD\r\n";
    // Parts whose field wasn't changed must be taken from the card and not from the table, or the
    // full street would be lost for its shortened copy. In the iOS case the break stays \n
    // although the table holds a comma, and the fold moves: lines break after 75 bytes, which used
    // to fall after "For" and, with the seven letters of "Aldeota" put in, falls after "Sala 1".
    ExpectEdits({
        {"a long street and a region spelled out",
         card,
         {{Field::Bairro, QStringLiteral("Centro")}},
         {{FoldVcardLine("ADR:;;" + street + address), FoldVcardLine("ADR:;Centro;" + street + address)}}},
        {"a number longer than its field",
         card,
         {{Field::FRamal, QStringLiteral("35")}},
         {{"3333-5555 ramal 21\r\n", "3333-5555 ramal 35\r\n"}}},
        {"lines joined in the table",
         Fixture("ios.vcf"),
         {{Field::Bairro, QStringLiteral("Aldeota")}},
         {{"item3.ADR;type=HOME;type=pref:;;Rua Barão de Studart\\, 1980\\nSala 1204;For\r\n taleza;",
           "item3.ADR;type=HOME;type=pref:;Aldeota;Rua Barão de Studart\\, 1980\\nSala 1\r\n 204;Fortaleza;"}}},
    });
}

TEST(EditCard, AnEmptyPropertyIsLeftForTheOneTheFieldsCameFrom)
{
    // The empty mail and the address made only of separators come first on purpose. A writer that
    // took the first property of the right name would fill those, while the values were read from
    // the second ones.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nEMAIL:\r\nEMAIL;TYPE=work:rui@exemplo.com\r\n"
                            "ADR;TYPE=home:;;;;;;\r\nADR;TYPE=work:;;Rua B 2;Natal;RN;;Brasil\r\nEND:VCARD\r\n";
    ExpectEdits({
        {"an address",
         card,
         {{Field::Bairro, QStringLiteral("Centro")}},
         {{"ADR;TYPE=work:;;Rua B 2;", "ADR;TYPE=work:;Centro;Rua B 2;"}}},
        {"a mail",
         card,
         {{Field::IMeio, QStringLiteral("rui@novo.com")}},
         {{"EMAIL;TYPE=work:rui@exemplo.com", "EMAIL;TYPE=work:rui@novo.com"}}},
    });
}

QByteArray Utf16WithMark(const QString& text)
{
    // The encoder writes no byte order mark unless asked to, so the little-endian mark FF FE is
    // put in front by hand.
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return "\xFF\xFE" + QByteArray(encoder(text));
}

TEST(EditCard, EditingACardToTheValuesItHoldsChangesNoByte)
{
    // These are forms that parsing a card and writing it out anew would tend to smooth over: stray
    // carriage returns, leading blank lines, doubled line ends and an encoding other than UTF-8.
    const struct {
        const char* what;
        QByteArray card;
    } cases[] = {
        {"a lone CR inside a picture", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4A\r\n"
                                       " AQSk\rZJRg\r\nTEL;TYPE=cell:(84) 99999-0000\r\nEND:VCARD\r\n"},
        {"blank lines before the card", "\r\n\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nEND:VCARD\r\n"},
        {"an iPhone's CR CR LF", "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:Rui Lima\r\r\nEND:VCARD\r\r\n"},
        {"UTF-16", Utf16WithMark(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nEND:VCARD\r\n"))},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        ChangedFields all{};
        // All flags are set although the values are just those read from the card, so the editor
        // can't rely on the flags alone: a flagged field with an equal value must leave its line
        // untouched.
        all.fill(true);
        EXPECT_EQ(EditCard(one.card, ReadCard(one.card).values, all).toStdString(), one.card.toStdString());
    }
}

// The sync reads a card as the import does, and writes a change into the line that the
// import took the field from, in the version the import read the card in: a line it passes
// over (one it cannot decode, a second one) is never the one written.
TEST(EditCard, AChangeGoesIntoTheLineTheFieldIsReadFrom)
{
    const struct {
        const char* what;
        QByteArray card;
        Changes changes;
    } cases[] = {
        {"an address in a charset nobody knows",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Rui Lima\r\nADR;CHARSET=FOO;HOME:;;Rua 1;Natal;RN;;\r\nEND:VCARD\r\n",
         {{Field::Cidade, QStringLiteral("Mossoró")}}},
        {"an address that is not UTF-8, then one that is",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nADR:;;Rua \xe3o 1;Natal;RN;;\r\nADR;TYPE=work:;;Rua B 2;Natal;RN;;\r\n"
         "END:VCARD\r\n",
         {{Field::Bairro, QStringLiteral("Centro")}}},
        {"a phone in a charset nobody knows, then one that reads",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Rui Lima\r\nTEL;CHARSET=FOO;VOICE:3211-0000\r\nTEL;WORK:3211-1111\r\nEND:VCARD\r\n",
         {{Field::FRamal, QStringLiteral("12")}}},
        {"a 2.1 card holding a 3.0 agent before its own VERSION",
         "BEGIN:VCARD\r\nAGENT:BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\nEND:VCARD\r\nVERSION:2.1\r\nFN:Rui Lima\r\n"
         "END:VCARD\r\n",
         {{Field::Nome, QStringLiteral("Rui Lima, filho")}}},
        {"a quote in a parameter's name",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nTEL;X-A\"B;X-QUINTAVO-RAMAL=2;TYPE=work:3333-4444 ramal 21\r\n"
         "END:VCARD\r\n",
         {{Field::FRamal, QStringLiteral("350")}}},
        {"a mail of one blank",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nEMAIL: \r\nEMAIL:rui@exemplo.com\r\nEND:VCARD\r\n",
         {{Field::IMeio, QStringLiteral("rui@novo.com")}}},
        {"a city that ends in a backslash, and a later part set",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lima\r\nADR:;;Rua 1;Natal\\\r\nEND:VCARD\r\n",
         {{Field::CEP, QStringLiteral("59000-000")}}},
        {"a 4.0 address whose last part ends in escapes and a backslash",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Rui Lima\r\nADR:;;Rua\\\\ 1\\\r\nEND:VCARD\r\n",
         {{Field::Cidade, QStringLiteral("Natal")}}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        Contact values;
        // Read apart from Edited, so the expectation rests on the original card and the list of
        // changes and not on the out parameter.
        const Contact before = ReadCard(one.card).values;
        const QByteArray edited = Edited(one.card, one.changes, values);
        Contact expected = before;
        for (const auto& [field, value] : one.changes)
            expected[field] = value;
        // Only the values are compared here, not the bytes. A change written into a line that
        // reading passes over would not show up in them, and a disturbed neighbouring field would
        // differ from what the card gave before.
        EXPECT_EQ(ReadCard(edited).values, expected) << edited.toStdString();
    }
}

}  // namespace
