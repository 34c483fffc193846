#include "contact.h"


namespace {
struct FieldInfo {
    const char* name;
    int width;
    int layout;
};

constexpr std::array<FieldInfo, kFieldCount> kFieldInfo = {{{"Nome", 100, 0},
                                                            {"Endereco", 100, 0},
                                                            {"Bairro", 50, 0},
                                                            {"Cidade", 50, 0},
                                                            {"Estado", 2, 0},
                                                            {"CEP", 9, 0},
                                                            {"Fone", 20, 0},
                                                            {"FRamal", 5, 0},
                                                            {"Celular", 20, 0},
                                                            {"IMeio", 100, 0}}};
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

int FieldLayout(Field field)
{
    return kFieldInfo[static_cast<int>(field)].layout;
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
