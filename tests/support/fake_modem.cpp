/*
 * Opens the master side of a pseudo-terminal and plays the far end of a serial line over it. Bytes
 * read from the master gather in one buffer, which both receiving methods hand over and leave
 * empty, so the next call starts with new bytes only.
 */
#include "fake_modem.h"

#include "event_loop_idle.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

FakeModem::FakeModem()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    device_ = QString::fromLocal8Bit(ptsname(master_));
    // Non-blocking, so that Drain returns once nothing is waiting instead of hanging the test.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

FakeModem::~FakeModem()
{
    if (master_ >= 0)
        ::close(master_);
}

void FakeModem::Drain()
{
    char buffer[256];
    while (true) {
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0)
            return;
        received_.append(buffer, count);
    }
}

QByteArray FakeModem::ReceiveUntil(const QByteArray& ending, int timeoutMs)
{
    // A wait that runs out returns what came so far, for the test to compare.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            Drain();
            return received_.endsWith(ending);
        },
        timeoutMs));
    return std::exchange(received_, {});
}

QByteArray FakeModem::ReceiveUntilIdle()
{
    EXPECT_TRUE(RunEventLoopUntilIdle()) << "the event loop never fell idle";
    Drain();
    return std::exchange(received_, {});
}

void FakeModem::Answer(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(master_, bytes.constData() + written, bytes.size() - written);
        // A full buffer or an interrupting signal is tried again, and a short write goes on from
        // where it stopped; another error drops the rest.
        if (count < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (count > 0)
            written += count;
    }
}
