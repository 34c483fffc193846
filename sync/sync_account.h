#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the sync's password is kept.
enum class SecretStore { Keyring, File };

// The server account the sync uses. The URL and the user live in the hive, under a key
// of their own beside the program's; the password in the desktop's keyring (Secret
// Service), or, where no keyring runs, in a file only the user can read. The password
// never goes to the hive, a message or a command line.
struct SyncAccount {
    QUrl collection;
    QString user;
    QString fingerprint;  // of a certificate accepted by the user; empty for none
    SecretStore store = SecretStore::Keyring;
};

namespace SyncAccounts {

// Why a collection URL cannot be used; none when it can. Plain http only to a loopback
// address, and never with a user or a password inside it.
std::optional<QString> UrlProblem(const QUrl& url);
// Whether two collection URLs name one address book: the scheme and the host without
// regard to case, a missing port as the scheme's own, the path with its dot segments
// resolved and with or without its trailing slash. Whatever else differs (a user, a
// query) names no other book.
bool SameAddressBook(const QUrl& one, const QUrl& other);

// The account set up; none when there is none. Raises SyncError, saying why, when the hive
// cannot be read or is not the user's alone (another user owns it or its folder, or
// group or others may write either).
std::optional<SyncAccount> Load();
// Keeps the account and its password: in the keyring, or in the file where no keyring
// runs; gives where it went. A keyring that refuses (locked, denied) raises SyncError, and
// so does a hive that cannot be used or written, which leaves no password behind.
SecretStore Save(const QUrl& collection, const QString& user, const QString& fingerprint, const QString& password);
// Raises SyncError where Save would meet a locked keyring: asked before what must come
// before the save is changed.
void RequireSaveReachable();
// Raises SyncError where the password's file cannot be read or is not the user's alone.
QString Password(const SyncAccount& account);
// Raises SyncError where the keyring that holds the account's password is locked: asked
// before anything of the account is forgotten.
void RequirePasswordReachable(const SyncAccount& account);
// Removes the account's password; raises SyncError, removing nothing, where the keyring
// is locked or refuses.
void ForgetPassword(const SyncAccount& account);
// Removes the account from the hive.
void ForgetAccount();

// The file that holds the password where no keyring runs.
QString SecretFile();

}  // namespace SyncAccounts
