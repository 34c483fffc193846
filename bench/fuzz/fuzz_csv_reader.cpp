// Feeds arbitrary bytes to the CSV readers: this program's own files and those of Google,
// Outlook and Thunderbird. Beyond not crashing: the file read from a device that hands it
// over a piece at a time gives what the whole text gives; a file read without problems
// holds only names that are not blank and values that fit their fields; and its contacts,
// written as this program writes them, read back the same with no problem and no note.
#include "fuzz_property.h"
#include "code_points.h"
#include "csv_exchange.h"
#include "exchange_value.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>

namespace {

// A file that gives at most a piece of itself to each read, as a slow disk or a pipe may; the
// first byte of the input sets the size of the pieces.
class TricklingDevice : public QIODevice {
public:
    TricklingDevice(QByteArray data, qint64 pieceBytes) : data_(std::move(data)), pieceBytes_(pieceBytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* to, qint64 maxBytes) override
    {
        const qint64 bytes = std::min({maxBytes, pieceBytes_, data_.size() - pos()});
        std::copy_n(data_.constData() + pos(), bytes, to);
        return bytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pieceBytes_;
};

// Problems and notes alike.
template <typename Message>
bool SameMessages(const std::vector<Message>& a, const std::vector<Message>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const Message& x, const Message& y) { return x.place == y.place && x.text == y.text; });
}

bool SameContacts(const std::vector<PlacedContact>& a, const std::vector<PlacedContact>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const PlacedContact& x, const PlacedContact& y) {
        return x.place == y.place && x.contact == y.contact;
    });
}

ContactsRead ReadTrickling(const QByteArray& bytes, qint64 pieceBytes)
{
    TricklingDevice device(bytes, pieceBytes);
    ContactsRead whole;
    ReadContactsCsv(device, [&](ContactsRead& part) {
        std::move(part.contacts.begin(), part.contacts.end(), std::back_inserter(whole.contacts));
        std::move(part.problems.begin(), part.problems.end(), std::back_inserter(whole.problems));
        std::move(part.notes.begin(), part.notes.end(), std::back_inserter(whole.notes));
        part = ContactsRead{};
    });
    return whole;
}

bool NotUtf8(const ContactsRead& read)
{
    return std::any_of(read.problems.cbegin(), read.problems.cend(), [](const ExchangeProblem& problem) {
        return problem.text == QStringLiteral("o texto não está em UTF-8");
    });
}

void RequireFits(const Contact& contact)
{
    REQUIRE(!TrimControls(contact[Field::Nome]).isEmpty());
    for (Field field : kAllFields)
        REQUIRE(CharacterCount(contact[field]) <= FieldWidth(field));
}

void RequireRoundTrip(const std::vector<PlacedContact>& contacts)
{
    QByteArray written = CsvHeader();
    for (const PlacedContact& placed : contacts)
        written += CsvLine(placed.contact);
    const ContactsRead back = ReadContactsCsv(written);
    REQUIRE(back.problems.empty());
    REQUIRE(back.notes.empty());
    REQUIRE(back.contacts.size() == contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i)
        REQUIRE(back.contacts[i].contact == contacts[i].contact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<ExchangeProblem> recordProblems;
    ParseCsv(bytes, recordProblems);

    const ContactsRead read = ReadContactsCsv(bytes);
    for (const PlacedContact& placed : read.contacts)
        REQUIRE(placed.place.startsWith(QStringLiteral("linha ")));
    const qint64 pieceBytes = size == 0 ? 1 : 1 + data[0] * 16;
    const ContactsRead trickled = ReadTrickling(bytes, pieceBytes);
    // Text that stops being UTF-8 refuses the file however it was cut into pieces; what
    // was read before the fault was met, and so which fault is told first, depends on the
    // cuts, so only the verdict is compared.
    if (NotUtf8(read) || NotUtf8(trickled)) {
        REQUIRE(!read.problems.empty() && !trickled.problems.empty());
        return 0;
    }
    REQUIRE(SameMessages(read.problems, trickled.problems));
    REQUIRE(SameContacts(read.contacts, trickled.contacts));
    REQUIRE(SameMessages(read.notes, trickled.notes));
    if (!read.problems.empty())
        return 0;
    for (const PlacedContact& placed : read.contacts)
        RequireFits(placed.contact);
    RequireRoundTrip(read.contacts);
    return 0;
}
