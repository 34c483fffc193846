/*
 * Checks vCard reading and writing one stage at a time: bytes brought to UTF-8, physical lines
 * unfolded into logical ones, a logical line split into group, name, parameters and value, the
 * value decoded, and its escapes undone. The writing side is checked against the reading side, by
 * unescaping what was escaped and by rejoining what was folded. Most tests walk a table of inputs
 * and expected results and print the input on failure. They share no state, only small helpers
 * that reduce a result to what is compared.
 */
#include "vcard_syntax.h"

#include "qt_printers.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

QList<QByteArray> Texts(const std::vector<VcardRawLine>& lines)
{
    QList<QByteArray> texts;
    for (const VcardRawLine& line : lines)
        texts << line.text;
    return texts;
}

// A value-returning function cannot use ASSERT, so a line that fails to parse is recorded as a
// failure and an empty VcardLine lets the test carry on.
VcardLine Parsed(const char* text)
{
    const std::optional<VcardLine> line = ParseVcardLine({1, QByteArray(text)});
    EXPECT_TRUE(line.has_value()) << text;
    return line.value_or(VcardLine{});
}

}  // namespace

TEST(VcardUnfolding, JoinsFoldedSoftBrokenAndBase64Lines)
{
    // A fold takes out the line end and just one space or tab, so the second space before "dois"
    // survives. A final "=" joins lines only under quoted-printable, and there the next line's
    // leading space is content: "a=", " b=", "c" give "a bc". Base64 runs on without indentation
    // until the blank line. "\r\r\n" and a lone "\r" each end one line, and a byte order mark is
    // dropped at a later line's start too.
    const struct {
        const char* text;
        QList<QByteArray> lines;
    } cases[] = {
        {"FN:Ana Ma\r\n ria\r\nEND:VCARD\r\n", {"FN:Ana Maria", "END:VCARD"}},
        {"FN:Ana Ma\n\tria\nEND:VCARD", {"FN:Ana Maria", "END:VCARD"}},
        {"NOTE:um\r\n  dois\r\n", {"NOTE:um dois"}},
        {"\xEF\xBB\xBF"
         "BEGIN:VCARD\r\n\r\nEND:VCARD\r\n",
         {"BEGIN:VCARD", "END:VCARD"}},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n b=\r\nc\r\nEND:VCARD", {"NOTE;ENCODING=QUOTED-PRINTABLE:a bc", "END:VCARD"}},
        {"NOTE;QUOTED-PRINTABLE:x=3D=\r\ny\r\n", {"NOTE;QUOTED-PRINTABLE:x=3Dy"}},
        {"NOTE:termina com =\r\nEND:VCARD", {"NOTE:termina com =", "END:VCARD"}},
        {"PHOTO;ENCODING=BASE64:\r\nAAAA\r\nBBBB\r\n\r\nEMAIL:a@b\r\n", {"PHOTO;ENCODING=BASE64:AAAABBBB", "EMAIL:a@b"}},
        {"FN:Ana\r\r\nTEL:1\r\r\n", {"FN:Ana", "TEL:1"}},
        {"FN:Ana Ma\r\r\n ria\rTEL:1\r", {"FN:Ana Maria", "TEL:1"}},
        {"END:VCARD\r\n\xEF\xBB\xBF"
         "BEGIN:VCARD\n",
         {"END:VCARD", "BEGIN:VCARD"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(UnfoldVcard(QByteArray(c.text))), c.lines) << c.text;
}

TEST(VcardUnfolding, KeepsTheLineOnWhichEachLogicalLineStarts)
{
    const std::vector<VcardRawLine> lines = UnfoldVcard("BEGIN:VCARD\r\nFN:A\r\n b\r\n\r\nN:;A\r\nEND:VCARD\r\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[1].line, 2);
    EXPECT_EQ(lines[2].line, 5);
    EXPECT_EQ(lines[3].line, 6);
    const std::vector<VcardRawLine> iphone = UnfoldVcard("BEGIN:VCARD\r\r\nFN:A\r\r\n\r\r\nEND:VCARD\r\r\n");
    ASSERT_EQ(iphone.size(), 3u);
    EXPECT_EQ(iphone[2].line, 4);
}

namespace {

// The two lists run in parallel, with one entry in each for every line read.
struct ReadLines {
    QList<QByteArray> texts;
    QList<bool> cut;
};

// Takes the data by value because QBuffer works on a QByteArray it does not own, which has to
// outlive the reader.
ReadLines ReadWithLength(QByteArray data, qsizetype longest)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    VcardLineReader reader(buffer, longest);
    ReadLines read;
    while (const std::optional<VcardRawLine> line = reader.Next()) {
        read.texts << line->text;
        read.cut << line->cut;
    }
    return read;
}

}  // namespace

// A reader that keeps 24 bytes of a line: what is past them is passed over, the line still
// ends where its unfolding says, and the lines after it come whole.
TEST(VcardUnfolding, ALineIsKeptOnlyUpToTheReadersLength)
{
    // "NOTE:" and 65530 letters make 65535 bytes, so the first "\r" is the last byte of the first
    // 64 KiB and the rest of the line end comes after it.
    const QByteArray acrossPieces =
        "NOTE:" + QByteArray(64 * 1024 - 6, 'a') + "\r\r\n" + QByteArray(200000, 'b') + "\r\nTEL:1";
    // The length counts unfolded bytes, name and parameters included: "NOTE:" leaves room for 19
    // more. In the folded case 7 + 16 bytes leave room for just the "c" of "cinco". The "=" of a
    // soft break takes no room, so "X;QUOTED-PRINTABLE:aaaa" is 23 bytes and one "b" fits.
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
        QList<bool> cut;
    } cases[] = {
        {"FN:curto\r\nNOTE:" + QByteArray(40, 'x') + "\r\nTEL:1\r\n",
         {"FN:curto", "NOTE:" + QByteArray(19, 'x'), "TEL:1"},
         {false, true, false}},
        {"NOTE:um\r\n dois tres quatro\r\n cinco seis\r\nTEL:1\r\n", {"NOTE:umdois tres quatroc", "TEL:1"}, {true, false}},
        {"X;QUOTED-PRINTABLE:aaaa=\r\nbbbb=\r\ncccc\r\nTEL:1\r\n", {"X;QUOTED-PRINTABLE:aaaab", "TEL:1"}, {true, false}},
        {"PHOTO;BASE64:AAAAAAAAAAAA\r\nBBBB\r\n\r\nTEL:1\r\n", {"PHOTO;BASE64:AAAAAAAAAAA", "TEL:1"}, {true, false}},
        {"NOTE:" + QByteArray(30, 'a') + "\r\r\nTEL:1", {"NOTE:" + QByteArray(19, 'a'), "TEL:1"}, {true, false}},
        {acrossPieces, {"NOTE:" + QByteArray(19, 'a'), QByteArray(24, 'b'), "TEL:1"}, {true, true, false}},
    };
    for (const auto& c : cases) {
        const ReadLines read = ReadWithLength(c.text, 24);
        EXPECT_EQ(read.texts, c.lines) << c.text.left(40).toStdString();
        EXPECT_EQ(read.cut, c.cut) << c.text.left(40).toStdString();
    }
}

TEST(VcardUnfolding, Utf16IsReadWithOrWithoutAByteOrderMark)
{
    // The last character of the name lies outside the basic plane, so it is a surrogate pair in
    // UTF-16 and must become one four-byte sequence in UTF-8.
    const QString text = QStringLiteral("BEGIN:VCARD\r\nFN:Jo\u00E3o \U0001F600\r\nEND:VCARD\r\n");
    const QByteArray utf8 = text.toUtf8();
    for (const QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder withMark(encoding, QStringEncoder::Flag::WriteBom);
        QStringEncoder withoutMark(encoding);
        EXPECT_EQ(VcardBytes(withMark(text)), utf8);
        EXPECT_EQ(VcardBytes(withoutMark(text)), utf8);
    }
    EXPECT_EQ(VcardBytes(utf8), utf8);
    // Bytes that are not valid UTF-8 must pass through unchanged, since the charset is named on
    // the line itself and applied later, when the value is decoded.
    const QByteArray latin1 = "BEGIN:VCARD\r\nFN;CHARSET=ISO-8859-1:Jo\xE3o\r\nEND:VCARD\r\n";
    EXPECT_EQ(VcardBytes(latin1), latin1);
}

TEST(VcardLineParsing, SplitsGroupNameParametersAndValue)
{
    // The first colon outside quotes ends the parameters; later colons and semicolons belong to
    // the value. The name is upper-cased, the group is kept as written, and the bare PREF is
    // counted as a TYPE.
    const VcardLine line = Parsed("item1.tel;type=\"work,voice\";VALUE=uri;PREF:tel:+55-11-3333-4444;ext=2");
    EXPECT_EQ(line.group, QByteArray("item1"));
    EXPECT_EQ(line.name, QByteArray("TEL"));
    EXPECT_EQ(line.value, QByteArray("tel:+55-11-3333-4444;ext=2"));
    EXPECT_EQ(ParameterValues(line, "TYPE", false), (QStringList{"work", "voice", "PREF"}));
    EXPECT_EQ(ParameterValues(line, "VALUE", false), QStringList{"uri"});

    // With the 2.1 rules on, a bare word that names an encoding is found under ENCODING and must
    // not show up among the types.
    const VcardLine legacy = Parsed("TEL;WORK;VOICE;QUOTED-PRINTABLE:1");
    EXPECT_EQ(ParameterValues(legacy, "TYPE", true), (QStringList{"WORK", "VOICE"}));
    EXPECT_EQ(ParameterValues(legacy, "ENCODING", true), QStringList{"QUOTED-PRINTABLE"});

    const VcardLine quoted = Parsed("ADR;LABEL=\"Rua A; 10: fundos\";GEO=\"geo:1,2\":;;Rua A");
    EXPECT_EQ(ParameterValues(quoted, "LABEL", false), QStringList{"Rua A; 10: fundos"});
    EXPECT_EQ(quoted.value, QByteArray(";;Rua A"));

    // In turn: no colon, no name, a quote that never closes and so hides the colon, and an empty
    // line.
    for (const char* bad : {"sem dois pontos", ":valor sem nome", "X;P=\"aberta:valor", ""})
        EXPECT_FALSE(ParseVcardLine({1, QByteArray(bad)}).has_value()) << bad;
}

TEST(VcardLineParsing, DecodesRfc6868CaretsExceptIn21)
{
    // ^' stands for a double quote, ^n for a newline and ^^ for a caret; an unknown pair such as
    // ^x stays as it is.
    const VcardLine line = Parsed("X-A;LABEL=\"Rua ^'A^'^nCentro ^^ ^x\":v");
    EXPECT_EQ(ParameterValues(line, "LABEL", false), QStringList{"Rua \"A\"\nCentro ^ ^x"});
    EXPECT_EQ(ParameterValues(line, "LABEL", true), QStringList{"Rua ^'A^'^nCentro ^^ ^x"});
}

TEST(VcardValues, DecodeEncodingAndCharset)
{
    // =96 gives a dash only if ISO-8859-1 is read as windows-1252, as in ISO-8859-1 proper it is a
    // control character. Malformed escapes are kept: "=ZZ" and a final "=" come out literally.
    // CRLF and a lone CR both become "\n".
    const struct {
        const char* line;
        QString text;
    } cases[] = {
        {"FN:Jo\xC3\xA3o", QStringLiteral("João")},
        {"FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Jo=E3o =96 Ara=FAjo", QStringLiteral("João – Araújo")},
        {"FN;CHARSET=windows-1252:Jo\xE3o", QStringLiteral("João")},
        {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o=3D=ZZ=", QStringLiteral("João==ZZ=")},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=0Dc", QStringLiteral("a\nb\nc")},
        {"NOTE;ENCODING=b:Sm/Do28=", QStringLiteral("João")},
    };
    for (const auto& c : cases) {
        const VcardLine line = Parsed(c.line);
        QString error;
        const std::optional<QString> text = DecodeVcardValue(line, line.value, error);
        ASSERT_TRUE(text.has_value()) << c.line << " " << error.toStdString();
        EXPECT_EQ(*text, c.text) << c.line;
    }
}

TEST(VcardValues, UndecodableTextIsAnError)
{
    // 0xE3 opens a multi-byte UTF-8 sequence that "o" cannot continue, so it fails both with no
    // charset given and with UTF-8 declared. An unknown charset fails even for plain ASCII.
    for (const char* bad : {"FN:Jo\xE3o", "FN;CHARSET=X-NENHUM:a", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=E3o"}) {
        const VcardLine line = Parsed(bad);
        QString error;
        EXPECT_FALSE(DecodeVcardValue(line, line.value, error).has_value()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(VcardValues, EscapesFollowTheVersion)
{
    const QString raw = QStringLiteral(R"(a\nb\Nc\,d\;e\\f\:g\x\)");
    EXPECT_EQ(UnescapeVcardText(raw, false), QStringLiteral("a\nb\nc,d;e\\f:g\\x\\"));
    // Under the 2.1 rules only "\;" is an escape; even a doubled backslash stays doubled.
    EXPECT_EQ(UnescapeVcardText(raw, true), QStringLiteral(R"(a\nb\Nc\,d;e\\f\:g\x\)"));
    // A doubled backslash is complete in itself, so the semicolon after it does split. The pieces
    // keep their escapes and need unescaping afterwards.
    EXPECT_EQ(SplitUnescaped(R"(a\;b;c\\;d)", ';'), (QList<QByteArray>{R"(a\;b)", R"(c\\)", "d"}));
    EXPECT_EQ(SplitUnescaped("", ';'), QList<QByteArray>{""});
}

TEST(VcardWriting, EscapeThenUnescapeGivesTheText)
{
    // A literal backslash followed by "n" must not return as a newline, and "\n", "\r\n" and a
    // lone "\r" must stay distinct.
    for (const QString& text :
         {QStringLiteral("Rua A, 10; fundos"), QStringLiteral("C:\\dados\\n"),
          QStringLiteral("linha 1\nlinha 2\r\nlinha 3\rlinha 4\r"), QStringLiteral("\\r\\n"), QStringLiteral("")})
        EXPECT_EQ(UnescapeVcardText(EscapeVcardText(text), false), text);
    EXPECT_EQ(EscapeVcardText(QStringLiteral("a,b;c\\d\ne")), QStringLiteral(R"(a\,b\;c\\d\ne)"));
}

TEST(VcardWriting, FoldsAt75OctetsWithoutSplittingACharacter)
{
    // Mixes two-byte and three-byte characters with a run of 40 backslashes. If pieces are filled
    // to 75 octets, the second would stop inside that run, so the fold has to move back before it.
    const QByteArray line = (QStringLiteral("NOTE:") + QString(60, QChar(0x00E7)) + QStringLiteral("\\n") +
                             QString(40, QLatin1Char('\\')) + QString(30, QChar(0x20AC)))
                                .toUtf8();
    const QByteArray folded = FoldVcardLine(line);
    ASSERT_TRUE(folded.endsWith("\r\n"));
    QByteArray unfolded;
    // Without the final CRLF removed, the split would yield an empty last piece. Each piece but
    // the last keeps its "\r".
    const QList<QByteArray> pieces = folded.chopped(2).split('\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray piece = pieces.at(i);
        ASSERT_TRUE(i + 1 == pieces.size() || piece.endsWith('\r'));
        if (piece.endsWith('\r'))
            piece.chop(1);
        EXPECT_LE(piece.size(), 75);
        // The leading space counts towards the 75 octets, so it is removed only after the size
        // check.
        if (i > 0) {
            ASSERT_TRUE(piece.startsWith(' '));
            piece.remove(0, 1);
        }
        // A new decoder for each piece carries no bytes over, so a character cut in two shows up
        // as a stray continuation byte at the start of the next piece.
        QStringDecoder decoder(QStringDecoder::Utf8);
        decoder(piece);
        EXPECT_FALSE(decoder.hasError()) << "piece " << i;
        EXPECT_FALSE(i + 1 < pieces.size() && piece.endsWith('\\')) << "piece " << i;
        unfolded += piece;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_EQ(FoldVcardLine("FN:Ana"), QByteArray("FN:Ana\r\n"));
    // 5 + 70 octets fill the first line, the space and 74 the second, and the remaining 6 letters
    // make the third.
    const QByteArray plain = FoldVcardLine("NOTE:" + QByteArray(150, 'a'));
    EXPECT_EQ(plain, "NOTE:" + QByteArray(70, 'a') + "\r\n " + QByteArray(74, 'a') + "\r\n " + QByteArray(6, 'a') + "\r\n");
}
