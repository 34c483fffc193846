/*
 * Keeps each card read from the server in two places: its ETag in a map in memory, its text in a
 * row of a temporary SQLite table. The map is changed only after the row was written, and it
 * decides which cards count as read, so lookups ask it first and go to the table only for a href
 * it holds. A text comes either from memory through Put, or straight from a kept table through the
 * two Take calls, which differ only in their statement. Comparing with the links reads the table
 * as it stands, so it belongs after the cards are in.
 */
#include "server_cards.h"

#include "contact_db.h"

#include <sqlite3.h>

namespace {

const QString kAction = QStringLiteral("Não foi possível guardar os cartões lidos do servidor");

// In the connection's temporary schema, which lives as long as the connection: nothing
// of it reaches the table file, whose layout it leaves alone. Emptied for each sync.
void CreateReadCardsTable(const ContactDb& db)
{
    db.Execute("CREATE TEMP TABLE IF NOT EXISTS sincronia_lidos (href TEXT PRIMARY KEY, etag TEXT NOT NULL,"
               " cartao BLOB NOT NULL);"
               "DELETE FROM temp.sincronia_lidos;",
               kAction);
}

}  // namespace

ServerCards::ServerCards(const ContactDb& db) : db_(db)
{
    // The table has to exist before the statements below are made, since SQLite resolves table
    // names when it prepares them.
    CreateReadCardsTable(db_);
    find_.emplace(db_.Handle(), "SELECT cartao FROM temp.sincronia_lidos WHERE href = ?1");
    put_.emplace(db_.Handle(), "INSERT OR REPLACE INTO temp.sincronia_lidos (href, etag, cartao) VALUES (?1, ?2, ?3)");
    // A link at another ETag, or one with no text, selects no row: the statement then ends well
    // having inserted nothing, which Take reports as false.
    takeLinked_.emplace(db_.Handle(),
                        "INSERT OR REPLACE INTO temp.sincronia_lidos (href, etag, cartao) SELECT href, etag, cartao"
                        " FROM main.sincronia_vinculos WHERE href = ?1 AND etag = ?2 AND length(cartao) > 0");
    takeListed_.emplace(db_.Handle(),
                        "INSERT OR REPLACE INTO temp.sincronia_lidos (href, etag, cartao) SELECT href, etag, cartao"
                        " FROM main.sincronia_listagem WHERE href = ?1 AND etag = ?2 AND length(cartao) > 0");
}

QByteArray ServerCards::Etag(const QByteArray& href) const
{
    const auto found = etags_.find(href);
    return found == etags_.end() ? QByteArray() : found->second;
}

std::optional<ListedCard> ServerCards::Find(const QByteArray& href) const
{
    const auto found = etags_.find(href);
    if (found == etags_.end())
        return std::nullopt;
    Statement& select = *find_;
    select.Bind(1, QString::fromUtf8(href));
    // A href in the map should have its row, so finding none is a failure here and not an absent
    // card.
    if (!select.Step())
        db_.Fail(QStringLiteral("Não foi possível ler um cartão lido do servidor"), select.Result());
    const ListedCard card{found->second, select.Blob(0)};
    select.Reset();
    return card;
}

ListedCard ServerCards::At(const QByteArray& href) const
{
    const std::optional<ListedCard> card = Find(href);
    return card ? *card : ListedCard{};
}

void ServerCards::Put(const QByteArray& href, const ListedCard& card)
{
    Statement& save = *put_;
    save.Bind(1, QString::fromUtf8(href)).Bind(2, QString::fromUtf8(card.etag)).BindBlob(3, card.card);
    save.Step();
    if (save.Result() != SQLITE_DONE)
        db_.Fail(kAction, save.Result());
    save.Reset();
    etags_[href] = card.etag;
}

bool ServerCards::TakeLinked(const QByteArray& href, const QByteArray& etag)
{
    return Take(*takeLinked_, href, etag);
}

bool ServerCards::TakeListed(const QByteArray& href, const QByteArray& etag)
{
    return Take(*takeListed_, href, etag);
}

void ServerCards::CompareWithLinks()
{
    Statement same(db_.Handle(), "SELECT lido.href FROM temp.sincronia_lidos AS lido JOIN main.sincronia_vinculos AS"
                                 " vinculo ON vinculo.href = lido.href AND vinculo.cartao = lido.cartao");
    // Emptied first, so that a card whose text changed since an earlier comparison does not stay
    // noted as the same.
    sameAsLinks_.clear();
    while (same.Step())
        sameAsLinks_.insert(same.Text(0).toUtf8());
    // Step gives false at the end of the rows and on an error alike; only the result tells a whole
    // set from one cut short.
    if (same.Result() != SQLITE_DONE)
        db_.Fail(QStringLiteral("Não foi possível comparar os cartões lidos com os vínculos"), same.Result());
}

void ServerCards::InOneStep(const std::function<void()>& work) const
{
    db_.InSavepoint("lidos", kAction, work);
}

bool ServerCards::Take(Statement& take, const QByteArray& href, const QByteArray& etag)
{
    take.Bind(1, QString::fromUtf8(href)).Bind(2, QString::fromUtf8(etag));
    take.Step();
    if (take.Result() != SQLITE_DONE)
        db_.Fail(kAction, take.Result());
    take.Reset();
    // Counts the rows of the INSERT just run. A link kept at ETag "a" and asked for at "b" gives
    // 0, and the map stays as it was.
    if (sqlite3_changes(db_.Handle()) == 0)
        return false;
    etags_[href] = etag;
    return true;
}
