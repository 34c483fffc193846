#pragma once

#include "hayes.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// One telephone call placed through a Hayes modem on a serial line: dials, follows the
// modem's answers and lets go of the line again. The serial line is open only while a
// call needs it, so that other programs can use the modem in between.
class ModemCall : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,       // line free, serial line closed
        Dialing,    // dial command sent, waiting for the modem's result
        LineHeld,   // number dialled, the modem holds the line for the handset
        Connected,  // the far end answered with a data carrier
        HangingUp,  // letting go of the line
    };

    // Longest wait for the result of a dial: pulse dialling and pauses take seconds,
    // and a modem waits up to about a minute for a carrier.
    static constexpr int kDialReplyMs = 60000;
    // Longest wait for the answer to a hang-up step.
    static constexpr int kHangUpReplyMs = 5000;
    // Silence kept before and after the escape sequence; the modem's default guard
    // time is one second.
    static constexpr int kEscapeGuardMs = 1100;

    // `device` is the serial line of the modem, such as /dev/ttyACM0.
    explicit ModemCall(const QString& device, QObject* parent = nullptr);
    ~ModemCall() override;

    State CurrentState() const { return state_; }
    // Places a call to the dial string; does nothing unless the line is free.
    void Dial(const QString& dialString);
    // Lets go of the line; does nothing when it is free or already being let go.
    void HangUp();

Q_SIGNALS:
    // A new status line, in Portuguese, for the user.
    void StatusChanged(const QString& text);
    void StateChanged(ModemCall::State state);
    // The called line was busy; the call has ended and the line is free again.
    void LineBusy();

private:
    enum class HangUpStep { AbortingDial, WaitingGuard, Escaping, SendingHangUp };

    void ReadReplies();
    void OnReply(Hayes::Reply reply);
    void OnDialResult(Hayes::Reply reply);
    void OnReplyTimeout();
    void OnSerialError(QSerialPort::SerialPortError error);
    void Send(const QByteArray& bytes, int replyTimeoutMs);
    void SendHangUp();
    void SendEscape();
    void EndCall(const QString& status);
    void SetState(State state);

    QString device_;
    QSerialPort port_;
    QTimer replyTimer_;
    QTimer guardTimer_;
    Hayes::ReplyLines lines_;
    State state_ = State::Idle;
    HangUpStep hangUpStep_ = HangUpStep::SendingHangUp;
};
