/*
 * Recognises a CSV file exported by Google, Outlook or Thunderbird from its header row, and turns
 * each of its rows into one Contact. Recognise settles the program from a few telling titles, then
 * gives every column a Role, or none, by the title tables of that program. ReadRow hands these
 * roles and one row to a new RowReader, which first sorts the cells into names, addresses, phones
 * and e-mails, and only then picks what goes to the contact. The contact has room for one address,
 * one phone, one mobile and one e-mail, so the first of each kind wins. What finds no place is
 * mostly reported as a note in the ContactsRead that the caller passes, and no problem is raised
 * here.
 */
#include "foreign_csv.h"

#include "code_points.h"
#include "exchange_value.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

using Part = ForeignCsv::Part;
using PhoneType = ForeignCsv::PhoneType;
using Role = ForeignCsv::Role;
using Program = ForeignCsv::Program;

// One header title and what its column holds. A title missing from its program's table gets no
// role, and each value under it is then noted as left out; a title listed as Bookkeeping is passed
// over without a note. So a column should be listed as Bookkeeping only if its loss need not be
// told.
struct TitledRole {
    const char* title;
    Role role;
};

// Group numbers that keep apart the addresses of one row, for the programs whose titles name them
// instead of numbering them. They need only differ: which address is taken depends on the column
// order, not on these values.
constexpr int kWork = 1;
constexpr int kHome = 2;
constexpr int kOther = 3;

Role Address(Part part, int group)
{
    return {part, group, PhoneType::Voice};
}

// The group stays 0 because it serves only to find a phone's label, and these columns have their
// type fixed by the title.
Role PhoneOf(PhoneType type)
{
    return {Part::Phone, 0, type};
}

// Outlook's columns, in English and in Portuguese.
const std::vector<TitledRole>& OutlookColumns()
{
    // Titles are compared whole, so each numbered variant needs its own entry. The three street
    // columns of an address share one part and group, and TakeAddress later joins them with ", "
    // in column order. Business, home, main and other phones are all Voice, so the first filled
    // one of them in the file becomes Fone.
    static const std::vector<TitledRole> columns{
        {"Title", {Part::Prefix}},
        {"Tratamento", {Part::Prefix}},
        {"First Name", {Part::Given}},
        {"Nome", {Part::Given}},
        {"Middle Name", {Part::Middle}},
        {"Segundo nome", {Part::Middle}},
        {"Last Name", {Part::Family}},
        {"Sobrenome", {Part::Family}},
        {"Suffix", {Part::Suffix}},
        {"Sufixo", {Part::Suffix}},
        {"Business Street", Address(Part::Street, kWork)},
        {"Business Street 2", Address(Part::Street, kWork)},
        {"Business Street 3", Address(Part::Street, kWork)},
        {"Rua comercial", Address(Part::Street, kWork)},
        {"Rua comercial 2", Address(Part::Street, kWork)},
        {"Rua comercial 3", Address(Part::Street, kWork)},
        {"Business City", Address(Part::City, kWork)},
        {"Cidade comercial", Address(Part::City, kWork)},
        {"Business State", Address(Part::State, kWork)},
        {"Estado comercial", Address(Part::State, kWork)},
        {"Business Postal Code", Address(Part::PostalCode, kWork)},
        {"CEP comercial", Address(Part::PostalCode, kWork)},
        {"Business Country/Region", Address(Part::Country, kWork)},
        {"País/Região comercial", Address(Part::Country, kWork)},
        {"Business Address PO Box", Address(Part::PoBox, kWork)},
        {"Caixa postal do endereço comercial", Address(Part::PoBox, kWork)},
        {"Home Street", Address(Part::Street, kHome)},
        {"Home Street 2", Address(Part::Street, kHome)},
        {"Home Street 3", Address(Part::Street, kHome)},
        {"Rua residencial", Address(Part::Street, kHome)},
        {"Rua residencial 2", Address(Part::Street, kHome)},
        {"Rua residencial 3", Address(Part::Street, kHome)},
        {"Home City", Address(Part::City, kHome)},
        {"Cidade residencial", Address(Part::City, kHome)},
        {"Home State", Address(Part::State, kHome)},
        {"Estado residencial", Address(Part::State, kHome)},
        {"Home Postal Code", Address(Part::PostalCode, kHome)},
        {"CEP residencial", Address(Part::PostalCode, kHome)},
        {"Home Country/Region", Address(Part::Country, kHome)},
        {"País/Região residencial", Address(Part::Country, kHome)},
        {"Home Address PO Box", Address(Part::PoBox, kHome)},
        {"Caixa postal do endereço residencial", Address(Part::PoBox, kHome)},
        {"Other Street", Address(Part::Street, kOther)},
        {"Other Street 2", Address(Part::Street, kOther)},
        {"Other Street 3", Address(Part::Street, kOther)},
        {"Outra rua", Address(Part::Street, kOther)},
        {"Outra rua 2", Address(Part::Street, kOther)},
        {"Outra rua 3", Address(Part::Street, kOther)},
        {"Other City", Address(Part::City, kOther)},
        {"Outra cidade", Address(Part::City, kOther)},
        {"Other State", Address(Part::State, kOther)},
        {"Outro estado", Address(Part::State, kOther)},
        {"Other Postal Code", Address(Part::PostalCode, kOther)},
        {"Outro CEP", Address(Part::PostalCode, kOther)},
        {"Other Country/Region", Address(Part::Country, kOther)},
        {"Outro país/região", Address(Part::Country, kOther)},
        {"Other Address PO Box", Address(Part::PoBox, kOther)},
        {"Caixa postal de outro endereço", Address(Part::PoBox, kOther)},
        {"Business Phone", PhoneOf(PhoneType::Voice)},
        {"Business Phone 2", PhoneOf(PhoneType::Voice)},
        {"Telefone comercial", PhoneOf(PhoneType::Voice)},
        {"Telefone comercial 2", PhoneOf(PhoneType::Voice)},
        {"Home Phone", PhoneOf(PhoneType::Voice)},
        {"Home Phone 2", PhoneOf(PhoneType::Voice)},
        {"Telefone residencial", PhoneOf(PhoneType::Voice)},
        {"Telefone residencial 2", PhoneOf(PhoneType::Voice)},
        {"Primary Phone", PhoneOf(PhoneType::Voice)},
        {"Telefone principal", PhoneOf(PhoneType::Voice)},
        {"Company Main Phone", PhoneOf(PhoneType::Voice)},
        {"Telefone principal da empresa", PhoneOf(PhoneType::Voice)},
        {"Other Phone", PhoneOf(PhoneType::Voice)},
        {"Outro telefone", PhoneOf(PhoneType::Voice)},
        {"Mobile Phone", PhoneOf(PhoneType::Cell)},
        {"Telefone celular", PhoneOf(PhoneType::Cell)},
        {"Assistant's Phone", PhoneOf(PhoneType::Other)},
        {"Telefone do assistente", PhoneOf(PhoneType::Other)},
        {"Business Fax", PhoneOf(PhoneType::Other)},
        {"Fax comercial", PhoneOf(PhoneType::Other)},
        {"Home Fax", PhoneOf(PhoneType::Other)},
        {"Fax residencial", PhoneOf(PhoneType::Other)},
        {"Other Fax", PhoneOf(PhoneType::Other)},
        {"Outro fax", PhoneOf(PhoneType::Other)},
        {"Callback", PhoneOf(PhoneType::Other)},
        {"Retorno de chamada", PhoneOf(PhoneType::Other)},
        {"Car Phone", PhoneOf(PhoneType::Other)},
        {"Telefone do carro", PhoneOf(PhoneType::Other)},
        {"ISDN", PhoneOf(PhoneType::Other)},
        {"Pager", PhoneOf(PhoneType::Other)},
        {"Radio Phone", PhoneOf(PhoneType::Other)},
        {"Radiofone", PhoneOf(PhoneType::Other)},
        {"TTY/TDD Phone", PhoneOf(PhoneType::Other)},
        {"Telefone TTY/TDD", PhoneOf(PhoneType::Other)},
        {"Telex", PhoneOf(PhoneType::Other)},
        {"E-mail Address", {Part::Email}},
        {"E-mail 2 Address", {Part::Email}},
        {"E-mail 3 Address", {Part::Email}},
        {"Endereço de email", {Part::Email}},
        {"Endereço de email 2", {Part::Email}},
        {"Endereço de email 3", {Part::Email}},
        {"E-mail Type", {Part::Bookkeeping}},
        {"E-mail 2 Type", {Part::Bookkeeping}},
        {"E-mail 3 Type", {Part::Bookkeeping}},
        {"Tipo de email", {Part::Bookkeeping}},
        {"Tipo de email 2", {Part::Bookkeeping}},
        {"Tipo de email 3", {Part::Bookkeeping}},
        {"E-mail Display Name", {Part::Bookkeeping}},
        {"E-mail 2 Display Name", {Part::Bookkeeping}},
        {"E-mail 3 Display Name", {Part::Bookkeeping}},
        {"Nome de exibição do email", {Part::Bookkeeping}},
        {"Nome de exibição do email 2", {Part::Bookkeeping}},
        {"Nome de exibição do email 3", {Part::Bookkeeping}},
        {"Initials", {Part::Bookkeeping}},
        {"Iniciais", {Part::Bookkeeping}},
    };
    return columns;
}

// Thunderbird's columns, in English and in Portuguese.
const std::vector<TitledRole>& ThunderbirdColumns()
{
    // Some titles here also stand in the Outlook table, such as "Telefone comercial" and "Home
    // City", which is why the program is settled before any single title is looked up.
    static const std::vector<TitledRole> columns{
        {"First Name", {Part::Given}},
        {"Nome", {Part::Given}},
        {"Last Name", {Part::Family}},
        {"Sobrenome", {Part::Family}},
        {"Display Name", {Part::DisplayName}},
        {"Nome de exibição", {Part::DisplayName}},
        {"Primary Email", {Part::Email}},
        {"E-mail principal", {Part::Email}},
        {"Secondary Email", {Part::Email}},
        {"E-mail secundário", {Part::Email}},
        {"Work Phone", PhoneOf(PhoneType::Voice)},
        {"Telefone comercial", PhoneOf(PhoneType::Voice)},
        {"Home Phone", PhoneOf(PhoneType::Voice)},
        {"Telefone residencial", PhoneOf(PhoneType::Voice)},
        {"Fax Number", PhoneOf(PhoneType::Other)},
        {"Fax", PhoneOf(PhoneType::Other)},
        {"Pager Number", PhoneOf(PhoneType::Other)},
        {"Pager", PhoneOf(PhoneType::Other)},
        {"Mobile Number", PhoneOf(PhoneType::Cell)},
        {"Celular", PhoneOf(PhoneType::Cell)},
        {"Home Address", Address(Part::Street, kHome)},
        {"Home Address 2", Address(Part::Street, kHome)},
        {"Endereço residencial", Address(Part::Street, kHome)},
        {"Endereço residencial 2", Address(Part::Street, kHome)},
        {"Home City", Address(Part::City, kHome)},
        {"Cidade residencial", Address(Part::City, kHome)},
        {"Home State", Address(Part::State, kHome)},
        {"Estado residencial", Address(Part::State, kHome)},
        {"Home ZipCode", Address(Part::PostalCode, kHome)},
        {"CEP residencial", Address(Part::PostalCode, kHome)},
        {"Home Country", Address(Part::Country, kHome)},
        {"País residencial", Address(Part::Country, kHome)},
        {"Work Address", Address(Part::Street, kWork)},
        {"Work Address 2", Address(Part::Street, kWork)},
        {"Endereço comercial", Address(Part::Street, kWork)},
        {"Endereço comercial 2", Address(Part::Street, kWork)},
        {"Work City", Address(Part::City, kWork)},
        {"Cidade comercial", Address(Part::City, kWork)},
        {"Work State", Address(Part::State, kWork)},
        {"Estado comercial", Address(Part::State, kWork)},
        {"Work ZipCode", Address(Part::PostalCode, kWork)},
        {"CEP comercial", Address(Part::PostalCode, kWork)},
        {"Work Country", Address(Part::Country, kWork)},
        {"País comercial", Address(Part::Country, kWork)},
    };
    return columns;
}

// Google's columns that are not numbered, in English and in Portuguese.
const std::vector<TitledRole>& GoogleColumns()
{
    // The first and last name stand under more than one English title, as the export has not
    // always used the same ones. "Name" is a whole name and so a DisplayName, which TakeName
    // prefers to the parts, while the Portuguese "Nome" is only the given name.
    static const std::vector<TitledRole> columns{
        {"Name", {Part::DisplayName}},
        {"Name Prefix", {Part::Prefix}},
        {"Prefixo do nome", {Part::Prefix}},
        {"First Name", {Part::Given}},
        {"Given Name", {Part::Given}},
        {"Nome", {Part::Given}},
        {"Middle Name", {Part::Middle}},
        {"Additional Name", {Part::Middle}},
        {"Nome do meio", {Part::Middle}},
        {"Last Name", {Part::Family}},
        {"Family Name", {Part::Family}},
        {"Sobrenome", {Part::Family}},
        {"Name Suffix", {Part::Suffix}},
        {"Sufixo do nome", {Part::Suffix}},
        {"Labels", {Part::Bookkeeping}},
        {"Marcadores", {Part::Bookkeeping}},
        {"Group Membership", {Part::Bookkeeping}},
    };
    return columns;
}

// Google numbers its repeated columns: "Phone 1 - Value", "Endereço 2 - Cidade".
const QRegularExpression& GoogleNumberedColumn()
{
    // The three captures are the kind, the group number and what the column holds: "Telefone 2 -
    // Valor" gives "Telefone", 2 and "Valor". The anchors make the whole title match, so a title
    // with text before the kind has no numbered role.
    static const QRegularExpression pattern(QStringLiteral(R"(^(E-mail|Phone|Telefone|Address|Endereço) (\d+) - (.+)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Compares whole texts without regard to case, but accents count: "ENDEREÇO" matches "Endereço"
// and "Endereco" does not. The words are read as UTF-8, so accented ones must be stored that way
// in the source.
bool IsOneOf(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return text.compare(QString::fromUtf8(word), Qt::CaseInsensitive) == 0; });
}

// Gives the role of a numbered Google title, or nothing if the title has another form or names an
// unknown part. The kind and the part are looked up separately, so English and Portuguese words
// may mix in one title.
std::optional<Role> GoogleNumberedRole(const QString& title)
{
    const QRegularExpressionMatch match = GoogleNumberedColumn().match(title);
    if (!match.hasMatch())
        return std::nullopt;
    const QString kind = match.captured(1);
    const int group = match.captured(2).toInt();
    const QString what = match.captured(3);
    const bool value = IsOneOf(what, {"Value", "Valor"});
    const bool label = IsOneOf(what, {"Label", "Type", "Rótulo", "Tipo"});
    // An e-mail needs no group, since its label decides nothing and is never looked up again.
    if (IsOneOf(kind, {"E-mail"}))
        return value ? std::optional(Role{Part::Email}) : label ? std::optional(Role{Part::Bookkeeping}) : std::nullopt;
    if (IsOneOf(kind, {"Phone", "Telefone"})) {
        // The type of the number is not known from the title. The group ties it to its label:
        // "Phone 2 - Value" and "Phone 2 - Label" both get group 2, and TakePhones reads the label
        // of that group to choose the field.
        if (value)
            return Role{Part::Phone, group, PhoneType::ByLabel};
        return label ? std::optional(Role{Part::PhoneLabel, group}) : std::nullopt;
    }
    // Label and formatted columns are Bookkeeping because the formatted address only repeats what
    // the separate parts already give; taken as a street, it would put the city and the postal
    // code into Endereco a second time.
    const struct {
        std::initializer_list<const char*> names;
        Part part;
    } addressParts[] = {
        {{"Label", "Type", "Rótulo", "Tipo", "Formatted", "Formatado"}, Part::Bookkeeping},
        {{"Street", "Rua"}, Part::Street},
        // The vCard's extended address, as Google keeps it from a card it imports; this
        // program reads and writes it as the district.
        {{"Neighborhood", "Bairro", "Extended Address", "Endereço estendido"}, Part::District},
        {{"City", "Cidade"}, Part::City},
        {{"Region", "Região"}, Part::State},
        {{"Postal Code", "CEP"}, Part::PostalCode},
        {{"PO Box", "Caixa postal"}, Part::PoBox},
        {{"Country", "País"}, Part::Country},
    };
    for (const auto& part : addressParts) {
        if (IsOneOf(what, part.names))
            return Address(part.part, group);
    }
    return std::nullopt;
}

// The first entry that matches wins, without regard to case. No match gives no role, which is not
// an error: the column is still read, and its values are noted.
std::optional<Role> TabledRole(const std::vector<TitledRole>& columns, const QString& title)
{
    for (const TitledRole& column : columns) {
        if (title.compare(QString::fromUtf8(column.title), Qt::CaseInsensitive) == 0)
            return column.role;
    }
    return std::nullopt;
}

bool HasTitle(const QStringList& titles, std::initializer_list<const char*> signature)
{
    return std::any_of(titles.cbegin(), titles.cend(), [&](const QString& title) { return IsOneOf(title, signature); });
}

// Decides by titles that set one program apart, since common ones such as "First Name" stand in
// all three tables. A single match is enough, and no match gives nothing, so the file is not taken
// as one of these exports.
std::optional<Program> ProgramOf(const QStringList& titles)
{
    // Only a numbered phone value or any numbered e-mail value counts here: "Phone 1 - Value"
    // settles it, but "Phone 1 - Label" or an address column alone does not.
    const bool numbered = std::any_of(titles.cbegin(), titles.cend(), [](const QString& title) {
        const std::optional<Role> role = GoogleNumberedRole(title);
        return role && (role->part == Part::Phone || role->part == Part::Email);
    });
    // Google writes numbered columns only as far as some contact fills them.
    if (numbered || HasTitle(titles, {"Group Membership", "Phonetic First Name", "Nome fonético"}))
        return Program::Google;
    if (HasTitle(titles, {"Primary Email", "E-mail principal"}))
        return Program::Thunderbird;
    if (HasTitle(titles, {"Business Street", "Home Street", "Rua comercial", "Rua residencial"}))
        return Program::Outlook;
    return std::nullopt;
}

std::optional<Role> RoleOf(Program program, const QString& title)
{
    switch (program) {
    case Program::Google:
        // The " - " separates Google's numbered titles from its plain ones. A title that holds it
        // is never looked up in the table, so a plain column whose name contains " - " would have
        // to be handled in GoogleNumberedRole.
        return title.contains(QLatin1String(" - ")) ? GoogleNumberedRole(title) : TabledRole(GoogleColumns(), title);
    case Program::Outlook:
        return TabledRole(OutlookColumns(), title);
    case Program::Thunderbird:
        return TabledRole(ThunderbirdColumns(), title);
    }
    return std::nullopt;
}

// Letters only, in lower case and without accents: "São Paulo" and "SAO PAULO" match.
QString Folded(const QString& text)
{
    QString folded;
    // Form D splits an accented letter into the letter and a combining mark; the mark is not a
    // letter, so it falls out together with spaces and punctuation. "São Paulo" becomes
    // "saopaulo".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.isLetter())
            folded += c.toLower();
    }
    return folded;
}

// A Brazilian state written out becomes its two-letter code; any other text stays.
QString StateCode(const QString& state)
{
    // Built once, on the first call, with the folded name as key: "Espírito Santo" is stored as
    // "espiritosanto" and gives "ES". Folding the names here and the value below with the same
    // function is what makes them meet.
    static const std::map<QString, QString> codes = [] {
        const char* const states[][2] = {
            {"AC", "Acre"},
            {"AL", "Alagoas"},
            {"AP", "Amapá"},
            {"AM", "Amazonas"},
            {"BA", "Bahia"},
            {"CE", "Ceará"},
            {"DF", "Distrito Federal"},
            {"ES", "Espírito Santo"},
            {"GO", "Goiás"},
            {"MA", "Maranhão"},
            {"MT", "Mato Grosso"},
            {"MS", "Mato Grosso do Sul"},
            {"MG", "Minas Gerais"},
            {"PA", "Pará"},
            {"PB", "Paraíba"},
            {"PR", "Paraná"},
            {"PE", "Pernambuco"},
            {"PI", "Piauí"},
            {"RJ", "Rio de Janeiro"},
            {"RN", "Rio Grande do Norte"},
            {"RS", "Rio Grande do Sul"},
            {"RO", "Rondônia"},
            {"RR", "Roraima"},
            {"SC", "Santa Catarina"},
            {"SP", "São Paulo"},
            {"SE", "Sergipe"},
            {"TO", "Tocantins"},
        };
        std::map<QString, QString> byName;
        for (const auto& state : states)
            byName.emplace(Folded(QString::fromUtf8(state[1])), QString::fromLatin1(state[0]));
        return byName;
    }();
    // A text that already fits the field is kept as written, so "SP" stays "SP" and is not looked
    // up. Only a longer one is searched for, and a name that is not in the list comes back whole,
    // never cut to fit.
    if (CharacterCount(state) <= FieldWidth(Field::Estado))
        return state;
    const auto code = codes.find(Folded(state));
    return code == codes.end() ? state : code->second;
}

// What Outlook writes in columns nobody filled in.
bool IsOutlookDefault(const QString& value)
{
    // Asked only for columns without a role. It keeps an untouched date or option column from
    // giving a note for every contact, while the same word in a column that has a role is taken as
    // a real value.
    return IsOneOf(value, {"0/0/00", "00/00/00", "0/0/0000", "00/00/0000", "Unspecified", "Não especificado", "Normal",
                           "False", "Falso"});
}

// The parts of one address of the row, gathered from several columns. An entry is created only
// when a filled cell needs it, so each one holds at least one value.
struct RowAddress {
    QStringList streets;
    QString district;
    QString city;
    QString state;
    QString postalCode;
    QString poBox;
    QString country;

    // The PO box and the country are left out on purpose, as neither has a field in the table: an
    // address with nothing but a country would otherwise take the only place and push out a later
    // one with a street.
    bool HasFieldParts() const
    {
        return !streets.isEmpty() || !district.isEmpty() || !city.isEmpty() || !state.isEmpty() || !postalCode.isEmpty();
    }
    // For the note about an address that is left out, so it includes the PO box and the country
    // too. JoinedParts drops the blank parts, so no empty commas appear.
    QString Summary() const
    {
        return JoinedParts(QStringList(streets) << district << city << state << postalCode << poBox << country);
    }
};

// One number, kept in column order until all labels of the row are known. The title is kept
// because a note names a phone without a label column by it.
struct RowPhone {
    QString title;
    int group = 0;
    PhoneType type = PhoneType::Voice;
    QString number;
};

// Never returns ByLabel, which TakePhones relies on. "* Mobile" loses its mark and gives Cell,
// "Work Fax" gives Other through the word inside it, and an empty or unknown label gives Voice, so
// a number with a label of the user's own is still offered to Fone.
PhoneType TypeOfLabel(QString label)
{
    label = label.trimmed();
    if (label.startsWith(QLatin1String("* ")))
        label = label.mid(2);
    if (IsOneOf(label, {"Mobile", "Cell", "Celular", "Móvel"}))
        return PhoneType::Cell;
    if (label.contains(QLatin1String("fax"), Qt::CaseInsensitive) ||
        label.contains(QLatin1String("pager"), Qt::CaseInsensitive))
        return PhoneType::Other;
    return PhoneType::Voice;
}

// Google puts every value of a multi-valued column in one cell: "a ::: b".
QStringList Values(Program program, const QString& cell)
{
    // In the other programs a cell is one value, whatever it contains. For Google, blank pieces
    // are dropped, so the caller never gets an empty number or address that would use up the first
    // place.
    if (program != Program::Google)
        return {cell};
    QStringList values = cell.split(QStringLiteral(" ::: "));
    values.removeIf([](const QString& value) { return TrimControls(value).isEmpty(); });
    return values;
}

// Reads a single row and is then thrown away: its members gather values, so a second Read would
// add them all again. It holds references to the titles, the roles, the row and the result, which
// must outlive it. Titles and roles are parallel, with one entry for each column.
class RowReader {
public:
    RowReader(Program program, const QStringList& titles, const std::vector<std::optional<Role>>& roles, const CsvRecord& row,
              ContactsRead& read)
        : program_(program), titles_(titles), roles_(roles), row_(row), read_(read)
    {}

    Contact Read()
    {
        // All columns are gathered before anything is chosen, because a phone's label may stand
        // before or after its number and the parts of one address are spread over several columns.
        for (size_t column = 0; column < roles_.size(); ++column)
            TakeColumn(column);
        TakeName();
        TakeAddress();
        TakePhones();
        TakeEmails();
        return contact_;
    }

private:
    QString Place() const { return QStringLiteral("linha %1").arg(row_.line); }
    // A note that quotes a value after saying what became of it.
    void Note(const QString& kind, const QString& value)
    {
        read_.notes.push_back({Place(), kind + QStringLiteral(": ") + ShownValue(value), kind});
    }
    // For notes whose text also quotes the column title or has the value elsewhere. The kind must
    // then be given apart, without any text from the file, or the notes could not be counted under
    // a few kinds.
    void NoteOfKind(const QString& text, const QString& kind) { read_.notes.push_back({Place(), text, kind}); }

    void TakeColumn(size_t column)
    {
        // `at` requires the field to exist, so the row must have at least as many fields as the
        // header has columns.
        const QString& value = row_.fields.at(static_cast<qsizetype>(column));
        const QString& title = titles_.at(static_cast<qsizetype>(column));
        // A blank cell leaves no trace. This is what keeps empty addresses and phones from being
        // counted as first, and empty name parts from leaving double spaces in the name.
        if (TrimControls(value).isEmpty())
            return;
        const std::optional<Role>& role = roles_[column];
        if (!role) {
            if (!(program_ == Program::Outlook && IsOutlookDefault(value)))
                NoteOfKind(QStringLiteral("a coluna %1 não tem campo na tabela e ficou de fora: %2")
                               .arg(ShownValue(title), ShownValue(value)),
                           QStringLiteral("uma coluna sem campo na tabela ficou de fora"));
            return;
        }
        switch (role->part) {
        case Part::DisplayName:
            displayName_ = value;
            break;
        case Part::Prefix:
        case Part::Given:
        case Part::Middle:
        case Part::Family:
        case Part::Suffix:
            // A list for each part, since two columns may share one, such as "First Name" and
            // "Given Name"; both are then kept, in column order.
            nameParts_[role->part] << TrimControls(value);
            break;
        case Part::Street:
            AddressOf(role->group).streets << value;
            break;
        case Part::District:
            // Two columns can give the district of one address, so a second value is added after
            // ", " instead of replacing the first. Whichever AddressOf call runs first creates the
            // entry and the other only finds it, so neither reference is invalidated.
            AddressOf(role->group).district +=
                (AddressOf(role->group).district.isEmpty() ? QString() : QStringLiteral(", ")) + value;
            break;
        case Part::City:
            AddressOf(role->group).city = value;
            break;
        case Part::State:
            AddressOf(role->group).state = value;
            break;
        case Part::PostalCode:
            AddressOf(role->group).postalCode = value;
            break;
        case Part::PoBox:
            AddressOf(role->group).poBox = value;
            break;
        case Part::Country:
            AddressOf(role->group).country = value;
            break;
        case Part::PhoneLabel:
            phoneLabels_[role->group] = value;
            break;
        case Part::Phone:
            for (const QString& number : Values(program_, value))
                phones_.push_back({title, role->group, role->phone, number});
            break;
        case Part::Email:
            emails_ << Values(program_, value);
            break;
        case Part::Bookkeeping:
            break;
        }
    }

    // Finds the address of the group or adds an empty one at the end. Adding may move the others
    // in memory, so the reference must not be kept past a call for another group.
    RowAddress& AddressOf(int group)
    {
        const auto found =
            std::find_if(addresses_.begin(), addresses_.end(), [&](const auto& entry) { return entry.first == group; });
        if (found != addresses_.end())
            return found->second;
        addresses_.emplace_back(group, RowAddress{});
        return addresses_.back().second;
    }

    void TakeName()
    {
        // A whole name wins over its parts, which are then not used or noted. Without one, the
        // parts are put in a fixed order whatever the order of the columns: "Dr.", "Ana" and
        // "Silva" give "Dr. Ana Silva".
        if (!TrimControls(displayName_).isEmpty()) {
            contact_[Field::Nome] = displayName_;
            return;
        }
        QStringList words;
        for (const Part part : {Part::Prefix, Part::Given, Part::Middle, Part::Family, Part::Suffix})
            words << nameParts_[part];
        contact_[Field::Nome] = words.join(QLatin1Char(' '));
    }

    void TakeAddress()
    {
        bool taken = false;
        for (const auto& [group, address] : addresses_) {
            // The first address with a part that has a field is taken, and the others are noted.
            // If the business address holds only a country and the home address a street, the
            // business one is noted, `taken` stays false, and the home address goes to the table.
            if (taken || !address.HasFieldParts()) {
                Note(QStringLiteral("outro endereço ficou de fora (só o primeiro vai para a tabela)"), address.Summary());
                continue;
            }
            taken = true;
            contact_[Field::Endereco] = address.streets.join(QStringLiteral(", "));
            contact_[Field::Bairro] = address.district;
            contact_[Field::Cidade] = address.city;
            contact_[Field::Estado] = StateCode(address.state);
            contact_[Field::CEP] = address.postalCode;
            if (!address.poBox.isEmpty())
                Note(QStringLiteral("a caixa postal do endereço não tem campo na tabela e ficou de fora"), address.poBox);
            if (!address.country.isEmpty())
                Note(QStringLiteral("o país do endereço não tem campo na tabela e ficou de fora"), address.country);
        }
    }

    void TakePhones()
    {
        bool haveVoice = false;
        bool haveCell = false;
        for (const RowPhone& phone : phones_) {
            const bool labelled = phone.type == PhoneType::ByLabel;
            // From here on the type is Voice, Cell or Other. A group without a label reads as an
            // empty text, which makes the number Voice.
            const PhoneType type = labelled ? TypeOfLabel(phoneLabels_[phone.group]) : phone.type;
            const NumberAndExtension split = SplitPhoneExtension(phone.number);
            // The first voice number fills two fields: "3333-4444 ramal 21" gives Fone "3333-4444"
            // and FRamal "21". A mobile number is stored as written, without being split.
            if (type == PhoneType::Voice && !haveVoice) {
                haveVoice = true;
                contact_[Field::Fone] = split.number;
                contact_[Field::FRamal] = split.extension;
            } else if (type == PhoneType::Cell && !haveCell) {
                haveCell = true;
                contact_[Field::Celular] = phone.number;
            } else if (type == PhoneType::Other) {
                // Comes before the last branch so that a fax or pager is noted by its type, and
                // never as a second phone. What is left for the last branch is a further voice or
                // mobile number, quoted whole with its extension.
                NoteOfKind(QStringLiteral("telefone do tipo %1 não tem campo na tabela e ficou de fora: %2")
                               .arg(ShownValue(labelled ? phoneLabels_[phone.group] : phone.title), ShownValue(phone.number)),
                           QStringLiteral("um telefone de um tipo sem campo na tabela ficou de fora"));
            } else {
                Note(QStringLiteral("outro %1 ficou de fora (só o primeiro vai para %2)")
                         .arg(type == PhoneType::Cell ? QStringLiteral("celular") : QStringLiteral("telefone"),
                              FieldName(type == PhoneType::Cell ? Field::Celular : Field::Fone)),
                     phone.number);
            }
        }
    }

    void TakeEmails()
    {
        for (const QString& email : emails_) {
            // The field itself tells whether an e-mail was already taken. That works because blank
            // values were dropped earlier, so the first one stored is never empty.
            if (contact_[Field::IMeio].isEmpty())
                contact_[Field::IMeio] = email;
            else
                Note(QStringLiteral("outro e-mail ficou de fora (só o primeiro vai para IMeio)"), email);
        }
    }

    const Program program_;
    const QStringList& titles_;
    const std::vector<std::optional<Role>>& roles_;
    const CsvRecord& row_;
    ContactsRead& read_;
    Contact contact_;
    QString displayName_;
    std::map<Part, QStringList> nameParts_;
    // A vector and not a map, because a map would sort by group number and so change which address
    // comes first.
    std::vector<std::pair<int, RowAddress>> addresses_;  // in the order of their first column
    std::map<int, QString> phoneLabels_;
    std::vector<RowPhone> phones_;
    QStringList emails_;
};

}  // namespace

ForeignCsv::ForeignCsv(Program program, QStringList titles, std::vector<std::optional<Role>> roles)
    : program_(program), titles_(std::move(titles)), roles_(std::move(roles))
{}

std::optional<ForeignCsv> ForeignCsv::Recognise(const QStringList& titles)
{
    // The trimmed titles serve for recognition, for the roles and later in the notes, so a space
    // around a title in the file changes nothing. Each title adds exactly one entry to `roles`,
    // even an empty one, which keeps the column numbers of both lists equal.
    QStringList trimmed;
    for (const QString& title : titles)
        trimmed << title.trimmed();
    const std::optional<Program> program = ProgramOf(trimmed);
    if (!program)
        return std::nullopt;
    std::vector<std::optional<Role>> roles;
    for (const QString& title : trimmed)
        roles.push_back(RoleOf(*program, title));
    return ForeignCsv(*program, trimmed, std::move(roles));
}

// A column past the header, or a negative one, which turns into a huge index, gives false. A phone
// label gives true, since it decides where its number goes.
bool ForeignCsv::GoesToAField(qsizetype column) const
{
    const size_t index = static_cast<size_t>(column);
    return index < roles_.size() && roles_[index] && roles_[index]->part != Part::Bookkeeping;
}

bool ForeignCsv::WritesWindows1252() const
{
    return program_ == Program::Outlook;
}

// Each row gets a new reader, so nothing carries over from one contact to the next, and this
// object stays unchanged. Values are not refused here for their length or their control
// characters; CheckReadFields is the function that does that.
Contact ForeignCsv::ReadRow(const CsvRecord& row, ContactsRead& read) const
{
    return RowReader(program_, titles_, roles_, row, read).Read();
}
