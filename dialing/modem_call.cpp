/*
 * Runs one call at a time as a state machine driven by modem replies, two timers and serial port
 * errors. Dial opens the port and sends the command; the answer then travels from ReadReplies
 * through OnReply, and leaves the line held, connected or ended. HangUp takes a different route
 * for each state, and hangUpStep_ records how far it has come. EndCall is the shared way back to
 * Idle, and closes the port.
 */
#include "modem_call.h"

#include "quintavo_dialing.h"

namespace {

// Ring has no text because OnReply drops it before a dial result is looked at.
QString DialResultText(Hayes::Reply reply)
{
    switch (reply) {
    case Hayes::Reply::Ok:
        return QStringLiteral("Número discado. Tire o fone do gancho e clique em \"Liberar Linha\".");
    case Hayes::Reply::Connect:
        return QStringLiteral("Ligação estabelecida.");
    case Hayes::Reply::Busy:
        return QStringLiteral("Linha ocupada.");
    case Hayes::Reply::NoCarrier:
        return QStringLiteral("Ligação não completada.");
    case Hayes::Reply::NoDialtone:
        return QStringLiteral("Sem tom de discagem. Verifique a linha telefônica.");
    case Hayes::Reply::NoAnswer:
        return QStringLiteral("O número chamado não atende.");
    case Hayes::Reply::Error:
        return QStringLiteral("O modem recusou o comando de discagem.");
    case Hayes::Reply::Ring:
        break;
    }
    return {};
}

}  // namespace

ModemCall::ModemCall(const QString& device, QObject* parent)
    : QObject(parent), device_(device), replyTimer_(this), guardTimer_(this)
{
    replyTimer_.setObjectName(QStringLiteral("replyTimer"));
    replyTimer_.setSingleShot(true);
    guardTimer_.setObjectName(QStringLiteral("guardTimer"));
    guardTimer_.setSingleShot(true);
    guardTimer_.setInterval(kEscapeGuardMs);
    port_.setPortName(device_);
    connect(&port_, &QSerialPort::readyRead, this, &ModemCall::ReadReplies);
    connect(&port_, &QSerialPort::errorOccurred, this, &ModemCall::OnSerialError);
    connect(&replyTimer_, &QTimer::timeout, this, &ModemCall::OnReplyTimeout);
    connect(&guardTimer_, &QTimer::timeout, this, &ModemCall::SendEscape);
}

// Closing the serial line drops DTR, on which a modem in its usual setting (&D2) hangs
// up: a line still held when the dialer ends is let go.
ModemCall::~ModemCall() = default;

void ModemCall::Dial(const QString& dialString)
{
    if (state_ != State::Idle)
        return;
    // Checked before the port is opened, so a string such as "---" never goes out as a bare
    // "ATD;".
    if (Hayes::DialCharacters(dialString).isEmpty()) {
        Q_EMIT StatusChanged(QStringLiteral("Não há número para discar."));
        return;
    }
    lines_.Clear();
    if (!port_.open(QIODevice::ReadWrite)) {
        Q_EMIT StatusChanged(QStringLiteral("Não foi possível abrir o modem em %1.").arg(device_));
        return;
    }
    // Drops bytes left in the port's buffers, so that an old result is not taken for the answer to
    // this dial. The port must be open for this.
    port_.clear();
    SetState(State::Dialing);
    Q_EMIT StatusChanged(QStringLiteral("Discando %1...").arg(WithoutLinePrefix(dialString)));
    Send(Hayes::DialCommand(dialString), kDialReplyMs);
}

void ModemCall::HangUp()
{
    switch (state_) {
    case State::Idle:
    case State::HangingUp:
        return;
    case State::Dialing:
        SetState(State::HangingUp);
        hangUpStep_ = HangUpStep::AbortingDial;
        Send(Hayes::kAbortDial, kHangUpReplyMs);
        break;
    case State::LineHeld:
        SetState(State::HangingUp);
        SendHangUp();
        break;
    case State::Connected:
        SetState(State::HangingUp);
        // In data state "ATH0" would travel to the far end as data, so the modem has to be escaped
        // first. Nothing is sent yet: the guard timer, not a reply, triggers the next step.
        hangUpStep_ = HangUpStep::WaitingGuard;
        guardTimer_.start();
        break;
    }
    Q_EMIT StatusChanged(QStringLiteral("Liberando a linha..."));
}

void ModemCall::ReadReplies()
{
    lines_.Append(port_.readAll());
    // A reply may end the call, which empties lines_; the loop then finds no further line and
    // stops.
    while (const std::optional<QByteArray> line = lines_.TakeLine()) {
        if (const std::optional<Hayes::Reply> reply = Hayes::ParseReply(*line))
            OnReply(*reply);
    }
}

void ModemCall::OnReply(Hayes::Reply reply)
{
    if (reply == Hayes::Reply::Ring)
        return;
    switch (state_) {
    case State::Dialing:
        OnDialResult(reply);
        break;
    case State::Connected:
        if (reply == Hayes::Reply::NoCarrier)
            EndCall(QStringLiteral("Ligação encerrada."));
        break;
    case State::HangingUp:
        // Any reply moves an aborted dial or an escape on to the hang-up command, and a reply to
        // that command ends the call. During the guard wait replies are ignored, since sending
        // then would break the silence.
        if (hangUpStep_ == HangUpStep::SendingHangUp)
            EndCall(QStringLiteral("Linha liberada."));
        else if (hangUpStep_ != HangUpStep::WaitingGuard)
            SendHangUp();
        break;
    case State::Idle:
    case State::LineHeld:
        break;
    }
}

void ModemCall::OnDialResult(Hayes::Reply reply)
{
    // A held line or a connection may last any length of time; a timer left running would end it.
    replyTimer_.stop();
    const QString text = DialResultText(reply);
    if (reply == Hayes::Reply::Ok) {
        SetState(State::LineHeld);
        Q_EMIT StatusChanged(text);
    } else if (reply == Hayes::Reply::Connect) {
        SetState(State::Connected);
        Q_EMIT StatusChanged(text);
    } else {
        // Every other result code ends the attempt with the modem on-hook.
        EndCall(text);
        // Sent after EndCall, so that a listener finds the state Idle and can dial again, which
        // Dial would otherwise ignore.
        if (reply == Hayes::Reply::Busy)
            Q_EMIT LineBusy();
    }
}

void ModemCall::OnReplyTimeout()
{
    // Silence after an abort or an escape still leads to a hang-up attempt. With a modem that
    // never answers, an aborted dial waits 5 s, sends "ATH0", waits 5 s more and then closes the
    // port.
    if (state_ == State::HangingUp && hangUpStep_ != HangUpStep::SendingHangUp) {
        SendHangUp();
        return;
    }
    EndCall(QStringLiteral("O modem não respondeu."));
}

void ModemCall::OnSerialError(QSerialPort::SerialPortError error)
{
    // ResourceError is what QSerialPort reports when the device disappears, for instance when it
    // is unplugged. A failed open is reported by Dial itself.
    if (error == QSerialPort::ResourceError && state_ != State::Idle)
        EndCall(QStringLiteral("O modem foi desconectado."));
}

void ModemCall::Send(const QByteArray& bytes, int replyTimeoutMs)
{
    port_.write(bytes);
    // Starting the timer again replaces the previous wait, so one timer serves every command.
    replyTimer_.start(replyTimeoutMs);
}

void ModemCall::SendHangUp()
{
    hangUpStep_ = HangUpStep::SendingHangUp;
    Send(Hayes::kHangUp, kHangUpReplyMs);
}

// The escape is taken only when the line was silent for the guard time before it and
// stays silent for the guard time after it; the modem then answers OK.
void ModemCall::SendEscape()
{
    hangUpStep_ = HangUpStep::Escaping;
    // The answer can come only after the trailing silence, so the wait is 1100 + 5000 = 6100 ms.
    Send(Hayes::kEscape, kEscapeGuardMs + kHangUpReplyMs);
}

// The port is closed and the state is Idle before the status text goes out.
void ModemCall::EndCall(const QString& status)
{
    replyTimer_.stop();
    guardTimer_.stop();
    port_.close();
    lines_.Clear();
    SetState(State::Idle);
    Q_EMIT StatusChanged(status);
}

void ModemCall::SetState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT StateChanged(state);
}
