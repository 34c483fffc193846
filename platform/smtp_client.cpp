/*
 * Forwards the client's calls to a conversation object that a separately loaded module makes on
 * first use; Connect and SendMail create it, while Connected and Disconnect only use one that
 * exists.
 */
#include "smtp_client.h"

#include "module_loader.h"
#include "smtp_connection.h"

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() = default;

SmtpConversation& SmtpClient::Conversation()
{
    if (!conversation_) {
        QString error;
        const auto open = reinterpret_cast<decltype(&quintavo_smtp_conversation)>(
            ModuleLoader::Function(QString::fromLatin1(kMailModuleFile), kMailModuleEntry, &error));
        // A failed load leaves conversation_ empty, so the next call tries again.
        if (!open)
            throw SmtpError("the mail module cannot be loaded: " + error.toStdString());
        conversation_.reset(open(this));
    }
    return *conversation_;
}

bool SmtpClient::Connected() const
{
    return conversation_ && conversation_->Connected();
}

void SmtpClient::Connect()
{
    Conversation().Connect();
}

void SmtpClient::SendMail()
{
    Conversation().SendMail();
}

void SmtpClient::Disconnect()
{
    if (conversation_)
        conversation_->Disconnect();
}
