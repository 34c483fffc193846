#include "app_paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <unistd.h>

namespace AppPaths {

QString AliasFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quintavo");
}

QString TableFile()
{
    return AliasFolder() + QStringLiteral("/quintavo.db");
}

QString HiveFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quintavo/system.reg");
}

// Never taken from the environment (XDG_RUNTIME_DIR, TMPDIR): a copy started from the
// desktop has one, a copy started over ssh or by cron may have another or none, and all
// of them must meet at the same lock.
QString LockFolder()
{
    return QStringLiteral("/tmp/quintavo-%1").arg(::getuid());
}

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString& fileName)
{
    return ProgramFolder() + QLatin1Char('/') + fileName;
}

}  // namespace AppPaths
