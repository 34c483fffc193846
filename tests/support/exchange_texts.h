#pragma once

#include "csv_exchange.h"

#include <QStringList>

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// What the tests of reading contacts from foreign files share.

// A contact with the given fields filled in and the others empty.
inline Contact Make(std::initializer_list<std::pair<Field, QString>> values)
{
    Contact contact;
    for (const auto& [field, value] : values)
        contact[field] = value;
    return contact;
}

// The filled fields of a contact, for a failure message that shows where two differ.
inline std::string Describe(const Contact& contact)
{
    std::ostringstream out;
    for (Field field : kAllFields) {
        if (!contact[field].isEmpty())
            out << FieldName(field).toStdString() << "=\"" << contact[field].toStdString() << "\" ";
    }
    return out.str();
}

// Problems or notes one a line, each after its place.
template <typename Message>
QString Texts(const std::vector<Message>& messages)
{
    QStringList texts;
    for (const Message& message : messages)
        texts << message.place + QStringLiteral(": ") + message.text;
    return texts.join(QLatin1Char('\n'));
}

// The text of every problem and every note, without their places.
inline QStringList MessageTexts(const ContactsRead& read)
{
    QStringList texts;
    for (const ExchangeProblem& problem : read.problems)
        texts << problem.text;
    for (const ExchangeNote& note : read.notes)
        texts << note.text;
    return texts;
}
