#pragma once

#include "contact.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // The trigram index's query for the contacts that may match, all of the ones that do
    // among them; none when the text is too short for trigrams and every contact is read.
    std::optional<QString> IndexQuery() const;

    // The fields as the search compares them, case and accents taken away, one line each:
    // the text the search index holds for a contact.
    static QString FoldedText(const Contact& contact);

private:
    bool FieldHolds(const QString& value) const;

    QString text_;
    QString folded_;
    mutable QString folding_;  // the contact at hand, folded, kept to reuse its memory
    std::unique_ptr<UCollator, void (*)(UCollator*)> collator_;
    std::unique_ptr<UStringSearch, void (*)(UStringSearch*)> search_;
};

// The most pending contacts a search folds into the index: at a million, a fold of all of
// them would keep a mail client waiting for a minute.
inline constexpr int kContactsFoldedPerSearch = 5000;

// Hands every contact of the table with an e-mail address that holds the text to
// `found`, in name order: the contacts the search index gives, and those pending for it,
// each checked by ContactSearch. A batch of the pending ones is folded into the index
// first, where the table can be written.
void SearchContactsWithEmail(const QString& text, const std::function<void(const Contact&)>& found);
