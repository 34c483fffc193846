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
struct ExchangeNote {
    QString place;
    QString text;
    // What it is counted under once there are too many notes to show each: words without
    // any value of the file, so that the kinds are few.
    QString kind;
};

struct ContactsRead {
    std::vector<PlacedContact> contacts;
    std::vector<ExchangeProblem> problems;
    std::vector<ExchangeNote> notes;
};

// Takes what a file reader found since it last called, one record or card at a time, so
// that a file of any size is read in little memory; it leaves `read` empty.
using ReadTaker = std::function<void(ContactsRead& read)>;

// The next piece of a device's data; empty at its end and after a read error, which the
// device keeps. A pipe knows its end only once a read finds it, so no reader asks atEnd.
QByteArray ReadPiece(QIODevice& device);

// Everything that a file reader finds in `data`, gathered in one.
using FileReader = void (*)(QIODevice& device, const ReadTaker& take);
ContactsRead ReadWhole(const QByteArray& data, FileReader reader);

// One record of an RFC 4180 file and the line on which it starts.
struct CsvRecord {
    int line = 0;
    QStringList fields;
    qsizetype extraFields = 0;  // past the ones a reader keeps: counted only
};

// Splits RFC 4180 text (UTF-8; CRLF or LF; quoted fields may hold commas, quotes and
// line breaks). Problems such as an unclosed quote are reported with their line.
std::vector<CsvRecord> ParseCsv(const QByteArray& data, std::vector<ExchangeProblem>& problems);

// Reads contacts from CSV whose header row names the fields. A value longer than its
// field, a missing name or an unknown column is a problem, never cut or dropped.
ContactsRead ReadContactsCsv(const QByteArray& data);
// The same, from a file read once, a piece at a time, however long its lines: a value
// that goes to a field is refused past any field's length, and another is kept only in
// part; a header of more than 1,000 columns is refused as soon as it gets there.
void ReadContactsCsv(QIODevice& device, const ReadTaker& take);

// The header row and one CSV line per contact, CRLF-terminated.
QByteArray CsvHeader();
QByteArray CsvLine(const Contact& contact);
