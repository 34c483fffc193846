/*
 * Gives each test a fresh contact table and fills or reads it through the table component, inside
 * a session held for the whole call.
 */
#include "store_fixture.h"

#include "app_paths.h"
#include "contact_db.h"

void StoreFixture::SetUp()
{
    IsolatedFolders::SetUp();
    ContactDb::Create(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
}

void StoreFixture::TearDown()
{
    // Closed first, while the folders that hold the table are still there.
    table.CloseTable();
    IsolatedFolders::TearDown();
}

Contact ContactNamed(const QString& name)
{
    Contact contact;
    contact[Field::Nome] = name;
    return contact;
}

void StoreFixture::AddNames(const QStringList& names)
{
    TableSession session(table);
    for (const QString& name : names) {
        table.BeginInsert();
        table.SetField(Field::Nome, name);
        table.PostRecord();
    }
}

QStringList StoreFixture::NamesInOrder()
{
    TableSession session(table);
    QStringList names;
    const int count = table.CountRecords();
    // Records are numbered from 1, so the last one is `count` itself.
    for (int number = 1; number <= count; ++number) {
        table.GoToNumber(number);
        names << table.GetField(Field::Nome);
    }
    return names;
}
