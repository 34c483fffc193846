// Peak memory of `quintavo-admin sync` when the server's answers are large: a multiget
// of cards with big photos, and a listing padded with properties nobody asked for, each
// about 50 MB. The peer is the tests' scripted WebDAV peer, run in a process of its own
// (this program, started again with --peer), so that the sync's process holds only the
// sync. The goal: 64 MB plus the largest card the sync must hold. Beside each figure, its
// floor: the same sync of a book with one small card.
//
// Usage: bench_sync_memory [--megabytes=N]   (N defaults to 50)
// The tables live in a folder under the build folder, on the disk the build is on.

#include "scripted_dav_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qsizetype kListedCards = 2000;
constexpr qsizetype kMultigetCards = 100;  // the sync's batch: one multiget answers them all
constexpr qsizetype kSmallCard = 100;      // bytes of photo

// A card with a photo of about `bytes`, folded as vCard folds its lines.
QByteArray CardWithPhoto(int number, qsizetype bytes)
{
    QByteArray photo(bytes * 3 / 4, '\0');
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>((i * 7919 + number) & 0xff);
    const QByteArray encoded = photo.toBase64();
    QByteArray folded = "PHOTO;ENCODING=b;TYPE=JPEG:";
    for (qsizetype at = 0; at < encoded.size(); at += 74)
        folded += (at > 0 ? "\r\n " : "") + encoded.mid(at, 74);
    const QByteArray name = "Contato " + QByteArray::number(number).rightJustified(6, '0');
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + QByteArray::number(number) + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nTEL;TYPE=CELL:11 9" + QByteArray::number(10000000 + number) + "\r\n" + folded + "\r\nEND:VCARD\r\n";
}

// The peer: cards of `cardBytes` each and, with `padding`, that many bytes of a property
// of its own in each member of a listing. Says its address on a line, and serves until
// its input closes.
int RunPeer(qsizetype cards, qsizetype cardBytes, qsizetype padding)
{
    ScriptedDavServer peer;
    for (qsizetype i = 0; i < cards; ++i)
        peer.Store("/livro/" + QByteArray::number(i) + ".vcf", CardWithPhoto(static_cast<int>(i), cardBytes));
    const QByteArray filler = "<x:enchimento xmlns:x=\"urn:bench\">" + QByteArray(padding, 'x') + "</x:enchimento>";
    if (padding > 0)
        peer.SetScript([&](const ScriptedDavServer::Request& request) -> std::optional<ScriptedDavServer::Answer> {
            if (request.method == "REPORT" && request.body.contains("addressbook-multiget"))
                return std::nullopt;
            ScriptedDavServer::Answer answer = peer.Usual(request);
            answer.body.replace("<d:getetag>", filler + "<d:getetag>");
            return answer;
        });
    std::printf("%s\n", peer.AddressBook().toString().toUtf8().constData());
    std::fflush(stdout);
    QSocketNotifier closed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

struct Run {
    int status = -1;
    long peakKib = 0;
};

// Runs quintavo-admin in the folder's own home and waits for it: its status and its peak
// resident memory, as the kernel counted it.
Run Admin(const QString& home, const std::vector<std::string>& arguments, const QByteArray& input = {})
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            ::setenv(name, QFile::encodeName(home + QLatin1Char('/') + QString::fromLatin1(name)).constData(), 1);
        // No keyring: the password goes to the data folder's own file.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::vector<char*> argv{const_cast<char*>(QUINTAVO_ADMIN)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(QUINTAVO_ADMIN, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    if (!input.isEmpty() && ::write(pipeFds[1], input.constData(), static_cast<size_t>(input.size())) < 0)
        std::exit(1);
    ::close(pipeFds[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, usage.ru_maxrss};
}

// The peak of one first sync against a peer serving these cards.
long SyncPeakKib(qsizetype cards, qsizetype cardBytes, qsizetype padding)
{
    QProcess peer;
    peer.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--peer"), QString::number(cards), QString::number(cardBytes), QString::number(padding)});
    if (!peer.waitForStarted() || !peer.waitForReadyRead(600000)) {
        std::fprintf(stderr, "bench_sync_memory: the peer did not start\n");
        std::exit(1);
    }
    const std::string url = peer.readLine().trimmed().toStdString();
    QTemporaryDir scratch(QStringLiteral(QUINTAVO_BENCH_DATA "/memoria-XXXXXX"));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
        QDir().mkpath(scratch.path() + QLatin1Char('/') + QString::fromLatin1(name));
    QFile::setPermissions(scratch.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const bool ready = Admin(scratch.path(), {"init"}).status == 0 &&
                       Admin(scratch.path(), {"sync", "setup", url, "--user", "ana"}, "segredo\n").status == 0;
    const Run sync = Admin(scratch.path(), {"sync"});
    peer.closeWriteChannel();
    peer.waitForFinished(60000);
    if (!ready || sync.status != 0) {
        std::fprintf(stderr, "bench_sync_memory: the sync failed (status %d)\n", sync.status);
        std::exit(1);
    }
    return sync.peakKib;
}

double Megabytes(double kib)
{
    return kib / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--peer") == 0)
        return RunPeer(std::atoll(argv[2]), std::atoll(argv[3]), std::atoll(argv[4]));
    qsizetype megabytes = 50;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            megabytes = std::max(1LL, std::atoll(argv[i] + 12));
    const qsizetype answer = megabytes * 1024 * 1024;
    const qsizetype photoCard = answer / kMultigetCards;
    const qsizetype padding = answer / kListedCards;

    const long floor = SyncPeakKib(1, kSmallCard, 0);
    const long multiget = SyncPeakKib(kMultigetCards, photoCard, 0);
    const long listing = SyncPeakKib(kListedCards, kSmallCard, padding);
    std::printf("%-58s %10s %10s %10s\n", "", "pico (MB)", "piso (MB)", "meta (MB)");
    const auto row = [&](const QString& what, long peak, qsizetype largest) {
        std::printf("%-58s %10.1f %10.1f %10.1f\n", what.toUtf8().constData(), Megabytes(peak), Megabytes(floor),
                    64 + largest / 1048576.0);
    };
    row(QStringLiteral("multiget de %1 MB: %2 cartões com foto").arg(megabytes).arg(kMultigetCards), multiget,
        CardWithPhoto(0, photoCard).size());
    row(QStringLiteral("listagem de %1 MB: %2 cartões, propriedades a mais").arg(megabytes).arg(kListedCards), listing,
        CardWithPhoto(0, kSmallCard).size());
    std::printf("(pico: o maior uso de memória residente de quintavo-admin sync; piso: a mesma sincronia de um cartão)\n");
    return 0;
}
