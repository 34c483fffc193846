#pragma once

#include <QByteArray>

#include <vector>

// One <response> of a WebDAV multistatus, with the properties the sync reads.
struct DavEntry {
    QByteArray href;  // as the server wrote it, percent-encoded
    int status = 0;   // of the response, or of its found properties (200)
    QByteArray etag;
    QByteArray addressData;
    bool collection = false;
    bool addressBook = false;
    QByteArray principal;  // current-user-principal (RFC 5397)
    QByteArray home;       // addressbook-home-set (RFC 6352)
};

// Parses a 207 multistatus body (RFC 4918) as any CardDAV server writes it: namespaces
// by URI, whatever their prefixes. A body that is not well-formed XML raises SyncError.
std::vector<DavEntry> ParseMultistatus(const QByteArray& body);

// The request bodies the sync sends.
QByteArray ListingRequest();
// Asks for what finding the address book needs (RFC 6764).
QByteArray DiscoveryRequest();
QByteArray MultigetRequest(const std::vector<QByteArray>& hrefs);
