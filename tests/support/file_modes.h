#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of a file; a file that cannot be read fails the test.
inline mode_t Mode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

inline void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}
