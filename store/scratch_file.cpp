/*
 * Keeps bytes in one temporary file whose position must rest at size_ between calls, since Append
 * writes without seeking; a Read or ForEachLine that succeeds ends there again.
 */
#include "scratch_file.h"

#include "store_error.h"

#include <QDir>

#include <cerrno>

ScratchFile::ScratchFile() : file_(QDir::tempPath() + QStringLiteral("/quintavo-import-XXXXXX"))
{
    if (!file_.open())
        throw StoreError(QStringLiteral("Não foi possível criar um arquivo temporário em %1: %2")
                             .arg(QDir::toNativeSeparators(QDir::tempPath()), SystemErrorText(errno)));
}

void ScratchFile::Append(const QByteArray& bytes)
{
    if (file_.write(bytes) != bytes.size())
        Failed(QStringLiteral("Não foi possível escrever no arquivo temporário %1: %2"));
    size_ += bytes.size();
}

QByteArray ScratchFile::Read(qint64 start, qint64 length)
{
    if (!file_.seek(start))
        Failed(QStringLiteral("Não foi possível ler o arquivo temporário %1: %2"));
    QByteArray bytes = file_.read(length);
    // After Read(20, 30) on 100 bytes the position is 50, and the next Append would overwrite what
    // follows unless it goes back to 100.
    if (bytes.size() != length || !file_.seek(size_))
        Failed(QStringLiteral("Não foi possível ler o arquivo temporário %1: %2"));
    return bytes;
}

// `take` must not call Read, which leaves the position at the end and so ends the walk early.
void ScratchFile::ForEachLine(const std::function<void(const QByteArray&)>& take)
{
    if (!file_.seek(0))
        Failed(QStringLiteral("Não foi possível ler o arquivo temporário %1: %2"));
    while (!file_.atEnd()) {
        const QByteArray line = file_.readLine();
        // Nothing read before the end is a failure; without the throw the loop would never finish.
        if (line.isEmpty())
            Failed(QStringLiteral("Não foi possível ler o arquivo temporário %1: %2"));
        take(line);
    }
}

void ScratchFile::Failed(const QString& text) const
{
    throw StoreError(text.arg(QDir::toNativeSeparators(file_.fileName()), SystemErrorText(errno)));
}
