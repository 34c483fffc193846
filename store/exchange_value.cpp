#include "exchange_value.h"

#include "code_points.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kShownCharacters = 60;

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// C0 and C1 controls and DEL; a tab and the line breaks are text.
bool IsRefusedControl(QChar c)
{
    const char16_t code = c.unicode();
    if (code == u'\t' || IsLineBreak(c))
        return false;
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The Unicode control pictures (U+2400...) show a C0 control without acting on a terminal.
QChar Visible(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 0x20)
        return QChar(static_cast<char16_t>(0x2400 + code));
    if (code == 0x7F)
        return QChar(static_cast<char16_t>(0x2421));
    // The C1 controls have no pictures of their own, so they all show as the replacement
    // character.
    if (code >= 0x80 && code <= 0x9F)
        return QChar(static_cast<char16_t>(0xFFFD));
    return c;
}

QString CodeOf(QChar c)
{
    return QStringLiteral("U+%1").arg(static_cast<int>(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> FieldTextProblem(Field field, const QString& value)
{
    for (const QChar c : value) {
        if (IsRefusedControl(c))
            return QStringLiteral("%1 tem um caractere de controle (%2), que não pode ser guardado: %3")
                .arg(FieldName(field), CodeOf(c), ShownValue(value));
    }
    if (field == Field::Nome && HasLineBreak(value))
        return QStringLiteral("o nome tem uma quebra de linha, e um nome é uma linha só: %1").arg(ShownValue(value));
    return std::nullopt;
}

}  // namespace

QString ShownText(const QString& text)
{
    // One character more than the limit is enough to tell that the text goes on, and a huge value
    // is never walked whole.
    const QString start = KeepFirstCharacters(text, kShownCharacters + 1);
    const bool cut = start.size() < text.size();
    QString flat;
    flat.reserve(start.size());
    for (qsizetype i = 0; i < start.size(); ++i) {
        const QChar c = start.at(i);
        // The CR of a CRLF is passed over, so the pair shows as a single " / ".
        if (c == QLatin1Char('\r') && i + 1 < start.size() && start.at(i + 1) == QLatin1Char('\n'))
            continue;
        if (IsLineBreak(c))
            flat += QStringLiteral(" / ");
        else
            flat += Visible(c);
    }
    // Measured again because a break grows to three characters: 60 characters with one LF among
    // them become 62.
    if (cut || CharacterCount(flat) > kShownCharacters)
        flat = KeepFirstCharacters(flat, kShownCharacters) + QStringLiteral("…");
    return flat;
}

QString ShownValue(const QString& value)
{
    return QLatin1Char('"') + ShownText(value) + QLatin1Char('"');
}

bool HasLineBreak(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), IsLineBreak);
}

QString JoinedParts(QStringList parts)
{
    parts.removeIf([](const QString& part) { return TrimControls(part).isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

QString JoinedLines(const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return JoinedParts(value.split(lineBreak));
}

// Each word that opens an extension starts with r, e or x, in either case, and no other
// character matches one of those letters without regard to case: a text with none of them
// has no extension, and the expression need not run on it, as it needs not on most numbers.
bool IsExtensionInitial(char16_t code)
{
    const char16_t lower = code | 0x20;
    return code < 0x80 && (lower == u'r' || lower == u'e' || lower == u'x');
}

bool MayHoldExtensionWord(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return IsExtensionInitial(c.unicode()); });
}

bool MayHoldExtensionWord(QByteArrayView utf8)
{
    return std::any_of(utf8.begin(), utf8.end(), [](char c) { return IsExtensionInitial(static_cast<uchar>(c)); });
}

NumberAndExtension SplitPhoneExtension(const QString& text)
{
    if (!MayHoldExtensionWord(text))
        return {text, {}};
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(.*?)[\s,;]*(?<!\p{L})(?:ramal|ram\.|r\.|extens[ãa]o|ext\.?|x)\s*[.:]?\s*(\d\S*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {text, {}};
    return {match.captured(1), match.captured(2)};
}

namespace {

bool HasControl(const QString& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return code < 0x20 || (code >= 0x7F && code <= 0x9F);
    });
}

// No text has more characters than UTF-16 units, so most need no count.
void CheckWidth(Field field, const QString& value, const std::function<QString(Field)>& placeOf, ContactsRead& read)
{
    if (value.size() > FieldWidth(field) && CharacterCount(value) > FieldWidth(field))
        read.problems.push_back({placeOf(field), QStringLiteral("%1 tem mais de %2 caracteres: %3")
                                                     .arg(FieldName(field))
                                                     .arg(FieldWidth(field))
                                                     .arg(ShownValue(value))});
}

}  // namespace

void CheckReadFields(Contact& contact, const std::function<QString(Field)>& placeOf, LineBreaks lineBreaks, ContactsRead& read)
{
    for (Field field : kAllFields) {
        QString& value = contact[field];
        // A value without a control character, as nearly every value of every file read is,
        // holds no refused character and no line break: only its width is left to check.
        if (!HasControl(value)) {
            CheckWidth(field, value, placeOf, read);
            continue;
        }
        if (const std::optional<QString> problem = FieldTextProblem(field, value)) {
            read.problems.push_back({placeOf(field), *problem});
            continue;
        }
        if (lineBreaks == LineBreaks::Joined && HasLineBreak(value)) {
            const QString kind = QStringLiteral("as linhas de %1 foram juntadas com \", \"").arg(FieldName(field));
            read.notes.push_back({placeOf(field), kind + QStringLiteral(": ") + ShownValue(value), kind});
            value = JoinedLines(value);
        }
        CheckWidth(field, value, placeOf, read);
    }
}
