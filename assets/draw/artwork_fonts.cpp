#include "artwork_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ArtworkFonts {

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/liberation/";
const char* const kFontFiles[] = {
    "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",        "LiberationSerif-Regular.ttf",
    "LiberationSerif-Bold.ttf",   "LiberationSerif-BoldItalic.ttf", "LiberationSerif-Italic.ttf",
};

// Beside this file; see artwork_fonts.conf for what it pins.
const char* const kConfiguration = QUINTAVO_ARTWORK_FONTCONFIG;

QString sansFamily;
QString serifFamily;

QFont Lettering(const QString& family, int pixelSize, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    // Small captions stay crisp only when the outlines are fitted to the pixel grid.
    font.setHintingPreference(QFont::PreferFullHinting);
    // A letter missing from the file shows as missing rather than in another font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

}  // namespace

void UseOwnConfiguration()
{
    qputenv("FONTCONFIG_FILE", kConfiguration);
}

bool Register()
{
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) + QLatin1String(file));
        if (id < 0)
            return false;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            return false;
        // Later files overwrite the name, so the last one of each family counts.
        if (QLatin1String(file).startsWith(QLatin1String("LiberationSans")))
            sansFamily = families.first();
        else
            serifFamily = families.first();
    }
    return true;
}

QFont Sans(int pixelSize, bool bold)
{
    return Lettering(sansFamily, pixelSize, bold, false);
}

QFont Serif(int pixelSize, bool bold, bool italic)
{
    return Lettering(serifFamily, pixelSize, bold, italic);
}

}  // namespace ArtworkFonts
