/*
 * Looks up the modem's serial line afresh in the registry on every call.
 */
#include "modem_setting.h"

#include "quintavo_settings.h"
#include "registry.h"

QString ConfiguredModem()
{
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(QString::fromLatin1(kSettingsKey), false))
        return {};
    const std::optional<QString> modem = registry.ReadString(QStringLiteral("Modem"));
    registry.CloseKey();
    // A value of blanks alone trims to empty.
    return modem.value_or(QString()).trimmed();
}
