/*
 * Speaks the client side of SMTP over a TCP socket. Command writes a line and ReadReply waits in
 * WaitFor's nested event loop while the reply reader gathers the socket's bytes into whole
 * replies, so commands and replies take turns. Connect has to succeed before SendMail, and
 * waiting_ turns away calls that arrive during a wait. FailQuietly closes the socket and throws,
 * whereas EndConnectionWithEvent also waits for the QUIT reply and raises OnDisconnect.
 */
#include "smtp_connection.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// What the socket may hold between two reads; the reply reader keeps far less.
constexpr qint64 kReadBufferBytes = 64 * 1024;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 5321 codes run from 2yz to 5yz.
bool StartsWithReplyCode(const QByteArray& line)
{
    return line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && IsDigit(line[1]) && IsDigit(line[2]);
}

QByteArray ToCommandText(const QString& text)
{
    return text.toUtf8();
}

}  // namespace

// Takes bytes cut at any point: an unfinished line stays in line_ until a later call brings its
// LF, so "25" followed by "0 OK\r\n" makes one reply. After a malformed line, input is ignored
// until Clear.
void SmtpReplyReader::Feed(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && !malformed_) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // With 2040 bytes held and 20 more arriving, 8 are kept and 12 dropped.
        const qsizetype kept = std::min(stop - start, kMaxLineBytes - line_.size());
        line_.append(bytes.constData() + start, kept);
        if (kept < stop - start)
            lineOverflowed_ = true;
        if (end < 0)
            return;
        EndLine();
        start = end + 1;
    }
}

std::optional<SmtpReply> SmtpReplyReader::TakeReply()
{
    if (replies_.empty())
        return std::nullopt;
    SmtpReply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

void SmtpReplyReader::Clear()
{
    *this = SmtpReplyReader();
}

void SmtpReplyReader::EndLine()
{
    // In an overflowed line the last byte kept comes from the middle of the text, so a CR there is
    // not part of the line end.
    if (line_.endsWith('\r') && !lineOverflowed_)
        line_.chop(1);
    ReadLine(line_);
    line_.clear();
    lineOverflowed_ = false;
}

// Adds one line to the reply being gathered; code_ is 0 between replies. "250-a" then "250 b"
// queue code 250 with the text "a\nb", while "250-a" then "251 b" is malformed because the code
// changed midway.
void SmtpReplyReader::ReadLine(const QByteArray& line)
{
    const bool goesOn = line.size() > 3 && line[3] == '-';
    const bool ends = line.size() == 3 || (line.size() > 3 && line[3] == ' ');
    if (!StartsWithReplyCode(line) || !(goesOn || ends)) {
        malformed_ = true;
        return;
    }
    const int code = line.left(3).toInt();
    if (code_ != 0 && code != code_) {
        malformed_ = true;
        return;
    }
    code_ = code;
    if (text_.size() < kMaxTextBytes) {
        if (!text_.isEmpty())
            text_ += '\n';
        const qsizetype textStart = std::min<qsizetype>(4, line.size());
        text_.append(line.constData() + textStart, std::min(line.size() - textStart, kMaxTextBytes - text_.size()));
    }
    if (goesOn)
        return;
    if (replies_.size() >= kMaxPendingReplies) {
        malformed_ = true;
        return;
    }
    replies_.push_back(SmtpReply{code_, QString::fromUtf8(text_)});
    code_ = 0;
    text_.clear();
}

SmtpConnection::SmtpConnection(SmtpClient& client) : client_(client) {}

// Defined here because the owning pointers need the complete QTcpSocket type to delete it.
SmtpConnection::~SmtpConnection() = default;

// Both tests are needed: connected_ says that HELO was accepted, and the socket's state shows
// whether the server has closed since.
bool SmtpConnection::Connected() const
{
    return connected_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void SmtpConnection::Connect()
{
    if (waiting_)
        throw SmtpError("the SMTP client is busy");
    if (Connected())
        throw SmtpError("a connection is open already");
    if (!SmtpMessage::IsSafeLineText(client_.UserID))
        throw SmtpError("line break or NUL in the user identity");
    switch (OpenSocket()) {
    case OpenResult::NameNotFound:
        CloseQuietly();
        throw SmtpError("host not found: " + client_.Host.toStdString());
    case OpenResult::NoConnection:
        CloseQuietly();
        RaiseEvent(client_.OnConnectionFailed);
        throw SmtpError("no connection to " + client_.Host.toStdString());
    case OpenResult::Open:
        break;
    }
    if (!ReadReply().IsPositive()) {
        EndConnectionWithEvent();
        throw SmtpError("the server refused the connection");
    }
    if (!Command("HELO " + ToCommandText(client_.UserID)).IsPositive()) {
        EndConnectionWithEvent();
        throw SmtpError("the server refused HELO");
    }
    // Set before the event so that a handler may call SendMail at once; waiting_ is false again by
    // now.
    connected_ = true;
    RaiseEvent(client_.OnConnect);
}

void SmtpConnection::SendMail()
{
    if (waiting_)
        throw SmtpError("the SMTP client is busy");
    if (!Connected())
        throw SmtpError("no connection is open");
    const QString unsafe = SmtpMessage::FirstUnsafeField(client_.PostMessage);
    if (!unsafe.isEmpty())
        FailQuietly("line break or NUL in " + unsafe.toStdString());
    if (client_.PostMessage.FromAddress.isEmpty())
        FailQuietly("no sender address");
    // Built before MAIL FROM, so a message that cannot be built never leaves a transaction half
    // done on the server.
    QByteArray message;
    try {
        message = SmtpMessage::Build(client_.PostMessage);
    } catch (const std::invalid_argument& error) {
        FailQuietly(error.what());
    }
    if (!Command("MAIL FROM:<" + ToCommandText(client_.PostMessage.FromAddress) + ">").IsPositive())
        FailQuietly("the server refused the sender");
    SendRecipients();
    // 354 asks for the message text and lies outside the range of IsPositive, so the code is
    // compared directly.
    if (Command("DATA").Code != 354)
        FailQuietly("the server refused the data");
    socket_->write(SmtpMessage::DataTransfer(message));
    if (!ReadReply().IsPositive())
        FailQuietly("the server refused the message");
    // Emptied before OnSuccess, so a handler that fills in the next message does not lose its
    // recipients.
    if (client_.ClearParams) {
        client_.PostMessage.ToAddress.clear();
        client_.PostMessage.ToCarbonCopy.clear();
        client_.PostMessage.ToBlindCarbonCopy.clear();
        client_.PostMessage.Attachments.clear();
    }
    RaiseEvent(client_.OnSuccess);
}

void SmtpConnection::Disconnect()
{
    if (waiting_ || !Connected())
        return;
    EndConnectionWithEvent();
}

// One deadline covers the whole wait, however many signals wake the loop. A wake-up only means
// that done is worth testing again; it is also tested before the first exec, for bytes that
// arrived earlier, and once after the deadline, so a late success still counts.
bool SmtpConnection::WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QTcpSocket* socket = socket_.get();
    QObject::connect(socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    deadline.start(limit);
    // Calls made from other events while the loop runs would tangle the conversation.
    const bool wasWaiting = std::exchange(waiting_, true);
    bool met = done();
    while (!met && !timedOut) {
        loop.exec();
        met = done();
    }
    waiting_ = wasWaiting;
    return met;
}

SmtpConnection::OpenResult SmtpConnection::OpenSocket()
{
    reader_.Clear();
    // A connection ended quietly may still be sending its QUIT; it finishes on its own
    // while the new one opens.
    if (socket_ && socket_->state() == QAbstractSocket::ClosingState)
        closing_ = std::move(socket_);
    socket_ = std::make_unique<QTcpSocket>();
    socket_->setReadBufferSize(kReadBufferBytes);
    socket_->connectToHost(client_.Host, client_.Port);
    QTcpSocket& socket = *socket_;
    const bool settled = WaitFor(client_.ConnectTimeout, [&socket] {
        return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
    });
    if (socket.state() == QAbstractSocket::ConnectedState)
        return OpenResult::Open;
    // Time ran out: a lookup still going counts as a name not found, any other state as no
    // connection.
    if (!settled)
        return socket.state() == QAbstractSocket::HostLookupState ? OpenResult::NameNotFound : OpenResult::NoConnection;
    return socket.error() == QAbstractSocket::HostNotFoundError ? OpenResult::NameNotFound : OpenResult::NoConnection;
}

// A whole reply wins over anything else found in the same read, so one that arrives just before
// the server closes is still returned. Otherwise FailQuietly throws, which is why no value follows
// the last call.
SmtpReply SmtpConnection::ReadReply()
{
    QTcpSocket& socket = *socket_;
    std::optional<SmtpReply> reply;
    WaitFor(client_.ReplyTimeout, [&] {
        reader_.Feed(socket.readAll());
        if (!reply)
            reply = reader_.TakeReply();
        return reply || reader_.Malformed() || socket.state() != QAbstractSocket::ConnectedState;
    });
    if (reply)
        return *reply;
    if (reader_.Malformed())
        FailQuietly("the server's reply is not SMTP");
    if (socket.state() != QAbstractSocket::ConnectedState)
        FailQuietly("the server closed the connection");
    FailQuietly("no reply from the server in time");
}

SmtpReply SmtpConnection::Command(const QByteArray& line)
{
    socket_->write(line + "\r\n");
    return ReadReply();
}

// Blind copies are named here like the others, since Build writes no header for them. A failed
// reply, unlike a refusal, throws from Command and ends the send.
void SmtpConnection::SendRecipients()
{
    const MailMessage& message = client_.PostMessage;
    for (const QStringList* list : {&message.ToAddress, &message.ToCarbonCopy, &message.ToBlindCarbonCopy}) {
        for (const QString& recipient : *list) {
            // A refused recipient is passed over; with none accepted the server
            // refuses the data.
            if (!recipient.isEmpty())
                Command("RCPT TO:<" + ToCommandText(recipient) + ">");
        }
    }
}

void SmtpConnection::EndConnectionWithEvent()
{
    // Cleared first, so Connected is false during the wait and when OnDisconnect is raised.
    connected_ = false;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->write("QUIT\r\n");
        QTcpSocket& socket = *socket_;
        WaitFor(client_.ReplyTimeout, [&] {
            reader_.Feed(socket.readAll());
            return reader_.TakeReply() || reader_.Malformed() || socket.state() != QAbstractSocket::ConnectedState;
        });
    }
    socket_->abort();
    RaiseEvent(client_.OnDisconnect);
}

void SmtpConnection::FailQuietly(const std::string& reason)
{
    CloseQuietly();
    throw SmtpError(reason);
}

void SmtpConnection::CloseQuietly()
{
    connected_ = false;
    if (!socket_)
        return;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        // The QUIT goes out as the socket flushes; nobody waits for its reply.
        socket_->write("QUIT\r\n");
        // Closes only after the pending bytes are written; until then the socket is in
        // ClosingState, which OpenSocket looks for before replacing it.
        socket_->disconnectFromHost();
    } else {
        socket_->abort();
    }
}

void SmtpConnection::RaiseEvent(const std::function<void()>& event)
{
    if (event)
        event();
}

// The caller owns the new object, which refers to *client and must not outlive it.
SmtpConversation* quintavo_smtp_conversation(SmtpClient* client)
{
    return new SmtpConnection(*client);
}
