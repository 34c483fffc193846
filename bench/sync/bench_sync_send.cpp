// Times a sync that sends new contacts to a WebDAV peer answering at once (the scripted
// peer of the tests, in this process), so that what is measured is the client's own
// share. Beside it, its floor: the same cards sent by the same HTTP client, one PUT after
// another, with nothing else done.
//
// Usage: bench_sync_send [--runs=N] [COUNT]   (COUNT defaults to 5000)
// The table lives in a folder under the build folder, on the disk the build is on.

#include "card_edit.h"
#include "contact_db.h"
#include "dav_client.h"
#include "scripted_dav_server.h"
#include "sync_engine.h"
#include "sync_table.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Contact Numbered(int i)
{
    Contact contact;
    contact[Field::Nome] = QStringLiteral("Contato %1").arg(i, 6, 10, QLatin1Char('0'));
    contact[Field::Fone] = QStringLiteral("11 %1-%2").arg(1000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'));
    contact[Field::IMeio] = QStringLiteral("contato%1@exemplo.com.br").arg(i);
    return contact;
}

void FillTable(const QString& folder, int count)
{
    ContactDb::Create(folder, QStringLiteral("quintavo.db"));
    const ContactDb db = ContactDb::Open(folder, QStringLiteral("quintavo.db"));
    db.InTransaction(QStringLiteral("bench"), [&] {
        const SyncTable table(db);
        for (int i = 0; i < count; ++i)
            table.Insert(Numbered(i));
    });
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimedSync(const QString& scratch, int count)
{
    const QString folder = scratch + QStringLiteral("/dados");
    FillTable(folder, count);
    ScriptedDavServer peer;
    DavClient client(peer.AddressBook(), QStringLiteral("ana"), QStringLiteral("segredo"));
    const ContactDb db = ContactDb::Open(folder, QStringLiteral("quintavo.db"));
    SyncEngine engine(client, db, scratch + QStringLiteral("/conflitos.txt"), false);
    const Clock::time_point start = Clock::now();
    engine.Read();
    engine.WriteTable();
    const SyncSummary summary = engine.Send();
    const double seconds = SecondsSince(start);
    if (summary.sent != count || static_cast<int>(peer.Cards().size()) != count) {
        std::fprintf(stderr, "bench_sync_send: %d sent, %zu on the peer, of %d\n", summary.sent, peer.Cards().size(), count);
        std::exit(1);
    }
    return seconds;
}

double TimedFloor(int count)
{
    std::vector<QByteArray> cards;
    for (int i = 0; i < count; ++i)
        cards.push_back(NewCard(Numbered(i), QByteArray::number(i)));
    ScriptedDavServer peer;
    DavClient client(peer.AddressBook(), QStringLiteral("ana"), QStringLiteral("segredo"));
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        client.Put(client.Collection().resolved(QUrl(QString::number(i) + QStringLiteral(".vcf"))), cards[i], {});
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    int count = 5000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else
            count = std::max(1, std::atoi(argv[i]));
    }
    std::vector<double> syncs;
    std::vector<double> floors;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir scratch(QStringLiteral(QUINTAVO_BENCH_DATA "/sync-XXXXXX"));
        syncs.push_back(TimedSync(scratch.path(), count));
        floors.push_back(TimedFloor(count));
    }
    const double sync = Median(syncs);
    const double floor = Median(floors);
    std::printf("%-46s %10s %10s %8s\n", "", "sync (s)", "piso (s)", "razão");
    std::printf("%-46s %10.2f %10.2f %8.2f\n",
                QStringLiteral("%1 contatos novos enviados ao par roteirizado").arg(count).toUtf8().constData(), sync, floor,
                sync / floor);
    std::printf("(mediana de %d rodadas; o piso: os mesmos PUT pelo mesmo cliente, sem o motor)\n", runs);
    return 0;
}
