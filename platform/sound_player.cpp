#include "sound_player.h"

#include <canberra.h>

#include <QFile>

namespace {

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

void quintavo_play_sound(const char* path)
{
    ca_context* context = Context();
    if (!context)
        return;
    if (QFile::exists(QFile::decodeName(path)) &&
        ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path, nullptr) == CA_SUCCESS)
        return;
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", nullptr);
}
