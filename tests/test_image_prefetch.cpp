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
    ImagePrefetch::Start(file);
    for (const char* taking : {"prefetched", "decoded when taken"}) {
        const QImage taken = ImagePrefetch::Take(file).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(taken, drawn) << taking;
    }
    EXPECT_TRUE(ImagePrefetch::Take(folder.filePath(QStringLiteral("nenhum.png"))).isNull());
}
