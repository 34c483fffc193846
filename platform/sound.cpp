#include "sound.h"

#include "module_loader.h"
#include "sound_player.h"

#include <QFile>
#include <QThreadPool>

namespace {

std::function<void(const QString&)>& Sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

}  // namespace

void SetSoundRequestSink(std::function<void(const QString&)> sink)
{
    Sink() = std::move(sink);
}

// The sound stack is loaded, and the sound service reached, on a worker thread: the first
// sound plays at the start-up, which must not wait for either. Without its module the
// program plays nothing, as it does without a sound service.
void PlaySoundAsync(const QString& path)
{
    if (Sink()) {
        Sink()(path);
        return;
    }
    QThreadPool::globalInstance()->start([file = QFile::encodeName(path)] {
        const auto play = reinterpret_cast<decltype(&quintavo_play_sound)>(
            ModuleLoader::Function(QString::fromLatin1(kSoundModuleFile), kSoundModuleEntry));
        if (play)
            play(file.constData());
    });
}
