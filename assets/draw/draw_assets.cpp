// Draws the product's artwork and start-up sound into the folder named on the
// command line. The output depends on nothing but this code and Debian's fonts: not on
// the machine's font configuration, nor on its processor.
#include "app_icon.h"
#include "artwork_fonts.h"
#include "chime.h"
#include "main_background.h"
#include "ruled_paper.h"
#include "splash_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

namespace {

constexpr int kIconSides[] = {16, 32, 48, 64, 128, 256};

bool Report(const QString& path)
{
    std::fprintf(stderr, "quintavo_draw_assets: cannot write %s\n", qPrintable(QDir::toNativeSeparators(path)));
    return false;
}

bool SavePicture(const QImage& picture, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !picture.save(path, "PNG"))
        return Report(path);
    return true;
}

bool SaveBytes(const QByteArray& bytes, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return Report(path);
    return true;
}

// The program's pictures at 1× and, with "@2x" before the extension, at 2× for
// high-density screens, where Qt looks for that variant.
bool DrawPictures(const QDir& folder)
{
    bool written = true;
    for (int scale : {1, 2}) {
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
        auto save = [&](const QImage& picture, const char* name) {
            written = SavePicture(picture, folder, QString::fromLatin1(name) + suffix) && written;
        };
        save(MainBackground::Draw(scale), "fundo_principal");
        save(SplashArt::Draw(scale), "splash");
        save(RuledPaper::Draw({300, 400}, scale), "papel_pautado");
        save(RuledPaper::Draw({600, 400}, scale), "papel_pautado_largo");
        save(AppIcon::Draw(256 * scale), "quintavo");
    }
    return written;
}

bool DrawAll(const QDir& folder)
{
    bool written = DrawPictures(folder);
    for (int side : kIconSides) {
        const QString name = QStringLiteral("icons/hicolor/%1x%1/apps/quintavo.png").arg(side);
        written = SavePicture(AppIcon::Draw(side), folder, name) && written;
    }
    const QByteArray chime = Chime::ToWav(Chime::Synthesise(), Chime::kSampleRate);
    return SaveBytes(chime, folder, QStringLiteral("VELORIM.WAV")) && written;
}

}  // namespace

int main(int argc, char** argv)
{
    // Always the offscreen platform: no display is needed, and the lettering does not
    // change with the desktop the program happens to run on.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ArtworkFonts::UseOwnConfiguration();
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quintavo_draw_assets <output folder>\n");
        return 2;
    }
    if (!ArtworkFonts::Register()) {
        std::fprintf(stderr, "quintavo_draw_assets: the Liberation fonts (fonts-liberation) are missing\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.absolutePath())) {
        Report(folder.absolutePath());
        return 1;
    }
    return DrawAll(folder) ? 0 : 1;
}
