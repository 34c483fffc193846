#include "sync_error.h"

#include "dav_client.h"

namespace {

// What a server's precondition means to the user; the name itself where it is unknown.
QString ConditionText(const QByteArray& condition)
{
    if (condition == "no-uid-conflict")
        return QStringLiteral("o catálogo já tem outro cartão com o mesmo UID");
    if (condition == "valid-address-data" || condition == "supported-address-data")
        return QStringLiteral("o servidor não aceita o cartão como ele está");
    if (condition == "max-resource-size")
        return QStringLiteral("o cartão passa do tamanho que o servidor aceita");
    return QStringLiteral("o servidor exige a condição %1").arg(QString::fromUtf8(condition));
}

}  // namespace

void Refused(const QString& what, const DavResponse& response)
{
    const int status = response.status;
    if (status == 401)
        throw SyncError(QStringLiteral("O servidor recusou o usuário ou a senha (%1)").arg(status));
    // The login was taken: the user may not do this here (another's address book, a
    // read-only one, a rule of the server's).
    if (status == 403 && response.condition.isEmpty())
        throw SyncError(
            QStringLiteral("O servidor recusou %1 a este usuário (status HTTP 403, sem permissão); a senha foi aceita")
                .arg(what));
    // The sync follows no redirect: it could lead the password to another host, and a book
    // that moved is the user's to confirm.
    if (status / 100 == 3 && !response.location.isEmpty())
        throw SyncError(QStringLiteral("O servidor mandou %1 para outro endereço, %2 (status HTTP %3); se esse for o "
                                       "catálogo, configure a sincronia de novo com quintavo-admin sync setup")
                            .arg(what, QUrl(QString::fromUtf8(response.location)).toString(QUrl::RemoveUserInfo))
                            .arg(status));
    if (!response.condition.isEmpty())
        throw SyncError(QStringLiteral("O servidor recusou %1 (status HTTP %2): %3")
                            .arg(what)
                            .arg(status)
                            .arg(ConditionText(response.condition)));
    throw SyncError(QStringLiteral("O servidor recusou %1 (status HTTP %2)").arg(what).arg(status));
}
