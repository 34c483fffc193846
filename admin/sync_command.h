#pragma once

#include <QString>
#include <QTextStream>

// quintavo-admin sync: keeps the table and one CardDAV address book in step. Each
// command gives the exit status; messages go to `err`, summaries to `out`.
struct SyncSetupRequest {
    QString url;
    QString user;
    QString addressBook;  // the path of the one to use, where the server has several
    QString fingerprint;  // SHA-256 of a certificate the system does not trust
};

// Checks the URL, reads the password (without echo on a terminal, else a line of the
// standard input), finds the address book with them and keeps the account. With several
// address books and none chosen, lists them and stops.
int SyncSetup(const SyncSetupRequest& request, QTextStream& out, QTextStream& err);
// One two-way sync. A second one that finds one running ends with a message; while the
// program runs, changes are sent but the table is left alone until the next sync. More
// than half the contacts of either side are deleted only when `confirmed`. `full` reads
// the server's whole listing, whatever the token of the last sync says.
int SyncNow(bool confirmed, bool full, QTextStream& out, QTextStream& err);
int SyncStatus(QTextStream& out, QTextStream& err);
// Removes the account, the password and the links; the contacts stay.
int SyncForget(QTextStream& out, QTextStream& err);
