#pragma once

#include "file_contents.h"
#include "isolated_folders.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A test's own hive: the file the registry and the settings read, in the test's own
// config folder, put there byte for byte as a test gives it.
class HiveFixture : public IsolatedFolders {
protected:
    QString Hive() const;
    QString HiveFolder() const;
    // Writes the hive with these bytes and these rights, its folder made first.
    void WriteHive(const QByteArray& bytes, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner);
};

// A recorded hive file, by its name in tests/fixtures/settings.
inline QByteArray RecordedHive(const QString& name)
{
    return FixtureFile(QStringLiteral("settings/") + name);
}
