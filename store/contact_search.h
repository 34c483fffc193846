#pragma once

#include "contact.h"

#include <QString>

#include <functional>
#include <memory>

struct UCollator;
struct UStringSearch;

// Whether a contact holds a text in any of its fields, compared as ICU's Portuguese
// collation compares at primary strength: case and accents do not count, so "JOAO" finds
// "João" and "sao paulo" finds "São Paulo".
class ContactSearch {
public:
    // Raises StoreError when ICU cannot give the collator.
    explicit ContactSearch(const QString& text);
    ~ContactSearch();
    ContactSearch(const ContactSearch&) = delete;
    ContactSearch& operator=(const ContactSearch&) = delete;

    bool Matches(const Contact& contact) const;

private:
    bool FieldHolds(const QString& value) const;

    QString text_;
    QString folded_;
    mutable QString folding_;  // the contact at hand, folded, kept to reuse its memory
    std::unique_ptr<UCollator, void (*)(UCollator*)> collator_;
    std::unique_ptr<UStringSearch, void (*)(UStringSearch*)> search_;
};

// Hands every contact of the table with an e-mail address that holds the text to
// `found`, in name order, reading the table once without keeping it.
void SearchContactsWithEmail(const QString& text, const std::function<void(const Contact&)>& found);
