#include "module_loader.h"

#include "app_paths.h"

#include <QHash>
#include <QLibrary>

#include <memory>
#include <mutex>

namespace ModuleLoader {

QFunctionPointer Function(const QString& fileName, const char* symbol, QString* error)
{
    // Never unloaded: the functions and objects a module gives out live as long as the program.
    static QHash<QString, std::shared_ptr<QLibrary>> loaded;
    static std::mutex loading;
    const std::lock_guard lock(loading);
    std::shared_ptr<QLibrary>& library = loaded[fileName];
    if (!library)
        library = std::make_shared<QLibrary>(AppPaths::ProgramFile(fileName));
    const QFunctionPointer function = library->load() ? library->resolve(symbol) : nullptr;
    if (!function && error)
        *error = library->errorString();
    return function;
}

}  // namespace ModuleLoader
