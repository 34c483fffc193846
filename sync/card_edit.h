#pragma once

#include "contact.h"

#include <QByteArray>
#include <QString>

#include <array>

// What the sync reads of a server's card.
struct CardContent {
    Contact values;  // each field as the table would keep it
    QByteArray uid;
    bool group = false;  // a group card, never a contact
    bool named = false;  // FN or N gives a name
};

// Fields taken as changed, in field order.
using ChangedFields = std::array<bool, kFieldCount>;

// Reads one card as the import reads it. A value longer than its field is cut to what
// the table keeps, so that the card's own value stays on the server untouched.
CardContent ReadCard(const QByteArray& card);

// A new card for the contact: vCard 3.0, with the UID given.
QByteArray NewCard(const Contact& contact, const QByteArray& uid);

// The card with only the properties of the changed fields rewritten from `values` (FN
// and N for Nome; the first ADR for the address; the first voice TEL for Fone and
// FRamal; the first cell TEL for Celular; the first EMAIL for IMeio). Every other line
// of the card (ORG, NOTE, PHOTO, further phones, X- properties) is kept byte for byte.
// A rewritten line keeps its group and parameters and is written in the card's own
// version; a 2.1 line that is not plain ASCII goes as UTF-8 quoted-printable. The ADR and
// the N keep the components the table has no field for (PO box, country; honorifics the
// new name does not spell out). A field whose value is what the card's own gives, cut to
// the table's width or with its lines joined, keeps the card's own value.
QByteArray EditCard(const QByteArray& card, const Contact& values, const ChangedFields& changed);
