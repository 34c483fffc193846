#pragma once

#include <QFunctionPointer>
#include <QString>

// Parts of the program that bring heavy libraries (the mail stack, the sound stack) are
// small shared modules beside the program, loaded the first time they are needed, so
// that start-up never pays for them.
namespace ModuleLoader {

// The function `symbol` of the module `fileName` in the program's folder. The module is
// loaded on the first call and stays loaded. Null when it cannot be loaded or lacks the
// function, with the reason in `error` when one is given. Safe to call from any thread.
QFunctionPointer Function(const QString& fileName, const char* symbol, QString* error = nullptr);

}  // namespace ModuleLoader
