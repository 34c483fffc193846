/*
 * Builds dial strings, takes them apart again and starts the dialer with them. WithoutLinePrefix
 * undoes WithLinePrefix only while the outside line is a single character. StartDialer measures
 * the full command line before it launches anything.
 */
#include "quintavo_dialing.h"

#include "app_paths.h"
#include "code_points.h"
#include "launcher.h"

QString NumberToDial;

QString OutsideLine(const QString& text)
{
    return KeepFirstCharacters(text, 1);
}

QString WithLinePrefix(const QString& number, const QString& disca, const QString& extLineNumber)
{
    if (extLineNumber.isEmpty())
        return number;
    return disca + extLineNumber + QLatin1Char(',') + number;
}

QString WithoutLinePrefix(const QString& dialString)
{
    if (!dialString.startsWith(QLatin1Char('T')) && !dialString.startsWith(QLatin1Char('P')))
        return dialString;
    const QString rest = dialString.mid(1);
    // "T0,5550123" leaves "0,5550123", line "0" and the result "5550123"; "T12,555" comes back
    // whole, as no comma follows the "1". The size is asked for because one character may take two
    // QChars.
    const QString line = OutsideLine(rest);
    if (line.isEmpty() || !rest.mid(line.size()).startsWith(QLatin1Char(',')))
        return dialString;
    return rest.mid(line.size() + 1);
}

QString DialerPath()
{
    return AppPaths::ProgramFile(QString::fromLatin1(kDialerFileName));
}

QString DialerCommandLine(const QString& dialerPath, const QString& dialString)
{
    return QLatin1Char('"') + dialerPath + QLatin1String("\" ") + dialString;
}

bool CommandLineFits(const QString& commandLine)
{
    return CharacterCount(commandLine) <= kCommandLineLimit;
}

bool StartDialer(const QString& dialString)
{
    const QString dialer = DialerPath();
    // The quoted line is built only to be measured; the launcher gets path and dial string
    // separately.
    if (!CommandLineFits(DialerCommandLine(dialer, dialString)))
        return false;
    return Launcher::StartDetached(dialer, {dialString});
}
