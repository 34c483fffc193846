#include "image_prefetch.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

// A prefetched image is the file's image, taken once; a file never prefetched is
// decoded when taken.
TEST(ImagePrefetch, TakesTheFilesImageWhetherPrefetchedOrNot)
{
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fundo.png"));
    QImage drawn(40, 30, QImage::Format_RGB32);
    drawn.fill(QColor(200, 120, 20));
    drawn.setPixelColor(39, 29, QColor(1, 2, 3));
    ASSERT_TRUE(drawn.save(file));
    ImagePrefetch::Start(file, 1.0);
    for (const char* taking : {"prefetched", "decoded when taken"}) {
        const QImage taken = ImagePrefetch::Take(file, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(taken, drawn) << taking;
    }
    EXPECT_TRUE(ImagePrefetch::Take(folder.filePath(QStringLiteral("nenhum.png")), 1.0).isNull());
}

// A picture prefetched for one screen is not handed to a window on a denser one: that
// window gets the 2x variant.
TEST(ImagePrefetch, APictureForAnotherRatioIsDecodedAgain)
{
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("fundo.png"));
    QImage single(40, 30, QImage::Format_RGB32);
    single.fill(Qt::red);
    ASSERT_TRUE(single.save(file));
    QImage doubled(80, 60, QImage::Format_RGB32);
    doubled.fill(Qt::blue);
    ASSERT_TRUE(doubled.save(folder.filePath(QStringLiteral("fundo@2x.png"))));
    ImagePrefetch::Start(file, 1.0);
    const QPixmap taken = ImagePrefetch::Take(file, 2.0);
    EXPECT_EQ(taken.size(), QSize(80, 60));
    EXPECT_EQ(taken.devicePixelRatio(), 2.0);
    EXPECT_EQ(taken.toImage().pixelColor(0, 0), QColor(Qt::blue));
}
