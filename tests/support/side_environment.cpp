/*
 * Starts from the test's own environment, so whatever is not overridden here carries over to the
 * program.
 */
#include "side_environment.h"

#include <QDir>

QProcessEnvironment SideEnvironment(const QString& side)
{
    // mkpath makes `side` itself too, and succeeds when the folder is already there.
    QDir().mkpath(side + QStringLiteral("/tmp"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), side);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), side + QStringLiteral("/dados"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), side + QStringLiteral("/config"));
    environment.insert(QStringLiteral("TMPDIR"), side + QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}
