#pragma once

#include "contact.h"

#include <QString>

#include <map>
#include <optional>

class ContactDb;

// The contact table as the sync sees it: contacts by their identity.
class SyncTable {
public:
    explicit SyncTable(const ContactDb& db) : db_(db) {}

    std::map<QString, Contact> Contacts() const;
    // The identity of the contact holding that name, by the table's own collation.
    std::optional<QString> NameHolder(const QString& name) const;
    // Adds the contact and gives its new identity.
    QString Insert(const Contact& contact) const;
    void Update(const QString& identity, const Contact& contact) const;
    void Remove(const QString& identity) const;

private:
    const ContactDb& db_;
};
