#pragma once

#include <QLoggingCategory>

// The program's own logging categories. All are off by default, so a user's terminal
// stays as quiet as before; QT_LOGGING_RULES="quintavo.*=true" switches them on.
// What they carry: which operation failed and the failure's own text. Never a
// password, the text of a message or a contact's fields.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcMail)
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
// Each request of the contact sync (its method, the href as shown, the status) and the way
// the server's listing is read; never a card's text or the password.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

// Lets the messages of the categories above through to Qt's usual output, and drops
// every other message (Qt's own warnings), which is what the program always did.
void InstallQuietMessageHandler();
