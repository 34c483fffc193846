#pragma once

#include <QString>

enum class InstanceLock { Created, AlreadyExists, Failed };

// Stands in for a named system mutex: a lock file named after it in the lock folder
// (AppPaths::RuntimeFolder), held for the life of the process and released by the
// operating system when the process ends, however it ends. Never waited on, never
// released by the program.
InstanceLock CreateNamedMutex(const QString& name);
