#pragma once

#include <QString>

// The user's five options, held for the whole run. Empty until LoadSettings runs.
// ExtLineNumber and Disca hold at most one character: of whatever is read for them
// they keep only the first (for ExtLineNumber, by the outside line's rule, OutsideLine).
extern QString SMTPServer;     // host of the SMTP server that takes outgoing mail
extern QString ExtLineNumber;  // character dialled first to reach an outside line; empty for none
extern QString ONome;          // the user's own name
extern QString OIMeio;         // the user's own e-mail address
extern QString Disca;          // "T" tone or "P" pulse dialling, once loaded

// The registry key of the settings, from the root HKEY_LOCAL_MACHINE. The dialer
// keeps a value of its own under it ("Modem", the modem's serial device).
inline constexpr char kSettingsKey[] = "\\SOFTWARE\\Quintavo 1.0";

// Built-in defaults. The sender addresses lie in domains reserved for examples, so
// that nothing is ever sent to a stranger before the user fills them in.
inline constexpr char kDefaultSMTPServer[] = "localhost";
inline constexpr char kDefaultONome[] = "Seu Nome";
// OIMeio when its value cannot be read as text.
inline constexpr char kUnreadableOIMeio[] = "seu.email@example.org";
// OIMeio when the key cannot be opened.
inline constexpr char kKeyMissingOIMeio[] = "seu.nome@example.com";

// Fills the five settings from the registry, or from the defaults where it cannot
// be read. Silent; raises nothing. Disca ends "T" or "P".
void LoadSettings();
// Writes the five settings to the registry as REG_SZ values. Silent; raises
// nothing; a failed write ends the writing and the settings in memory stay.
void SaveSettings();
