#pragma once

#include <QString>

#include <stdexcept>

// A failure of the sync, carrying its own Portuguese text for the user.
class SyncError : public std::runtime_error {
public:
    explicit SyncError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }

private:
    QString text_;
};

// The server answered `what` with a status the sync cannot go on from.
[[noreturn]] inline void Refused(const QString& what, int status)
{
    if (status == 401)
        throw SyncError(QStringLiteral("O servidor recusou o usuário ou a senha (%1)").arg(status));
    // The login was taken: the user may not do this here (another's address book, a
    // read-only one, a rule of the server's).
    if (status == 403)
        throw SyncError(
            QStringLiteral("O servidor recusou %1 a este usuário (status HTTP 403, sem permissão); a senha foi aceita")
                .arg(what));
    throw SyncError(QStringLiteral("O servidor recusou %1 (status HTTP %2)").arg(what).arg(status));
}
