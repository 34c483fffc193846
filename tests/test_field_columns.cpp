#include "store_fixture.h"

#include "previous_layout.h"
#include "raw_table.h"

#include "app_paths.h"
#include "contact_db.h"
#include "contact_import.h"
#include "contact_search.h"
#include "exported_cards.h"
#include "name_collation.h"
#include "sync_links.h"
#include "sync_table.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>

#include <vector>

namespace {

QStringList FieldNames()
{
    QStringList names;
    for (Field field : kAllFields)
        names << FieldName(field);
    return names;
}

// A contact whose every field holds a text of its own, short enough for the narrowest.
Contact Distinct(char mark)
{
    Contact contact;
    for (Field field : kAllFields)
        contact[field] = QLatin1Char(mark) + QString::number(static_cast<int>(field));
    return contact;
}

class FieldColumns : public StoreFixture {
protected:
    static ContactDb Db() { return ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db")); }

    // The table's first record as the table component reads it, field by field.
    Contact FirstRecord()
    {
        TableSession session(table);
        Contact contact;
        for (Field field : kAllFields)
            contact[field] = table.GetField(field);
        return contact;
    }

    // Each record's name beside its sort key, as the table holds them, against the key
    // the name gives.
    static void ExpectKeysOfNames()
    {
        for (const QString& row : RawTable().Column("SELECT Nome || '|' || hex(ChaveNome) FROM contatos")) {
            const QString name = row.section(QLatin1Char('|'), 0, 0);
            EXPECT_EQ(row.section(QLatin1Char('|'), 1), QString::fromLatin1(NameCollation::SortKey(name).toHex().toUpper()))
                << name.toStdString();
        }
    }

    // Puts `contact` in the table, as a new record or over the first one.
    void Post(const Contact& contact, bool inserting)
    {
        TableSession session(table);
        if (inserting)
            table.BeginInsert();
        else
            table.BeginEdit();
        for (Field field : kAllFields)
            table.SetField(field, contact[field]);
        table.PostRecord();
    }
};

TEST_F(FieldColumns, TablesHoldTheFieldsInFieldOrder)
{
    const QStringList contactColumns = FieldNames() << QStringLiteral("ChaveNome") << QStringLiteral("Identidade");
    const char* const columns = "SELECT name FROM pragma_table_info('contatos') ORDER BY cid";
    EXPECT_EQ(RawTable().Column(columns), contactColumns) << "a new table";

    QFile::remove(AppPaths::TableFile());
    ASSERT_EQ(RawTable().Execute(kPreviousLayout), SQLITE_OK);
    ASSERT_EQ(RawTable().Run(kPreviousInsert, {QStringLiteral("Ana")}), SQLITE_DONE);
    {
        TableSession upgrade(table);
    }
    EXPECT_EQ(RawTable().Column(columns), contactColumns) << "an upgraded table";

    const ContactDb db = Db();
    const SyncLinks links(db);
    EXPECT_EQ(RawTable().Column("SELECT name FROM pragma_table_info('sincronia_vinculos') ORDER BY cid"),
              QStringList({QStringLiteral("identidade"), QStringLiteral("href"), QStringLiteral("uid"), QStringLiteral("etag"),
                           QStringLiteral("cartao"), QStringLiteral("pendente")}) +
                  FieldNames());
}

// Each statement that writes the fields is read back by the others: a field bound to
// another's column, or the name's key to another name, shows in one of them.
TEST_F(FieldColumns, EveryStatementKeepsEachFieldInItsOwnColumn)
{
    const Contact added = Distinct('a');
    const Contact edited = Distinct('b');
    Post(added, true);
    EXPECT_EQ(FirstRecord(), added);
    Post(edited, false);
    EXPECT_EQ(FirstRecord(), edited);
    ExpectKeysOfNames();

    std::vector<Contact> exported;
    ExportContactsWithUid([&](const ContactUtf8& contact, QByteArrayView) { exported.push_back(contact.Decoded()); });
    SearchContactsWithEmail(edited[Field::IMeio], [&](const Contact& contact) { exported.push_back(contact); });
    EXPECT_EQ(exported, std::vector<Contact>(2, edited));

    const ContactDb db = Db();
    const SyncTable sync(db);
    ASSERT_EQ(sync.Contacts().size(), 1u);
    const QString identity = sync.Contacts().begin()->first;
    EXPECT_EQ(sync.Contacts().begin()->second, edited);
    sync.Update(identity, added);
    EXPECT_EQ(sync.Contacts().at(identity), added);
    EXPECT_EQ(sync.NameHolder(added[Field::Nome]), identity);
    const Contact inserted = Distinct('c');
    const QString insertedIdentity = sync.Insert(inserted);
    EXPECT_EQ(sync.Contacts().at(insertedIdentity), inserted);
    EXPECT_EQ(sync.NameHolder(inserted[Field::Nome]), insertedIdentity);
    ExpectKeysOfNames();

    const SyncLinks links(db);
    const SyncLink link{identity, "ana.vcf", "uid-ana", "\"1\"", "BEGIN:VCARD\r\nEND:VCARD\r\n", added, true};
    links.Save(link);
    SyncLink withoutCard = link;
    withoutCard.card.clear();
    EXPECT_EQ(links.All(), std::vector<SyncLink>{withoutCard});
    EXPECT_EQ(links.Card(identity), link.card);
}

}  // namespace
