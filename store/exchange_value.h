#pragma once

#include "csv_exchange.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the values read from a file are checked before they reach the table, and how a
// message quotes them.

// A text from a file as a message shows it: on one line, and not endless. Line breaks
// show as " / " and other control characters as their visible symbols.
QString ShownText(const QString& text);
// The same, in quotes, as a message quotes a value.
QString ShownValue(const QString& value);

// Whether the text holds a line break (LF or CR).
bool HasLineBreak(const QString& text);

// The parts joined with ", ", leaving out the blank ones.
QString JoinedParts(QStringList parts);
// The lines of a multi-line value joined with ", "; blank lines are dropped.
QString JoinedLines(const QString& value);

// The number and the extension of a phone typed with both: "3333-4444 ramal 21",
// "3333-4444 ext. 21", "3333-4444 x21". A text without one is all number.
struct NumberAndExtension {
    QString number;
    QString extension;
};
NumberAndExtension SplitPhoneExtension(const QString& text);
// Whether the text may hold a word that opens an extension; a text that holds none is all
// number. The same for a text in UTF-8.
bool MayHoldExtensionWord(const QString& text);
bool MayHoldExtensionWord(QByteArrayView utf8);

// What becomes of line breaks in the values of a contact read from a file.
enum class LineBreaks {
    Kept,    // a file this program wrote: the table comes back as it was
    Joined,  // any other file: the lines of a value are joined with ", ", and that is noted
};

// Checks the fields of a contact read from a file, as the table will hold them: a control
// character other than tab, CR and LF, a line break in the name, or a value longer than
// its field is a problem of the field's place. Multi-line values are joined or kept as
// `lineBreaks` says.
void CheckReadFields(Contact& contact, const std::function<QString(Field)>& placeOf, LineBreaks lineBreaks,
                     ContactsRead& read);
