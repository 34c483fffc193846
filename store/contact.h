#pragma once

#include <QString>

#include <array>
#include <optional>

// The contact record: ten text fields, always handled in this order.
enum class Field { Nome, Endereco, Bairro, Cidade, Estado, CEP, Fone, FRamal, Celular, IMeio };

inline constexpr int kFieldCount = 10;
inline constexpr std::array<Field, kFieldCount> kAllFields = {Field::Nome,    Field::Endereco, Field::Bairro, Field::Cidade,
                                                              Field::Estado,  Field::CEP,      Field::Fone,   Field::FRamal,
                                                              Field::Celular, Field::IMeio};

// The column name of a field ("Nome", "Endereco", ..., "IMeio").
QString FieldName(Field field);
// The field named so, compared exactly; none for any other text.
std::optional<Field> FieldNamed(const QString& name);
// Width of the stored field, in characters.
int FieldWidth(Field field);
// The layout version of the table file whose migration added the field's column; the
// ten fields are in every layout, version 0 included.
int FieldLayout(Field field);

// Removes every character of code 32 or less from both ends.
QString TrimControls(const QString& text);

struct Contact {
    std::array<QString, kFieldCount> fields;

    QString& operator[](Field field) { return fields[static_cast<int>(field)]; }
    const QString& operator[](Field field) const { return fields[static_cast<int>(field)]; }
    bool operator==(const Contact&) const = default;
};
