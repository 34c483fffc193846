/*
 * Points the desktop's folder variables at subfolders of one temporary folder while a test runs.
 * SetUp saves the old values before it changes one, and TearDown restores them from the same map.
 * The accessors only join a name to the root, so their names must match the subfolders that SetUp
 * makes.
 */
#include "isolated_folders.h"

#include <QDir>
#include <QFile>

namespace {
const char* const kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
}

void IsolatedFolders::SetUp()
{
    ASSERT_TRUE(root_.isValid());
    for (const char* name : kVariables)
        saved_[name] = qgetenv(name);
    for (const QString& sub :
         {QStringLiteral("data"), QStringLiteral("config"), QStringLiteral("runtime"), QStringLiteral("scratch")})
        ASSERT_TRUE(QDir(root_.path()).mkpath(sub));
    // The XDG base directory specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", RuntimeDir().toLocal8Bit());
}

void IsolatedFolders::TearDown()
{
    for (const auto& [name, value] : saved_) {
        // An unset variable was saved as an empty value, so an empty one is unset here.
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString IsolatedFolders::DataHome() const
{
    return root_.path() + QStringLiteral("/data");
}
QString IsolatedFolders::ConfigHome() const
{
    return root_.path() + QStringLiteral("/config");
}
QString IsolatedFolders::RuntimeDir() const
{
    return root_.path() + QStringLiteral("/runtime");
}
QString IsolatedFolders::Scratch() const
{
    return root_.path() + QStringLiteral("/scratch");
}

QString IsolatedFolders::ScratchFile(const QString& name, const QByteArray& content) const
{
    const QString path = Scratch() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}
