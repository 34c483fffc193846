#pragma once

#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

// Gives each test its own data, config and runtime folders through the desktop's
// folder variables, and puts the old values back afterwards.
class IsolatedFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString DataHome() const;
    QString ConfigHome() const;
    QString RuntimeDir() const;
    // A scratch folder of the test's own, outside the three above.
    QString Scratch() const;
    // Points TMPDIR at a folder of the test's own, for the files kept in the temporary
    // folder (the single-instance lock); put back with the others afterwards.
    void IsolateTemporaryFolder();

private:
    QTemporaryDir root_;
    std::map<QByteArray, QByteArray> saved_;
};
