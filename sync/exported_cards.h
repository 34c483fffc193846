#pragma once

#include "contact.h"

#include <QString>

#include <functional>

// Hands every contact of the table to `write`, in name order, with the UID its exported
// card carries: the UID of its server card when the sync links it to one, so that the
// export pairs with the same cards wherever it is imported, and else its Identidade.
// The table is read once, row by row.
void ExportContactsWithUid(const std::function<void(const Contact&, const QString& uid)>& write);
