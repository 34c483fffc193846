#include "sync_command.h"

#include "app_paths.h"
#include "contact_db.h"
#include "address_book_discovery.h"
#include "dav_client.h"
#include "instance_lock.h"
#include "backup_command.h"
#include "multistatus.h"
#include "server_listing.h"
#include "store_error.h"
#include "sync_account.h"
#include "sync_engine.h"
#include "sync_error.h"
#include "sync_links.h"
#include "sync_table.h"

#include <QFile>

#include <iostream>
#include <pwd.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The program's own single-instance lock: held, the table may be written.
const QString kProgramLock = QStringLiteral("NorvaleQuintavo19990406");
// A name of its own, so that an open program does not turn a sync away; the program's lock is
// tried separately, just for writing the table.
const QString kSyncLock = QStringLiteral("QuintavoSincronia");

QString LoginName()
{
    // The entry belongs to the C library and a later lookup may overwrite it, so the name is
    // copied at once. A user with no entry gives an empty string.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A line of the standard input; on a terminal, asked for and read without echo.
QString ReadPassword(const SyncSetupRequest& request, QTextStream& err)
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    // The echo goes off before the prompt shows, so that nothing typed after it is echoed
    // or thrown away by the flush.
    if (terminal) {
        ::tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        err << "Senha de " << request.user << " em " << QUrl(request.url).host() << ": ";
        err.flush();
    }
    std::string line;
    std::getline(std::cin, line);
    // The Enter typed was not echoed: the line ends here, before anything else is written.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
        err.flush();
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The address book to use; none, after saying why, when there is no single one.
std::optional<QUrl> ChooseAddressBook(const std::vector<QUrl>& books, const SyncSetupRequest& request, QTextStream& err)
{
    // The path may be given without its final slash: "/dav/casa" also finds "/dav/casa/", though
    // not the reverse. A path that matches nothing is an error even when the server has a single
    // book.
    if (!request.addressBook.isEmpty()) {
        for (const QUrl& book : books)
            if (book.path() == request.addressBook || book.path() == request.addressBook + QLatin1Char('/'))
                return book;
    } else if (books.size() == 1) {
        return books.front();
    }
    if (books.empty()) {
        err << "Nenhum catálogo de endereços foi encontrado em " << request.url << ".\n";
        return std::nullopt;
    }
    err << (request.addressBook.isEmpty() ? "Há vários catálogos de endereços; escolha um com --addressbook CAMINHO:\n"
                                          : "Esse catálogo não está entre os do servidor:\n");
    // Printed as paths, the form that --addressbook is compared with.
    for (const QUrl& book : books)
        err << "  " << book.path() << "\n";
    return std::nullopt;
}

std::optional<SyncAccount> RequireAccount(QTextStream& err)
{
    std::optional<SyncAccount> account = SyncAccounts::Load();
    if (!account)
        err << "A sincronia não está configurada: use quintavo-admin sync setup URL.\n";
    // When empty, the hint has already been printed, so callers only return 1.
    return account;
}

// The one source of this path: SyncNow gives it to the engine and PrintSummary shows it to the
// user, so the two must agree.
QString ConflictLog()
{
    return AppPaths::AliasFolder() + QStringLiteral("/conflitos-sincronia.txt");
}

void PrintList(QTextStream& out, const QString& title, const QStringList& lines)
{
    // An empty list prints nothing, not even its title.
    if (lines.isEmpty())
        return;
    out << title << "\n";
    for (const QString& line : lines)
        out << "  " << line << "\n";
}

void PrintSummary(const SyncSummary& summary, bool tableWritten, int requests, QTextStream& out)
{
    out << "Sincronia concluída: " << summary.brought << " trazido(s), " << summary.sent << " enviado(s), " << summary.changed
        << " alterado(s) aqui, " << summary.deleted << " excluído(s); " << requests << " pedido(s) ao servidor.\n";
    PrintList(out, QStringLiteral("Ficaram de fora:"), summary.leftOut);
    PrintList(out,
              QStringLiteral("Alterados dos dois lados (vale o servidor; o valor daqui está em ") + ConflictLog() +
                  QStringLiteral("):"),
              summary.conflicts);
    PrintList(out, QStringLiteral("Restaurados:"), summary.restored);
    if (!tableWritten)
        out << "O Quintavo está aberto: as mudanças daqui foram enviadas, mas a tabela não foi alterada; " << summary.waiting
            << " mudança(s) do servidor entram na próxima sincronia com o programa fechado.\n";
}

// The address book the table's sync state was made with: the one its last finished sync
// recorded; before any finished, the account's. Empty where neither says.
QUrl StateBook(const SyncLinks& links, const std::optional<SyncAccount>& previous)
{
    const QUrl kept = ServerListing::KeptFor(links);
    if (!kept.isEmpty())
        return kept;
    return previous ? previous->collection : QUrl();
}

// The links, the token and the listing belong to the book they were made with: met with
// another book, whose listing lacks their cards, a sync would read those as deleted there
// and delete the contacts here, or take them as cards already sent. They go, all in one
// transaction, before the account names the new book: a setup cut short between the two
// leaves the old account without links, from which a sync starts afresh, as a first one
// does. Gives the book whose state went (empty where none says which it was); none where
// nothing went.
std::optional<QUrl> ForgetStateOfAnotherBook(const QUrl& book, const std::optional<SyncAccount>& previous)
{
    if (!QFile::exists(AppPaths::TableFile()))
        return std::nullopt;
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const SyncLinks links(db);
    const QUrl before = StateBook(links, previous);
    if (!links.HoldsAny() || (!before.isEmpty() && SyncAccounts::SameAddressBook(before, book)))
        return std::nullopt;
    const QString action = QStringLiteral("Os vínculos com o catálogo anterior não puderam ser desfeitos, e a sincronia "
                                          "continua como estava");
    db.RequireKnownLayout(action);
    if (const std::optional<QString> refused = db.WritesRefused())
        throw StoreError(action + QStringLiteral(": a tabela não pode ser gravada (") + *refused + QLatin1Char(')'));
    try {
        links.RemoveAll();
    } catch (const StoreError& error) {
        throw StoreError(action + QStringLiteral(": ") + error.Text());
    }
    return before;
}

// The book a finished sync recorded, where it is not the account's: a hive changed by
// hand, a setup that kept the links, or a table restored from a copy made while it was
// synced with another book. Synced with the account's book, the links' cards would read
// as deleted there: the sync stops, and a setup onto the account's book drops them.
std::optional<QUrl> BookOfOtherLinks(const SyncLinks& links, const QUrl& book)
{
    const QUrl kept = ServerListing::KeptFor(links);
    if (kept.isEmpty() || SyncAccounts::SameAddressBook(kept, book))
        return std::nullopt;
    return kept;
}

QString FormerBook(const QUrl& before)
{
    return before.isEmpty() ? QStringLiteral("Os vínculos com um catálogo anterior")
                            : QStringLiteral("Os vínculos com o catálogo anterior, %1,").arg(before.toString());
}

// The program acts on a contact by its place in the name order, so the table changes
// only while the program is closed: its lock is held for the table's one transaction and
// released at once, so that a program started after that is not turned away.
bool WriteTableUnlessTheProgramRuns(SyncEngine& engine)
{
    const ScopedNamedMutex programLock(kProgramLock);
    if (programLock.State() == InstanceLock::Failed)
        throw SyncError(QStringLiteral("Não foi possível criar a trava da sincronia em %1").arg(AppPaths::LockFolder()));
    if (programLock.State() == InstanceLock::AlreadyExists)
        return false;
    KeepCopyBeforeSyncWrites();
    engine.WriteTable();
    return true;
}

}  // namespace

int SyncSetup(const SyncSetupRequest& request, QTextStream& out, QTextStream& err)
{
    const QUrl collection(request.url, QUrl::StrictMode);
    if (const std::optional<QString> problem = SyncAccounts::UrlProblem(collection)) {
        err << "URL recusada: " << *problem << ".\n";
        return 1;
    }
    // A hive that cannot be used is refused before the password is asked for and sent.
    SyncAccounts::Load();
    SyncSetupRequest asked = request;
    if (asked.user.isEmpty())
        asked.user = LoginName();
    const QString password = ReadPassword(asked, err);
    DavClient client(collection, asked.user, password);
    client.PinCertificate(asked.fingerprint);
    const std::optional<QUrl> book = ChooseAddressBook(FindAddressBooks(client, collection), asked, err);
    if (!book)
        return 1;
    // A sync under way would go on writing the links of the book it read, and record that
    // book as its own, once the account names another.
    const ScopedNamedMutex syncLock(kSyncLock);
    if (syncLock.State() == InstanceLock::AlreadyExists) {
        err << "Uma sincronia está em andamento; rode o comando de novo quando ela terminar (nada foi alterado).\n";
        return 1;
    }
    if (syncLock.State() == InstanceLock::Failed)
        throw SyncError(QStringLiteral("Não foi possível criar a trava da sincronia em %1").arg(AppPaths::LockFolder()));
    // Whatever can refuse the account is asked before the links go; the account is read
    // again, as another setup may have changed it while this one asked the server.
    SyncAccounts::RequireSaveReachable();
    const std::optional<QUrl> forgotten = ForgetStateOfAnotherBook(*book, SyncAccounts::Load());
    SecretStore store = SecretStore::Keyring;
    try {
        store = SyncAccounts::Save(*book, asked.user, asked.fingerprint, password);
    } catch (const SyncError& error) {
        if (!forgotten)
            throw;
        err << FormerBook(*forgotten) << " foram desfeitos, mas a nova configuração não foi gravada: " << error.Text()
            << ".\n";
        return 1;
    }
    out << "Sincronia configurada com " << book->toString() << " (usuário " << asked.user << ").\n";
    if (store == SecretStore::File)
        out << "Nenhum chaveiro da sessão está disponível: a senha foi guardada em " << SyncAccounts::SecretFile()
            << ", que só você pode ler.\n";
    else
        out << "A senha foi guardada no chaveiro da sessão.\n";
    if (forgotten)
        out << FormerBook(*forgotten) << " foram desfeitos; a próxima sincronia os refaz como uma primeira: junta "
            << "contatos e cartões de mesmo nome, traz os outros cartões e envia os outros contatos.\n";
    return 0;
}

int SyncNow(bool confirmed, bool full, QTextStream& out, QTextStream& err)
{
    const InstanceLock syncLock = CreateNamedMutex(kSyncLock);
    if (syncLock == InstanceLock::AlreadyExists) {
        err << "Outra sincronia já está em andamento.\n";
        return 1;
    }
    if (syncLock == InstanceLock::Failed) {
        err << "Não foi possível criar a trava da sincronia em " << AppPaths::LockFolder() << ".\n";
        return 1;
    }
    // Read under the lock: a setup onto another book, done meanwhile, has dropped the links
    // of the one read before it.
    const std::optional<SyncAccount> account = RequireAccount(err);
    if (!account)
        return 1;
    DavClient client(account->collection, account->user, SyncAccounts::Password(*account));
    client.PinCertificate(account->fingerprint);
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    db.RequireKnownLayout(QStringLiteral("Não foi possível sincronizar"));
    // A table read without being settled has no identities to trust, and a sync always
    // writes: nothing is asked of the server.
    if (const std::optional<QString> refused = db.WritesRefused()) {
        err << "Não foi possível sincronizar: a tabela precisa ser atualizada e não pode ser gravada (" << *refused << ").\n";
        return 1;
    }
    if (const std::optional<QUrl> other = BookOfOtherLinks(SyncLinks(db), account->collection)) {
        err << "Os vínculos da tabela são do catálogo " << other->toString() << ", não do configurado, "
            << account->collection.toString() << "; nada foi alterado. Rode de novo quintavo-admin sync setup "
            << account->collection.toString() << ": ele desfaz esses vínculos, e a sincronia seguinte é como uma primeira.\n";
        return 1;
    }
    SyncEngine engine(client, db, ConflictLog(), confirmed);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    if (terminal)
        engine.SetProgress([&](const QString& stage, int done, int total) {
            err << "\r\033[K" << stage << ": " << done << " de " << total;
            err.flush();
        });
    engine.Read(full ? ServerListing::Reading::Full : ServerListing::Reading::Changes);
    const bool tableWritten = WriteTableUnlessTheProgramRuns(engine);
    const SyncSummary summary = engine.Send();
    if (terminal) {
        err << "\r\033[K";
        err.flush();
    }
    PrintSummary(summary, tableWritten, client.RequestCount(), out);
    return 0;
}

// Uses only the local table and its links and creates no client, so changes waiting on the server
// are not counted.
int SyncStatus(QTextStream& out, QTextStream& err)
{
    const std::optional<SyncAccount> account = RequireAccount(err);
    if (!account)
        return 1;
    const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
    const SyncLinks links(db);
    // A working copy: contacts that have a link are taken out of it below, so those left at the
    // end have none.
    std::map<QString, Contact> contacts = SyncTable(db).Contacts();
    int pending = 0;
    for (const SyncLink& link : links.All()) {
        const auto contact = contacts.find(link.identity);
        // A link counts once at most: its contact is gone, it is marked pending, or the contact
        // differs from the link's base. The test for end() comes first because the last one
        // dereferences the iterator.
        pending += contact == contacts.end() || link.pending || contact->second != link.base ? 1 : 0;
        if (contact != contacts.end())
            contacts.erase(contact);
    }
    // Contacts without a link are added. With 5 contacts and 4 links, one link's contact deleted
    // and another's changed, the links give 2, the 2 unlinked contacts remain, and the total is 4.
    pending += static_cast<int>(contacts.size());
    const QString last = links.State(QStringLiteral("ultima"));
    out << "Servidor: " << account->collection.toString() << " (usuário " << account->user << ")\n"
        << "Última sincronia: " << (last.isEmpty() ? QStringLiteral("nenhuma") : last) << "\n"
        << "Mudanças daqui a enviar: " << pending << "\n";
    return 0;
}

int SyncForget(QTextStream& out, QTextStream& err)
{
    const std::optional<SyncAccount> account = RequireAccount(err);
    if (!account)
        return 1;
    // Each step that fails leaves what a sync or another forget can go on from: a locked
    // keyring, before anything goes; the links, before the account, since links outliving
    // their account would meet the next account's book and read its absent cards as
    // deletions; the account, before the password, which an account still set up needs.
    SyncAccounts::RequirePasswordReachable(*account);
    if (QFile::exists(AppPaths::TableFile())) {
        const ContactDb db = ContactDb::Open(AppPaths::AliasFolder(), QStringLiteral("quintavo.db"));
        SyncLinks(db).RemoveAll();
    }
    SyncAccounts::ForgetAccount();
    try {
        SyncAccounts::ForgetPassword(*account);
    } catch (const SyncError& error) {
        err << "A sincronia com " << account->collection.toString()
            << " foi desfeita, mas a senha não pôde ser apagada: " << error.Text() << ".\n";
        return 1;
    }
    out << "A sincronia com " << account->collection.toString()
        << " foi desfeita: vínculos e senha removidos; os contatos ficaram na tabela.\n";
    return 0;
}
