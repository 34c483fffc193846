#pragma once

#include <QString>

// Texts counted and cut in characters (code points), as a user counts them: a character
// outside the basic plane is one, never two halves of a surrogate pair.

// Number of characters in a text; a lone half of a pair counts as one.
int CharacterCount(const QString& text);
// The first `width` characters of a text; a pair is never cut in two.
QString KeepFirstCharacters(const QString& text, int width);
