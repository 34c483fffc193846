/*
 * Repeats posted events, deferred deletions and a non-blocking dispatcher pass until a pass
 * handles nothing.
 */
#include "event_loop_idle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>

bool RunEventLoopUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    do {
        QCoreApplication::sendPostedEvents();
        // Deferred deletions wait for control to return to their loop unless asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return true;
    } while (!deadline.hasExpired());
    return false;
}
