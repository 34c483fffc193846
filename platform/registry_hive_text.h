#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The text forms of the REGEDIT4 hive file: how its bytes become text, how names
// and strings are quoted, and how binary data is written as lists of hex bytes.
namespace HiveText {

// The whole file as text: UTF-16LE after its byte-order mark (how the Windows
// registry editor saves its version 5 exports), UTF-8 when the bytes are valid
// UTF-8 (a UTF-8 byte-order mark is dropped), and Windows-1252 otherwise, the
// ANSI code page in which Windows writes REGEDIT4 exports.
QString DecodeFile(const QByteArray& bytes);

// Bytes that are not valid UTF-8 read as Windows-1252.
QString DecodeWindows1252(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);

// The data of a string-typed value given as hex bytes, turned into UTF-8 with its
// NULs kept. wide: the bytes are UTF-16LE. Otherwise they are UTF-8, or
// Windows-1252 when they are not valid UTF-8.
QByteArray StringDataToUtf8(const QByteArray& bytes, bool wide);
// The reverse, for writing a string-typed value as hex bytes.
QByteArray Utf8ToStringData(const QByteArray& utf8, bool wide);
// Whether 8-bit string data in a REGEDIT4 file is in fact UTF-16LE, as a Windows
// export can hold it: an even number of bytes, ending in a 16-bit NUL, whose
// second byte is 0. An 8-bit text whose second byte is its terminator is one
// character long, which leaves no room for the final 16-bit NUL.
bool LooksLikeUtf16(const QByteArray& bytes);

// A quoted name or string of the file, with \\ and \" escaped.
QString Quote(const QString& text);
// Reads a quoted text that starts at line[pos] (the opening quote) and moves pos
// past the closing quote. A backslash before any other character stands for
// itself. Nothing when the quote is not closed on the line.
std::optional<QString> Unquote(const QString& line, qsizetype& pos);

// Parses a comma-separated list of hex bytes ("61,00,ff"), blanks allowed around
// the items and one trailing comma. Nothing when an item is not one or two hex
// digits.
std::optional<QByteArray> ParseHexList(QStringView list);
// Formats bytes as the registry editor does: "xx,xx,..." in lines of at most 80
// characters, each but the last ending in ",\", the following ones indented by
// two blanks. firstLineUsed is the length of the text before the list on its
// first line.
QStringList FormatHexList(const QByteArray& bytes, qsizetype firstLineUsed);

}  // namespace HiveText
