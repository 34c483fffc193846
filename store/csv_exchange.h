#pragma once

#include "contact.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A contact read from an exchange file, with the place it came from for messages.
struct PlacedContact {
    QString place;  // for example "linha 4"
    Contact contact;
    QString uid = {};  // the card's own UID, where the file gives one
};

// A problem found in an exchange file; the import then writes nothing.
struct ExchangeProblem {
    QString place;
    QString text;
};

// Something read that has no field to go to: it is reported, and the import goes on.
using ExchangeNote = ExchangeProblem;

struct ContactsRead {
    std::vector<PlacedContact> contacts;
    std::vector<ExchangeProblem> problems;
    std::vector<ExchangeNote> notes;
};

// Takes what a file reader found since it last called, one record or card at a time, so
// that a file of any size is read in little memory; it leaves `read` empty.
using ReadTaker = std::function<void(ContactsRead& read)>;

// Everything that a file reader finds in `data`, gathered in one.
using FileReader = void (*)(QIODevice& device, const ReadTaker& take);
ContactsRead ReadWhole(const QByteArray& data, FileReader reader);

// One record of an RFC 4180 file and the line on which it starts.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

// Splits RFC 4180 text (UTF-8; CRLF or LF; quoted fields may hold commas, quotes and
// line breaks). Problems such as an unclosed quote are reported with their line.
std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems);

// Reads contacts from CSV whose header row names the fields. A value longer than its
// field, a missing name or an unknown column is a problem, never cut or dropped.
ContactsRead ReadContactsCsv(const QByteArray& data);
// The same, from a file read a piece at a time (twice where it may be Windows-1252).
void ReadContactsCsv(QIODevice& device, const ReadTaker& take);

// The header row and one CSV line per contact, CRLF-terminated.
QByteArray CsvHeader();
QByteArray CsvLine(const Contact& contact);
