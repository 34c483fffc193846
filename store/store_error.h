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
