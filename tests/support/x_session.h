#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// An X server of the test's own (Xvfb on the first free display, which the server picks
// itself) with a real window manager on it, for the life of the object. The display is
// ready, and the window manager running, once the constructor returns without throwing.
class XSession {
public:
    XSession(const QStringList& windowManager, const QString& screen);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // ":N", for DISPLAY.
    QString Display() const { return display_; }

private:
    void StartServer(const QString& screen);
    void StartWindowManager(const QStringList& command);
    void WaitForWindowManager();

    QString display_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};
