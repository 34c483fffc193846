#include "sound.h"

#include <canberra.h>

#include <QFile>

namespace {

std::function<void(const QString&)>& Sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

// One context for the run: an asynchronous sound keeps playing only while it lives.
ca_context* Context()
{
    static ca_context* context = [] {
        ca_context* created = nullptr;
        return ca_context_create(&created) == CA_SUCCESS ? created : nullptr;
    }();
    return context;
}

}  // namespace

void SetSoundRequestSink(std::function<void(const QString&)> sink)
{
    Sink() = std::move(sink);
}

void PlaySoundAsync(const QString& path)
{
    if (Sink()) {
        Sink()(path);
        return;
    }
    ca_context* context = Context();
    if (!context)
        return;
    if (QFile::exists(path) &&
        ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(path).constData(), nullptr) == CA_SUCCESS)
        return;
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", nullptr);
}
