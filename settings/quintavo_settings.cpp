#include "quintavo_settings.h"

#include "app_paths.h"
#include "code_points.h"
#include "log_categories.h"
#include "quintavo_dialing.h"
#include "registry.h"

QString SMTPServer;
QString ExtLineNumber;
QString ONome;
QString OIMeio;
QString Disca;

namespace {

const QString kTone = QStringLiteral("T");
const QString kPulse = QStringLiteral("P");

QString WholeText(const QString& text)
{
    return text;
}

QString FirstCharacter(const QString& text)
{
    return KeepFirstCharacters(text, 1);
}

// The settings in the order in which they are read and written.
struct Setting {
    const char* valueName;
    QString* variable;
    const char* unreadableDefault;
    const char* keyMissingDefault;
    // What the setting keeps of a text read for it.
    QString (*kept)(const QString& text);
};

const Setting kSettings[] = {
    {"SMTPServer", &SMTPServer, kDefaultSMTPServer, kDefaultSMTPServer, WholeText},
    {"ExtLineNumber", &ExtLineNumber, "", "", OutsideLine},
    {"ONome", &ONome, kDefaultONome, kDefaultONome, WholeText},
    {"OIMeio", &OIMeio, kUnreadableOIMeio, kKeyMissingOIMeio, WholeText},
    {"Disca", &Disca, "P", "P", FirstCharacter},
};

void Assign(const Setting& setting, const QString& text)
{
    *setting.variable = setting.kept(text);
}

void ApplyKeyMissingDefaults()
{
    for (const Setting& setting : kSettings)
        Assign(setting, QString::fromUtf8(setting.keyMissingDefault));
}

void ReadSettings(const TRegistry& registry)
{
    for (const Setting& setting : kSettings) {
        const std::optional<QString> text = registry.ReadString(QString::fromLatin1(setting.valueName));
        Assign(setting, text ? *text : QString::fromUtf8(setting.unreadableDefault));
    }
}

// Both operations work write-through under the local-machine root.
void SelectSettingsRoot(TRegistry& registry)
{
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    registry.SetLazyWrite(false);
}

}  // namespace

void LoadSettings()
{
    try {
        TRegistry registry;
        SelectSettingsRoot(registry);
        if (registry.OpenKey(QString::fromLatin1(kSettingsKey), false))
            ReadSettings(registry);
        else
            ApplyKeyMissingDefaults();
    } catch (...) {
        // The exception may come after some values were assigned, so all five are set again and no
        // mix of read and default values remains.
        ApplyKeyMissingDefaults();
    }
    // The comparison is exact: an empty value, "X" or a lower-case "t" becomes "P".
    if (Disca != kTone && Disca != kPulse)
        Disca = kPulse;
}

void SaveSettings()
{
    try {
        TRegistry registry;
        SelectSettingsRoot(registry);
        // Whether the key opened is not looked at: after a failed open the first
        // write fails, and so nothing is written.
        registry.OpenKey(QString::fromLatin1(kSettingsKey), true);
        bool written = true;
        for (const Setting& setting : kSettings) {
            written = registry.WriteString(QString::fromLatin1(setting.valueName), *setting.variable);
            if (!written)
                break;
        }
        // CloseKey stands first in the condition so that the key is closed after a failed write
        // too.
        if (!registry.CloseKey() || !written)
            qCWarning(lcSettings) << "the settings could not be saved in" << AppPaths::HiveFile();
    } catch (const std::exception& failure) {
        qCWarning(lcSettings) << "the settings could not be saved:" << failure.what();
    } catch (...) {
        qCWarning(lcSettings) << "the settings could not be saved";
    }
}
