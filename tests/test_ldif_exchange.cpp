/*
 * Checks reading contacts from LDIF text, writing them back out, and telling LDIF from other
 * formats. ReadContactsLdif answers with contacts, problems and notes, and the tests hold these
 * apart: a problem marks something that could not be taken as it stood, a note something the table
 * has no place for. Both name the entry and the line. The writing test closes the circle: contacts
 * go through WriteContactLdif and then the reader, and must come back equal with no problem and no
 * note. Texts and Describe turn results into text for comparisons and failure messages.
 */
#include "ldif_exchange.h"

#include "exchange_texts.h"
#include "file_contents.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

// As Thunderbird exports its address book: base64 names, folded lines, comments, a
// mailing list among the contacts.
TEST(LdifReading, ReadsThunderbirdsExport)
{
    const ContactsRead read = ReadContactsLdif(FixtureFile(QStringLiteral("ldif/thunderbird.ldif")));
    EXPECT_TRUE(read.problems.empty()) << Texts(read.problems).toStdString();
    // An assertion, because the checks below index contacts[0] and contacts[1]. The third entry is
    // the mailing list, which must give a note and no contact.
    ASSERT_EQ(read.contacts.size(), 2u);
    const Contact joao = Make({{Field::Nome, QStringLiteral("João da Silva")},
                               {Field::Endereco, QStringLiteral("Rua XV de Novembro, 100")},
                               {Field::Cidade, QStringLiteral("Curitiba")},
                               {Field::Estado, QStringLiteral("PR")},
                               {Field::CEP, QStringLiteral("80020-310")},
                               {Field::Fone, QStringLiteral("(41) 3333-4444")},
                               {Field::FRamal, QStringLiteral("21")},
                               {Field::Celular, QStringLiteral("(41) 99999-0000")},
                               {Field::IMeio, QStringLiteral("joao@exemplo.com.br")}});
    const Contact cecilia = Make({{Field::Nome, QStringLiteral("Cecília Matos")},
                                  {Field::Endereco, QStringLiteral("Av. Boa Viagem, 500")},
                                  {Field::Cidade, QStringLiteral("Recife")},
                                  {Field::Estado, QStringLiteral("PE")},
                                  {Field::CEP, QStringLiteral("51020-000")},
                                  {Field::Fone, QStringLiteral("(81) 3030-2001")},
                                  {Field::IMeio, QStringLiteral("cecilia@exemplo.com.br")}});
    EXPECT_EQ(read.contacts[0].contact, joao) << Describe(read.contacts[0].contact);
    EXPECT_EQ(read.contacts[0].place, QStringLiteral("entrada 1 (linha 3)"));
    EXPECT_EQ(read.contacts[1].contact, cecilia) << Describe(read.contacts[1].contact);
    const QString notes = Texts(read.notes);
    // Each text need only occur somewhere in the notes, so a piece may be cut short: the one for
    // description stops in the middle of a word and leaves open how the note ends.
    for (const char* expected : {"entrada 1 (linha 15): homephone não tem campo na tabela e ficou de fora: \"(41) 3222-1111\"",
                                 "mozillahomecountryname não tem campo", "street não tem campo", "o não tem campo",
                                 "entrada 1 (linha 25): description não tem campo na tabela e ficou de fora: \"Cliente desde "
                                 "2010; prefere ser chamado pelo telefone do tra",
                                 "entrada 3 (linha 42): uma lista de endereços (groupOfNames)"})
        EXPECT_TRUE(notes.contains(QString::fromUtf8(expected))) << expected << "\n" << notes.toStdString();
    // Unlike street or description above, objectclass and givenname must be passed over without a
    // note.
    EXPECT_FALSE(notes.contains(QStringLiteral("objectclass"))) << notes.toStdString();
    EXPECT_FALSE(notes.contains(QStringLiteral("givenname"))) << notes.toStdString();
}

TEST(LdifReading, BrokenValuesAreProblemsWithTheirPlace)
{
    const struct {
        const char* ldif;
        const char* problem;
    } cases[] = {
        {"dn: cn=x\ncn:: ***\n", "entrada 1 (linha 2): o valor em base64 está danificado"},
        {"dn: cn=x\ncn: Jo\xe3o\n", "entrada 1 (linha 2): o valor não está em UTF-8"},
        {"dn: cn=x\ncn:< file:///etc/passwd\n", "entrada 1 (linha 2): um valor dado por URL (\"<\") não é lido"},
        {"dn: cn=x\nmail: a@x\n", "entrada 1 (linha 1): a entrada não tem nome (cn, ou givenName e sn)"},
        {"dn: cn=x\ncn: Ana\nst: Paraná\n", "entrada 1 (linha 3): Estado tem mais de 2 caracteres: \"Paraná\""},
        {"dn: cn=x\nsem dois pontos\n", "entrada 1 (linha 2): a linha não é um atributo de LDIF (falta \":\")"},
    };
    for (const auto& c : cases) {
        const ContactsRead read = ReadContactsLdif(QByteArray(c.ldif));
        // Looks for the text among the problems instead of comparing them whole, since an entry
        // can have several faults: the last row, for one, has no cn either.
        EXPECT_TRUE(Texts(read.problems).contains(QString::fromUtf8(c.problem))) << c.ldif << "\n"
                                                                                 << Texts(read.problems).toStdString();
    }
}

// A line beyond a mebibyte is no address book's: refused, not held, and the entry's
// other lines still read.
TEST(LdifReading, AnEndlessLineIsRefused)
{
    // The same excess in two shapes: one physical line of 3 MiB, and a short line whose
    // continuation, marked by its leading space, is that long. The limit must therefore hold for
    // the unfolded line too.
    for (const QByteArray& endless : {QByteArray("description: ") + QByteArray(3 * 1024 * 1024, 'x') + "\n",
                                      QByteArray("description: x\n") + QByteArray(3 * 1024 * 1024, ' ') + "\n"}) {
        const ContactsRead read = ReadContactsLdif("dn: cn=Ana\ncn: Ana\n" + endless + "mail: ana@x\n");
        EXPECT_EQ(Texts(read.problems), QStringLiteral("entrada 1 (linha 3): a linha é longa demais"));
        ASSERT_EQ(read.contacts.size(), 1u);
        EXPECT_EQ(read.contacts.front().contact[Field::IMeio], QStringLiteral("ana@x"));
    }
}

// Thunderbird reads back what the export writes, and so does this program, every
// character and every field included.
TEST(LdifWriting, WhatIsWrittenReadsBackTheSame)
{
    // Values that plain "name: value" lines cannot carry: non-ASCII letters, a leading colon, a
    // leading space. The first address is 72 bytes in UTF-8 and so 96 characters in base64, which
    // forces folding at the width checked below.
    const std::vector<Contact> contacts = {
        Make({{Field::Nome, QStringLiteral("Zélia \"Zé\" Prado, filha")},
              {Field::Endereco, QStringLiteral("Rua das Acácias, 12 — fundos ") + QString(40, QLatin1Char('x'))},
              {Field::Bairro, QStringLiteral("Boa Viagem")},
              {Field::Cidade, QStringLiteral("Recife")},
              {Field::Estado, QStringLiteral("PE")},
              {Field::CEP, QStringLiteral("51020-000")},
              {Field::Fone, QStringLiteral("(81) 3030-2001")},
              {Field::FRamal, QStringLiteral("21")},
              {Field::Celular, QStringLiteral("(81) 99999-0000")},
              {Field::IMeio, QStringLiteral("zelia@exemplo.com.br")}}),
        Make({{Field::Nome, QStringLiteral(": começa com dois pontos")}}),
        Make({{Field::Nome, QStringLiteral("Ana")}, {Field::Cidade, QStringLiteral(" espaço na frente")}}),
    };
    QByteArray ldif = "version: 1\n\n";
    for (const Contact& contact : contacts)
        ldif += WriteContactLdif(contact);
    for (const QByteArray& line : ldif.split('\n'))
        EXPECT_LE(line.size(), 76) << line.constData();
    // The blank line after the version puts a line feed before the first dn as well, so three
    // contacts give a count of three.
    EXPECT_EQ(ldif.count("\ndn:"), 3) << "one entry per contact";
    const ContactsRead back = ReadContactsLdif(ldif);
    EXPECT_TRUE(back.problems.empty()) << Texts(back.problems).toStdString();
    // A note here would mean that the writer uses an attribute the reader has no field for.
    EXPECT_TRUE(back.notes.empty()) << Texts(back.notes).toStdString();
    ASSERT_EQ(back.contacts.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i)
        EXPECT_EQ(back.contacts[i].contact, contacts[i]) << Describe(back.contacts[i].contact);
}

TEST(LdifReading, IsRecognisedByItsFirstLine)
{
    // Comments and blank lines before the first real line do not count. A colon alone is not
    // enough, as the vCard line shows.
    EXPECT_TRUE(LooksLikeLdif("# exportado\n\nversion: 1\n"));
    EXPECT_TRUE(LooksLikeLdif("dn: cn=Ana\n"));
    EXPECT_FALSE(LooksLikeLdif("Nome,Cidade\nAna,Recife\n"));
    EXPECT_FALSE(LooksLikeLdif("BEGIN:VCARD\n"));
}
