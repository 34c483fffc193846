#pragma once

#include "csv_exchange.h"

#include <QByteArray>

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

// Whether the data opens with BEGIN:VCARD (after a byte order mark and blank lines).
bool LooksLikeVcard(const QByteArray& data);

// One card for the contact: folded, CRLF-terminated, escaped; with a UID when one is
// given.
QByteArray WriteContactVcard(const Contact& contact, VcardVersion version, const QString& uid = {});
QByteArray WriteContactsVcard(const std::vector<Contact>& contacts, VcardVersion version);
