#pragma once

#include <QString>

class QTextStream;

// The mail clients' address query (mutt's and neomutt's query_command, aerc's
// address-book-cmd): a first line of status unless asked not to, then one line per
// e-mail address of each contact that holds the text, "address TAB name TAB city".
// Gives 0 when something matched and 1 when nothing did, as those clients expect.
int QueryContacts(const QString& text, bool statusLine, QTextStream& out);
