#include "app_paths.h"

#include <QCoreApplication>
#include <QDir>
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

// Never taken from XDG_RUNTIME_DIR: a copy started from the desktop has it, one started
// over ssh or by cron may not, and both must meet at the same lock.
QString RuntimeFolder()
{
    return QDir::tempPath() + QStringLiteral("/quintavo-%1").arg(::getuid());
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
