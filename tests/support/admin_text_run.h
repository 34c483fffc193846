#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the administration program (QUINTAVO_ADMIN, which the test target defines),
// its output read as text.
struct AdminRun {
    int status = -1;
    QString out;
    QString err;
};

inline AdminRun RunAdmin(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUINTAVO_ADMIN), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
