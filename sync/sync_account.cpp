/*
 * Keeps the single sync account: its URL, user, certificate fingerprint and kind of password store
 * are values of one registry key, while the password itself goes to the session's keyring or,
 * where none runs, to a file. Save chooses the store and records it in the key, and from then on
 * the account that Load gives back leads the other calls to that store, whatever runs by then.
 * Keyring jobs are asynchronous, so they are run to their end in a local event loop, after a check
 * that the keyring is not locked. Failures reach the caller as SyncError.
 */
#include "sync_account.h"

#include "app_paths.h"
#include "private_files.h"
#include "registry.h"
#include "store_error.h"
#include "sync_error.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SyncAccounts {

namespace {

const QString kKey = QStringLiteral("\\SOFTWARE\\Quintavo 1.0 Sincronia");
const QString kService = QStringLiteral("Quintavo Prontix sincronia");
constexpr int kKeyringTimeoutMs = 30 * 1000;
constexpr int kKeyringQuestionMs = 10 * 1000;
const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");

// The entry's name is the user, "@" and the URL as text, so it is found again only with the same
// spelling: the same collection with and without its final slash gives two entries.
QString KeyringEntry(const QUrl& collection, const QString& user)
{
    return user + QLatin1Char('@') + collection.toString();
}

// Names are not resolved: apart from "localhost", only a literal address such as ::1 counts,
// because any other name gives a null QHostAddress, which is not loopback.
bool IsLoopback(const QString& host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// A keyring runs when the session bus has the Secret Service, running or ready to start.
// Checked first, so that a session without one never starts a bus or waits for one.
bool KeyringRuns()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* names = bus.interface();
    return names->isServiceRegistered(kSecretsService).value() ||
           names->activatableServiceNames().value().contains(kSecretsService);
}

QDBusMessage AskSecretsService(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments)
{
    QDBusMessage question = QDBusMessage::createMethodCall(kSecretsService, path, interface, method);
    question.setArguments(arguments);
    // Waits 10 * 1000 ms at most. A timeout or a bus error comes back as a message of another type
    // than ReplyMessage, which is why the callers check the type before the arguments.
    return QDBusConnection::sessionBus().call(question, QDBus::Block, kKeyringQuestionMs);
}

// Whether the default collection, where the password is kept, is locked. A keyring job on
// a locked one would have the Secret Service prompt for its password, and the sync runs
// from a timer with no one to answer; the command stops instead.
bool KeyringLocked()
{
    const QDBusMessage alias =
        AskSecretsService(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                          QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    // No usable answer counts as not locked: this check only holds back a prompt, and the keyring
    // job that follows reports its own error.
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    const QString collection = alias.arguments().constFirst().value<QDBusObjectPath>().path();
    // The Secret Service answers "/" for an alias that no collection has.
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return false;
    const QDBusMessage locked =
        AskSecretsService(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // The reply of Properties.Get wraps the value in a D-Bus variant, so it is unwrapped before it
    // is read as a boolean.
    return locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty() &&
           locked.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void RequireUnlockedKeyring()
{
    if (KeyringLocked())
        throw SyncError(QStringLiteral("O chaveiro da sessão está trancado; destranque-o e rode o comando de novo "
                                       "(nada foi guardado fora dele)"));
}

// Runs a keyring job to its end, bounded in time; its error, or NoError.
QKeychain::Error RunJob(QKeychain::Job& job, QString& errorText)
{
    // The callers hold the job on their stack and read it after this returns; a job deleting
    // itself would free memory that is not its own.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // The loop is the timer's context, so a job that ends first takes the pending timeout away
    // with the loop.
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). Its quit() then reached a loop not yet running, which has
    // no effect, and exec() would sit there until the timeout.
    if (!done)
        loop.exec();
    // The loop ends by the job or by the timer, and only `done` tells which. After a timeout the
    // job's own error is not set, so one is made up here.
    if (!done) {
        errorText = QStringLiteral("o chaveiro não respondeu a tempo");
        return QKeychain::OtherError;
    }
    errorText = job.errorString();
    return job.error();
}

[[noreturn]] void KeyringFailed(const QString& errorText)
{
    throw SyncError(QStringLiteral("O chaveiro da sessão recusou a senha (%1); nada foi guardado fora dele").arg(errorText));
}

[[noreturn]] void SecretFailed(const char* what, const QString& why)
{
    throw SyncError(QStringLiteral("Não foi possível %1 a senha em %2: %3").arg(QLatin1String(what), SecretFile(), why));
}

// The password, written to a new file beside its place and readable by its owner only. It
// takes its place (CommitSecretFile) only once the hive names it, so that a hive that
// cannot be written leaves no password behind.
QByteArray WriteSecretTemporary(const QString& password)
{
    const QString folder = QFileInfo(SecretFile()).absolutePath();
    if (!PrivateFiles::MakePrivateFolder(folder))
        SecretFailed("gravar", SystemErrorText(errno));
    // The folder is checked before any byte of the password is written into it.
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(folder))
        SecretFailed("gravar", *distrust);
    // Beside the final file, and so on the same file system, which rename() needs to replace that
    // file in one step.
    const QByteArray temporary = QFile::encodeName(SecretFile() + QStringLiteral(".novo"));
    ::unlink(temporary.constData());
    // O_EXCL refuses a name that already exists, a symbolic link included, and the mode is given
    // at creation, so there is no moment when others could open the file.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        SecretFailed("gravar", SystemErrorText(errno));
    const QByteArray bytes = password.toUtf8();
    // A write of fewer bytes than asked counts as failed. The fsync comes before the rename, so
    // that a crash does not leave the final name on a file whose bytes never reached the disk.
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    // Kept at once, since close() and unlink() may change errno before it is reported.
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        SecretFailed("gravar", SystemErrorText(error));
    }
    return temporary;
}

void CommitSecretFile(const QByteArray& temporary)
{
    // Replaces a former file in one step: a reader finds the old password or the new one, never
    // half of one.
    if (::rename(temporary.constData(), QFile::encodeName(SecretFile()).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        SecretFailed("gravar", SystemErrorText(error));
    }
}

// Read only from a file that is the user's alone, in a folder that is.
QString ReadSecretFile()
{
    const QString path = SecretFile();
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(QFileInfo(path).absolutePath()))
        SecretFailed("ler", *distrust);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        SecretFailed("ler", SystemErrorText(errno));
    QFile file;
    // From here the QFile owns the descriptor and closes it on every way out, the exception below
    // included.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Checked on the open descriptor, not by path again, so that the file checked is the very one
    // that is read.
    if (const std::optional<QString> distrust = PrivateFiles::Distrust(fd, path))
        SecretFailed("ler", *distrust);
    return QString::fromUtf8(file.readAll());
}

// Why the hive could not be used, as the registry found it.
QString HiveProblem(const TRegistry& registry)
{
    const std::optional<RegistryFailure>& failure = registry.LastFailure();
    if (!failure)
        return QStringLiteral("motivo desconhecido");
    // A reason for distrust says more than the system's error, so it goes first.
    if (!failure->distrust.isEmpty())
        return failure->distrust;
    const QString reason = SystemErrorText(failure->error);
    // HiveFailed already names the hive file; the path is added only when the failure lies
    // elsewhere, as in a folder above it.
    return failure->path == AppPaths::HiveFile() ? reason : QStringLiteral("%1 (%2)").arg(reason, failure->path);
}

[[noreturn]] void HiveFailed(const char* what, const TRegistry& registry)
{
    throw SyncError(QStringLiteral("Não foi possível %1 a configuração da sincronia em %2: %3")
                        .arg(QLatin1String(what), AppPaths::HiveFile(), HiveProblem(registry)));
}

// `store` is "arquivo" or "chaveiro", the words Load turns back into a SecretStore.
void WriteHive(const QString& url, const QString& user, const QString& fingerprint, const QString& store)
{
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    registry.SetLazyWrite(false);
    if (!registry.OpenKey(kKey, true))
        HiveFailed("gravar", registry);
    registry.WriteString(QStringLiteral("URL"), url);
    registry.WriteString(QStringLiteral("Usuario"), user);
    registry.WriteString(QStringLiteral("Certificado"), fingerprint);
    registry.WriteString(QStringLiteral("Senha"), store);
    if (!registry.CloseKey())
        HiveFailed("gravar", registry);
}

void DeleteHiveKey()
{
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    registry.SetLazyWrite(false);
    if (!registry.DeleteKey(kKey))
        HiveFailed("apagar", registry);
}

// After a hive that could not be written: the entry just stored goes again, unless the
// account set up before uses it, which then keeps the password the server just accepted.
void TakeBackKeyringEntry(const std::optional<SyncAccount>& previous, const QUrl& collection, const QString& user)
{
    // With the same user and URL, the write replaced the password in the entry the former account
    // still uses, so it stays. Where the user went from "ana" to "bia", the entry of "bia" is
    // deleted and that of "ana" was never touched.
    if (previous && previous->store == SecretStore::Keyring &&
        KeyringEntry(previous->collection, previous->user) == KeyringEntry(collection, user))
        return;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(KeyringEntry(collection, user));
    QString errorText;
    // The outcome is left unread: Save goes on to rethrow the hive's error, which is the one to be
    // shown.
    RunJob(job, errorText);
}

// The password is kept in the file where no keyring runs; the file takes its place once
// the hive names it.
void SaveWithFile(const QUrl& collection, const QString& user, const QString& fingerprint, const QString& password)
{
    const QByteArray temporary = WriteSecretTemporary(password);
    try {
        // Between the two steps on the file: when this throws, the password file of a former
        // account is still as it was, and only the temporary has to go.
        WriteHive(collection.toString(), user, fingerprint, QStringLiteral("arquivo"));
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
    CommitSecretFile(temporary);
}

int DefaultPort(const QUrl& url)
{
    // Used for URLs that name no port, so that an https one compares equal to the same one with
    // :443.
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Resolved as a reference, which removes the dot segments (RFC 3986, 5.2.4): Qt 6.4's
// NormalizePathSegments leaves "a/./b/../c" as "a//c".
QString BookPath(const QUrl& url)
{
    // Kept percent-encoded throughout, so that an encoded slash (%2F) inside a name is not taken
    // for a separator.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // For example, "/dav/./ana/../livro" gets its final slash and resolves to "/dav/livro/"; an
    // empty path becomes "/".
    QUrl reference;
    reference.setPath(path, QUrl::StrictMode);
    return url.resolved(reference).path(QUrl::FullyEncoded);
}

}  // namespace

// Gives the first problem found, or nothing for a URL that can be used. The order matters: http to
// loopback is let through before http is refused in general, which leaves the last message for the
// other schemes.
std::optional<QString> UrlProblem(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("a URL do catálogo não é válida");
    // The URL is written whole to the hive and into the keyring entry's name, where a password
    // inside it would be in plain sight.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("a URL não pode levar usuário ou senha; dê o usuário com --user");
    if (url.scheme() == QLatin1String("https"))
        return std::nullopt;
    if (url.scheme() == QLatin1String("http") && IsLoopback(url.host()))
        return std::nullopt;
    if (url.scheme() == QLatin1String("http"))
        return QStringLiteral("http:// só é aceito para este computador (loopback); use https://");
    return QStringLiteral("a URL precisa começar por https://");
}

// Compares what the URLs lead to, not their text: scheme and host without regard to case, the port
// with its default filled in, the path normalized but case-sensitive. User, query and fragment do
// not count.
bool SameAddressBook(const QUrl& one, const QUrl& other)
{
    return one.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
           one.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
           one.port(DefaultPort(one)) == other.port(DefaultPort(other)) && BookPath(one) == BookPath(other);
}

std::optional<SyncAccount> Load()
{
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(kKey, false)) {
        // The key fails to open both when it is not there and when the hive cannot be used. Only
        // the first means that no account is set up; the second raises, so that it is not mistaken
        // for it.
        if (registry.LastFailure())
            HiveFailed("usar", registry);
        return std::nullopt;
    }
    const QString url = registry.ReadString(QStringLiteral("URL")).value_or(QString());
    const QString user = registry.ReadString(QStringLiteral("Usuario")).value_or(QString());
    const QString store = registry.ReadString(QStringLiteral("Senha")).value_or(QString());
    const QString fingerprint = registry.ReadString(QStringLiteral("Certificado")).value_or(QString());
    registry.CloseKey();
    if (url.isEmpty())
        return std::nullopt;
    // Any value but "arquivo", a missing one included, reads as the keyring.
    return SyncAccount{QUrl(url), user, fingerprint,
                       store == QLatin1String("arquivo") ? SecretStore::File : SecretStore::Keyring};
}

SecretStore Save(const QUrl& collection, const QString& user, const QString& fingerprint, const QString& password)
{
    // A hive that cannot be used refuses the account before the password is kept anywhere.
    const std::optional<SyncAccount> previous = Load();
    // Decided by what runs now, not by the former account's store, so setting up the same account
    // again may move it from one store to the other.
    if (!KeyringRuns()) {
        SaveWithFile(collection, user, fingerprint, password);
        return SecretStore::File;
    }
    RequireUnlockedKeyring();
    QKeychain::WritePasswordJob job(kService);
    job.setKey(KeyringEntry(collection, user));
    job.setTextData(password);
    // Without this, QtKeychain could be allowed to fall back to plain-text settings where it finds
    // no keyring; the job has to fail instead.
    job.setInsecureFallback(false);
    QString errorText;
    const QKeychain::Error error = RunJob(job, errorText);
    if (error != QKeychain::NoError)
        KeyringFailed(errorText);
    try {
        // Written only once the keyring has accepted the password, so that the key does not name
        // an entry that was not stored.
        WriteHive(collection.toString(), user, fingerprint, QStringLiteral("chaveiro"));
    } catch (...) {
        TakeBackKeyringEntry(previous, collection, user);
        throw;
    }
    return SecretStore::Keyring;
}

// Lets a caller find a locked keyring ahead of Save. Without a keyring it passes, as Save then
// uses the file, whose folder is not checked here.
void RequireSaveReachable()
{
    if (KeyringRuns())
        RequireUnlockedKeyring();
}

QString Password(const SyncAccount& account)
{
    // The account's recorded store decides, not whether a keyring runs: a password kept in the
    // file is still read from there after a keyring appears.
    if (account.store == SecretStore::File)
        return ReadSecretFile();
    RequireUnlockedKeyring();
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(KeyringEntry(account.collection, account.user));
    job.setInsecureFallback(false);
    QString errorText;
    if (RunJob(job, errorText) != QKeychain::NoError)
        KeyringFailed(errorText);
    return job.textData();
}

// Looks only at the keyring's lock. For an account kept in the file it passes, and a missing or
// distrusted file shows only when Password reads it.
void RequirePasswordReachable(const SyncAccount& account)
{
    if (account.store == SecretStore::Keyring)
        RequireUnlockedKeyring();
}

void ForgetPassword(const SyncAccount& account)
{
    if (account.store == SecretStore::File) {
        // A file already gone counts as forgotten, as does a missing keyring entry below, so that
        // a removal cut short can be run again.
        if (QFile::exists(SecretFile()) && !QFile::remove(SecretFile()))
            throw SyncError(QStringLiteral("Não foi possível apagar a senha em %1").arg(SecretFile()));
    } else {
        RequireUnlockedKeyring();
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(KeyringEntry(account.collection, account.user));
        QString errorText;
        const QKeychain::Error error = RunJob(job, errorText);
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            KeyringFailed(errorText);
    }
}

// Leaves the password where it is. ForgetPassword needs the account's store, URL and user to find
// it, so the account has to be loaded before this key goes.
void ForgetAccount()
{
    DeleteHiveKey();
}

QString SecretFile()
{
    // One path whatever the account, so a password saved here replaces that of the account before
    // it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quintavo/sincronia.senha");
}

}  // namespace SyncAccounts
