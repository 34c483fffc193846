#include "contact_search.h"

#include "app_paths.h"
#include "contact_db.h"
#include "store_error.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace {

const UChar* Utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Case and the marks that accents decompose into taken away: asking the collator about
// every field of every contact would cost seconds at a million contacts, so it is asked
// only about the contacts whose folded fields hold the folded text, and it decides
// there. Letters that primary strength equates in other ways ("ß" and "ss") are left to
// the collator alone and so are not found through the folding.
QString Folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    return folded.toCaseFolded();
}

UCollator* PrimaryCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("pt", &status);
    if (U_FAILURE(status))
        throw StoreError(QStringLiteral("A ordenação de nomes do ICU não está disponível"));
    ucol_setStrength(collator, UCOL_PRIMARY);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return collator;
}

// The fields a contact is read with, joined: one pass folds a whole contact.
QString JoinedFields(const Contact& contact)
{
    QString joined;
    for (const QString& field : contact.fields)
        joined += field + QLatin1Char('\n');
    return joined;
}

}  // namespace

ContactSearch::ContactSearch(const QString& text)
    : text_(text), folded_(Folded(text)), collator_(PrimaryCollator(), ucol_close), search_(nullptr, usearch_close)
{
    if (text_.isEmpty())
        return;
    // ICU wants a text to search in at the opening; each field is set in its turn.
    static const UChar kPlaceholder[] = {u' '};
    UErrorCode status = U_ZERO_ERROR;
    search_.reset(usearch_openFromCollator(Utf16(text_), static_cast<int32_t>(text_.size()), kPlaceholder, 1, collator_.get(),
                                           nullptr, &status));
    if (U_FAILURE(status))
        throw StoreError(QStringLiteral("A busca do ICU não está disponível"));
}

ContactSearch::~ContactSearch() = default;

bool ContactSearch::Matches(const Contact& contact) const
{
    if (text_.isEmpty())
        return true;
    if (!Folded(JoinedFields(contact)).contains(folded_))
        return false;
    for (const QString& field : contact.fields)
        if (FieldHolds(field))
            return true;
    return false;
}

bool ContactSearch::FieldHolds(const QString& value) const
{
    if (value.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(search_.get(), Utf16(value), static_cast<int32_t>(value.size()), &status);
    const int32_t at = usearch_first(search_.get(), &status);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}

void SearchContactsWithEmail(const QString& text, const std::function<void(const Contact&)>& found)
{
    const ContactSearch search(text);
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const QByteArray sql = QByteArray(ContactDb::kSelectContact) + " WHERE IMeio <> '' ORDER BY ChaveNome";
    Statement select(db.Handle(), sql.constData());
    while (select.Step()) {
        const Contact contact = select.ContactRow().values;
        if (search.Matches(contact))
            found(contact);
    }
    if (select.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler a tabela"), select.Result());
}
