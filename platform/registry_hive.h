#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Value types, numbered as the registry numbers them. A hive may hold any other
// number as well (a "hex(n):" value of a type this list does not name).
enum RegValueType : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_RESOURCE_LIST = 8,
    REG_FULL_RESOURCE_DESCRIPTOR = 9,
    REG_RESOURCE_REQUIREMENTS_LIST = 10,
    REG_QWORD = 11,
};

struct HiveValue {
    quint32 type = REG_NONE;
    // String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): the text in UTF-8 with its
    // NULs, as the registry's 8-bit calls hand it out. Any other type: the bytes as
    // stored.
    QByteArray data;

    friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

// The registry keys and values of one hive file in the text format that the
// Windows registry editor exports ("REGEDIT4"; its "Version 5.00" form is read
// too). Keys are full paths from a root ("HKEY_LOCAL_MACHINE\SOFTWARE\X"); key
// paths and value names compare without regard to case, as the registry does.
// Writing the hive back keeps every line that was not changed as it was read:
// other keys, values, comments and blank lines come back untouched.
class RegistryHive {
public:
    // An empty hive, written with the REGEDIT4 header.
    RegistryHive();

    // The hive, or nothing when the bytes are not a hive file: a first line that is
    // not a known header, a line that is neither a key, a value, a comment nor
    // blank, a value outside any key, or a line cut short. A file holding nothing
    // but blank lines is an empty hive.
    static std::optional<RegistryHive> Parse(const QByteArray& fileBytes);

    // The file's bytes: UTF-8, with the line ends the file was read with.
    QByteArray ToBytes() const;

    // A key exists when it has a section of its own or lies above one that has.
    bool KeyExists(const QString& keyPath) const;
    void CreateKey(const QString& keyPath);
    // Removes the key, the keys below it and their values, with the blank lines that
    // end their sections; every other line stays as it was.
    void DeleteKey(const QString& keyPath);
    // The value, or nothing when the key or the value is missing. Where a key or
    // a value appears more than once, the last one counts, as on an import.
    std::optional<HiveValue> Value(const QString& keyPath, const QString& valueName) const;
    // Sets the value, creating its key when it is missing.
    void SetValue(const QString& keyPath, const QString& valueName, const HiveValue& value);
    QStringList ValueNames(const QString& keyPath) const;
    QStringList KeyPaths() const;

private:
    enum class Format { Regedit4, Version5 };
    enum class Kind { Text, Key, Value };
    struct Entry {
        Kind kind = Kind::Text;
        QString keyPath;
        QString valueName;
        HiveValue value;
        // The entry's lines as the file had them; empty once it has been changed.
        QStringList lines;
    };

    class Parser;

    static Entry BlankLine();
    qsizetype AppendSection(const QString& keyPath);
    qsizetype FindValueEntry(const QString& keyPath, const QString& valueName) const;
    qsizetype LastKeyEntry(const QString& keyPath) const;
    qsizetype EndOfSection(qsizetype keyEntry) const;
    QStringList EntryLines(const Entry& entry) const;
    QStringList FormatValue(const QString& valueName, const HiveValue& value) const;

    Format format_ = Format::Regedit4;
    QString newline_ = QStringLiteral("\n");
    std::vector<Entry> entries_;
};
