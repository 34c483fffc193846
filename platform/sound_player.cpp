#include "sound_player.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <QFile>

namespace {

// ALSA writes every failure of its own to the terminal, such as the sixteen lines of a
// machine without a sound card; the program logs nothing, and a sound that cannot play
// is no failure of its own.
void DropAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

// One context for the run: an asynchronous sound keeps playing only while it lives.
ca_context* Context()
{
    static ca_context* context = [] {
        snd_lib_error_set_handler(DropAlsaMessages);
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
