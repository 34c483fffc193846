#pragma once

#include "csv_exchange.h"

#include <QByteArray>

class QIODevice;

// Reads LDIF (RFC 2849) as Thunderbird and LDAP address books export it: entries
// separated by blank lines, folded lines, base64 values ("attr:: ..."), comments and
// objectclass lines. cn, or else givenName and sn, to Nome; mail to IMeio;
// telephoneNumber, else homePhone, else workPhone to Fone, its extension to FRamal;
// mobile to Celular; the home address (mozillaHomeStreet, mozillaHomeStreet2 as the
// district, mozillaHomeLocalityName, mozillaHomeState, mozillaHomePostalCode), or else
// the work address (street, l, st, postalCode), to the address fields. Places read
// "entrada 3 (linha 12)". An entry without a name or a value longer than its field is
// a problem; any other attribute that has no field is a note. The file is read an
// entry at a time.
void ReadContactsLdif(QIODevice& device, const ReadTaker& take);
ContactsRead ReadContactsLdif(const QByteArray& data);

// Whether the data opens as LDIF does: "version:" or "dn:" after comments and blank lines.
bool LooksLikeLdif(const QByteArray& data);

// One entry for the contact, as Thunderbird writes and reads it: base64 where a value
// is not plain ASCII, folded at 76 characters, LF-terminated, ending in a blank line.
QByteArray WriteContactLdif(const Contact& contact);
