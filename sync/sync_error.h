#pragma once

#include <QString>

#include <stdexcept>

// A failure of the sync, carrying its own Portuguese text for the user.
class SyncError : public std::runtime_error {
public:
    explicit SyncError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }

private:
    QString text_;
};
