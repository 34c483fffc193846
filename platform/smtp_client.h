#pragma once

#include "smtp_message.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

// Every failure of the SMTP client: the name cannot be looked up, no connection,
// a refusal by the server, a reply that does not come, a connection lost.
class SmtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One reply of the server: its three-digit code and its text (the lines of a
// multi-line reply joined by LF).
struct SmtpReply {
    int Code = 0;
    QString Text;

    // A positive completion (2yz): the command was accepted.
    bool IsPositive() const { return Code >= 200 && Code < 300; }
};

// The conversation with the server, made by the mail module (see smtp_connection.h):
// the network and the message builder are loaded on the first send, not at start-up.
class SmtpConversation {
public:
    virtual ~SmtpConversation() = default;
    virtual void Connect() = 0;
    virtual void SendMail() = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
};

// The SMTP client: one connection at a time, greeting with HELO, one mail transaction
// per send. Connect and SendMail are synchronous, but they wait in a nested event
// loop, so the program's windows keep painting while the server is awaited. The
// events run inside the call that raises them, and may call the client again (the
// usual flow sends inside OnConnect and disconnects inside OnSuccess).
class SmtpClient {
public:
    SmtpClient();
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    QString Host;
    quint16 Port = 25;
    QString UserID = QStringLiteral("Anonymous");
    // After a message is accepted, empties the recipient and attachment lists.
    bool ClearParams = true;
    MailMessage PostMessage;

    // A connection not made within this time counts as one that cannot be made.
    std::chrono::milliseconds ConnectTimeout{30000};
    // A reply not whole within this time ends the operation as a failure.
    std::chrono::milliseconds ReplyTimeout{60000};

    // The connection is ready (greeting read, HELO accepted).
    std::function<void()> OnConnect;
    // The server's address is known but no connection could be made.
    std::function<void()> OnConnectionFailed;
    // The client ended the connection: by Disconnect, or after the server refused the
    // greeting or the HELO.
    std::function<void()> OnDisconnect;
    // The server accepted the message.
    std::function<void()> OnSuccess;

    // Each call loads the mail module first, if it is not loaded yet; a module that
    // cannot be loaded throws SmtpError, without an event.
    //
    // Looks up Host, connects to Port, reads the greeting, sends "HELO " + UserID, then
    // raises OnConnect. Throws SmtpError when a connection is open already or the name
    // cannot be looked up (no event); when no connection can be made (after
    // OnConnectionFailed); when the greeting or HELO is refused (after the connection is
    // ended, with OnDisconnect); when a reply does not come in time, is not SMTP, or the
    // server closes (no event).
    void Connect();
    // Sends PostMessage as one mail transaction, then raises OnSuccess. Empty recipients
    // and recipients the server refuses are passed over. Throws SmtpError, without an
    // event, when no connection is open, the sender address is empty, a header or
    // command text holds CR, LF or NUL, the server refuses the sender, the data or the
    // message, or a reply fails; such a connection is then closed quietly, so that the
    // next Connect opens a new one.
    void SendMail();
    // Sends QUIT, waits for its reply (or the end of the connection), closes, and
    // raises OnDisconnect. Does nothing when no connection is open. Never throws.
    void Disconnect();

    bool Connected() const;

private:
    SmtpConversation& Conversation();

    std::unique_ptr<SmtpConversation> conversation_;
};
