/*
 * Decodes on a worker into a QImage, since a QPixmap belongs to the GUI thread, and converts it in
 * Take. The table has no lock, so Start and Take must be called from one thread.
 */
#include "image_prefetch.h"

#include <QHash>
#include <QImage>

#include <future>

namespace ImagePrefetch {

namespace {

QHash<QString, std::shared_future<QImage>>& Started()
{
    static QHash<QString, std::shared_future<QImage>> started;
    return started;
}

}  // namespace

void Start(const QString& file)
{
    Started().insert(file, std::async(std::launch::async, [file] { return QImage(file); }).share());
}

QPixmap Take(const QString& file)
{
    const auto found = Started().constFind(file);
    if (found == Started().cend())
        return QPixmap(file);
    const QImage image = found->get();
    Started().erase(found);
    return QPixmap::fromImage(image);
}

}  // namespace ImagePrefetch
