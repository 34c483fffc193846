// Feeds arbitrary bytes, as a CardDAV server would answer a PROPFIND or a REPORT, to the
// WebDAV multistatus and sync-collection reader. Beyond not crashing (a body that is not
// a multistatus is refused with SyncError, nothing else): the token and the hrefs read go
// back to the server unchanged in the requests the sync makes of them.
#include "fuzz_property.h"
#include "multistatus.h"
#include "sync_error.h"

#include <QXmlStreamReader>

#include <cstdint>

namespace {

// The text of every DAV: element of that name in a request body.
std::vector<QByteArray> TextsOf(const QByteArray& body, const char* name)
{
    QXmlStreamReader xml(body);
    std::vector<QByteArray> texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == QLatin1String("DAV:") &&
            xml.name() == QLatin1String(name))
            texts.push_back(xml.readElementText().toUtf8());
    }
    REQUIRE(!xml.hasError());
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SyncCollectionAnswer answer;
    try {
        answer = ParseSyncCollection(body);
    } catch (const SyncError& error) {
        REQUIRE(!error.Text().isEmpty());
        return 0;
    }
    REQUIRE(ParseMultistatus(body).size() == answer.entries.size());

    REQUIRE(TextsOf(SyncCollectionRequest(answer.token), "sync-token") == std::vector<QByteArray>{answer.token});
    std::vector<QByteArray> hrefs;
    for (const DavEntry& entry : answer.entries) {
        if (!entry.href.isEmpty())
            hrefs.push_back(entry.href);
    }
    REQUIRE(TextsOf(MultigetRequest(hrefs), "href") == hrefs);
    return 0;
}
