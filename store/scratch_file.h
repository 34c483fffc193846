#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <functional>

// A file in the system's temporary folder for what an import keeps aside until it ends,
// however much that is; it goes away with the object. A failure raises StoreError naming
// the file and the system's reason.
class ScratchFile {
public:
    ScratchFile();

    void Append(const QByteArray& bytes);
    qint64 Size() const { return size_; }
    // `length` bytes from `start`; what is appended afterwards still goes at the end.
    QByteArray Read(qint64 start, qint64 length);
    // Hands over every line from the start, each with its line feed.
    void ForEachLine(const std::function<void(const QByteArray&)>& take);

private:
    [[noreturn]] void Failed(const QString& text) const;

    QTemporaryFile file_;
    qint64 size_ = 0;
};
