#include "vcard_exchange.h"

#include "exchange_value.h"
#include "vcard_syntax.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Every card read gets its place, so it is put together in one string, without arg's
// parsing.
QString CardPlace(int card, int line)
{
    std::array<char, 16> cardNumber{};
    std::array<char, 16> lineNumber{};
    const char* const cardEnd = std::to_chars(cardNumber.data(), cardNumber.data() + cardNumber.size(), card).ptr;
    const char* const lineEnd = std::to_chars(lineNumber.data(), lineNumber.data() + lineNumber.size(), line).ptr;
    const QString opening = QStringLiteral("cartão ");
    const QString lineWord = QStringLiteral(" (linha ");
    QString place;
    place.reserve(opening.size() + (cardEnd - cardNumber.data()) + lineWord.size() + (lineEnd - lineNumber.data()) + 1);
    place.append(opening)
        .append(QLatin1StringView(cardNumber.data(), cardEnd))
        .append(lineWord)
        .append(QLatin1StringView(lineNumber.data(), lineEnd))
        .append(QLatin1Char(')'));
    return place;
}

struct Card {
    int number = 0;
    int line = 0;     // of its BEGIN:VCARD
    int endLine = 0;  // of its END:VCARD; 0 until it comes, or where it never does
};

template <std::size_t N>
bool IsBoundary(const VcardLine& line, const char (&name)[N])
{
    return IsName(line.name, name) && line.value.trimmed().toUpper() == "VCARD";
}

// A 2.1 AGENT may hold a whole card, opened on the AGENT line itself.
bool OpensNestedCard(const VcardLine& line)
{
    return IsBoundary(line, "BEGIN") || (IsName(line.name, "AGENT") && line.value.trimmed().toUpper() == "BEGIN:VCARD");
}

struct Phone {
    QString number;
    QString extension;
    QStringList otherParts;
};

QString FromPercentEncoding(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// RFC 3966: tel:number;ext=extension;other-parameters. Radicale stores the semicolons of
// a URI escaped as if it were text; no backslash belongs in a tel: URI, so none is kept.
Phone ParseTelUri(const QString& uri)
{
    // Expects a value that IsTelUri accepted, since mid(4) drops "tel:" unchecked. For
    // "tel:+55-81-5555;ext=12;isub=3" the number is "+55-81-5555", the extension "12" and the
    // other part "isub=3". The split comes before percent-decoding, so an encoded semicolon (%3B)
    // stays inside its part.
    const QStringList parts = uri.mid(4).remove(QLatin1Char('\\')).split(QLatin1Char(';'));
    Phone phone{FromPercentEncoding(parts.front()), {}, {}};
    for (const QString& part : parts.mid(1)) {
        if (part.startsWith(QLatin1String("ext="), Qt::CaseInsensitive))
            phone.extension = FromPercentEncoding(part.mid(4));
        else if (!part.isEmpty())
            phone.otherParts << part;
    }
    return phone;
}

bool IsTelUri(const QString& value)
{
    return value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive);
}

// Decides where a phone goes: Voice to Fone and FRamal, Cell to Celular, Other to a note alone.
enum class PhoneKind { Voice, Cell, Other };

// The word this program's own export puts between a number and its extension.
const QString kExtensionWord = QStringLiteral("ramal ");

// Undoes the text PhoneProperty writes, given the extension's length. "5555 ramal 12" with length
// 2 loses "12", then "ramal ", then the separating space, which leaves "5555". "ramal 12" has no
// number and so no space to take off. A length of 0, or one that does not fit the text, makes the
// whole text the number.
Phone SplitWrittenExtension(const QString& text, int length)
{
    if (length <= 0 || length > text.size())
        return {text, {}, {}};
    QString number = text.chopped(length);
    if (!number.endsWith(kExtensionWord))
        return {text, {}, {}};
    number.chop(kExtensionWord.size());
    if (!number.isEmpty())
        number.chop(1);
    return {number, text.right(length), {}};
}

// The number in a TEL value's text: a tel: URI where the value may be one, else plain text
// where only a voice number is searched for an extension.
Phone PhoneFromText(const QString& value, PhoneKind kind, bool mayBeUri, std::optional<int> writtenExtensionLength)
{
    // A written length settles the matter before any guessing. A stored number "tel:5555",
    // exported with length 0, therefore comes back as it was and not as "5555".
    if (writtenExtensionLength)
        return SplitWrittenExtension(value, *writtenExtensionLength);
    if (mayBeUri && IsTelUri(value))
        return ParseTelUri(value);
    if (kind != PhoneKind::Voice)
        return {value, {}, {}};
    const NumberAndExtension split = SplitPhoneExtension(value);
    return {split.number, split.extension, {}};
}

// Expects the types in lower case. The order of the tests matters: "cell,fax" is a cell phone,
// while "work,fax" is Other because fax is tested before work. "pref" says nothing about the kind
// and is removed first, so a TEL with only "pref" counts as voice, like one with no type at all.
PhoneKind KindOf(QStringList types)
{
    if (types.contains(QLatin1String("cell")))
        return PhoneKind::Cell;
    if (types.contains(QLatin1String("fax")) || types.contains(QLatin1String("pager")))
        return PhoneKind::Other;
    types.removeAll(QStringLiteral("pref"));
    const bool voice = types.contains(QLatin1String("voice")) || types.contains(QLatin1String("work")) ||
                       types.contains(QLatin1String("home"));
    return types.isEmpty() || voice ? PhoneKind::Voice : PhoneKind::Other;
}

// What a program writes about itself or the card's identity; no field is missing it.
bool IsBookkeeping(const VcardLine& line)
{
    if (IsName(line.name, "VERSION") || IsName(line.name, "PRODID") || IsName(line.name, "REV") || IsName(line.name, "UID") ||
        IsName(line.name, "CLIENTPIDMAP"))
        return true;
    return IsName(line.name, "KIND") && line.value.trimmed().toLower() == "individual";
}

// This program's own export: its line breaks are kept, as the table held them.
bool IsOwnExport(const VcardLine& line)
{
    return IsName(line.name, "PRODID") && line.value.startsWith("-//Quintavo Prontix//");
}

bool IsLegacy(const VcardLine& version)
{
    const QByteArray number = version.value.trimmed();
    return number.startsWith("1.") || number.startsWith("2.");
}

// The properties that go to a field; one too long to keep is too long for its field.
bool GoesToAField(const VcardLine& line)
{
    return IsName(line.name, "FN") || IsName(line.name, "N") || IsName(line.name, "ADR") || IsName(line.name, "TEL") ||
           IsName(line.name, "EMAIL");
}

// How much of a card may wait for its VERSION, which says how its values are escaped;
// VERSION comes right after BEGIN in every card a program writes.
constexpr qsizetype kAwaitingVersionBytes = 1024 * 1024;

// What a parsed line takes in memory, near enough to bound the lines held.
qsizetype HeldBytes(const VcardLine& line)
{
    qsizetype bytes = qsizetype(sizeof(VcardLine)) + line.group.size() + line.name.size() + line.value.size();
    for (const VcardParameter& parameter : line.parameters)
        bytes += qsizetype(sizeof(VcardParameter)) + parameter.name.size() + parameter.value.size();
    return bytes;
}

QString TooLongLine(const QString& name)
{
    return QStringLiteral("a linha de %1 tem mais de %2 bytes, muito mais do que cabe em um campo")
        .arg(ShownText(name))
        .arg(kLongestVcardLine);
}

// A value named in no encoding and no charset that holds only ASCII, without a CR or an
// escape, reads as it stands, as most values do: decoding and unescaping would change nothing.
bool IsPlainText(const VcardValueCoding& coding, QByteArrayView raw)
{
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\\'; };
    return coding.encoding.isEmpty() && coding.charset.isEmpty() && std::all_of(raw.begin(), raw.end(), plain);
}

const QString kUnmappedKind = QStringLiteral("uma propriedade sem campo na tabela ficou de fora");

class CardReader {
public:
    CardReader(Card card, ContactsRead& read) : card_(card), read_(read) {}

    // Reads one property of the card as it comes, so that a card of any length takes
    // little memory; only the lines before VERSION wait for it.
    void Take(const VcardLine& line)
    {
        lineBreaks_ = IsOwnExport(line) ? LineBreaks::Kept : lineBreaks_;
        if (IsName(line.name, "VERSION") && version_.isNull())
            version_ = line.value.trimmed();
        if (awaitingVersion_ && IsName(line.name, "VERSION")) {
            legacy_ = IsLegacy(line);
            ReadAwaited();
        }
        if (!awaitingVersion_) {
            ReadProperty(line);
            return;
        }
        awaitedBytes_ += HeldBytes(line);
        awaited_.push_back(line);
        if (awaitedBytes_ > kAwaitingVersionBytes)
            ReadAwaited();
    }

    void Finish()
    {
        ReadAwaited();
        if (sourceLine_[Index(Field::Nome)] == 0 && nameFromParts_)
            Set(Field::Nome, *nameFromParts_, nameFromPartsLine_);
        CheckReadFields(
            contact_, [&](Field field) { return CardPlace(card_.number, LineOf(field)); }, lineBreaks_, read_);
        if (TrimControls(contact_[Field::Nome]).isEmpty() && !nameUnreadable_)
            Problem(card_.line, QStringLiteral("o cartão não tem nome (FN ou N)"));
        // The card is done with: its contact is handed over as it is.
        read_.contacts.push_back({CardPlace(card_.number, card_.line), std::move(contact_), std::move(uid_)});
    }

    const QByteArray& Version() const { return version_; }
    const std::array<int, kVcardPropertyCount>& PropertyLines() const { return propertyLines_; }

private:
    static int Index(Field field) { return static_cast<int>(field); }
    int LineOf(Field field) const { return sourceLine_[Index(field)] == 0 ? card_.line : sourceLine_[Index(field)]; }

    void ReadAwaited()
    {
        awaitingVersion_ = false;
        for (const VcardLine& line : awaited_)
            ReadProperty(line);
        awaited_.clear();
    }

    void ReadProperty(const VcardLine& line)
    {
        if (line.cut && GoesToAField(line))
            RefuseTooLong(line);
        else if (IsName(line.name, "FN"))
            ReadFormattedName(line);
        else if (IsName(line.name, "N"))
            ReadStructuredName(line);
        else if (IsName(line.name, "ADR"))
            ReadAddress(line);
        else if (IsName(line.name, "TEL"))
            ReadPhone(line);
        else if (IsName(line.name, "EMAIL"))
            ReadEmail(line);
        else if (IsName(line.name, "UID"))
            ReadUid(line);
        else if (!IsBookkeeping(line))
            NoteUnmapped(line);
    }

    void RefuseTooLong(const VcardLine& line)
    {
        Problem(line.line, TooLongLine(QString::fromLatin1(line.name)));
        nameUnreadable_ = nameUnreadable_ || IsName(line.name, "FN") || IsName(line.name, "N");
    }

    void ReadFormattedName(const VcardLine& line)
    {
        const std::optional<QString> name = Text(line);
        nameUnreadable_ = nameUnreadable_ || !name;
        if (!name || TrimControls(*name).isEmpty())
            return;
        if (sourceLine_[Index(Field::Nome)] != 0) {
            Note(line.line, QStringLiteral("outro FN ficou de fora"), *name);
            return;
        }
        Set(Field::Nome, *name, line.line);
        Took(VcardProperty::FormattedName, line);
    }

    // The card's identity, which the import may keep as the contact's; a second one is
    // bookkeeping like the first.
    void ReadUid(const VcardLine& line)
    {
        const std::optional<QString> uid = Text(line);
        if (uid && uid_.isEmpty())
            uid_ = uid->trimmed();
    }

    // N holds family; given; additional; prefixes; suffixes. Only needed without FN.
    void ReadStructuredName(const VcardLine& line)
    {
        const VcardParts parts = SplitUnescapedViews(line.value, ';');
        const VcardValueCoding coding = ValueCodingOf(line);
        QStringList words;
        for (const int part : {3, 1, 2, 0, 4}) {
            if (part >= parts.size())
                continue;
            // A part without a comma is its only piece, as in most names: no list is made for it.
            if (legacy_ || !parts.at(part).contains(',')) {
                if (!AddNameWord(line, coding, parts.at(part), words))
                    return;
                continue;
            }
            for (const QByteArrayView piece : SplitUnescapedViews(parts.at(part), ',')) {
                if (!AddNameWord(line, coding, piece, words))
                    return;
            }
        }
        if (words.isEmpty())
            return;
        if (nameFromParts_) {
            Note(line.line, QStringLiteral("outro N ficou de fora"), words.join(QLatin1Char(' ')));
            return;
        }
        nameFromParts_ = words.join(QLatin1Char(' '));
        nameFromPartsLine_ = line.line;
        Took(VcardProperty::StructuredName, line);
    }

    // Adds the text of a piece of N to the words of the name; false, and the name unreadable,
    // where it cannot be decoded.
    bool AddNameWord(const VcardLine& line, const VcardValueCoding& coding, QByteArrayView piece, QStringList& words)
    {
        const std::optional<QString> word = Text(line, coding, piece);
        if (!word) {
            nameUnreadable_ = true;
            return false;
        }
        const QString trimmed = TrimControls(*word);
        if (!trimmed.isEmpty())
            words << trimmed;
        return true;
    }

    // ADR holds PO box; extended address; street; locality; region; postal code; country.
    void ReadAddress(const VcardLine& line)
    {
        const VcardParts raws = SplitUnescapedViews(line.value, ';');
        const VcardValueCoding coding = ValueCodingOf(line);
        QStringList parts;
        parts.reserve(std::max<qsizetype>(raws.size(), 7));
        for (const QByteArrayView raw : raws) {
            const std::optional<QString> part = Text(line, coding, raw);
            if (!part)
                return;
            parts << *part;
        }
        while (parts.size() < 7)
            parts << QString();
        if (std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.isEmpty(); }))
            return;
        if (haveAddress_) {
            Note(line.line, QStringLiteral("outro endereço ficou de fora (só o primeiro ADR vai para a tabela)"),
                 JoinedParts(parts));
            return;
        }
        haveAddress_ = true;
        Took(VcardProperty::Address, line);
        const Field fields[] = {Field::Bairro, Field::Endereco, Field::Cidade, Field::Estado, Field::CEP};
        for (int i = 0; i < 5; ++i)
            Set(fields[i], parts.at(i + 1), line.line);
        NoteAddressPart(line, parts.at(0), QStringLiteral("a caixa postal"));
        NoteAddressPart(line, parts.at(6), QStringLiteral("o país"));
        for (const QString& extra : parts.mid(7))
            NoteAddressPart(line, extra, QStringLiteral("uma parte a mais"));
    }

    void NoteAddressPart(const VcardLine& line, const QString& part, const QString& what)
    {
        if (!TrimControls(part).isEmpty())
            Note(line.line, QStringLiteral("%1 do endereço não tem campo na tabela e ficou de fora").arg(what), part);
    }

    void ReadPhone(const VcardLine& line)
    {
        QString error;
        const std::optional<QString> decoded = DecodeVcardValue(line, line.value, error);
        if (!decoded) {
            Problem(line.line, error);
            return;
        }
        if (decoded->isEmpty())
            return;
        QStringList types = ParameterValues(line, "TYPE", legacy_);
        for (QString& type : types)
            type = type.toLower();
        const PhoneKind kind = KindOf(types);
        const QStringList valueTypes = ParameterValues(line, "VALUE", legacy_);
        const bool uri = valueTypes.contains(QLatin1String("uri"), Qt::CaseInsensitive);
        if (uri && !IsTelUri(*decoded)) {
            NoteOfKind(line.line,
                       QStringLiteral("TEL %1 não é um número de telefone e ficou de fora").arg(ShownValue(*decoded)),
                       QStringLiteral("um TEL que não é um número de telefone ficou de fora"));
            return;
        }
        const Phone phone = uri ? ParseTelUri(*decoded)
                                : PhoneFromText(UnescapeVcardText(*decoded, legacy_), kind,
                                                !valueTypes.contains(QLatin1String("text"), Qt::CaseInsensitive),
                                                WrittenExtensionLength(line));
        for (const QString& part : phone.otherParts)
            NoteOfKind(
                line.line,
                QStringLiteral("a parte %1 do telefone %2 ficou de fora").arg(ShownValue(part), ShownValue(phone.number)),
                QStringLiteral("uma parte de um telefone ficou de fora"));
        if (kind == PhoneKind::Voice)
            TakeVoicePhone(line, phone);
        else if (kind == PhoneKind::Cell)
            TakeCellPhone(line, phone);
        else
            NoteOfKind(line.line,
                       QStringLiteral("telefone do tipo %1 não tem campo na tabela e ficou de fora: %2")
                           .arg(ShownText(types.join(QLatin1Char(','))), ShownValue(phone.number)),
                       QStringLiteral("um telefone de um tipo sem campo na tabela ficou de fora"));
    }

    std::optional<int> WrittenExtensionLength(const VcardLine& line) const
    {
        // value(0) is an empty string when the parameter is missing, and toInt then fails. That
        // keeps "no length given" apart from a written 0, which means that the text has no
        // extension.
        const QStringList lengths = ParameterValues(line, kExtensionLengthParameter, legacy_);
        bool number = false;
        const int length = lengths.value(0).toInt(&number);
        return number ? std::optional(length) : std::nullopt;
    }

    void TakeVoicePhone(const VcardLine& line, const Phone& phone)
    {
        if (havePhone_) {
            Note(line.line, QStringLiteral("outro telefone ficou de fora (só o primeiro vai para Fone)"), phone.number);
            return;
        }
        havePhone_ = true;
        Took(VcardProperty::VoicePhone, line);
        Set(Field::Fone, phone.number, line.line);
        Set(Field::FRamal, phone.extension, line.line);
    }

    void TakeCellPhone(const VcardLine& line, const Phone& phone)
    {
        if (haveCell_) {
            Note(line.line, QStringLiteral("outro celular ficou de fora (só o primeiro vai para Celular)"), phone.number);
            return;
        }
        haveCell_ = true;
        Took(VcardProperty::CellPhone, line);
        Set(Field::Celular, phone.number, line.line);
        if (!phone.extension.isEmpty())
            Note(line.line, QStringLiteral("o ramal do celular não tem campo na tabela e ficou de fora"), phone.extension);
    }

    void ReadEmail(const VcardLine& line)
    {
        const std::optional<QString> address = Text(line);
        if (!address || address->isEmpty())
            return;
        if (haveEmail_) {
            Note(line.line, QStringLiteral("outro e-mail ficou de fora (só o primeiro vai para IMeio)"), *address);
            return;
        }
        haveEmail_ = true;
        Took(VcardProperty::Email, line);
        Set(Field::IMeio, *address, line.line);
    }

    void NoteUnmapped(const VcardLine& line)
    {
        const QString name = QString::fromLatin1(line.name);
        const QStringList encoding = ParameterValues(line, "ENCODING", legacy_);
        if (encoding.contains(QLatin1String("b"), Qt::CaseInsensitive) ||
            encoding.contains(QLatin1String("base64"), Qt::CaseInsensitive)) {
            NoteOfKind(line.line, QStringLiteral("%1 não tem campo na tabela e ficou de fora").arg(ShownText(name)),
                       kUnmappedKind);
            return;
        }
        QString error;
        const QString decoded = DecodeVcardValue(line, line.value, error).value_or(QString::fromUtf8(line.value));
        const QString value = UnescapeVcardText(decoded, legacy_);
        if (!TrimControls(value).isEmpty())
            NoteOfKind(
                line.line,
                QStringLiteral("%1 não tem campo na tabela e ficou de fora: %2").arg(ShownText(name), ShownValue(value)),
                kUnmappedKind);
    }

    // The text of a line's value; a problem when it cannot be decoded.
    std::optional<QString> Text(const VcardLine& line) { return Text(line, ValueCodingOf(line), line.value); }

    // The text of one of the parts of a line's value, after the line's coding.
    std::optional<QString> Text(const VcardLine& line, const VcardValueCoding& coding, QByteArrayView raw)
    {
        if (IsPlainText(coding, raw))
            return QString::fromLatin1(raw);
        QString error;
        const std::optional<QString> decoded = DecodeVcardValue(coding, raw, error);
        if (!decoded) {
            Problem(line.line, error);
            return std::nullopt;
        }
        return UnescapeVcardText(*decoded, legacy_);
    }

    // Fields are stored through here so that value and line stay together: LineOf and the FN test
    // in ReadFormattedName take a line other than 0 as the sign that a field was set.
    void Set(Field field, const QString& value, int line)
    {
        contact_[field] = value;
        sourceLine_[Index(field)] = line;
    }

    void Took(VcardProperty property, const VcardLine& line) { propertyLines_[static_cast<int>(property)] = line.line; }

    void Problem(int line, const QString& text) { read_.problems.push_back({CardPlace(card_.number, line), text}); }
    // A note that quotes a value after saying what became of it.
    void Note(int line, const QString& kind, const QString& value)
    {
        NoteOfKind(line, kind + QStringLiteral(": ") + ShownValue(value), kind);
    }
    void NoteOfKind(int line, const QString& text, const QString& kind)
    {
        read_.notes.push_back({CardPlace(card_.number, line), text, kind});
    }

    const Card card_;
    ContactsRead& read_;
    bool awaitingVersion_ = true;
    std::vector<VcardLine> awaited_;
    qsizetype awaitedBytes_ = 0;
    bool legacy_ = false;
    LineBreaks lineBreaks_ = LineBreaks::Joined;
    Contact contact_;
    std::array<int, kFieldCount> sourceLine_{};
    std::optional<QString> nameFromParts_;
    int nameFromPartsLine_ = 0;
    bool nameUnreadable_ = false;  // already a problem of its own
    QString uid_;
    bool haveAddress_ = false;
    bool havePhone_ = false;
    bool haveCell_ = false;
    bool haveEmail_ = false;
    QByteArray version_;
    std::array<int, kVcardPropertyCount> propertyLines_{};
};

// Splits the lines into cards, handing each line to its card's reader as it comes, and
// each card over as soon as it ends.
class CardSplitter {
public:
    using CardRead = std::function<void(const Card&, const CardReader&)>;
    CardSplitter(ContactsRead& read, CardRead cardRead) : read_(read), cardRead_(std::move(cardRead)) {}

    void Take(VcardRawLine&& raw)
    {
        const std::optional<VcardLine> line = ParseVcardLine(std::move(raw));
        Take(raw, line);
    }

    void Finish()
    {
        if (open_) {
            Problem({CardPlace(open_->number, open_->line), QStringLiteral("o cartão não termina com END:VCARD")});
            EndCard();
        }
        if (count_ == 0 && !reported_)
            Problem({QStringLiteral("arquivo"), QStringLiteral("nenhum cartão BEGIN:VCARD no arquivo")});
    }

private:
    void Take(const VcardRawLine& raw, const std::optional<VcardLine>& line)
    {
        if (!open_) {
            if (line && IsBoundary(*line, "BEGIN")) {
                open_ = Card{++count_, raw.line};
                reader_.emplace(*open_, read_);
            } else {
                Problem({QStringLiteral("linha %1").arg(raw.line),
                         QStringLiteral("texto fora de um cartão (esperava BEGIN:VCARD)")});
            }
        } else if (nested_ > 0) {
            if (line && OpensNestedCard(*line))
                ++nested_;
            else if (line && IsBoundary(*line, "END"))
                --nested_;
        } else if (!line) {
            Problem({CardPlace(open_->number, raw.line),
                     raw.cut ? TooLongLine(QStringLiteral("uma propriedade"))
                             : QStringLiteral("a linha não é uma propriedade de vCard (falta \":\")")});
        } else if (OpensNestedCard(*line)) {
            nested_ = 1;
            const QString text = QStringLiteral("o cartão dentro deste cartão ficou de fora");
            read_.notes.push_back({CardPlace(open_->number, raw.line), text, text});
        } else if (IsBoundary(*line, "END")) {
            open_->endLine = raw.line;
            EndCard();
        } else {
            reader_->Take(*line);
        }
    }

    void EndCard()
    {
        reader_->Finish();
        cardRead_(*open_, *reader_);
        reader_.reset();
        open_.reset();
    }

    void Problem(ExchangeProblem problem)
    {
        reported_ = true;
        read_.problems.push_back(std::move(problem));
    }

    ContactsRead& read_;
    CardRead cardRead_;
    std::optional<Card> open_;
    std::optional<CardReader> reader_;
    int nested_ = 0;
    int count_ = 0;
    bool reported_ = false;
};

// A content line longer than this is folded.
constexpr qsizetype kFoldedLineBytes = 75;
// Room for a card of ten full fields, so that writing one seldom grows it.
constexpr qsizetype kCardBytes = 1024;

// A content line is written straight onto the end of the card: its start from OpenLine, the
// rest of its header, the colon and its value, and its end from CloseLine, which folds a
// line longer than a line may be. Every line of every card exported is written so, without
// a string of its own.
// Appends without the care QByteArray::append takes of bytes from inside the array itself,
// which no piece of a card comes from: every piece of every card exported comes here.
void Put(QByteArray& to, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = to.size();
    to.resize(at + bytes.size());
    std::memcpy(to.data() + at, bytes.data(), static_cast<size_t>(bytes.size()));
}

qsizetype OpenLine(QByteArray& card, const char* header)
{
    const qsizetype start = card.size();
    Put(card, header);
    return start;
}

void CloseLine(QByteArray& card, qsizetype start)
{
    if (card.size() - start <= kFoldedLineBytes) {
        Put(card, "\r\n");
        return;
    }
    const QByteArray line = card.mid(start);
    card.truncate(start);
    Put(card, FoldVcardLine(line));
}

void AppendTextLine(QByteArray& card, const char* header, QByteArrayView text)
{
    const qsizetype start = OpenLine(card, header);
    Put(card, ":");
    AppendEscapedVcard(card, text);
    CloseLine(card, start);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 3966 allows only digits and the visual separators "-", ".", "(" and ")" here. Every
// other character, in any encoding, is refused, so the bytes are looked at as they are.
bool IsPhoneDigits(QByteArrayView text)
{
    bool digit = false;
    for (const char c : text) {
        digit = digit || IsDigit(c);
        if (!IsDigit(c) && c != '-' && c != '.' && c != '(' && c != ')')
            return false;
    }
    return digit;
}

// A number that is a tel: URI's global number exactly as it stands; a local number would
// need a phone-context, which the table does not know.
bool IsGlobalNumber(QByteArrayView number)
{
    return number.startsWith('+') && IsPhoneDigits(number.sliced(1));
}

bool SeparatesWords(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The words of a name, split where the regular expression \\s+ would split them: only the
// ASCII blanks and line breaks separate words; a no-break space is part of its word. Every
// card written splits its name, so the words are views into it, and no expression runs.
// No byte of a longer UTF-8 sequence is ASCII, so the bytes split as the text does.
std::vector<QByteArrayView> WordsOf(QByteArrayView name)
{
    std::vector<QByteArrayView> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !SeparatesWords(name.at(i)))
            continue;
        if (i > start)
            words.push_back(name.sliced(start, i - start));
        start = i + 1;
    }
    return words;
}

// Whether the word, in lower case, is one of the particles that join a family name. Only
// the ASCII letters lower to the letters of a particle.
bool IsParticle(QByteArrayView word)
{
    const auto sameLetter = [](char c, char letter) { return (c | 0x20) == letter; };
    for (const QByteArrayView particle :
         {QByteArrayView("da"), QByteArrayView("de"), QByteArrayView("do"), QByteArrayView("das"), QByteArrayView("dos")}) {
        if (word.size() == particle.size() && std::equal(word.begin(), word.end(), particle.begin(), sameLetter))
            return true;
    }
    return false;
}

// Appends the words one space apart, escaped.
void AppendWords(QByteArray& to, const std::vector<QByteArrayView>& words, size_t from, size_t end)
{
    for (size_t i = from; i < end; ++i) {
        if (i > from)
            Put(to, " ");
        AppendEscapedVcard(to, words[i]);
    }
}

// N wants the name in parts. The family name is taken to be the last word, with the
// particles before it ("Maria da Silva": Maria; da Silva); FN keeps the name as it stands.
void AppendStructuredName(QByteArray& card, QByteArrayView name)
{
    const std::vector<QByteArrayView> words = WordsOf(name);
    size_t familyStart = words.size();
    if (words.size() >= 2) {
        familyStart = words.size() - 1;
        while (familyStart > 0 && IsParticle(words[familyStart - 1]))
            --familyStart;
    }
    const qsizetype start = OpenLine(card, "N:");
    AppendWords(card, words, familyStart, words.size());
    Put(card, ";");
    AppendWords(card, words, 0, familyStart);
    Put(card, ";;;");
    CloseLine(card, start);
}

void AppendAddress(QByteArray& card, const ContactUtf8& contact)
{
    const Field parts[] = {Field::Bairro, Field::Endereco, Field::Cidade, Field::Estado, Field::CEP};
    if (std::all_of(std::begin(parts), std::end(parts), [&](Field field) { return contact[field].isEmpty(); }))
        return;
    const qsizetype start = OpenLine(card, "ADR:");
    for (Field field : parts) {
        Put(card, ";");
        AppendEscapedVcard(card, contact[field]);
    }
    Put(card, ";");
    CloseLine(card, start);
}

bool ReadsBackAs(const QString& text, PhoneKind kind, const QString& number, const QString& extension, VcardVersion version)
{
    const Phone back =
        PhoneFromText(UnescapeVcardText(EscapeVcardText(text), false), kind, version == VcardVersion::V30, std::nullopt);
    return back.number == number && back.extension == extension && back.otherParts.isEmpty();
}

// A phone's number and the field of its extension, if it has one.
struct PhoneFields {
    const char* type;
    PhoneKind kind;
    Field number;
    std::optional<Field> extension;
};

// The length of the extension, in the units a QString counts, that the card must carry
// for its phone text to read back as the same number and extension; none where it reads
// back so by itself. A number without r, e or x holds no word that opens an extension and
// is no tel: URI, so a phone without an extension reads back as written without a look
// at its text: most phones of most cards.
std::optional<qsizetype> WrittenExtensionLength(const ContactUtf8& contact, const PhoneFields& phone, VcardVersion version)
{
    const QByteArrayView extensionBytes = phone.extension ? contact[*phone.extension] : QByteArrayView();
    if (extensionBytes.isEmpty() && !MayHoldExtensionWord(contact[phone.number]))
        return std::nullopt;
    const QString number = contact.Text(phone.number);
    const QString extension = phone.extension ? contact.Text(*phone.extension) : QString();
    const QString separator = number.isEmpty() || extension.isEmpty() ? QString() : QStringLiteral(" ");
    const QString text = number + separator + (extension.isEmpty() ? QString() : kExtensionWord + extension);
    if (ReadsBackAs(text, phone.kind, number, extension, version))
        return std::nullopt;
    return extension.size();
}

// 4.0 gets a tel: URI where the number already is one; everything else goes as text, as
// stored, with the extension after "ramal", as people write it. A text that would not
// read back as the same number and extension (a "ramal" typed into the number, a
// "tel:" at its start) carries the extension's length as well.
void AppendPhone(QByteArray& card, const ContactUtf8& contact, const PhoneFields& phone, VcardVersion version)
{
    const QByteArrayView number = contact[phone.number];
    const QByteArrayView extension = phone.extension ? contact[*phone.extension] : QByteArrayView();
    if (number.isEmpty() && extension.isEmpty())
        return;
    if (version == VcardVersion::V40 && IsGlobalNumber(number) && (extension.isEmpty() || IsPhoneDigits(extension))) {
        const qsizetype start = OpenLine(card, "TEL;VALUE=uri;TYPE=");
        Put(card, phone.type);
        Put(card, ":tel:");
        Put(card, number);  // a global number holds nothing to escape
        if (!extension.isEmpty()) {
            Put(card, ";ext=");
            Put(card, extension);
        }
        CloseLine(card, start);
        return;
    }
    const qsizetype start = OpenLine(card, version == VcardVersion::V40 ? "TEL;VALUE=text;TYPE=" : "TEL;TYPE=");
    Put(card, phone.type);
    if (const std::optional<qsizetype> length = WrittenExtensionLength(contact, phone, version)) {
        Put(card, ";");
        Put(card, kExtensionLengthParameter);
        Put(card, "=");
        Put(card, QByteArray::number(*length));
    }
    Put(card, ":");
    AppendEscapedVcard(card, number);
    if (!number.isEmpty() && !extension.isEmpty())
        Put(card, " ");
    if (!extension.isEmpty()) {
        Put(card, "ramal ");
        AppendEscapedVcard(card, extension);
    }
    CloseLine(card, start);
}

}  // namespace

void ReadContactsVcard(QIODevice& device, const ReadTaker& take)
{
    ContactsRead read;
    CardSplitter cards(read, [&](const Card&, const CardReader&) { take(read); });
    VcardLineReader lines(device, kLongestVcardLine);
    while (std::optional<VcardRawLine> line = lines.Next()) {
        cards.Take(std::move(*line));
        if (!read.problems.empty() || !read.notes.empty())
            take(read);
    }
    cards.Finish();
    take(read);
}

ContactsRead ReadContactsVcard(const QByteArray& data)
{
    return ReadWhole(data, ReadContactsVcard);
}

std::optional<VcardCard> ReadFirstVcard(const QByteArray& data)
{
    ContactsRead read;
    std::optional<VcardCard> first;
    CardSplitter cards(read, [&](const Card& card, const CardReader& reader) {
        if (!first)
            first = VcardCard{read.contacts.back().contact, reader.Version(), reader.PropertyLines(), card.endLine};
    });
    for (VcardRawLine& line : UnfoldVcard(data))
        cards.Take(std::move(line));
    cards.Finish();
    return first;
}

bool LooksLikeVcard(const QByteArray& data)
{
    const QByteArray bytes = VcardBytes(data);
    // A UTF-8 byte order mark is 3 bytes long and would hide the start of the text. The 11
    // characters compared below are the length of "BEGIN:VCARD", so whatever follows on the line
    // does not matter here.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    return text.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

void AppendContactVcard(QByteArray& to, const ContactUtf8& contact, VcardVersion version, QByteArrayView uid)
{
    Put(to, "BEGIN:VCARD\r\n");
    Put(to, version == VcardVersion::V40 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n");
    Put(to, "PRODID:-//Quintavo Prontix//quintavo-admin//PT\r\n");
    if (!uid.isEmpty())
        AppendTextLine(to, "UID", uid);
    AppendTextLine(to, "FN", contact[Field::Nome]);
    AppendStructuredName(to, contact[Field::Nome]);
    AppendAddress(to, contact);
    AppendPhone(to, contact, {"voice", PhoneKind::Voice, Field::Fone, Field::FRamal}, version);
    AppendPhone(to, contact, {"cell", PhoneKind::Cell, Field::Celular, std::nullopt}, version);
    if (!contact[Field::IMeio].isEmpty())
        AppendTextLine(to, "EMAIL", contact[Field::IMeio]);
    Put(to, "END:VCARD\r\n");
}

QByteArray WriteContactVcard(const Contact& contact, VcardVersion version, const QString& uid)
{
    std::array<QByteArray, kFieldCount> bytes;
    ContactUtf8 utf8;
    utf8.text = &contact;
    for (int i = 0; i < kFieldCount; ++i) {
        bytes[i] = contact.fields[i].toUtf8();
        utf8.fields[i] = bytes[i];
    }
    QByteArray card;
    card.reserve(kCardBytes);
    AppendContactVcard(card, utf8, version, uid.toUtf8());
    return card;
}

QByteArray WriteContactsVcard(const std::vector<Contact>& contacts, VcardVersion version)
{
    QByteArray text;
    // Each card brings its own BEGIN and END, so they follow one another with nothing between
    // them; no contacts give empty text.
    for (const Contact& contact : contacts)
        text += WriteContactVcard(contact, version);
    return text;
}
