#pragma once

#include "smtp_client.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QTcpSocket;

// Cuts the bytes a server sends into replies, as RFC 5321 writes them: lines of
// "ddd-text" go on, a line of "ddd text" or "ddd" ends the reply. Lines may end in
// CR LF or LF alone. However long a line is, only its first bytes are kept.
class SmtpReplyReader {
public:
    // Bytes kept of one line; the rest of a longer line is read and dropped.
    static constexpr qsizetype kMaxLineBytes = 2048;
    // Bytes kept of the text of a multi-line reply.
    static constexpr qsizetype kMaxTextBytes = 8192;
    // Whole replies held unread; a server that sends more is not speaking SMTP.
    static constexpr std::size_t kMaxPendingReplies = 16;

    void Feed(const QByteArray& bytes);
    // The oldest whole reply not yet taken.
    std::optional<SmtpReply> TakeReply();
    // A line that is no reply line was read; nothing after it can be trusted.
    bool Malformed() const { return malformed_; }
    void Clear();

private:
    void EndLine();
    void ReadLine(const QByteArray& line);

    QByteArray line_;
    bool lineOverflowed_ = false;
    int code_ = 0;
    QByteArray text_;
    std::deque<SmtpReply> replies_;
    bool malformed_ = false;
};

// The conversation of an SmtpClient with its server over TCP, in the mail module. It
// reads the client's settings and message and raises the client's events.
class SmtpConnection : public SmtpConversation {
public:
    explicit SmtpConnection(SmtpClient& client);
    ~SmtpConnection() override;

    void Connect() override;
    void SendMail() override;
    void Disconnect() override;
    bool Connected() const override;

private:
    enum class OpenResult { Open, NameNotFound, NoConnection };

    OpenResult OpenSocket();
    // Runs a nested event loop until `done` holds; false when the limit ran out first.
    bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& done);
    SmtpReply ReadReply();
    SmtpReply Command(const QByteArray& line);
    void SendRecipients();
    void EndConnectionWithEvent();
    [[noreturn]] void FailQuietly(const std::string& reason);
    void CloseQuietly();
    void RaiseEvent(const std::function<void()>& event);

    SmtpClient& client_;
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<QTcpSocket> closing_;
    SmtpReplyReader reader_;
    bool connected_ = false;
    bool waiting_ = false;
};

// The mail module's entry point, looked up by name: a new conversation for the client.
inline constexpr const char* kMailModuleFile = "quintavo-mail.so";
inline constexpr const char* kMailModuleEntry = "quintavo_smtp_conversation";
extern "C" SmtpConversation* quintavo_smtp_conversation(SmtpClient* client);
