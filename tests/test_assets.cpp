#include <gtest/gtest.h>

#include "asset_paths.h"
#include "asset_picture.h"
#include "window_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// The size is that of the 1× picture; the tests for denser screens multiply it.
struct Picture {
    QString path;
    QSize size;
};

const Picture kPictures[] = {
    {AssetPaths::MainBackground(), {592, 423}},  {AssetPaths::Splash(), {297, 149}},
    {AssetPaths::RuledPaper(), {300, 400}},      {AssetPaths::WideRuledPaper(), {600, 400}},
    {AssetPaths::ApplicationIcon(), {256, 256}},
};

TEST(Assets, EveryPictureLoadsFromTheResourcesWithItsSize)
{
    for (const Picture& picture : kPictures) {
        const QPixmap pixmap(picture.path);
        // A missing resource and one that cannot be decoded both give a null pixmap, and its size
        // would say nothing useful.
        ASSERT_FALSE(pixmap.isNull()) << qPrintable(picture.path);
        EXPECT_EQ(pixmap.size(), picture.size) << qPrintable(picture.path);
    }
}

TEST(Assets, EveryPictureHasA2xVariantOfTwiceItsSize)
{
    for (const Picture& picture : kPictures) {
        const QImage variant(HighDensityVariant(picture.path));
        ASSERT_FALSE(variant.isNull()) << qPrintable(HighDensityVariant(picture.path));
        // The splash picture, 297x149, needs a variant of exactly 594x298.
        EXPECT_EQ(variant.size(), picture.size * 2) << qPrintable(picture.path);
    }
}

// Pictures are compared premultiplied, as a pixmap holds a picture with transparency:
// turning them back to straight alpha would go through Qt's conversion, whose rounding
// depends on the processor.
QImage Premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The variant follows the screen: 1× as it is, 2× as it is, and between them the 2×
// picture brought down to the screen's pixels, never the 1× picture blown up.
TEST(Assets, PicturesFollowTheScreensDevicePixelRatio)
{
    for (const Picture& picture : kPictures) {
        const QImage plain(picture.path);
        const QImage variant(HighDensityVariant(picture.path));
        const QPixmap atOne = LoadPicture(picture.path, 1.0);
        EXPECT_EQ(atOne.devicePixelRatio(), 1.0);
        EXPECT_TRUE(Premultiplied(atOne.toImage()) == Premultiplied(plain)) << qPrintable(picture.path);

        const QPixmap atTwo = LoadPicture(picture.path, 2.0);
        EXPECT_EQ(atTwo.devicePixelRatio(), 2.0);
        EXPECT_EQ(atTwo.deviceIndependentSize().toSize(), picture.size);
        EXPECT_TRUE(Premultiplied(atTwo.toImage()) == Premultiplied(variant)) << qPrintable(picture.path);

        const QPixmap atOneAndAHalf = LoadPicture(picture.path, 1.5);
        const QSize pixels(qCeil(picture.size.width() * 1.5), qCeil(picture.size.height() * 1.5));
        EXPECT_EQ(atOneAndAHalf.devicePixelRatio(), 1.5);
        ASSERT_EQ(atOneAndAHalf.size(), pixels) << qPrintable(picture.path);
        auto broughtTo = [&pixels](const QImage& image) {
            return Premultiplied(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        };
        const QImage shown = Premultiplied(atOneAndAHalf.toImage());
        EXPECT_TRUE(shown == broughtTo(variant)) << qPrintable(picture.path);
        EXPECT_FALSE(shown == broughtTo(plain)) << qPrintable(picture.path);
    }
}

// Dialogs built at start-up with the same ruled paper hold one decoding of it; a file
// rewritten in its place is decoded again.
TEST(Assets, WindowsShowingOnePictureShareOneDecoding)
{
    EXPECT_EQ(LoadPicture(AssetPaths::RuledPaper(), 1.0).cacheKey(), LoadPicture(AssetPaths::RuledPaper(), 1.0).cacheKey());

    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("papel.png"));
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage drawn(10 + colour.blue() / 51, 10, QImage::Format_RGB32);
        drawn.fill(colour);
        ASSERT_TRUE(drawn.save(file));
        const QPixmap loaded = LoadPicture(file, 1.0);
        EXPECT_EQ(loaded.size(), drawn.size());
        EXPECT_EQ(loaded.toImage().pixelColor(0, 0), colour);
    }
}

TEST(Assets, ResourceNamesAreTheDocumentedOnes)
{
    // The names are spelled out and not taken from AssetPaths, so a resource renamed together with
    // its constant is still noticed.
    for (const char* name : {":/assets/fundo_principal.png", ":/assets/splash.png", ":/assets/papel_pautado.png",
                             ":/assets/papel_pautado_largo.png", ":/assets/quintavo.png"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(name))) << name;
}

const QRgb kRule = qRgb(196, 234, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// The rows of one column that carry a rule; fails on a pixel that is neither rule nor paper.
std::vector<int> RuleRows(const QImage& paper, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < paper.height(); ++y) {
        // Alpha is forced to full, as in the two constants, so that only the colour is compared.
        const QRgb pixel = paper.pixel(x, y) | 0xFF000000u;
        if (pixel == kRule)
            rows.push_back(y);
        else
            EXPECT_EQ(pixel, kWhite) << "column " << x << " row " << y;
    }
    return rows;
}

TEST(Assets, RuledPaperIsWhiteWithLightBlueRulesEvery13To14Pixels)
{
    for (const QString& path : {AssetPaths::RuledPaper(), AssetPaths::WideRuledPaper()}) {
        const QImage paper(path);
        ASSERT_FALSE(paper.isNull()) << qPrintable(path);
        const std::vector<int> firstColumn = RuleRows(paper, 0);
        // For a height of 400 this asks for at least 400 / 14 - 2 = 26 rules. It also has to stop
        // the test on an empty list, because front() and back() below need an element.
        ASSERT_GE(firstColumn.size(), static_cast<size_t>(paper.height() / 14 - 2)) << qPrintable(path);
        for (size_t i = 1; i < firstColumn.size(); ++i) {
            const int gap = firstColumn[i] - firstColumn[i - 1];
            EXPECT_TRUE(gap == 13 || gap == 14) << qPrintable(path) << ": gap " << gap << " at row " << firstColumn[i];
        }
        // The first rule may come at most two gaps down, at row 27, and the last must fall within
        // the bottom 14 rows, so the ruling covers the whole sheet.
        EXPECT_LE(firstColumn.front(), 27) << qPrintable(path);
        EXPECT_GE(firstColumn.back(), paper.height() - 14) << qPrintable(path);
        // The same rows in the middle and last columns show that the rules are level and reach the
        // right edge.
        for (int x : {paper.width() / 2, paper.width() - 1})
            EXPECT_EQ(RuleRows(paper, x), firstColumn) << qPrintable(path) << ": column " << x;
    }
}

// A pixel clearly darker or more coloured than the warm paper: drawing, not paper grain
// or soft shading.
bool IsInk(QRgb pixel)
{
    // One channel below its bound is enough: (200, 190, 130) counts as ink for its blue alone.
    // Blue has the lowest bound because warm paper is itself weak in blue.
    return qRed(pixel) < 170 || qGreen(pixel) < 160 || qBlue(pixel) < 140;
}

// Both edges of the area are included, and an empty area has no ink. The area must lie inside the
// image, since pixel() has no valid answer outside it.
bool HasInk(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(image.pixel(x, y)))
                return true;
    return false;
}

// The hot spots of the main window, left to right; each must hold its icon and caption.
const QRect kCommandSpots[] = {{31, 375, 53, 47},  {93, 376, 53, 47},  {153, 376, 46, 47}, {207, 376, 68, 47},
                               {331, 376, 74, 47}, {417, 376, 46, 47}, {471, 376, 46, 47}, {523, 376, 39, 47}};

TEST(Assets, EachCommandIconAndCaptionLieInsideTheirHotSpot)
{
    const QImage background(AssetPaths::MainBackground());
    ASSERT_FALSE(background.isNull());
    const QRect footer(0, 376, background.width(), background.height() - 376);
    for (const QRect& spot : kCommandSpots) {
        // Clipped so that a spot reaching past the picture's edge does not lead to reads outside
        // it.
        const QRect inside = spot.intersected(background.rect());
        // Rows 378 to 405 are searched for the icon and rows 410 to 421 for the caption, so
        // neither can stand in for the other.
        EXPECT_TRUE(HasInk(background, QRect(inside.left(), 378, inside.width(), 28))) << "icon at x " << spot.x();
        EXPECT_TRUE(HasInk(background, QRect(inside.left(), 410, inside.width(), 12))) << "caption at x " << spot.x();
    }
    // Between neighbouring spots of the same page the paper is bare, so nothing drawn
    // strays out of its spot.
    for (size_t i = 1; i < std::size(kCommandSpots); ++i) {
        // The first two spots cover x 31 to 83 and 93 to 145, which leaves 84 to 92 to be bare.
        // This relies on the table running from left to right.
        const int left = kCommandSpots[i - 1].right() + 1;
        const int right = kCommandSpots[i].left() - 1;
        // Touching spots leave nothing to look at. The gap from 275 to 330 is passed over because
        // it lies between the two pages, where the background may be drawn on.
        if (right < left || (left < 300 && right > 280))
            continue;
        EXPECT_FALSE(HasInk(background, QRect(left, footer.top(), right - left + 1, footer.height())))
            << "between x " << left << " and " << right;
    }
}

TEST(Assets, BothPageCornersAreDrawnAtTheirHotSpots)
{
    const QImage background(AssetPaths::MainBackground());
    ASSERT_FALSE(background.isNull());
    EXPECT_TRUE(HasInk(background, QRect(0, 402, 18, 21)));
    // The picture is 592 wide, so columns 576 to 591 end exactly at its right edge.
    EXPECT_TRUE(HasInk(background, QRect(576, 402, 16, 21)));
}

// The defaults stand for a chunk that was not found, and the checks on them then fail.
struct WaveFacts {
    bool riffWave = false;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 bitsPerSample = 0;
    QByteArray data;
};

WaveFacts ReadWave(const QByteArray& file)
{
    WaveFacts facts;
    // The length is tested first because the later reads need 12 bytes. The RIFF size leaves out
    // its own 8-byte header, hence the file size less 8.
    facts.riffWave = file.size() >= 12 && file.startsWith("RIFF") && file.mid(8, 4) == "WAVE" &&
                     qFromLittleEndian<quint32>(file.constData() + 4) == static_cast<quint32>(file.size() - 8);
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const char* body = file.constData() + at + 8;
        // A chunk that claims more bytes than the file has ends the walk before its body is read.
        if (at + 8 + static_cast<qsizetype>(size) > file.size())
            break;
        // The last field read is two bytes at offset 14, so 16 bytes must be there.
        if (id == "fmt " && size >= 16) {
            facts.format = qFromLittleEndian<quint16>(body);
            facts.channels = qFromLittleEndian<quint16>(body + 2);
            facts.sampleRate = qFromLittleEndian<quint32>(body + 4);
            facts.bitsPerSample = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            facts.data = QByteArray(body, size);
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14. An empty
        // chunk still moves on by 8, so the loop ends.
        at += 8 + size + (size & 1u);
    }
    return facts;
}

// Samples are widened to int before abs(), so -32768 gives 32768 and does not overflow. An odd
// last byte is ignored, and no samples give 0.
int PeakLevel(const QByteArray& samples)
{
    int peak = 0;
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int>(qFromLittleEndian<qint16>(samples.constData() + at))));
    return peak;
}

TEST(Assets, StartupSoundBesideTheProgramIsAShortPcmWave)
{
    QFile sound(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VELORIM.WAV")));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << qPrintable(sound.fileName());
    const QByteArray bytes = sound.readAll();
    const WaveFacts wave = ReadWave(bytes);
    EXPECT_TRUE(wave.riffWave);
    EXPECT_EQ(wave.format, 1) << "PCM";
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bitsPerSample, 16);
    ASSERT_GT(wave.sampleRate, 0u);
    // Each sample takes two bytes: at 44100 Hz in mono, 44100 bytes last half a second.
    const double seconds = static_cast<double>(wave.data.size()) / (wave.sampleRate * wave.channels * 2);
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 1.5);
    EXPECT_GT(PeakLevel(wave.data), 3000) << "the chime is audible";
    EXPECT_LT(PeakLevel(wave.data), 32767) << "the chime does not clip";

    QFile source(QStringLiteral(QUINTAVO_ASSETS_SOURCE "/VELORIM.WAV"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes, source.readAll()) << "the copy beside the program is the current sound";
}

TEST(Assets, DesktopIconsHaveEverySizeAndATransparentCorner)
{
    for (int side : {16, 32, 48, 64, 128, 256}) {
        // A single arg() fills both places of %1, giving 16x16 for 16.
        const QString path = QStringLiteral(QUINTAVO_ASSETS_SOURCE "/icons/hicolor/%1x%1/apps/quintavo.png").arg(side);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << qPrintable(path);
        EXPECT_EQ(icon.size(), QSize(side, side)) << qPrintable(path);
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << qPrintable(path);
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255) << qPrintable(path);
    }
}

// A window's icon holds the small sizes alone, each the desktop icon of that size: a
// large one would be decoded at every start and sent to the X server with every window.
TEST(Assets, WindowIconIsTheDesktopIconAtTheSizesOfAFrame)
{
    const QIcon icon = WindowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
    for (const QSize& size : sizes) {
        const QString path = QStringLiteral(QUINTAVO_ASSETS_SOURCE "/icons/hicolor/%1x%1/apps/quintavo.png").arg(size.width());
        EXPECT_TRUE(Premultiplied(icon.pixmap(size).toImage()) == Premultiplied(QImage(path))) << qPrintable(path);
    }
}

std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out, which the caller sees as a missing name or a
        // lower count.
        if (file.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// A semi-transparent pixel is stored as the exact straight form of its premultiplied
// value, the one integer arithmetic gives. A picture that went through a conversion
// whose rounding depends on the processor cannot be redrawn byte for byte elsewhere.
TEST(Assets, EveryPixelHoldsTheExactStraightFormOfItsPremultipliedValue)
{
    const auto files = FilesUnder(QStringLiteral(QUINTAVO_ASSETS_SOURCE));
    int pictures = 0;
    for (const auto& [name, bytes] : files) {
        if (!name.endsWith(QLatin1String(".png")))
            continue;
        ++pictures;
        const QImage picture = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << qPrintable(name);
        int inexact = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                inexact += qUnpremultiply(qPremultiply(pixel)) != pixel;
            }
        EXPECT_EQ(inexact, 0) << qPrintable(name);
    }
    EXPECT_EQ(pictures, 16);
}

// A user's font configuration that, if it were read, would change every caption:
// no antialiasing, and FreeType's autohinter in place of the font's own hints.
QProcessEnvironment WithUserFontConfiguration(const QString& configHome)
{
    const QString folder = configHome + QStringLiteral("/fontconfig");
    QFile file(folder + QStringLiteral("/fonts.conf"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return {};
    file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig><match target=\"font\">"
               "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>"
               "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit>"
               "</match></fontconfig>\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return environment;
}

// The committed pictures are the generator's output, byte for byte: the 1× ones are
// what the program has always shown, and the 2× ones come from the same code. The
// second run has a user font configuration of its own, which must change nothing.
TEST(Assets, GeneratorWritesTheSameBytesOnEveryRunAndTheCommittedFiles)
{
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir configHome;
    ASSERT_TRUE(first.isValid() && second.isValid() && configHome.isValid());
    const QProcessEnvironment userFonts = WithUserFontConfiguration(configHome.path());
    ASSERT_FALSE(userFonts.isEmpty());
    QProcess one;
    QProcess two;
    two.setProcessEnvironment(userFonts);
    one.start(QStringLiteral(QUINTAVO_DRAW_ASSETS), {first.path()});
    two.start(QStringLiteral(QUINTAVO_DRAW_ASSETS), {second.path()});
    for (QProcess* run : {&one, &two}) {
        ASSERT_TRUE(run->waitForFinished(120000)) << qPrintable(run->errorString());
        ASSERT_EQ(run->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(run->exitCode(), 0) << run->readAllStandardError().constData();
    }
    const auto firstFiles = FilesUnder(first.path());
    const auto secondFiles = FilesUnder(second.path());
    EXPECT_EQ(firstFiles.size(), 17u);
    ASSERT_EQ(firstFiles.size(), secondFiles.size());
    for (const auto& [name, bytes] : firstFiles) {
        const auto other = secondFiles.find(name);
        ASSERT_NE(other, secondFiles.end()) << qPrintable(name);
        EXPECT_TRUE(bytes == other->second) << qPrintable(name) << " differs between runs";
        QFile committed(QStringLiteral(QUINTAVO_ASSETS_SOURCE "/") + name);
        ASSERT_TRUE(committed.open(QIODevice::ReadOnly)) << qPrintable(name);
        EXPECT_TRUE(committed.readAll() == bytes) << qPrintable(name) << " differs from the committed file";
    }
}

}  // namespace
