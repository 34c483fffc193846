#pragma once

#include <QUrl>

#include <vector>

class DavClient;

// The address books at a URL: the URL itself when it is one; else those found after
// RFC 6764 (/.well-known/carddav, current-user-principal, addressbook-home-set). A
// redirect is followed only to the same scheme, host and port. A refused login or a
// server that answers nothing WebDAV raises SyncError.
std::vector<QUrl> FindAddressBooks(DavClient& client, const QUrl& start);
