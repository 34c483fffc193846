/*
 * Puts one ICU collator behind two routes: SQLite reaches it through a collation and an SQL
 * function, C++ callers through direct calls. Comparisons from both sides end in CompareUtf8 and
 * keys from both sides in SortKey, so SQL and C++ agree on the order. Without a collator,
 * comparisons give a tie, while keys and the collator's version end in an error.
 */
#include "name_collation.h"

#include "store_error.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <QByteArray>

namespace NameCollation {

namespace {

UCollator* OpenCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("pt", &status);
    if (U_FAILURE(status))
        return nullptr;
    ucol_setStrength(collator, UCOL_TERTIARY);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return collator;
}

// Opened once, on the first name compared or keyed: collators are costly to build, the
// collation data costs megabytes of memory, and the pages of the table are shown from
// the stored keys without it. The program has a single thread.
UCollator* Collator()
{
    // A failed opening is kept as well: the null stays for the whole run and is not tried again.
    static UCollator* const collator = OpenCollator();
    return collator;
}

UCollator* UsableCollator()
{
    if (UCollator* collator = Collator())
        return collator;
    throw StoreError(QStringLiteral("A ordenação de nomes do ICU não está disponível"));
}

int CompareUtf8(void*, int leftLength, const void* left, int rightLength, const void* right)
{
    if (!Collator())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(Collator(), static_cast<const char*>(left), leftLength,
                                                     static_cast<const char*>(right), rightLength, &status);
    return U_FAILURE(status) ? 0 : static_cast<int>(result);
}

void SortKeyOfText(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // SortKey would throw here, and a C++ exception must not unwind through SQLite's C frames, so
    // a missing collator becomes an SQL error first.
    if (!Collator()) {
        sqlite3_result_error(context, "the ICU collation is not available", -1);
        return;
    }
    // The text is fetched before its byte count, because the conversion to UTF-8 can change that
    // count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const QByteArray key = SortKey(QString::fromUtf8(text, sqlite3_value_bytes(arguments[0])));
    sqlite3_result_blob(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool Register(sqlite3* db)
{
    return sqlite3_create_collation_v2(db, kSqlName, SQLITE_UTF8, nullptr, CompareUtf8, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, kSortKeyFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SortKeyOfText,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

QString VersionText(const UVersionInfo version)
{
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return QString::fromLatin1(text);
}

}  // namespace

QString Version()
{
    UVersionInfo version;
    ucol_getVersion(UsableCollator(), version);
    return VersionText(version);
}

QString LibraryVersion()
{
    UVersionInfo version;
    u_getVersion(version);
    return VersionText(version);
}

int Compare(const QString& left, const QString& right)
{
    const QByteArray a = left.toUtf8();
    const QByteArray b = right.toUtf8();
    return CompareUtf8(nullptr, static_cast<int>(a.size()), a.constData(), static_cast<int>(b.size()), b.constData());
}

QByteArray SortKey(const QString& name)
{
    const auto* text = reinterpret_cast<const UChar*>(name.utf16());
    const auto length = static_cast<int32_t>(name.size());
    // The first guess is four bytes per UTF-16 unit, at least 64: a name of 10 units gets 64
    // bytes, one of 30 gets 120.
    QByteArray key(qMax(64, static_cast<int>(length) * 4), Qt::Uninitialized);
    UCollator* collator = UsableCollator();
    int32_t needed =
        ucol_getSortKey(collator, text, length, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    // ICU returns the full length even when the buffer is too small, so a second call with that
    // size is enough.
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(collator, text, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    // The length includes the zero byte that ends an ICU key, so stored and searched keys both
    // carry it.
    key.truncate(needed);
    return key;
}

}  // namespace NameCollation
