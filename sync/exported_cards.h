#pragma once

#include "contact_utf8.h"

#include <QByteArrayView>

#include <functional>

// Hands every contact of the table to `write`, in name order, with the UID its exported
// card carries: the UID of its server card when the sync links it to one, so that the
// export pairs with the same cards wherever it is imported, and else its Identidade.
// The table is read once, row by row, and each row handed over as UTF-8 in place, valid
// until `write` returns.
void ExportContactsWithUid(const std::function<void(const ContactUtf8&, QByteArrayView uid)>& write);
