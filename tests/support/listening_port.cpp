/*
 * Finds the port by joining two views under /proc: the socket inodes among the process's open
 * files, and the kernel's table of TCP sockets. The table covers the whole network namespace, so
 * only the inode ties a row to this process.
 */
#include "listening_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr const char* kListenState = "0A";
constexpr const char* kLoopback = "0100007F";

// The inodes of the sockets among the process's open files ("socket:[INODE]").
QSet<QByteArray> SocketInodes(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links to sockets point at no real path; QDir lists such broken links only with
    // QDir::System.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget().section(QLatin1Char('/'), -1);
        if (target.startsWith(QLatin1String("socket:[")))
            inodes.insert(target.mid(8).chopped(1).toLatin1());
    }
    return inodes;
}

}  // namespace

quint16 LoopbackListeningPort(qint64 pid)
{
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QSet<QByteArray> inodes = SocketInodes(pid);
    // "sl local_address rem_address st tx:rx tr:tm retrnsmt uid timeout inode ..."
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() < 10 || columns[3] != kListenState || !inodes.contains(columns[9]))
            continue;
        const QList<QByteArray> address = columns[1].split(':');
        // The port follows the address in hexadecimal: "0100007F:1F90" gives 8080.
        if (address.size() == 2 && address[0] == kLoopback)
            return static_cast<quint16>(address[1].toUInt(nullptr, 16));
    }
    return 0;
}
