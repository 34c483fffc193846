#pragma once

#include <QString>
#include <QUrl>

// The tel: URI (RFC 3966) that hands a stored telephone number to the desktop's
// telephone handler. Numbers are read as Brazilian ones: a number that is valid for
// Brazil, or valid with its own country code, becomes the global number in E.164 form
// ("tel:+551155550123"). Any other number keeps the digits as stored: global when it
// starts with "+", else local to Brazil ("tel:5550123;phone-context=+55"). A number
// without a single digit gives an empty URI.
QUrl TelUri(const QString& number);

// Hands the number inside a dial string (its line prefix taken off) to the desktop's
// telephone handler, and returns the status line, in Portuguese, that says what became
// of it.
QString CallThroughDesktop(const QString& dialString);
