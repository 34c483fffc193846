/*
 * Checks counting and shortening of text by whole characters rather than UTF-16 units. A surrogate
 * pair is one character, and a half standing alone is one too. Both tests walk a table of cases.
 */
#include <gtest/gtest.h>

#include "code_points.h"
#include "qt_printers.h"

namespace {

// U+1F600 takes two UTF-16 units, D83D then DE00. The constants below are those halves alone;
// joined low before high they form no pair and count as 2.
const QString kFace = QString::fromUcs4(U"\U0001F600");
const QString kLoneHigh(QChar(0xD83D));
const QString kLoneLow(QChar(0xDE00));

}  // namespace

TEST(CodePoints, CountsACharacterOutsideTheBasicPlaneOnceAndALoneHalfOnce)
{
    const std::pair<QString, int> cases[] = {
        {QString(), 0},
        {QStringLiteral("São"), 3},
        {kFace, 1},
        {QStringLiteral("a") + kFace + QStringLiteral("b"), 3},
        {kLoneHigh, 1},
        {kLoneLow, 1},
        {kLoneLow + kLoneHigh, 2},
        {kLoneHigh + QStringLiteral("a"), 2},
        {kFace + kLoneHigh, 2},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(CharacterCount(text), count) << text.toStdString();
}

TEST(CodePoints, KeepsWholeCharactersOnly)
{
    struct Case {
        QString text;
        int width;
        QString kept;
    };
    // Width 3 on AB and two faces keeps four units: A, B and both halves of the first face.
    const Case cases[] = {
        {QStringLiteral("Conceição"), 5, QStringLiteral("Conce")},
        {QStringLiteral("AB") + kFace + kFace, 2, QStringLiteral("AB")},
        {QStringLiteral("AB") + kFace + kFace, 3, QStringLiteral("AB") + kFace},
        {kFace, 1, kFace},
        {kLoneHigh + QStringLiteral("a"), 1, kLoneHigh},
        {QStringLiteral("ab"), 5, QStringLiteral("ab")},
        {QStringLiteral("ab"), 0, QString()},
        {QString(), 1, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepFirstCharacters(c.text, c.width), c.kept) << c.text.toStdString() << " " << c.width;
}
