#pragma once

#include "csv_exchange.h"

#include <QStringList>

#include <optional>
#include <vector>

// The CSV files that Google Contacts, Outlook and Thunderbird export, with their headers in
// English or in Portuguese, read into the ten fields.
class ForeignCsv {
public:
    // The layout of the program whose header this is; none for any other header.
    static std::optional<ForeignCsv> Recognise(const QStringList& titles);

    // Whether the values of the column go to a field; the others are at most noted.
    bool GoesToAField(qsizetype column) const;

    // Outlook writes its CSV in Windows-1252.
    bool WritesWindows1252() const;

    // The contact of one row: the display name, or else the name parts; the first address,
    // its street lines joined; the first voice and the first cell phone, an extension typed
    // with the number going to FRamal; the first e-mail. Every other filled column is noted.
    Contact ReadRow(const CsvRecord& row, ContactsRead& read) const;

    enum class Program { Google, Outlook, Thunderbird };
    // What a column holds; a column without a role has no field and is noted when filled.
    enum class Part {
        DisplayName,
        Prefix,
        Given,
        Middle,
        Family,
        Suffix,
        Street,
        District,
        City,
        State,
        PostalCode,
        PoBox,
        Country,
        PhoneLabel,
        Phone,
        Email,
        Bookkeeping
    };
    enum class PhoneType { Voice, Cell, Other, ByLabel };
    struct Role {
        Part part = Part::Bookkeeping;
        int group = 0;  // which address, or which numbered phone, of the row
        PhoneType phone = PhoneType::Voice;
    };

private:
    ForeignCsv(Program program, QStringList titles, std::vector<std::optional<Role>> roles);

    Program program_;
    QStringList titles_;
    std::vector<std::optional<Role>> roles_;
};
