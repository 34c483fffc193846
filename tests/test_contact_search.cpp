#include "contact_search.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

Contact Make(std::initializer_list<std::pair<Field, const char*>> values)
{
    Contact contact;
    for (const auto& [field, text] : values)
        contact[field] = QString::fromUtf8(text);
    return contact;
}

}  // namespace

// A person types without accents and in any case, and looks in any field.
TEST(ContactSearch, MatchesAnyFieldIgnoringCaseAndAccents)
{
    const Contact joao = Make({{Field::Nome, "João Conceição"},
                               {Field::Endereco, "Rua São Bento, 12"},
                               {Field::Cidade, "Curitiba"},
                               {Field::IMeio, "joao@exemplo.com.br"}});
    // "Joa\u0303o": the accent as a combining mark, as some systems write it.
    const Contact decomposed = Make({{Field::Nome, "Joa\xcc\x83o Lima"}, {Field::IMeio, "jl@exemplo.com"}});
    const struct {
        const char* text;
        bool matches;
        bool matchesDecomposed;
    } cases[] = {
        {"JOAO", true, true},      {"joão", true, true},         {"conceicao", true, false},      {"ritib", true, false},
        {"CURITIBA", true, false}, {"sao bento", true, false},   {"exemplo.com.br", true, false}, {"@exemplo.com", true, true},
        {"joana", false, false},   {"curitibá x", false, false}, {"Lima", false, true},           {"", true, true},
    };
    for (const auto& c : cases) {
        const ContactSearch search(QString::fromUtf8(c.text));
        EXPECT_EQ(search.Matches(joao), c.matches) << c.text;
        EXPECT_EQ(search.Matches(decomposed), c.matchesDecomposed) << c.text;
    }
}

// Letters beyond the Latin ones of Portuguese fold as well.
TEST(ContactSearch, LettersOfOtherLanguagesFoldToo)
{
    const Contact contact = Make({{Field::Nome, "Nguyễn Văn An"}, {Field::Cidade, "Ἀθῆναι"}});
    for (const char* text : {"NGUYEN VAN", "nguyễn", "αθηναι", "ΑΘΗΝΑΙ"})
        EXPECT_TRUE(ContactSearch(QString::fromUtf8(text)).Matches(contact)) << text;
    EXPECT_FALSE(ContactSearch(QStringLiteral("nguyem")).Matches(contact));
}

// The text must stand inside one field: the fields are not one long text.
TEST(ContactSearch, ATextSpanningTwoFieldsIsNoMatch)
{
    const Contact contact = Make({{Field::Nome, "Ana"}, {Field::Endereco, "Rua B"}});
    EXPECT_FALSE(ContactSearch(QStringLiteral("ana\nrua")).Matches(contact));
    EXPECT_FALSE(ContactSearch(QStringLiteral("anarua")).Matches(contact));
    EXPECT_TRUE(ContactSearch(QStringLiteral("rua b")).Matches(contact));
}
