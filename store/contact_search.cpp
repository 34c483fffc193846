#include "contact_search.h"

#include "app_paths.h"
#include "contact_db.h"
#include "store_error.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <QList>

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
// The letters are written in place, as appending them one by one costs more than the
// look-ups when a search reads a million contacts.
void AppendFolded(const QString& field, QString& out)
{
    const std::array<char16_t, kTabledLetters>& letters = FoldedLetters();
    const qsizetype start = out.size();
    out.resize(start + field.size());
    QChar* next = out.data() + start;
    for (const QChar c : field) {
        const char16_t code = c.unicode();
        if (code >= kCombiningMarks && code < kCombiningMarksEnd)
            continue;
        if (code >= kTabledLetters || letters[code] == 0) {
            out.truncate(start);
            out += Folded(field);
            return;
        }
        *next++ = QChar(letters[code]);
    }
    out.truncate(next - out.constData());
}

void AppendFoldedText(const Contact& contact, QString& out)
{
    for (const QString& field : contact.fields) {
        AppendFolded(field, out);
        out += QLatin1Char('\n');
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

QString ContactSearch::FoldedText(const Contact& contact)
{
    QString text;
    AppendFoldedText(contact, text);
    return text;
}

bool ContactSearch::Matches(const Contact& contact) const
{
    if (text_.isEmpty())
        return true;
    folding_.truncate(0);
    AppendFoldedText(contact, folding_);
    if (!folding_.contains(folded_))
        return false;
    for (const QString& field : contact.fields)
        if (FieldHolds(field))
            return true;
    return false;
}

// Trigrams find a text of three characters or more. In quotes it is one phrase, each of
// its characters plain text, and a phrase of trigrams is found as a substring.
std::optional<QString> ContactSearch::IndexQuery() const
{
    if (folded_.toUcs4().size() < 3)
        return std::nullopt;
    QString phrase = folded_;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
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

namespace {

// A pending contact whose rowid now holds another contact (or none): a VACUUM gave the
// contacts new rowids.
const char* const kMisplacedPending = "SELECT EXISTS (SELECT 1 FROM contatos_busca_pendentes p"
                                      " LEFT JOIN contatos c ON c.rowid = p.linha WHERE c.Identidade IS NOT p.identidade)";

bool Holds(const ContactDb& db, const char* sql, const std::optional<QString>& text = std::nullopt)
{
    Statement check(db.Handle(), sql);
    if (text)
        check.Bind(1, *text);
    if (!check.Step())
        db.Fail(QStringLiteral("Não foi possível ler o índice de busca"), check.Result());
    return check.Int64(0) != 0;
}

// Each fold of pending contacts into the index adds segments to it, which every search
// then reads: 12 of them after a million contacts make a search five times slower than
// one. Once nothing is pending, every search that can write merges them a bounded number
// of pages further, all of them into one, rather than rewriting the whole index at once.
constexpr int kMergedPagesPerSearch = 2000;

// The first `limit` pending contacts, in the order of the file.
const char* const kPendingBatch = "SELECT linha FROM contatos_busca_pendentes ORDER BY linha LIMIT ?1";

// One of FTS5's commands to the index, which are inserts into its own column.
void IndexCommand(const ContactDb& db, const QString& action, const char* command)
{
    Statement run(db.Handle(), command);
    run.Step();
    if (run.Result() != SQLITE_DONE)
        db.Fail(action, run.Result());
}

// Folds the first `limit` pending contacts into the index, inside the caller's
// transaction; gives how many were folded.
qint64 FoldPending(const ContactDb& db, const QString& action, qint64 limit)
{
    const QByteArray sql = QByteArray(ContactDb::kSelectContact) + " WHERE rowid IN (" + kPendingBatch + ")";
    Statement pending(db.Handle(), sql.constData());
    pending.Bind(1, limit);
    Statement index(db.Handle(), "INSERT OR REPLACE INTO contatos_busca (rowid, texto, identidade) VALUES (?1, ?2,"
                                 " (SELECT identidade FROM contatos_busca_pendentes WHERE linha = ?1))");
    qint64 folded = 0;
    for (; pending.Step(); ++folded) {
        const StoredContact row = pending.ContactRow();
        index.Reset();
        index.Bind(1, row.rowid).Bind(2, ContactSearch::FoldedText(row.values)).Step();
        if (index.Result() != SQLITE_DONE)
            db.Fail(action, index.Result());
    }
    if (pending.Result() != SQLITE_DONE)
        db.Fail(action, pending.Result());
    const QByteArray done = QByteArray("DELETE FROM contatos_busca_pendentes WHERE linha IN (") + kPendingBatch + ")";
    Statement remove(db.Handle(), done.constData());
    remove.Bind(1, limit).Step();
    if (remove.Result() != SQLITE_DONE)
        db.Fail(action, remove.Result());
    return folded;
}

// Every contact made pending, for the searches to fold again: the entries of the index
// stay, as emptying it costs half a minute at a million contacts, and the search reads a
// pending contact itself rather than its entry. Only the entries of rowids that no
// longer hold a contact go.
void EveryContactPendingAgain(const ContactDb& db, const QString& action)
{
    db.Execute("DELETE FROM contatos_busca WHERE rowid NOT IN (SELECT rowid FROM contatos);"
               "DELETE FROM contatos_busca_pendentes;"
               "INSERT INTO contatos_busca_pendentes (linha, identidade) SELECT rowid, Identidade FROM contatos",
               action);
}

// A batch of the pending contacts folded into the search index, in one transaction;
// `afresh`, or where pending contacts are misplaced, every contact made pending first.
// Once nothing is pending, the index is merged a step further instead: merging while
// folding slows the folds. False where the table cannot be written now. The contacts
// left pending are read as they are by the search, so that no search waits on a fold of
// a whole table.
bool IndexPendingContacts(const ContactDb& db, bool afresh)
{
    if (db.WritesRefused())
        return false;
    const QString action = QStringLiteral("Não foi possível atualizar o índice de busca");
    try {
        db.InTransaction(action, [&] {
            if (afresh || Holds(db, kMisplacedPending))
                EveryContactPendingAgain(db, action);
            if (FoldPending(db, action, kContactsFoldedPerSearch) < kContactsFoldedPerSearch) {
                const QByteArray step = "INSERT INTO contatos_busca (contatos_busca, rank) VALUES ('merge', -" +
                                        QByteArray::number(kMergedPagesPerSearch) + ")";
                IndexCommand(db, action, step.constData());
            }
        });
        return true;
    } catch (const StoreError&) {
        if (!CannotWriteNow(db.LastFailure()))
            throw;
        return false;
    }
}

QByteArray JsonArrayEnd(QByteArray array)
{
    if (array.endsWith(','))
        array.chop(1);
    return array + ']';
}

// The rowids the index gives for the query, as a JSON array; none when one of its entries
// names another contact than its own, which a VACUUM misplaced, and that contact is not
// pending, to be read itself.
std::optional<QByteArray> IndexedRowids(const ContactDb& db, const QString& query)
{
    Statement found(db.Handle(), "SELECT b.rowid, b.identidade IS (SELECT Identidade FROM contatos WHERE rowid = b.rowid)"
                                 " OR b.rowid IN (SELECT linha FROM contatos_busca_pendentes)"
                                 " FROM contatos_busca b WHERE contatos_busca MATCH ?1");
    found.Bind(1, query);
    QByteArray rowids = "[";
    while (found.Step()) {
        if (found.Int64(1) == 0)
            return std::nullopt;
        rowids += QByteArray::number(found.Int64(0)) + ',';
    }
    if (found.Result() != SQLITE_DONE)
        db.Fail(QStringLiteral("Não foi possível ler o índice de busca"), found.Result());
    return JsonArrayEnd(rowids);
}

// The contacts the index gives for the text, where it can be trusted for it: built again
// when a VACUUM misplaced it, or, where that cannot be written, none, and every contact
// is read. A newer program may keep its index otherwise: its table is read whole. The
// pending contacts were checked for their places where the fold could write; the check
// reads every one of them, so it is not made twice.
std::optional<QByteArray> IndexedCandidates(const ContactDb& db, const ContactSearch& search)
{
    if (db.NewerLayout())
        return std::nullopt;
    const bool folded = IndexPendingContacts(db, false);
    const std::optional<QString> query = search.IndexQuery();
    if (!query)
        return std::nullopt;
    if (folded || !Holds(db, kMisplacedPending))
        if (std::optional<QByteArray> rowids = IndexedRowids(db, *query))
            return rowids;
    return IndexPendingContacts(db, true) ? IndexedRowids(db, *query) : std::nullopt;
}

// The contacts with an address among the candidates the index gives and the pending ones;
// every contact with an address when the index cannot tell.
QByteArray CandidatesSql(bool indexed)
{
    QByteArray sql = QByteArray(ContactDb::kSelectContact) + " WHERE IMeio <> ''";
    if (indexed)
        sql += " AND rowid IN (SELECT value FROM json_each(?1) UNION ALL SELECT linha FROM contatos_busca_pendentes)";
    return sql;
}

}  // namespace

// The candidates are checked in the order of the file; the matches alone are then read in
// name order. Their rowids are handed to that statement as one JSON array, a few bytes
// each, rather than through a temporary table: a table read without being written refuses
// writes to its temporary tables too.
void SearchContactsWithEmail(const QString& text, const std::function<void(const Contact&)>& found)
{
    const ContactSearch search(text);
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const QString action = QStringLiteral("Não foi possível ler a tabela");
    const std::optional<QByteArray> candidates = IndexedCandidates(db, search);
    QByteArray rowids = "[";
    {
        const QByteArray scan = CandidatesSql(candidates.has_value());
        Statement select(db.Handle(), scan.constData());
        if (candidates)
            select.Bind(1, QString::fromLatin1(*candidates));
        while (select.Step()) {
            const StoredContact row = select.ContactRow();
            if (search.Matches(row.values))
                rowids += QByteArray::number(row.rowid) + ',';
        }
        if (select.Result() != SQLITE_DONE)
            db.Fail(action, select.Result());
    }
    rowids = JsonArrayEnd(rowids);
    const QByteArray inOrder =
        QByteArray(ContactDb::kSelectContact) + " WHERE rowid IN (SELECT value FROM json_each(?1)) ORDER BY ChaveNome";
    Statement matches(db.Handle(), inOrder.constData());
    matches.Bind(1, QString::fromLatin1(rowids));
    while (matches.Step())
        found(matches.ContactRow().values);
    if (matches.Result() != SQLITE_DONE)
        db.Fail(action, matches.Result());
}
