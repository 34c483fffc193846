#include "sync_links.h"

#include "contact_db.h"
#include "server_cards.h"

#include <sqlite3.h>

namespace {

const QString kAction = QStringLiteral("Não foi possível gravar o vínculo da sincronia");

const QByteArray kSelectLinks =
    "SELECT identidade, href, uid, etag, cartao, pendente, " + FieldColumns() + " FROM sincronia_vinculos ORDER BY href";

const QByteArray kSaveLink = "INSERT OR REPLACE INTO sincronia_vinculos (identidade, href, uid, etag, cartao, pendente, " +
                             FieldColumns() + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, " + FieldParameters(7) + ")";

// For statements that give no row, where SQLITE_DONE is the one good end. Step is false after an
// error too, so only Result tells the two apart.
void Finish(const ContactDb& db, Statement& statement)
{
    statement.Step();
    if (statement.Result() != SQLITE_DONE)
        db.Fail(kAction, statement.Result());
}

}  // namespace

std::vector<SyncLink> SyncLinks::All() const
{
    Statement select(db_.Handle(), kSelectLinks.constData());
    std::vector<SyncLink> links;
    while (select.Step()) {
        SyncLink link;
        link.identity = select.Text(0);
        link.href = select.Text(1).toUtf8();
        link.uid = select.Text(2).toUtf8();
        link.etag = select.Text(3).toUtf8();
        link.pending = select.Int64(5) != 0;
        for (int i = 0; i < kFieldCount; ++i)
            link.base.fields[i] = select.Text(6 + i);
        links.push_back(std::move(link));
    }
    if (select.Result() != SQLITE_DONE)
        db_.Fail(QStringLiteral("Não foi possível ler os vínculos da sincronia"), select.Result());
    return links;
}

QByteArray SyncLinks::Card(const QString& identity) const
{
    if (!card_)
        card_.emplace(db_.Handle(), "SELECT cartao FROM sincronia_vinculos WHERE identidade = ?1");
    Statement& select = *card_;
    select.Reset();
    select.Bind(1, identity);
    if (select.Step()) {
        const QByteArray card = select.Blob(0);
        select.Reset();
        return card;
    }
    if (select.Result() != SQLITE_DONE)
        db_.Fail(QStringLiteral("Não foi possível ler os vínculos da sincronia"), select.Result());
    return QByteArray();
}

void SyncLinks::Save(const SyncLink& link) const
{
    Statement save(db_.Handle(), kSaveLink.constData());
    save.Bind(1, link.identity)
        .Bind(2, QString::fromUtf8(link.href))
        .Bind(3, QString::fromUtf8(link.uid))
        .Bind(4, QString::fromUtf8(link.etag))
        .BindBlob(5, link.card)
        .Bind(6, qint64(link.pending ? 1 : 0));
    for (int i = 0; i < kFieldCount; ++i)
        save.Bind(7 + i, link.base.fields[i]);
    Finish(db_, save);
}

// An identity without a link deletes no row and still ends in SQLITE_DONE, so it is no error.
void SyncLinks::Remove(const QString& identity) const
{
    Statement remove(db_.Handle(), "DELETE FROM sincronia_vinculos WHERE identidade = ?1");
    remove.Bind(1, identity);
    Finish(db_, remove);
}

void SyncLinks::RemoveAll() const
{
    // Each statement of a script would be a transaction of its own.
    db_.InSavepoint("esquecer", kAction, [this] {
        db_.Execute("DELETE FROM sincronia_vinculos; DELETE FROM sincronia_estado; DELETE FROM sincronia_listagem", kAction);
    });
}

bool SyncLinks::HoldsAny() const
{
    Statement select(db_.Handle(), "SELECT EXISTS (SELECT 1 FROM sincronia_vinculos) OR EXISTS (SELECT 1 FROM"
                                   " sincronia_estado) OR EXISTS (SELECT 1 FROM sincronia_listagem)");
    if (!select.Step())
        db_.Fail(QStringLiteral("Não foi possível ler os vínculos da sincronia"), select.Result());
    return select.Int64(0) != 0;
}

QString SyncLinks::State(const QString& key) const
{
    Statement select(db_.Handle(), "SELECT valor FROM sincronia_estado WHERE chave = ?1");
    select.Bind(1, key);
    return select.Step() ? select.Text(0) : QString();
}

void SyncLinks::SetState(const QString& key, const QString& value) const
{
    Statement save(db_.Handle(), "INSERT OR REPLACE INTO sincronia_estado (chave, valor) VALUES (?1, ?2)");
    save.Bind(1, key).Bind(2, value);
    Finish(db_, save);
}

std::map<QByteArray, QByteArray> SyncLinks::Listing() const
{
    Statement select(db_.Handle(), "SELECT href, etag FROM sincronia_listagem");
    std::map<QByteArray, QByteArray> listing;
    while (select.Step())
        listing[select.Text(0).toUtf8()] = select.Text(1).toUtf8();
    if (select.Result() != SQLITE_DONE)
        db_.Fail(QStringLiteral("Não foi possível ler a listagem da última sincronia"), select.Result());
    return listing;
}

void SyncLinks::SaveListing(const std::map<QString, QString>& state) const
{
    // Copied within the file's connection, so that the cards never pass through memory.
    const QByteArray copy = QByteArray("INSERT INTO sincronia_listagem (href, etag, cartao) SELECT lido.href, lido.etag,"
                                       " CASE WHEN vinculo.etag = lido.etag AND length(vinculo.cartao) > 0 THEN x''"
                                       " ELSE lido.cartao END FROM ") +
                            ServerCards::kTable +
                            " AS lido LEFT JOIN main.sincronia_vinculos AS vinculo ON vinculo.href = lido.href";
    db_.InSavepoint("listagem", kAction, [&] {
        db_.Execute("DELETE FROM sincronia_listagem", kAction);
        db_.Execute(copy.constData(), kAction);
        for (const auto& [key, value] : state)
            SetState(key, value);
    });
}
