#pragma once

#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

// Gives each test its own data, config and runtime folders through the desktop's
// folder variables, and puts the old values back afterwards, TMPDIR's too. The
// single-instance lock heeds no variable: a test that meets it runs with a /tmp of its
// own (PRIVATE_TMP in tests/CMakeLists.txt).
class IsolatedFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString DataHome() const;
    QString ConfigHome() const;
    QString RuntimeDir() const;
    // A scratch folder of the test's own, outside the three above.
    QString Scratch() const;
    // A file of that name and content in the scratch folder; its path.
    QString ScratchFile(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir root_;
    std::map<QByteArray, QByteArray> saved_;
};
