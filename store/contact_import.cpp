#include "contact_import.h"

#include "app_paths.h"
#include "contact_db.h"
#include "import_identities.h"
#include "name_collation.h"
#include "scratch_file.h"
#include "table_layout.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

const QString kAction = QStringLiteral("Não foi possível importar os contatos");

// The names of a file come in no order, so each insert lands on another page of the name
// index: with SQLite's 2 MB of pages, most of them go out to the file in mid-transaction and
// are read back for the next insert. 16 MB holds the index of 300,000 contacts.
const char* const kImportPageCache = "PRAGMA cache_size = -16384";

ContactDb OpenTable()
{
    return ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
}

}  // namespace

// Where each added contact came from, so that a name repeated in the file can be traced
// to its first place at any size: the places go one after another into a file of their
// own, and memory keeps only where each one starts. The rowids of the added contacts
// follow one another, but once the largest rowid is taken new ones are drawn at random:
// from then on each contact's rowid is kept as well.
class ImportPlaces {
public:
    void Remember(qint64 rowid, const QString& place)
    {
        const qint64 start = file_.Size();
        file_.Append(place.toUtf8());
        if (starts_.empty())
            firstRowid_ = rowid;
        else if (rowids_.empty() && rowid != firstRowid_ + Count())
            KeepRowidsSoFar();
        if (!rowids_.empty())
            rowids_.push_back(rowid);
        starts_.push_back(start);
    }

    // The place of the contact added under `rowid`; none when this import did not add it.
    std::optional<QString> PlaceOf(qint64 rowid)
    {
        const std::optional<qint64> index = IndexOf(rowid);
        if (!index)
            return std::nullopt;
        const qint64 start = starts_[*index];
        const qint64 end = *index + 1 < Count() ? starts_[*index + 1] : file_.Size();
        return QString::fromUtf8(file_.Read(start, end - start));
    }

private:
    qint64 Count() const { return static_cast<qint64>(starts_.size()); }

    void KeepRowidsSoFar()
    {
        rowids_.reserve(starts_.size() + 1);
        for (qint64 i = 0; i < Count(); ++i)
            rowids_.push_back(firstRowid_ + i);
    }

    std::optional<qint64> IndexOf(qint64 rowid) const
    {
        if (rowids_.empty()) {
            const qint64 index = rowid - firstRowid_;
            return index >= 0 && index < Count() ? std::optional(index) : std::nullopt;
        }
        const auto found = std::find(rowids_.cbegin(), rowids_.cend(), rowid);
        return found == rowids_.cend() ? std::nullopt : std::optional<qint64>(found - rowids_.cbegin());
    }

    ScratchFile file_;
    std::vector<qint64> starts_;
    qint64 firstRowid_ = 0;
    std::vector<qint64> rowids_;  // empty while the rowids follow one another
};

ContactImport::ContactImport(bool skipDuplicates) : skipDuplicates_(skipDuplicates) {}

ContactImport::~ContactImport()
{
    insert_.reset();
    insertWithIdentity_.reset();
    if (open_)
        db_->RollBack();
}

void ContactImport::Begin()
{
    db_ = std::make_unique<ContactDb>(OpenTable());
    db_->Execute(kImportPageCache, kAction);
    db_->Execute("BEGIN IMMEDIATE", kAction);
    open_ = true;
    insert_ = std::make_unique<Statement>(db_->Handle(), ContactDb::kInsertContact);
    places_ = std::make_unique<ImportPlaces>();
    identities_ = std::make_unique<ImportIdentities>(*db_);
}

// A card's UID becomes the contact's identity, so that the cards exported from it pair
// with the same server cards in any table they are imported into. The identity is given
// by the insert itself: setting it afterwards costs a second write of every row.
Statement& ContactImport::InsertFor(const PlacedContact& placed)
{
    identityTaken_ = !placed.uid.isEmpty() && identities_->Take(placed.uid);
    if (!identityTaken_) {
        insert_->Reset();
        return insert_->BindContact(1, placed.contact);
    }
    if (!insertWithIdentity_)
        insertWithIdentity_ = std::make_unique<Statement>(db_->Handle(), ContactDb::kInsertContactWithIdentity);
    insertWithIdentity_->Reset();
    return insertWithIdentity_->BindContact(1, placed.contact).Bind(ContactDb::kIdentityParameter, placed.uid);
}

ContactImport::Outcome ContactImport::Add(const PlacedContact& placed, ExchangeProblem& problem)
{
    if (!open_)
        Begin();
    Statement& insert = InsertFor(placed);
    insert.Step();
    if (insert.Result() == SQLITE_DONE) {
        places_->Remember(sqlite3_last_insert_rowid(db_->Handle()), placed.place);
        ++added_;
        PauseUpkeepWhenLarge();
        return Outcome::Added;
    }
    if ((insert.Result() & 0xff) != SQLITE_CONSTRAINT)
        db_->Fail(kAction, insert.Result());
    // A contact left out holds no identity: a later card with the same UID may take it.
    if (identityTaken_)
        identities_->GiveBack(placed.uid);
    if (skipDuplicates_)
        return Outcome::Skipped;
    const QString& name = placed.contact[Field::Nome];
    const std::optional<QString> earlier = EarlierPlace(name);
    problem = {placed.place, earlier ? QStringLiteral("o nome \"%1\" já aparece em %2").arg(name, *earlier)
                                     : QStringLiteral("o nome \"%1\" já está cadastrado").arg(name)};
    return Outcome::Refused;
}

// Keeping the count and the ranges at each insert costs more than the insert itself;
// drawing them afresh costs a walk along the whole index, which pays only once the
// import has added a range's worth of contacts.
void ContactImport::PauseUpkeepWhenLarge()
{
    if (upkeepPaused_ || added_ < TableLayout::kRangeSize)
        return;
    TableLayout::PauseInsertUpkeep(*db_, kAction);
    upkeepPaused_ = true;
}

std::optional<QString> ContactImport::EarlierPlace(const QString& name)
{
    Statement find(db_->Handle(), "SELECT rowid FROM contatos WHERE ChaveNome = ?1");
    find.BindBlob(1, NameCollation::SortKey(name));
    if (find.Step())
        return places_->PlaceOf(find.Int64(0));
    if (find.Result() != SQLITE_DONE)
        db_->Fail(kAction, find.Result());
    return std::nullopt;
}

void ContactImport::Finish(bool keep)
{
    if (!open_)
        Begin();
    insert_.reset();
    insertWithIdentity_.reset();
    places_.reset();
    identities_.reset();
    if (keep) {
        // Until the commit is through the transaction stays open, for the destructor to
        // throw away when the commit fails.
        if (upkeepPaused_)
            TableLayout::ResumeInsertUpkeep(*db_, kAction);
        db_->Execute("COMMIT", kAction);
        open_ = false;
        return;
    }
    open_ = false;
    db_->RollBack();
    added_ = 0;
}
