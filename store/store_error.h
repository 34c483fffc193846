#pragma once

#include <QString>

#include <stdexcept>

// A failure of the contact store, carrying its own Portuguese text for the user.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& text);
    QString Text() const { return text_; }

private:
    QString text_;
};

// A system error number (errno) told in Portuguese, for the messages that name why a
// file could not be read or written.
QString SystemErrorText(int error);
