#pragma once

#include <QApplication>
#include <QString>

#include <exception>

// The application object: title, help file, processing of pending messages, and the
// default error report for any failure that leaves a command handler.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    // The help file lives with the help engine, which the options dialog asks.
    QString HelpFile() const;
    void SetHelpFile(const QString& helpFile);

    // Handles every window message waiting in the queue, then returns.
    static void ProcessMessages();

    // Shows the failure in the default error report; the program goes on.
    void HandleException(const std::exception& failure);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
};

extern TApplication* Application;

// The text of the default error report: the failure's own text, with a full stop
// appended only when its last character has a code above that of the full stop.
QString ErrorReportText(const QString& failureText);

// The failure's own text (the store's failures carry theirs in UTF-8).
QString FailureText(const std::exception& failure);

// Runs a command handler; any failure it raises reaches the default error report.
template <typename Handler>
void RunCommand(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        if (Application)
            Application->HandleException(failure);
    }
}
