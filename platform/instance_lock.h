#pragma once

#include <QString>

enum class InstanceLock { Created, AlreadyExists, Failed };

// Stands in for a named system mutex: a lock file named after it in the lock folder
// (AppPaths::LockFolder), held for the life of the process and released by the
// operating system when the process ends, however it ends. Never waited on, never
// released by the program.
InstanceLock CreateNamedMutex(const QString& name);

// The same named lock, held only while this object lives: for work that must not overlap
// the process holding it for life, and that should not keep that process from starting
// once the work is done.
class ScopedNamedMutex {
public:
    explicit ScopedNamedMutex(const QString& name);
    ~ScopedNamedMutex();
    ScopedNamedMutex(const ScopedNamedMutex&) = delete;
    ScopedNamedMutex& operator=(const ScopedNamedMutex&) = delete;

    InstanceLock State() const { return state_; }

private:
    int descriptor_ = -1;
    InstanceLock state_;
};
