#pragma once

#include "csv_exchange.h"

#include <memory>
#include <optional>

class ContactDb;
class ImportIdentities;
class ImportPlaces;
class Statement;

// Adds contacts to the table one at a time, inside one transaction that is kept only when
// Finish says so: the table gets all of them or none, and a file of any size takes little
// memory. The table is opened with the first contact, or at Finish.
class ContactImport {
public:
    explicit ContactImport(bool skipDuplicates);
    ~ContactImport();  // throws away whatever was added and not kept
    ContactImport(const ContactImport&) = delete;
    ContactImport& operator=(const ContactImport&) = delete;

    // What became of a contact.
    enum class Outcome { Added, Skipped, Refused };
    // Adds the contact. A name already in the table, or earlier in the file, refuses it
    // with `problem`; with skipDuplicates such a contact is passed over instead.
    Outcome Add(const PlacedContact& placed, ExchangeProblem& problem);
    // Keeps the contacts added, or throws them away.
    void Finish(bool keep);
    int Added() const { return added_; }

private:
    void Begin();
    Statement& InsertFor(const PlacedContact& placed);
    void PauseUpkeepWhenLarge();
    // The place in the file of the contact that took this name in this import; none when
    // the name was in the table before.
    std::optional<QString> EarlierPlace(const QString& name);

    const bool skipDuplicates_;
    std::unique_ptr<ContactDb> db_;
    std::unique_ptr<Statement> insert_;
    std::unique_ptr<Statement> insertWithIdentity_;  // prepared at the first UID kept
    std::unique_ptr<ImportPlaces> places_;
    std::unique_ptr<ImportIdentities> identities_;
    bool open_ = false;           // a transaction is under way
    bool identityTaken_ = false;  // the contact being added takes its card's UID
    bool upkeepPaused_ = false;
    int added_ = 0;
};
