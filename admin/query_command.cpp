#include "query_command.h"

#include "contact_search.h"

#include <QRegularExpression>
#include <QTextStream>

namespace {

// A tab or a line break inside a value would end its column or its line early.
QString OneColumn(const QString& value)
{
    QString column = value;
    for (QChar& c : column)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return column.trimmed();
}

// The e-mail field may hold several addresses, written one after another.
QStringList Addresses(const QString& field)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return field.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

int QueryContacts(const QString& text, bool statusLine, QTextStream& out)
{
    if (statusLine)
        out << QStringLiteral("Quintavo Prontix: contatos com \"%1\"\n").arg(OneColumn(text));
    bool any = false;
    SearchContactsWithEmail(text, [&](const Contact& contact) {
        for (const QString& address : Addresses(contact[Field::IMeio])) {
            out << OneColumn(address) << '\t' << OneColumn(contact[Field::Nome]) << '\t' << OneColumn(contact[Field::Cidade])
                << '\n';
            any = true;
        }
    });
    out.flush();
    return any ? 0 : 1;
}
