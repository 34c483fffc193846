#include "contact_search.h"

#include "app_paths.h"
#include "contact_db.h"
#include "store_error.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <array>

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

// The Latin letters of Portuguese names and addresses, each folded once: folding a
// million contacts through the normaliser costs seconds, a look-up per letter does not.
constexpr char16_t kTabledLetters = 0x250;
constexpr char16_t kCombiningMarks = 0x300;
constexpr char16_t kCombiningMarksEnd = 0x370;

const std::array<char16_t, kTabledLetters>& FoldedLetters()
{
    static const std::array<char16_t, kTabledLetters> letters = [] {
        std::array<char16_t, kTabledLetters> table{};
        for (char16_t c = 0; c < kTabledLetters; ++c) {
            const QString folded = Folded(QString(QChar(c)));
            table[c] = folded.size() == 1 ? folded.front().unicode() : 0;
        }
        return table;
    }();
    return letters;
}

// Appends the folded field; a letter outside the table folds the field the long way.
void AppendFolded(const QString& field, QString& out)
{
    const std::array<char16_t, kTabledLetters>& letters = FoldedLetters();
    const qsizetype start = out.size();
    for (const QChar c : field) {
        const char16_t code = c.unicode();
        if (code >= kCombiningMarks && code < kCombiningMarksEnd)
            continue;
        if (code >= kTabledLetters || letters[code] == 0) {
            out.truncate(start);
            out += Folded(field);
            return;
        }
        out += QChar(letters[code]);
    }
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
    folding_.clear();
    for (const QString& field : contact.fields) {
        AppendFolded(field, folding_);
        folding_ += QLatin1Char('\n');
    }
    if (!folding_.contains(folded_))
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

// The table is read in the order of its file, which costs a third of a walk along the
// name index at a million contacts; the matches alone are then read in name order. Their
// rowids are handed to that statement as one JSON array, a few bytes each, rather than
// through a temporary table: a table read without being written refuses writes to its
// temporary tables too.
void SearchContactsWithEmail(const QString& text, const std::function<void(const Contact&)>& found)
{
    const ContactSearch search(text);
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const QString action = QStringLiteral("Não foi possível ler a tabela");
    QByteArray rowids = "[";
    {
        const QByteArray scan = QByteArray(ContactDb::kSelectContact) + " WHERE IMeio <> ''";
        Statement select(db.Handle(), scan.constData());
        while (select.Step()) {
            const StoredContact row = select.ContactRow();
            if (search.Matches(row.values))
                rowids += QByteArray::number(row.rowid) + ',';
        }
        if (select.Result() != SQLITE_DONE)
            db.Fail(action, select.Result());
    }
    if (rowids.endsWith(','))
        rowids.chop(1);
    rowids += ']';
    const QByteArray inOrder =
        QByteArray(ContactDb::kSelectContact) + " WHERE rowid IN (SELECT value FROM json_each(?1)) ORDER BY ChaveNome";
    Statement matches(db.Handle(), inOrder.constData());
    matches.Bind(1, QString::fromLatin1(rowids));
    while (matches.Step())
        found(matches.ContactRow().values);
    if (matches.Result() != SQLITE_DONE)
        db.Fail(action, matches.Result());
}
