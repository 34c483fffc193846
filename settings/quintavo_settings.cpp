/*
 * Keeps five global option strings in step with one registry key, driven by a single table that
 * gives each value's name, variable and defaults. Loading fills the variables from the key, or
 * from the defaults where the key or a value cannot be read, and then forces Disca to a valid
 * letter. Saving writes the variables back in table order and stops at the first failed write;
 * failures end in the log, not at the caller.
 */
#include "quintavo_settings.h"

#include "app_paths.h"
#include "log_categories.h"
#include "registry.h"

QString SMTPServer;
QString ExtLineNumber;
QString ONome;
QString OIMeio;
QString Disca;

namespace {

const QString kTone = QStringLiteral("T");
const QString kPulse = QStringLiteral("P");

// The settings in the order in which they are read and written.
struct Setting {
    const char* valueName;
    QString* variable;
    // Used when the key opens but this value does not read as text; only OIMeio has a different
    // default for a key that cannot be opened.
    const char* unreadableDefault;
    const char* keyMissingDefault;
    bool firstCharacterOnly;
};

const Setting kSettings[] = {
    {"SMTPServer", &SMTPServer, kDefaultSMTPServer, kDefaultSMTPServer, false},
    {"ExtLineNumber", &ExtLineNumber, "", "", true},
    {"ONome", &ONome, kDefaultONome, kDefaultONome, false},
    {"OIMeio", &OIMeio, kUnreadableOIMeio, kKeyMissingOIMeio, false},
    {"Disca", &Disca, "P", "P", true},
};

void Assign(const Setting& setting, const QString& text)
{
    *setting.variable = setting.firstCharacterOnly ? FirstCharacter(text) : text;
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

QString FirstCharacter(const QString& text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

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
