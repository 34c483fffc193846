// Feeds arbitrary bytes, as a mail server would send them, to the SMTP reply reader. The
// first byte chooses where the bytes are cut into pieces, as the network may cut them; the
// rest are the server's. Beyond not crashing: the pieces give the replies that the whole
// text gives, and taking each reply as soon as it is whole, as the client does, gives the
// same replies, a server that sends too many at once aside.
#include "fuzz_property.h"
#include "smtp_connection.h"

#include <cstdint>
#include <vector>

namespace {

struct Replies {
    std::vector<SmtpReply> replies;
    bool malformed = false;
};

void TakeAll(SmtpReplyReader& reader, Replies& into)
{
    while (std::optional<SmtpReply> reply = reader.TakeReply())
        into.replies.push_back(*reply);
    into.malformed = reader.Malformed();
}

// The bytes in pieces of 0 to 15 bytes, their lengths drawn from the seed.
std::vector<QByteArray> Pieces(const QByteArray& bytes, uint32_t seed)
{
    std::vector<QByteArray> pieces;
    for (qsizetype start = 0; start < bytes.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = (seed >> 16) % 16;
        pieces.push_back(bytes.mid(start, length));
        start += length;
    }
    return pieces;
}

bool SameReply(const SmtpReply& a, const SmtpReply& b)
{
    return a.Code == b.Code && a.Text == b.Text;
}

bool StartsWith(const std::vector<SmtpReply>& all, const std::vector<SmtpReply>& start)
{
    return start.size() <= all.size() && std::equal(start.cbegin(), start.cend(), all.cbegin(), SameReply);
}

void RequireWellFormed(const SmtpReply& reply)
{
    REQUIRE(reply.Code >= 200 && reply.Code <= 599);
    REQUIRE(reply.Text.toUtf8().size() <= SmtpReplyReader::kMaxTextBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const std::vector<QByteArray> pieces = Pieces(bytes, data[0]);

    SmtpReplyReader whole;
    whole.Feed(bytes);
    Replies fromWhole;
    TakeAll(whole, fromWhole);
    for (const SmtpReply& reply : fromWhole.replies)
        RequireWellFormed(reply);

    SmtpReplyReader cut;
    for (const QByteArray& piece : pieces)
        cut.Feed(piece);
    Replies fromPieces;
    TakeAll(cut, fromPieces);
    REQUIRE(fromPieces.malformed == fromWhole.malformed);
    REQUIRE(fromPieces.replies.size() == fromWhole.replies.size());
    REQUIRE(StartsWith(fromPieces.replies, fromWhole.replies));

    SmtpReplyReader taking;
    Replies takenAtOnce;
    for (const QByteArray& piece : pieces) {
        taking.Feed(piece);
        TakeAll(taking, takenAtOnce);
    }
    REQUIRE(StartsWith(takenAtOnce.replies, fromWhole.replies));
    if (!fromWhole.malformed)
        REQUIRE(takenAtOnce.replies.size() == fromWhole.replies.size() && !takenAtOnce.malformed);
    return 0;
}
