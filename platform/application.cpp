/*
 * Wraps Qt's application object so that a std::exception thrown in an event handler ends in an
 * error report and the event loop carries on. notify catches it and HandleException shows its
 * text.
 */
#include "application.h"

#include "help_engine.h"
#include "message_box.h"

#include <QEventLoop>

TApplication* Application = nullptr;

QString ErrorReportText(const QString& failureText)
{
    // Compares character codes: "Disk full" gains a full stop, while "Disk full." and "Disk full!"
    // stay as they are because '!' sorts before '.'.
    if (!failureText.isEmpty() && failureText.back().unicode() > u'.')
        return failureText + QLatin1Char('.');
    return failureText;
}

QString FailureText(const std::exception& failure)
{
    return QString::fromUtf8(failure.what());
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    Application = this;
}

void TApplication::SetTitle(const QString& title)
{
    // Not the display name: Qt would append that to every window's caption.
    title_ = title;
}

QString TApplication::HelpFile() const
{
    return ApplicationHelpFile();
}

void TApplication::SetHelpFile(const QString& helpFile)
{
    ApplicationHelpFile() = helpFile;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleException(const std::exception& failure)
{
    ShowErrorReport(ErrorReportText(FailureText(failure)));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        HandleException(failure);
        // Tells the sender that the event was not handled.
        return false;
    }
}
