/*
 * Steps through UTF-16 text one code point at a time, so counting and cutting agree on where a
 * character ends.
 */
#include "code_points.h"

namespace {
// Index just past the character that starts at `index`.
qsizetype NextCharacter(const QString& text, qsizetype index)
{
    // The size test must precede the look ahead: a text may end in a lone high surrogate.
    const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate();
    return index + (pair ? 2 : 1);
}
}  // namespace

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype index = 0; index < text.size(); index = NextCharacter(text, index))
        ++count;
    return count;
}

QString KeepFirstCharacters(const QString& text, int width)
{
    qsizetype end = 0;
    for (int kept = 0; kept < width && end < text.size(); ++kept)
        end = NextCharacter(text, end);
    return text.left(end);
}
