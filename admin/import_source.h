#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

// The file an import reads: a file, a pipe or FIFO named by its path, or "-" for the
// standard input. It is read once from start to end and never sought, so that a pipe reads
// as a file does; whoever reads it looks ahead through peek, which the device buffers.
class ImportSource : public QIODevice {
public:
    // Opens the path for reading; false with the system's reason in Error() when it cannot.
    // A FIFO that no program writes to yet is waited for, as every reader of a FIFO
    // waits, after `waiting` says so; the wait takes no processor time.
    bool Open(const QString& path, const std::function<void()>& waiting);
    ~ImportSource() override;

    static bool IsStandardInput(const QString& path) { return path == QLatin1String("-"); }

    // What the user calls the file in a message.
    static QString ShownName(const QString& path);

    bool isSequential() const override { return true; }
    // The system's error number of the open or the read that failed; none while all is well.
    std::optional<int> Error() const { return error_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool Failed(int error);
    bool WaitForWriter(const std::function<void()>& waiting);

    int fd_ = -1;
    bool owned_ = false;
    std::optional<int> error_;
};
