#pragma once

#include <QString>

#include <stdexcept>

struct DavResponse;

// A failure of the sync, carrying its own Portuguese text for the user.
class SyncError : public std::runtime_error {
public:
    explicit SyncError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }

private:
    QString text_;
};

// The server answered `what` with a status the sync cannot go on from.
[[noreturn]] void Refused(const QString& what, const DavResponse& response);
