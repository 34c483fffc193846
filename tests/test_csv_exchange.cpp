#include "csv_exchange.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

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
    places.sort();
    EXPECT_EQ(places, (QStringList{"linha 2", "linha 3", "linha 4", "linha 6"}));
    EXPECT_EQ(Places(ReadContactsCsv("Nome,Telefone\nAna,1\n").problems), QStringList{"linha 1"});
    EXPECT_EQ(Places(ReadContactsCsv("Cidade\nNatal\n").problems), (QStringList{"linha 1", "linha 2"}));
}

TEST(CsvParsing, LongValuesAreReportedNotCut)
{
    const ContactsRead read = ReadContactsCsv("Nome,Estado\nAna,SPX\nBia,RJ\n");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems.front().place, QStringLiteral("linha 2"));
    EXPECT_TRUE(read.problems.front().text.contains(QStringLiteral("Estado")));
}

TEST(CsvParsing, NotUtf8IsRefused)
{
    const ContactsRead read = ReadContactsCsv("Nome\nJo\xe3o\n");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_TRUE(read.problems.front().text.contains(QStringLiteral("UTF-8")));
}

TEST(CsvWriting, RoundTripKeepsEveryCharacter)
{
    Contact contact;
    contact[Field::Nome] = QStringLiteral("Ana \"Aninha\", a Bela");
    contact[Field::Endereco] = QStringLiteral("Rua 1\nApto 2");
    contact[Field::IMeio] = QStringLiteral("ana@exemplo.com.br");
    const ContactsRead read = ReadContactsCsv(CsvHeader() + CsvLine(contact));
    ASSERT_TRUE(read.problems.empty());
    ASSERT_EQ(read.contacts.size(), 1u);
    EXPECT_EQ(read.contacts.front().contact, contact);
}
