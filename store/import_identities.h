#pragma once

#include <QString>

#include <memory>

class ContactDb;
class Statement;

// The identities an import may give: a card's UID becomes the identity of the contact
// made from it only while no contact and no sync link holds it, neither in the table
// nor earlier in the file, so an identity stays one contact's. The identities held are
// gathered once, into a temporary table of the import's transaction, on the first UID
// asked about: a file without UIDs costs nothing.
class ImportIdentities {
public:
    explicit ImportIdentities(const ContactDb& db);
    ~ImportIdentities();
    ImportIdentities(const ImportIdentities&) = delete;
    ImportIdentities& operator=(const ImportIdentities&) = delete;

    // True, and the identity counts as held from now on, when it was free.
    bool Take(const QString& uid);
    // Frees an identity that Take gave, for a contact that was not added after all.
    void GiveBack(const QString& uid);

private:
    void GatherHeld();

    const ContactDb& db_;
    std::unique_ptr<Statement> take_;      // prepared once the identities held are gathered
    std::unique_ptr<Statement> giveBack_;  // prepared at the first identity given back
};

// Whether a UID can serve as an identity: a few hundred printable characters at most,
// as the sync's links and messages carry it.
bool UsableAsIdentity(const QString& uid);
