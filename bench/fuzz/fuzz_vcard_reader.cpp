// Feeds arbitrary bytes to the vCard reader. Beyond not crashing: the first card read
// alone, as the sync reads a server's card, is the file's first contact; a file read
// without problems holds only names that are not blank and values that fit their fields,
// and its contacts, written as 3.0 and as 4.0, read back the same with no problem and no
// note.
#include "fuzz_property.h"
#include "code_points.h"
#include "vcard_exchange.h"

#include <cstdint>

namespace {

void RequireFits(const Contact& contact)
{
    REQUIRE(!TrimControls(contact[Field::Nome]).isEmpty());
    for (Field field : kAllFields)
        REQUIRE(CharacterCount(contact[field]) <= FieldWidth(field));
}

void RequireRoundTrip(const std::vector<Contact>& contacts, VcardVersion version)
{
    const ContactsRead back = ReadContactsVcard(WriteContactsVcard(contacts, version));
    REQUIRE(back.problems.empty());
    REQUIRE(back.notes.empty());
    REQUIRE(back.contacts.size() == contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i)
        REQUIRE(back.contacts[i].contact == contacts[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ContactsRead read = ReadContactsVcard(bytes);
    for (const PlacedContact& placed : read.contacts)
        REQUIRE(placed.place.startsWith(QStringLiteral("cartão ")));
    const std::optional<VcardCard> first = ReadFirstVcard(bytes);
    REQUIRE(first.has_value() == !read.contacts.empty());
    REQUIRE(!first || first->contact == read.contacts.front().contact);
    if (!read.problems.empty())
        return 0;
    std::vector<Contact> contacts;
    for (const PlacedContact& placed : read.contacts) {
        RequireFits(placed.contact);
        contacts.push_back(placed.contact);
    }
    RequireRoundTrip(contacts, VcardVersion::V30);
    RequireRoundTrip(contacts, VcardVersion::V40);
    return 0;
}
