/*
 * Turns LDIF text into contacts and a contact back into LDIF text. Reading goes in layers:
 * physical lines are unfolded into logical ones, each is parsed into an attribute of the open
 * entry, and a blank line or the end of input closes the entry, which then fills one contact.
 * Contacts, problems and notes gather in one ContactsRead, handed to the taker after each entry
 * and once more at the end. A bad line becomes a problem with its place, and reading goes on.
 */
#include "ldif_exchange.h"

#include "exchange_value.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>

#include <map>
#include <optional>
#include <vector>

namespace {

// A logical line longer than this is no address book's: it is refused rather than held.
constexpr qsizetype kLongestLine = 1024 * 1024;
constexpr qsizetype kFoldWidth = 76;

QString EntryPlace(int entry, int line)
{
    return QStringLiteral("entrada %1 (linha %2)").arg(entry).arg(line);
}

struct Attribute {
    QByteArray name;  // lower case, without options
    QString value;
    int line = 0;
};

// number counts from 1 over every entry started, mailing lists and change records included, so a
// place matches the file and not the list of contacts.
struct Entry {
    int number = 0;
    int line = 0;
    std::vector<Attribute> attributes;
};

// Unfolds the physical lines of the device into logical ones (a line that starts with
// one space goes on the one before), one at a time, with the line each starts on.
class LogicalLines {
public:
    explicit LogicalLines(QIODevice& device) : device_(device) {}

    // A line marked tooLong has empty text, so the mark has to be tested before the text is.
    struct Line {
        QByteArray text;
        int number = 0;
        bool tooLong = false;
    };

    // Looks one physical line ahead, since only the start of the next line tells whether this one
    // is complete; that line then waits in pending_ for the next call. "cn: Ana Ma" followed by "
    // ria" gives "cn: Ana Maria" with the number of the first.
    std::optional<Line> Next()
    {
        if (!Fill())
            return std::nullopt;
        Line line{std::move(*pending_), pendingNumber_, pendingTooLong_};
        pending_.reset();
        while (Fill() && pending_->startsWith(' ')) {
            line.tooLong = line.tooLong || pendingTooLong_ || line.text.size() + pending_->size() > kLongestLine;
            if (!line.tooLong)
                line.text += pending_->mid(1);
            pending_.reset();
        }
        if (line.tooLong)
            line.text.clear();
        return line;
    }

private:
    // Reads the next physical line into pending_ unless one waits there already; of a
    // line beyond the limit only the start is kept, and it is marked.
    bool Fill()
    {
        if (pending_)
            return true;
        if (device_.atEnd())
            return false;
        // The extra byte leaves room for the line feed of a line of exactly kLongestLine bytes.
        // The loop below reads the rest of a longer line in pieces and drops it; the line feed put
        // back on raw ends the loop.
        QByteArray raw = device_.readLine(kLongestLine + 1);
        ++physical_;
        pendingTooLong_ = false;
        while (!raw.endsWith('\n') && !device_.atEnd()) {
            pendingTooLong_ = true;
            const QByteArray rest = device_.readLine(kLongestLine + 1);
            if (rest.endsWith('\n'))
                raw += '\n';
        }
        if (raw.endsWith('\n'))
            raw.chop(1);
        // Without this the CR of a CRLF file would keep a blank line from being empty, and entries
        // would run together.
        if (raw.endsWith('\r'))
            raw.chop(1);
        pending_ = std::move(raw);
        pendingNumber_ = physical_;
        return true;
    }

    QIODevice& device_;
    std::optional<QByteArray> pending_;
    bool pendingTooLong_ = false;
    int pendingNumber_ = 0;
    int physical_ = 0;
};

// No value when the bytes are not valid UTF-8. Stateless makes a sequence cut off at the end an
// error too. Naming QString as the type forces the decoding there; hasError has nothing to report
// before it.
std::optional<QString> Utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The home address wins whole over the work address, as one address of the same place.
struct AddressAttributes {
    const char* street;
    const char* district;
    const char* city;
    const char* state;
    const char* postalCode;
};
constexpr AddressAttributes kHome{"mozillahomestreet", "mozillahomestreet2", "mozillahomelocalityname", "mozillahomestate",
                                  "mozillahomepostalcode"};
// The work address has no attribute for the district, hence the null that HasAny and TakeAddress
// test for. The names are in lower case because ReadLine lowers those of the file.
constexpr AddressAttributes kWork{"street", nullptr, "l", "st", "postalcode"};

bool IsBookkeeping(const QByteArray& name)
{
    for (const char* bookkeeping : {"dn", "objectclass", "modifytimestamp", "createtimestamp", "changetype"})
        if (name == bookkeeping)
            return true;
    return false;
}

// Fills one contact from a finished entry. It keeps pointers into the entry's attributes, so the
// entry must neither change nor go away while the reader is in use.
class EntryReader {
public:
    EntryReader(const Entry& entry, ContactsRead& read) : entry_(entry), read_(read) {}

    // The Take methods come before NoteTheRest, which reports what they did not put in used_. An
    // entry without a name yields a problem and its contact all the same.
    void Read()
    {
        for (const Attribute& attribute : entry_.attributes)
            byName_[attribute.name].push_back(&attribute);
        TakeName();
        TakeOne("mail", Field::IMeio);
        TakePhone();
        TakeOne("mobile", Field::Celular);
        TakeAddress();
        NoteTheRest();
        CheckReadFields(
            contact_, [&](Field field) { return EntryPlace(entry_.number, LineOf(field)); }, LineBreaks::Joined, read_);
        if (TrimControls(contact_[Field::Nome]).isEmpty())
            read_.problems.push_back(
                {EntryPlace(entry_.number, entry_.line), QStringLiteral("a entrada não tem nome (cn, ou givenName e sn)")});
        read_.contacts.push_back({EntryPlace(entry_.number, entry_.line), contact_});
    }

private:
    // Only the first attribute of a name can reach a field. Of two mail lines with text, the
    // second stays out of used_ and ends as a note.
    const Attribute* First(const char* name)
    {
        const auto found = byName_.find(name);
        return found == byName_.end() || found->second.empty() ? nullptr : found->second.front();
    }

    void Use(const Attribute* attribute, Field field, const QString& value)
    {
        contact_[field] = value;
        lines_[field] = attribute->line;
        used_.push_back(attribute);
    }

    bool TakeOne(const char* name, Field field)
    {
        const Attribute* attribute = First(name);
        if (!attribute)
            return false;
        Use(attribute, field, attribute->value);
        return true;
    }

    // The name parts beside a cn are that name again, not something left out.
    void TakeName()
    {
        // A cn of blanks or control characters counts as none: Nome is then built from the parts,
        // "givenName: Ana" and "sn: Souza" giving "Ana Souza", placed at the line of the first
        // part that has text.
        const bool named = TakeOne("cn", Field::Nome) && !TrimControls(contact_[Field::Nome]).isEmpty();
        for (const char* part : {"givenname", "sn"})
            if (const Attribute* attribute = First(part); attribute && named)
                used_.push_back(attribute);
        if (named)
            return;
        QStringList words;
        for (const char* part : {"givenname", "sn"}) {
            const Attribute* attribute = First(part);
            if (!attribute || TrimControls(attribute->value).isEmpty())
                continue;
            if (words.isEmpty())
                lines_[Field::Nome] = attribute->line;
            words << TrimControls(attribute->value);
            used_.push_back(attribute);
        }
        if (!words.isEmpty())
            contact_[Field::Nome] = words.join(QLatin1Char(' '));
    }

    // Takes the first of the three that is present and stops. With both homephone and workphone,
    // Fone gets homephone and workphone is left to a note.
    void TakePhone()
    {
        for (const char* name : {"telephonenumber", "homephone", "workphone"})
            if (const Attribute* attribute = First(name)) {
                const NumberAndExtension split = SplitPhoneExtension(attribute->value);
                Use(attribute, Field::Fone, split.number);
                if (!split.extension.isEmpty())
                    Use(attribute, Field::FRamal, split.extension);
                return;
            }
    }

    bool HasAny(const AddressAttributes& address)
    {
        for (const char* name : {address.street, address.district, address.city, address.state, address.postalCode})
            if (name && First(name))
                return true;
        return false;
    }

    // One home attribute is enough to choose the home address: with mozillahomestate and a work
    // street in the entry, Endereco stays empty and the street is noted.
    void TakeAddress()
    {
        const AddressAttributes& address = HasAny(kHome) ? kHome : kWork;
        if (address.street)
            TakeOne(address.street, Field::Endereco);
        if (address.district)
            TakeOne(address.district, Field::Bairro);
        TakeOne(address.city, Field::Cidade);
        TakeOne(address.state, Field::Estado);
        TakeOne(address.postalCode, Field::CEP);
    }

    void NoteTheRest()
    {
        for (const Attribute& attribute : entry_.attributes) {
            // Compares addresses, not values, so a repeated attribute with the same text as a used
            // one is still noted.
            if (IsBookkeeping(attribute.name) || TrimControls(attribute.value).isEmpty() ||
                std::find(used_.cbegin(), used_.cend(), &attribute) != used_.cend())
                continue;
            read_.notes.push_back({EntryPlace(entry_.number, attribute.line),
                                   QStringLiteral("%1 não tem campo na tabela e ficou de fora: %2")
                                       .arg(QString::fromLatin1(attribute.name), ShownValue(attribute.value)),
                                   QStringLiteral("um atributo sem campo na tabela ficou de fora")});
        }
    }

    int LineOf(Field field) const
    {
        const auto found = lines_.find(field);
        return found == lines_.end() ? entry_.line : found->second;
    }

    const Entry& entry_;
    ContactsRead& read_;
    Contact contact_;
    std::map<QByteArray, std::vector<const Attribute*>> byName_;
    std::vector<const Attribute*> used_;
    std::map<Field, int> lines_;
};

class LdifReader {
public:
    LdifReader(QIODevice& device, const ReadTaker& take) : lines_(device), take_(take) {}

    void Read()
    {
        while (std::optional<LogicalLines::Line> line = lines_.Next())
            ReadLine(*line);
        EndEntry();
        take_(read_);
    }

private:
    void ReadLine(const LogicalLines::Line& line)
    {
        // Comes first because the text of such a line was cleared: the next test would take it for
        // the blank line that ends an entry.
        if (line.tooLong)
            return Problem(line.number, QStringLiteral("a linha é longa demais"));
        if (line.text.isEmpty())
            return EndEntry();
        if (line.text.startsWith('#'))
            return;
        const qsizetype colon = line.text.indexOf(':');
        if (colon <= 0)
            return Problem(line.number, QStringLiteral("a linha não é um atributo de LDIF (falta \":\")"));
        QByteArray name = line.text.left(colon).toLower();
        // Cuts the options off: "cn;lang-pt" becomes "cn".
        name = name.left(name.indexOf(';') < 0 ? name.size() : name.indexOf(';')).trimmed();
        if (!entry_ && name == "version")
            return;
        if (!entry_)
            entry_ = Entry{++entries_, line.number, {}};
        // A record that adds an entry is read as a contact; one with another changetype is dropped
        // when it ends.
        if (name == "changetype" && line.text.mid(colon + 1).trimmed().toLower() != "add")
            skipEntry_ = true;
        if (const std::optional<QString> value = Value(line, colon))
            entry_->attributes.push_back({name, *value, line.number});
    }

    // "cn:: QW5h" and "cn: Ana" both give "Ana". In the plain form only one space after the colon
    // is dropped; further ones belong to the value.
    std::optional<QString> Value(const LogicalLines::Line& line, qsizetype colon)
    {
        const QByteArray rest = line.text.mid(colon + 1);
        if (rest.startsWith('<')) {
            // A value to be fetched from a URL: never read, whatever it names.
            Problem(line.number, QStringLiteral("um valor dado por URL (\"<\") não é lido"));
            return std::nullopt;
        }
        const bool base64 = rest.startsWith(':');
        const QByteArray encoded = (base64 ? rest.mid(1) : rest).trimmed();
        const QByteArray bytes = base64 ? QByteArray::fromBase64(encoded, QByteArray::AbortOnBase64DecodingErrors)
                                        : rest.mid(rest.startsWith(' ') ? 1 : 0);
        // fromBase64 gives an empty array on an error, so damage shows as nothing decoded from
        // something. An empty "attr::" is a valid empty value.
        if (base64 && bytes.isEmpty() && !encoded.isEmpty()) {
            Problem(line.number, QStringLiteral("o valor em base64 está danificado"));
            return std::nullopt;
        }
        const std::optional<QString> text = Utf8(bytes);
        if (!text)
            Problem(line.number, QStringLiteral("o valor não está em UTF-8"));
        return text;
    }

    // Thunderbird writes its mailing lists as groupOfNames entries among the contacts.
    bool IsList() const
    {
        return std::any_of(entry_->attributes.cbegin(), entry_->attributes.cend(), [](const Attribute& attribute) {
            return attribute.name == "objectclass" &&
                   attribute.value.trimmed().compare(QLatin1String("groupOfNames"), Qt::CaseInsensitive) == 0;
        });
    }

    // Also runs on repeated blank lines, when there is no entry and only the taker is called. An
    // entry whose values all failed has no attributes and gives no contact, just the problems
    // already recorded.
    void EndEntry()
    {
        if (entry_ && skipEntry_)
            read_.notes.push_back({EntryPlace(entry_->number, entry_->line),
                                   QStringLiteral("um registro de mudança (changetype) não é um contato e ficou de fora"),
                                   QStringLiteral("um registro de mudança (changetype) não é um contato e ficou de fora")});
        else if (entry_ && IsList())
            read_.notes.push_back({EntryPlace(entry_->number, entry_->line),
                                   QStringLiteral("uma lista de endereços (groupOfNames) não é um contato e ficou de fora"),
                                   QStringLiteral("uma lista de endereços (groupOfNames) não é um contato e ficou de fora")});
        else if (entry_ && !entry_->attributes.empty())
            EntryReader(*entry_, read_).Read();
        // Only after Read has returned, since the EntryReader points into the entry.
        entry_.reset();
        skipEntry_ = false;
        take_(read_);
    }

    void Problem(int line, const QString& text)
    {
        read_.problems.push_back({entry_ ? EntryPlace(entry_->number, line) : QStringLiteral("linha %1").arg(line), text});
    }

    LogicalLines lines_;
    const ReadTaker& take_;
    ContactsRead read_;
    std::optional<Entry> entry_;
    bool skipEntry_ = false;
    int entries_ = 0;
};

// RFC 2849's SAFE-STRING: ASCII without NUL, CR and LF, not starting with a space, ":"
// or "<", and not ending in a space; anything else goes in base64.
bool IsSafe(const QByteArray& value)
{
    if (value.isEmpty())
        return true;
    if (value.front() == ' ' || value.front() == ':' || value.front() == '<' || value.back() == ' ')
        return false;
    return std::all_of(value.cbegin(), value.cend(), [](char c) {
        // char may be signed, which would make bytes from 0x80 up negative and let them pass the
        // last test.
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte != '\n' && byte != '\r' && byte < 0x80;
    });
}

// Cuts by bytes: 200 bytes give lines with 76, 75 and 49 of them, the later ones after a space. No
// character is split, since AttributeLine passes ASCII only.
QByteArray Folded(const QByteArray& line)
{
    QByteArray folded = line.left(kFoldWidth);
    for (qsizetype at = kFoldWidth; at < line.size(); at += kFoldWidth - 1)
        folded += "\n " + line.mid(at, kFoldWidth - 1);
    return folded + '\n';
}

// "Ana" gives "cn: Ana"; "José" has bytes beyond ASCII and gives "cn:: Sm9zw6k=".
QByteArray AttributeLine(const char* name, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return Folded(IsSafe(utf8) ? QByteArray(name) + ": " + utf8 : QByteArray(name) + ":: " + utf8.toBase64());
}

// RFC 4514: the characters that mean something in a distinguished name are escaped.
QString DnValue(const QString& value)
{
    QString escaped;
    for (const QChar c : value) {
        if (QStringLiteral(",+\"\\<>;=#").contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

}  // namespace

void ReadContactsLdif(QIODevice& device, const ReadTaker& take)
{
    LdifReader(device, take).Read();
}

ContactsRead ReadContactsLdif(const QByteArray& data)
{
    return ReadWhole(data, ReadContactsLdif);
}

bool LooksLikeLdif(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        const QByteArray line = buffer.readLine().trimmed().toLower();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return line.startsWith("version:") || line.startsWith("dn:");
    }
    return false;
}

QByteArray WriteContactLdif(const Contact& contact)
{
    QString dn = QStringLiteral("cn=") + DnValue(contact[Field::Nome]);
    if (!contact[Field::IMeio].isEmpty())
        dn += QStringLiteral(",mail=") + DnValue(contact[Field::IMeio]);
    QByteArray entry = AttributeLine("dn", dn);
    for (const char* objectClass : {"top", "person", "organizationalPerson", "inetOrgPerson", "mozillaAbPersonAlpha"})
        entry += AttributeLine("objectclass", QString::fromLatin1(objectClass));
    // The extension has no attribute of its own here: Fone "3333-0000" and FRamal "12" are written
    // as "3333-0000 ramal 12" in telephoneNumber.
    const QString phone = contact[Field::FRamal].isEmpty()
                              ? contact[Field::Fone]
                              : contact[Field::Fone] + QStringLiteral(" ramal ") + contact[Field::FRamal];
    // The address goes out under the home names, the ones TakeAddress prefers when the entry is
    // read again. Empty fields get no line.
    const std::pair<const char*, QString> attributes[] = {
        {"cn", contact[Field::Nome]},
        {"mail", contact[Field::IMeio]},
        {"telephoneNumber", phone},
        {"mobile", contact[Field::Celular]},
        {"mozillaHomeStreet", contact[Field::Endereco]},
        {"mozillaHomeStreet2", contact[Field::Bairro]},
        {"mozillaHomeLocalityName", contact[Field::Cidade]},
        {"mozillaHomeState", contact[Field::Estado]},
        {"mozillaHomePostalCode", contact[Field::CEP]},
    };
    for (const auto& [name, value] : attributes)
        if (!value.isEmpty())
            entry += AttributeLine(name, value);
    // The last attribute already ended in a line feed, so this one makes the blank line that
    // closes the entry, and entries can be joined as they are.
    return entry + '\n';
}
