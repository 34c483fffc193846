/*
 * Finds the hive where AppPaths puts it and writes it raw.
 */
#include "hive_fixture.h"

#include "app_paths.h"

#include <QDir>
#include <QFileInfo>

QString HiveFixture::Hive() const
{
    return AppPaths::HiveFile();
}

QString HiveFixture::HiveFolder() const
{
    return QFileInfo(Hive()).absolutePath();
}

void HiveFixture::WriteHive(const QByteArray& bytes, QFile::Permissions permissions)
{
    ASSERT_TRUE(QDir().mkpath(HiveFolder()));
    QFile file(Hive());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The rights come last, so that a hive can be made read-only after its bytes are in.
    ASSERT_TRUE(QFile::setPermissions(Hive(), permissions));
}
