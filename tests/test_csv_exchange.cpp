/*
 * Checks reading contacts from CSV text and writing them back. ParseCsv splits the bytes into
 * records, and ReadContactsCsv matches them to the header's columns and returns contacts together
 * with problems, whose places name the line as "linha N". Good rows are still returned when others
 * are refused, so many tests look at both lists. Some inputs are built larger than one 64 KiB
 * piece, because the result must not depend on where the text is cut.
 */
#include "csv_exchange.h"

#include "exchange_texts.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Keeps the places in the order the problems were reported and drops the messages, so a test can
// compare lines without fixing the wording.
QStringList Places(const std::vector<ExchangeProblem>& problems)
{
    QStringList places;
    for (const ExchangeProblem& problem : problems)
        places << problem.place;
    return places;
}

}  // namespace

TEST(CsvParsing, SplitsRecordsAsRfc4180Says)
{
    // A missing line end still closes the last record, a doubled quote gives one quote, an empty
    // line gives no record, and a leading byte order mark is dropped. "a,," has three fields,
    // since a separator is always followed by one, even if empty.
    const struct {
        const char* text;
        std::vector<QStringList> records;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\"x, y\",\"say \"\"hi\"\"\"\r\n", {{"x, y", "say \"hi\""}}},
        {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
        {"a,,\n", {{"a", "", ""}}},
        {"\xEF\xBB\xBFNome\n", {{"Nome"}}},
        {"a\n\nb\n", {{"a"}, {"b"}}},
    };
    for (const auto& c : cases) {
        std::vector<ExchangeProblem> problems;
        const std::vector<CsvRecord> records = ParseCsv(QByteArray(c.text), problems);
        EXPECT_TRUE(problems.empty()) << c.text;
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(records.size(), c.records.size()) << c.text;
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].fields, c.records[i]) << c.text;
    }
}

TEST(CsvParsing, BadRowsAreReportedWithTheirLines)
{
    const QByteArray text = "Nome,Cidade\r\n"
                            "Ana,Natal,RN\r\n"
                            ",Recife\r\n"
                            "Bruno,ab\"c\r\n"
                            "Carla,SP\r\n"
                            "Duda,\"sem fim\r\n";
    const ContactsRead read = ReadContactsCsv(text);
    QStringList places = Places(read.problems);
    // Sorted so that the order of reporting does not matter. This sorts as text, which fits line
    // numbers of one digit only.
    places.sort();
    EXPECT_EQ(places, (QStringList{"linha 2", "linha 3", "linha 4", "linha 6"}));
    EXPECT_EQ(Places(ReadContactsCsv("Nome,Telefone\nAna,1\n").problems), QStringList{"linha 1"});
    // Without a Nome column the header is at fault, and so is the row, which can have no name.
    EXPECT_EQ(Places(ReadContactsCsv("Cidade\nNatal\n").problems), (QStringList{"linha 1", "linha 2"}));
}

TEST(CsvParsing, LongValuesAreReportedNotCut)
{
    // Estado takes RJ but not SPX. The row is reported instead of being stored as SP.
    const ContactsRead read = ReadContactsCsv("Nome,Estado\nAna,SPX\nBia,RJ\n");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems.front().place, QStringLiteral("linha 2"));
    EXPECT_TRUE(read.problems.front().text.contains(QStringLiteral("Estado")));
}

// A spreadsheet on Windows saves this program's own CSV in Windows-1252, as Outlook does.
TEST(CsvParsing, OwnFileInWindows1252IsRead)
{
    // The bytes E3 and F3 stand before plain ASCII here, which is not valid UTF-8. In Windows-1252
    // they are ã and ó, and 8A and 80 are Š and €. A hex escape in C++ swallows any hex digit that
    // follows, so take care when changing the letters after one.
    const ContactsRead read = ReadContactsCsv("Nome,Cidade\r\nJo\xe3o,Macei\xf3\r\nS\x8a\x80,x\r\n");
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].contact[Field::Nome], QStringLiteral("João"));
    EXPECT_EQ(read.contacts[0].contact[Field::Cidade], QStringLiteral("Maceió"));
    EXPECT_EQ(read.contacts[1].contact[Field::Nome], QStringLiteral("SŠ€")) << "the bytes where 1252 is not Latin-1";
}

TEST(CsvWriting, RoundTripKeepsEveryCharacter)
{
    // The quotes, the comma and the line break each force the writer to quote the field. The whole
    // contact is compared, so fields left empty must come back empty as well.
    Contact contact;
    contact[Field::Nome] = QStringLiteral("Ana \"Aninha\", a Bela");
    contact[Field::Endereco] = QStringLiteral("Rua 1\nApto 2");
    contact[Field::IMeio] = QStringLiteral("ana@exemplo.com.br");
    const ContactsRead read = ReadContactsCsv(CsvHeader() + CsvLine(contact));
    ASSERT_TRUE(read.problems.empty());
    ASSERT_EQ(read.contacts.size(), 1u);
    EXPECT_EQ(read.contacts.front().contact, contact);
}

TEST(CsvParsing, AHeaderNamingAColumnTwiceIsRefused)
{
    // In the second header "Fone" and "fone " count as the same title, so case and outer spaces
    // are ignored. The row fits the header and adds no problem of its own.
    for (const char* header : {"Nome,Fone,Nome", "Nome,Fone,fone ", "Nome;Cidade;Cidade"}) {
        const ContactsRead read = ReadContactsCsv(QByteArray(header) + "\r\nAna,1,Bia\r\n");
        ASSERT_EQ(read.problems.size(), 1u) << header << "\n" << Texts(read.problems).toStdString();
        EXPECT_EQ(read.problems.front().place, QStringLiteral("linha 1"));
        EXPECT_TRUE(read.problems.front().text.contains(QStringLiteral("mais de uma vez")))
            << read.problems.front().text.toStdString();
    }
}

TEST(CsvParsing, SeparatorIsTheOneTheHeaderUses)
{
    // The name contains a semicolon in all three texts. Inside quotes it stays part of the value,
    // also where the semicolon is the separator.
    for (const char* text : {"Nome;Cidade\r\n\"Costa; Ana\";Natal\r\n", "Nome\tCidade\r\n\"Costa; Ana\"\tNatal\r\n",
                             "Nome,Cidade\r\n\"Costa; Ana\",Natal\r\n"}) {
        const ContactsRead read = ReadContactsCsv(text);
        EXPECT_TRUE(read.problems.empty()) << text << "\n" << Texts(read.problems).toStdString();
        ASSERT_EQ(read.contacts.size(), 1u) << text;
        EXPECT_EQ(read.contacts.front().contact[Field::Nome], QStringLiteral("Costa; Ana"));
        EXPECT_EQ(read.contacts.front().contact[Field::Cidade], QStringLiteral("Natal"));
    }
}

TEST(CsvParsing, ControlCharactersAreRefusedNamingTheLineAndTheField)
{
    // The row with a zero byte is given its length, 10, since a plain literal would end at that
    // byte. C2 85 is one control character, U+0085, in UTF-8. The last two rows show that a name
    // may not hold a line break, even at its end.
    const struct {
        QByteArray row;
        const char* field;
    } cases[] = {
        {"\"Ana\x1B[31mCosta\",Natal", "Nome"},
        {QByteArray("Ana,Na\0tal", 10), "Cidade"},
        {"Ana,Natal\x07", "Cidade"},
        {"Ana,Natal\x7F", "Cidade"},
        {"Ana,Natal\xC2\x85", "Cidade"},
        {"\"Ana\nCosta\",Natal", "nome"},
        {"\"Ana Costa\r\n\",Natal", "nome"},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsCsv("Nome,Cidade\r\nBia,Recife\r\n" + c.row + "\r\n");
        ASSERT_EQ(read.problems.size(), 1u) << c.row.toStdString() << "\n" << Texts(read.problems).toStdString();
        EXPECT_EQ(read.problems.front().place, QStringLiteral("linha 3"));
        EXPECT_TRUE(read.problems.front().text.contains(QLatin1String(c.field))) << read.problems.front().text.toStdString();
        // The message names the field but must not repeat the escape character itself.
        EXPECT_FALSE(read.problems.front().text.contains(QChar(0x1B)));
    }
    // Tabs and line breaks are allowed in an address, and CR LF inside the quotes is kept as it
    // stands.
    const ContactsRead tab = ReadContactsCsv("Nome,Endereco\r\nAna,\"Rua A\t10\r\nFundos\"\r\n");
    EXPECT_TRUE(tab.problems.empty()) << Texts(tab.problems).toStdString();
    EXPECT_EQ(tab.contacts.at(0).contact[Field::Endereco], QStringLiteral("Rua A\t10\r\nFundos"));
}

TEST(CsvParsing, MessagesQuoteAShortLineOfAValue)
{
    // 3000 times 17 characters makes a value of 51000, far beyond the 160 a message may take.
    QByteArray longValue;
    for (int i = 0; i < 3000; ++i)
        longValue += "Rua muito longa, ";
    const ContactsRead read =
        ReadContactsCsv("Nome,Endereco,Estado\r\nAna,\"" + longValue + "\nfim\",SP\r\nBia,x,\"Rio\nGrande\"\r\n");
    ASSERT_EQ(read.problems.size(), 2u) << Texts(read.problems).toStdString();
    for (const ExchangeProblem& problem : read.problems) {
        EXPECT_LT(problem.text.size(), 160) << problem.text.toStdString();
        EXPECT_FALSE(problem.text.contains(QLatin1Char('\n'))) << problem.text.toStdString();
    }
    // The line break inside the quoted value is shown as " / ", which keeps the message on one
    // line.
    EXPECT_TRUE(read.problems[1].text.contains(QStringLiteral("\"Rio / Grande\""))) << read.problems[1].text.toStdString();
}

TEST(CsvParsing, AnUnknownHeaderGivesOneMessageWithTheExpectedHeader)
{
    const ContactsRead read = ReadContactsCsv("Name,Phone,Company,Street,Town\r\nAna,1,X,Y,Z\r\n");
    ASSERT_EQ(read.problems.size(), 1u) << Texts(read.problems).toStdString();
    const QString text = read.problems.front().text;
    EXPECT_EQ(read.problems.front().place, QStringLiteral("linha 1"));
    // The message offers the full expected header. Five titles are unknown; "e mais 2" counts the
    // two that are not named.
    EXPECT_TRUE(text.contains(QStringLiteral("Nome,Endereco,Bairro,Cidade,Estado,CEP,Fone,FRamal,Celular,IMeio")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("vCard"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Name\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("e mais 2"))) << text.toStdString();
}

TEST(CsvParsing, AFileLongerThanOnePieceReadsTheSame)
{
    // Roughly 225 KB, so the text spans several pieces, with two-byte letters and quoted line
    // breaks at whatever point a cut falls.
    QByteArray text = "Nome;Endereco;Cidade\r\n";
    for (int i = 0; i < 4000; ++i)
        text += "Conceição " + QByteArray::number(i) + ";\"Rua São João, " + QByteArray::number(i) + "\r\nfundos\";Maceió\r\n";
    const ContactsRead read = ReadContactsCsv(text);
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    ASSERT_EQ(read.contacts.size(), 4000u);
    EXPECT_EQ(read.contacts[3999].place, QStringLiteral("linha 8000"));
    EXPECT_EQ(read.contacts[3999].contact[Field::Endereco], QStringLiteral("Rua São João, 3999\r\nfundos"));
    EXPECT_EQ(read.contacts[3999].contact[Field::Cidade], QStringLiteral("Maceió"));
    // The encoding is settled by the whole file: one Windows-1252 byte after many pieces
    // of plain ASCII makes every row Windows-1252.
    QByteArray ascii = "Nome;Cidade\r\n";
    for (int i = 0; i < 8000; ++i)
        ascii += "Contato " + QByteArray::number(i) + ";Recife\r\n";
    const ContactsRead latin = ReadContactsCsv(ascii + "Jo\xe3o;Macei\xf3\r\n");
    EXPECT_TRUE(latin.problems.empty()) << Texts(latin.problems).toStdString();
    ASSERT_EQ(latin.contacts.size(), 8001u);
    EXPECT_EQ(latin.contacts.back().contact[Field::Nome], QStringLiteral("João"));
    EXPECT_EQ(latin.contacts.back().contact[Field::Cidade], QStringLiteral("Maceió"));
}

// A byte order mark inside the text is the character it is, wherever the file is cut into
// pieces: here its first byte ends the first piece of 64 KiB.
TEST(CsvParsing, AMarkInsideTheTextReadsTheSameAcrossTheEndOfAPiece)
{
    const QByteArray header = "Nome;Cidade\r\n";
    const QByteArray row = "Ana \xEF\xBB\xBFLima;Recife\r\n";
    // The row before the marked one must end at byte 65531: 65535 less the 4 bytes of "Ana ".
    // Taking off the 9 bytes of its own ending as well gives 65522, the length to fill up to.
    const qsizetype beforeMark = 65535 - QByteArrayView("Ana ").size() - QByteArrayView(";Recife\r\n").size();
    QByteArray text = header;
    // Stopping 60 bytes short leaves room, as a row here is at most 21 bytes long. The filler of x
    // below is therefore between 40 and 60 bytes, never negative.
    for (int i = 0; text.size() < beforeMark - 60; ++i)
        text += "Contato " + QByteArray::number(i) + ";Recife\r\n";
    text += QByteArray(beforeMark - text.size(), 'x') + ";Recife\r\n" + row;
    // Guards the sums above: if a row's text is changed, this fails instead of the test quietly
    // missing the cut.
    ASSERT_EQ(text.indexOf("\xEF\xBB\xBF"), 65535);
    // The short file fits in one piece, so its result serves as the expected one without writing
    // out how a mark is read.
    const ContactsRead alone = ReadContactsCsv(header + row);
    const ContactsRead cut = ReadContactsCsv(text);
    ASSERT_FALSE(cut.contacts.empty());
    EXPECT_EQ(cut.contacts.back().contact[Field::Nome], alone.contacts.back().contact[Field::Nome]);
    EXPECT_EQ(cut.problems.size(), alone.problems.size()) << Texts(cut.problems).toStdString();
}

TEST(CsvParsing, EachRepeatedTitleIsToldOnce)
{
    // Gives 990 columns of the same title in two spellings. One message is expected, with the
    // spelling of the first repeat, "nome"; for Fone it is "FONE" likewise.
    QByteArray header = "Nome";
    for (int i = 1; i < 990; ++i)
        header += i % 2 ? ",nome" : ",Nome";
    const ContactsRead read = ReadContactsCsv(header + ",Fone,FONE\r\nAna\r\n");
    EXPECT_EQ(Texts(read.problems), QStringLiteral("linha 1: a coluna \"nome\" aparece mais de uma vez no cabeçalho\n"
                                                   "linha 1: a coluna \"FONE\" aparece mais de uma vez no cabeçalho"));
}

TEST(CsvParsing, ARowOfEndlessSeparatorsIsCountedNotKept)
{
    const ContactsRead read = ReadContactsCsv("Nome,Fone\r\nAna" + QByteArray(3000000, ',') + "\r\nBia,1\r\n");
    EXPECT_EQ(Texts(read.problems), QStringLiteral("linha 2: 3000001 campos, mas o cabeçalho tem 2"));
    ASSERT_EQ(read.contacts.size(), 1u);
    EXPECT_EQ(read.contacts[0].place, QStringLiteral("linha 3"));
}
