#include "tel_link.h"

#include "quintavo_dialing.h"

#include <QDesktopServices>

#include <phonenumbers/phonenumberutil.h>

#include <string>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr char kRegion[] = "BR";
constexpr char kCountryContext[] = "+55";

// libphonenumber parses almost anything with two digits in it: a local number without
// its area code would come out as a wrong global number. Only a number that is valid
// for its country is worth the E.164 form.
QString ValidE164(const QString& number)
{
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util->Parse(number.toStdString(), kRegion, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util->IsValidNumber(parsed))
        return {};
    std::string formatted;
    util->Format(parsed, PhoneNumberUtil::E164, &formatted);
    return QString::fromStdString(formatted);
}

// A global number is digits only; a local one may also hold the keypad's "*" and "#".
enum class Keypad { DigitsOnly, WithStarAndHash };

// The digits of the number as stored ("#" escaped, as the URI syntax reserves it).
QString StoredDigits(const QString& number, Keypad keypad)
{
    const bool withKeys = keypad == Keypad::WithStarAndHash;
    QString digits;
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (withKeys && c == QLatin1Char('*'))
            digits.append(c);
        else if (withKeys && c == QLatin1Char('#'))
            digits.append(QLatin1String("%23"));
    }
    return digits;
}

bool HasDigit(const QString& text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

}  // namespace

QUrl TelUri(const QString& number)
{
    if (!HasDigit(number))
        return {};
    const QString global = ValidE164(number);
    if (!global.isEmpty())
        return QUrl(QStringLiteral("tel:") + global, QUrl::StrictMode);
    if (number.trimmed().startsWith(QLatin1Char('+')))
        return QUrl(QStringLiteral("tel:+") + StoredDigits(number, Keypad::DigitsOnly), QUrl::StrictMode);
    return QUrl(QStringLiteral("tel:") + StoredDigits(number, Keypad::WithStarAndHash) + QStringLiteral(";phone-context=") +
                    QLatin1String(kCountryContext),
                QUrl::StrictMode);
}

QString CallThroughDesktop(const QString& dialString)
{
    const QUrl uri = TelUri(WithoutLinePrefix(dialString));
    if (uri.isEmpty())
        return QStringLiteral("Não há número para discar.");
    const QString shown = uri.toDisplayString();
    if (!QDesktopServices::openUrl(uri))
        return QStringLiteral("Nenhum programa de telefone do sistema atende a %1.").arg(shown);
    return QStringLiteral("Ligação para %1 entregue ao programa de telefone do sistema.").arg(shown);
}
