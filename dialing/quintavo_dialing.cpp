#include "quintavo_dialing.h"

#include "app_paths.h"
#include "code_points.h"
#include "launcher.h"

#include <QRegularExpression>

QString NumberToDial;

QString WithLinePrefix(const QString& number, const QString& disca, const QString& extLineNumber)
{
    if (extLineNumber.isEmpty())
        return number;
    return disca + extLineNumber + QLatin1Char(',') + number;
}

QString WithoutLinePrefix(const QString& dialString)
{
    static const QRegularExpression linePrefix(QStringLiteral("^[TP].,"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = linePrefix.match(dialString);
    return match.hasMatch() ? dialString.mid(match.capturedLength()) : dialString;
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
    if (!CommandLineFits(DialerCommandLine(dialer, dialString)))
        return false;
    return Launcher::StartDetached(dialer, {dialString});
}
