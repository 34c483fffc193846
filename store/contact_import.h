#pragma once

#include "csv_exchange.h"

#include <functional>
#include <vector>

struct ImportOutcome {
    int imported = 0;
    std::vector<ExchangeProblem> problems;  // when not empty, nothing was imported
    std::vector<PlacedContact> skipped;     // duplicates passed over on request
};

// Adds the contacts to the table in one transaction: all of them or none. A name
// already in the table, or repeated in the list, is a problem; with skipDuplicates
// such contacts are passed over and listed instead.
ImportOutcome ImportContacts(const std::vector<PlacedContact>& contacts, bool skipDuplicates);

// Hands every contact of the table to `write`, in name order.
void ExportContacts(const std::function<void(const Contact&)>& write);
