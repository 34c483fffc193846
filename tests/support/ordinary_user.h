#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Runs a piece of a test with the rights of an ordinary user, so that permission
// bits hold it back. When the tests run as root, whom permission bits do not stop,
// the piece runs in a child process that has become the user "nobody"; otherwise it
// runs here. The piece's result comes back as bytes.
struct OtherUserRun {
    std::optional<QByteArray> output;  // nothing when the piece could not be run
    QString whyNot;
};
OtherUserRun RunAsOrdinaryUser(const std::function<QByteArray()>& piece);

// Lets that user reach a folder of the test's own and write in it: the folder is
// opened to everyone, and its ancestors inside the folder stopAt to be passed
// through.
void OpenFolderToOrdinaryUser(const QString& folder, const QString& stopAt);

// Makes a file or folder of the test's own that user's, so that they may trust it: it is
// given to "nobody" when the tests run as root, and is the user's already otherwise.
void GiveToOrdinaryUser(const QString& path);

// For a child process about to start a program (QProcess::setChildProcessModifier): when
// the tests run as root, the program runs as "nobody"; otherwise as the test's own user.
void DropToOrdinaryUser();
