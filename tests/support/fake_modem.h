#pragma once

#include <QByteArray>
#include <QString>

// The far side of a pseudo-terminal, playing a Hayes modem: the code under test opens
// Device() as its serial line; the test reads what it sent and writes the answers.
class FakeModem {
public:
    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    // The serial line to give the code under test.
    QString Device() const { return device_; }
    // Runs the event loop until the bytes received since the last call end with
    // `ending`, or the wait runs out; returns them all.
    QByteArray ReceiveUntil(const QByteArray& ending, int timeoutMs = 10000);
    // Runs the event loop until it falls idle and returns what arrived meanwhile: by
    // then whatever the code under test set going has been written, and a read of the
    // pseudo-terminal sees every byte written to its other side.
    QByteArray ReceiveUntilIdle();
    void Answer(const QByteArray& bytes);

private:
    void Drain();

    int master_ = -1;
    QString device_;
    QByteArray received_;
};
