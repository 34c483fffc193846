/*
 * Renders the main window at set points of a mouse session and compares each rendering with a
 * stored picture. The one test fills the table with six contacts, shows and activates the window,
 * then selects cards, turns pages and cancels an alteration. Each picture shows the state left by
 * the steps before it, so their order matters.
 */
#include "main_window_fixture.h"

#include "modal_answer.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace {

const QString kPictures = QStringLiteral(QUINTAVO_FIXTURES "/main/");

// Values come from the loop index alone, so each run draws the same cards. Contact 3 gets "Rua das
// Flores, 30" and extension "12", contact 4 gets number 40 and an empty extension.
void FillSixContacts(TTableDados& table)
{
    TableSession session(table);
    for (int i = 1; i <= 6; ++i) {
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("Contato %1 da Silva").arg(i));
        table.SetField(Field::Endereco, QStringLiteral("Rua das Flores, %1").arg(i * 10));
        table.SetField(Field::Bairro, QStringLiteral("Centro"));
        table.SetField(Field::Cidade, QStringLiteral("Natal"));
        table.SetField(Field::Estado, QStringLiteral("RN"));
        table.SetField(Field::CEP, QStringLiteral("59000-00%1").arg(i));
        table.SetField(Field::Fone, QStringLiteral("(84) 5550-010%1").arg(i));
        table.SetField(Field::FRamal, i % 2 ? QStringLiteral("12") : QString());
        table.SetField(Field::Celular, QStringLiteral("(84) 95550-020%1").arg(i));
        table.SetField(Field::IMeio, QStringLiteral("contato%1@example.com").arg(i));
        table.PostRecord();
    }
}

QImage Rendering(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// What a mouse user sees of the main window at 1x, compared byte for byte with the
// pictures the window gave before it could be used from the keyboard.
class MainPictures : public MainWindowFixture {
protected:
    void ExpectPicture(const QString& name)
    {
        // Both images are brought to RGB32, or equal pixels could differ in their bytes. A failed
        // ASSERT leaves only this helper; the test goes on to the next picture.
        const QImage actual = Rendering(Main());
        ASSERT_EQ(actual.devicePixelRatio(), 1.0);
        const QImage expected = QImage(kPictures + name).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull()) << name.toStdString();
        ASSERT_EQ(actual.size(), expected.size()) << name.toStdString();
        const bool same = actual.sizeInBytes() == expected.sizeInBytes() &&
                          std::equal(actual.constBits(), actual.constBits() + actual.sizeInBytes(), expected.constBits());
        if (!same) {
            const QString saved = QDir::temp().filePath(QStringLiteral("actual-") + name);
            actual.save(saved);
            ADD_FAILURE() << name.toStdString() << " differs; the rendering is in " << saved.toStdString();
        }
    }
};

TEST_F(MainPictures, MouseUseLooksAsItAlwaysDid)
{
    FillSixContacts(table);
    ShowMainWindow();
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    ExpectPicture(QStringLiteral("shown.png"));

    PressCard(3);
    ExpectPicture(QStringLiteral("card3-selected.png"));

    // Slot 2 is pressed before the page turns, so the picture shows what paging does to a
    // selection.
    PressCard(2);
    ClickHotSpot("ImgProximo");
    ExpectPicture(QStringLiteral("page2-card2-selected.png"));

    {
        // The answer must be waiting before the click, which opens a modal window.
        ModalAnswer cancel(QStringLiteral("Cancelar"));
        ClickHotSpot("ImgAltera");
        ASSERT_TRUE(cancel.Answered());
    }
    ExpectPicture(QStringLiteral("after-alter-cancelled.png"));

    ClickHotSpot("ImgAnterior");
    PressCard(4);
    ExpectPicture(QStringLiteral("page1-card4-selected.png"));
}
