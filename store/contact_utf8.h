#pragma once

#include "contact.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

// A contact's fields as the UTF-8 bytes that toUtf8 gives of them: a writer takes the
// rows of the table as they stand, without a QString for each field, and writes the
// same bytes as from the contact's text.
struct ContactUtf8 {
    std::array<QByteArrayView, kFieldCount> fields;
    // The same contact as text, where the caller has it; else a field is read back from its
    // bytes where text is needed.
    const Contact* text = nullptr;

    QByteArrayView operator[](Field field) const { return fields[static_cast<int>(field)]; }
    // The field as the contact holds it.
    QString Text(Field field) const;
    Contact Decoded() const;
};

// The bytes as QString::fromUtf8 reads them and toUtf8 writes them back: the bytes
// themselves where they are UTF-8 that comes back unchanged, else the written-back bytes,
// kept in `spare`.
QByteArrayView Utf8AsWrittenBack(QByteArrayView bytes, QByteArray& spare);
