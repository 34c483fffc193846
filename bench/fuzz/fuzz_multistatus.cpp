// Feeds arbitrary bytes to the reader of WebDAV answers, as a server or anything on the
// way could send them. Beyond not crashing, every reading of one body must agree.
#include "multistatus.h"
#include "sync_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ErrorCondition(body);
    try {
        const SyncCollectionAnswer answer = ParseSyncCollection(body);
        if (ParseMultistatus(body).size() != answer.entries.size())
            std::abort();
    } catch (const SyncError&) {
        // Not a multistatus, or not well-formed: refused, as it must be.
    }
    return 0;
}
