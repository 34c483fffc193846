#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a program run as one side of a sync, every folder of its own under
// `side` (its temporary folder made here), and no keyring in the session: a password
// goes to its file.
QProcessEnvironment SideEnvironment(const QString& side);
