/*
 * Defines the program's log categories and puts a filter in front of the message handler already
 * installed, passing on only messages whose category starts with "quintavo.".
 */
#include "log_categories.h"

// Below the warning level by default: only a rule that names the category makes its
// warnings appear.
Q_LOGGING_CATEGORY(lcSettings, "quintavo.settings", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcMail, "quintavo.mail", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcLaunch, "quintavo.launch", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcStore, "quintavo.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSync, "quintavo.sync", QtCriticalMsg)

namespace {

QtMessageHandler qtHandler = nullptr;

bool IsProgramCategory(const char* category)
{
    return category && QByteArrayView(category).startsWith("quintavo.");
}

void PassProgramMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsProgramCategory(context.category) && qtHandler)
        qtHandler(type, context, message);
}

}  // namespace

void InstallQuietMessageHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(PassProgramMessages);
    // On a repeated call the handler replaced is PassProgramMessages itself; storing it would make
    // it call itself without end.
    if (previous != PassProgramMessages)
        qtHandler = previous;
}
