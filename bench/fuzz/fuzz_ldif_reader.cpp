// Feeds arbitrary bytes to the LDIF reader. Beyond not crashing: a file read without
// problems holds only names that are not blank and values that fit their fields, and
// its contacts, written as LDIF, read back with no problem and no note; every place
// names its entry.
#include "code_points.h"
#include "ldif_exchange.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void RequireFits(const Contact& contact)
{
    Require(!TrimControls(contact[Field::Nome]).isEmpty());
    for (Field field : kAllFields)
        Require(CharacterCount(contact[field]) <= FieldWidth(field));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ContactsRead read = ReadContactsLdif(bytes);
    for (const PlacedContact& placed : read.contacts)
        Require(placed.place.startsWith(QStringLiteral("entrada ")));
    if (!read.problems.empty())
        return 0;
    QByteArray written;
    for (const PlacedContact& placed : read.contacts) {
        RequireFits(placed.contact);
        written += WriteContactLdif(placed.contact);
    }
    const ContactsRead back = ReadContactsLdif(written);
    Require(back.problems.empty());
    Require(back.notes.empty());
    Require(back.contacts.size() == read.contacts.size());
    return 0;
}
