#include "contact.h"

#include <QStringIterator>

namespace {
struct FieldInfo {
    const char* name;
    int width;
};

constexpr std::array<FieldInfo, kFieldCount> kFieldInfo = {{{"Nome", 100},
                                                            {"Endereco", 100},
                                                            {"Bairro", 50},
                                                            {"Cidade", 50},
                                                            {"Estado", 2},
                                                            {"CEP", 9},
                                                            {"Fone", 20},
                                                            {"FRamal", 5},
                                                            {"Celular", 20},
                                                            {"IMeio", 100}}};
}  // namespace

QString FieldName(Field field)
{
    return QString::fromLatin1(kFieldInfo[static_cast<int>(field)].name);
}

std::optional<Field> FieldNamed(const QString& name)
{
    for (Field field : kAllFields) {
        if (name == QLatin1String(kFieldInfo[static_cast<int>(field)].name))
            return field;
    }
    return std::nullopt;
}

int FieldWidth(Field field)
{
    return kFieldInfo[static_cast<int>(field)].width;
}

QString KeepFirstCharacters(const QString& text, int width)
{
    QStringIterator it(text);
    for (int kept = 0; kept < width && it.hasNext(); ++kept)
        it.next();
    return text.left(it.index());
}

int CharacterCount(const QString& text)
{
    int count = 0;
    for (QStringIterator it(text); it.hasNext(); it.next())
        ++count;
    return count;
}

QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
