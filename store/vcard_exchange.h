#pragma once

#include "contact_utf8.h"
#include "csv_exchange.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

// The vCard versions written on export; 2.1 is read but never written.
enum class VcardVersion { V30, V40 };

// Where a number's text would not split into the same number and extension by itself, this
// program's export gives the extension's length in a parameter of its own, which other
// programs pass over.
inline constexpr const char* kExtensionLengthParameter = "X-QUINTAVO-RAMAL";

// Reads vCard 2.1, 3.0 and 4.0 into the ten fields: FN (or N) to Nome, the first ADR to
// the address fields, the first voice TEL to Fone and its extension to FRamal, the first
// cell TEL to Celular, the first EMAIL to IMeio. Places read "cartão 3 (linha 12)". A card
// without a name or a value longer than its field is a problem; anything else that has no
// field (ORG, NOTE, a second phone, a country...) is a note.
ContactsRead ReadContactsVcard(const QByteArray& data);
// The same, from a file read a piece at a time.
void ReadContactsVcard(QIODevice& device, const ReadTaker& take);

// The properties that give a card's fields; the reader takes at most one of each.
enum class VcardProperty { FormattedName, StructuredName, Address, VoicePhone, CellPhone, Email };
inline constexpr int kVcardPropertyCount = 6;

// A card as ReadContactsVcard reads it, with the version it was read in, the line it took
// each property from and the line of its END:VCARD: the numbers of the physical lines on
// which they start, 0 for none.
struct VcardCard {
    Contact contact;
    QByteArray version;  // the value of its own VERSION line, trimmed; empty without one
    std::array<int, kVcardPropertyCount> propertyLines{};
    int endLine = 0;
};
// The first card of the data; none where there is no card.
std::optional<VcardCard> ReadFirstVcard(const QByteArray& data);

// Whether the data opens with BEGIN:VCARD (after a byte order mark and blank lines).
bool LooksLikeVcard(const QByteArray& data);

// One card for the contact: folded, CRLF-terminated, escaped; with a UID when one is
// given.
void AppendContactVcard(QByteArray& to, const ContactUtf8& contact, VcardVersion version, QByteArrayView uid = {});
QByteArray WriteContactVcard(const Contact& contact, VcardVersion version, const QString& uid = {});
QByteArray WriteContactsVcard(const std::vector<Contact>& contacts, VcardVersion version);
