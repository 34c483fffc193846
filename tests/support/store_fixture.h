#pragma once

#include "isolated_folders.h"

#include "contact.h"
#include "quintavo_dados.h"

#include <QStringList>

// Each test gets its own alias folder holding an empty table, and a table component.
class StoreFixture : public IsolatedFolders {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds contacts by name, through the store's own operations.
    void AddNames(const QStringList& names);
    // Every name in the table, in record order.
    QStringList NamesInOrder();

    TTableDados table;
};

Contact ContactNamed(const QString& name);
