// Feeds arbitrary bytes to the CSV reader. Beyond not crashing: a file read without
// problems holds only names that are not blank and values that fit their fields, and its
// contacts, written in this program's own CSV, read back the same with no problem and no
// note.
#include "csv_exchange.h"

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

void RequireRoundTrip(const std::vector<Contact>& contacts)
{
    QByteArray text = CsvHeader();
    for (const Contact& contact : contacts)
        text += CsvLine(contact);
    const ContactsRead back = ReadContactsCsv(text);
    Require(back.problems.empty());
    Require(back.notes.empty());
    Require(back.contacts.size() == contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i)
        Require(back.contacts[i].contact == contacts[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ContactsRead read = ReadContactsCsv(bytes);
    for (const PlacedContact& placed : read.contacts)
        Require(placed.place.startsWith(QStringLiteral("linha ")));
    if (!read.problems.empty())
        return 0;
    std::vector<Contact> contacts;
    for (const PlacedContact& placed : read.contacts) {
        RequireFits(placed.contact);
        contacts.push_back(placed.contact);
    }
    RequireRoundTrip(contacts);
    return 0;
}
