#include "app_paths.h"
#include "module_loader.h"
#include "sound_player.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything written to the process's standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        saved_ = ::dup(STDERR_FILENO);
        if (::pipe2(pipe_, O_NONBLOCK) == 0)
            ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

    QByteArray Written() const
    {
        QByteArray written;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
            written.append(buffer, got);
        return written;
    }

private:
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

}  // namespace

// A machine without a sound card: libcanberra is held to its ALSA backend, and ALSA to a
// card that no machine has, so that the device fails to open wherever the test runs.
TEST(SoundModule, PlayingWithoutASoundCardWritesNothing)
{
    qputenv("CANBERRA_DRIVER", "alsa");
    qputenv("ALSA_CARD", "29");
    const QString sound = AppPaths::ProgramFile(QStringLiteral("VELORIM.WAV"));
    ASSERT_TRUE(QFile::exists(sound));
    const auto play = reinterpret_cast<decltype(&quintavo_play_sound)>(
        ModuleLoader::Function(QString::fromLatin1(kSoundModuleFile), kSoundModuleEntry));
    ASSERT_NE(play, nullptr);

    const StandardErrorCapture capture;
    play(QFile::encodeName(sound).constData());
    const QByteArray written = capture.Written();
    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
}
