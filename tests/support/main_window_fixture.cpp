/*
 * Creates the program's windows in its global pointers and turns test steps into mouse events and
 * widget lookups. SetUp prepares the store and Dados; ShowMainWindow must run before the helpers
 * that go through Main(), which dereferences formMainQuintavo. TearDown deletes the windows first,
 * then Dados, then takes down the store.
 */
#include "main_window_fixture.h"

#include "application.h"
#include "hot_spot.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_inclui_edita.h"
#include "sound.h"

#include <QLabel>
#include <QTest>

void MainWindowFixture::SetUp()
{
    StoreFixture::SetUp();
    SetSoundRequestSink([this](const QString& path) { soundsRequested << path; });
    Dados = new TDados;
}

void MainWindowFixture::ShowMainWindow()
{
    FormAbout = new TFormAbout;
    FormAbout->show();
    formMainQuintavo = new TformMainQuintavo;
    // This form and the next three get the main window as parent. TearDown deletes the main window
    // and FormAbout, and merely clears these four pointers.
    formEditaDados = new TformEditaDados(formMainQuintavo);
    formConfig = new TformConfig(formMainQuintavo);
    FormEscolheTelefone = new TFormEscolheTelefone(formMainQuintavo);
    FormSendIMeio = new TFormSendIMeio(formMainQuintavo);
    formMainQuintavo->show();
    // Set before the wait, so that TearDown still deletes the windows when the assertion ends this
    // method early.
    windowsShown_ = true;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(formMainQuintavo));
}

void MainWindowFixture::TearDown()
{
    if (windowsShown_) {
        delete formMainQuintavo;
        delete FormAbout;
    }
    formMainQuintavo = nullptr;
    FormAbout = nullptr;
    formEditaDados = nullptr;
    formConfig = nullptr;
    FormEscolheTelefone = nullptr;
    FormSendIMeio = nullptr;
    delete Dados;
    Dados = nullptr;
    // The sink captures this fixture, so it must be gone before the fixture is.
    SetSoundRequestSink(nullptr);
    StoreFixture::TearDown();
}

void MainWindowFixture::ClickHotSpot(const char* name)
{
    HotSpotImage* spot = Main().HotSpot(QString::fromLatin1(name));
    ASSERT_NE(spot, nullptr) << name;
    QTest::mouseClick(spot, Qt::LeftButton, Qt::NoModifier, spot->rect().center());
}

void MainWindowFixture::PressCard(int slot, Qt::MouseButton button)
{
    QWidget* rec = Main().Card(slot).Rec;
    QTest::mousePress(rec, button, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseRelease(rec, button, Qt::NoModifier, QPoint(100, 100));
}

namespace {
// Sends a move that no button caused, with `button` among those held, which is how Qt describes a
// drag.
void MoveWithButton(QWidget* widget, const QPoint& position, Qt::MouseButton button)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
}  // namespace

// With an offset of (60, 40) the moves land at (130, 120) and (160, 140), and the release at (160,
// 140).
void MainWindowFixture::DragCard(int slot, const QPoint& offset, Qt::MouseButton release)
{
    QWidget* rec = Main().Card(slot).Rec;
    const QPoint start(100, 100);
    QTest::mousePress(rec, Qt::LeftButton, Qt::NoModifier, start);
    MoveWithButton(rec, start + offset / 2, Qt::LeftButton);
    MoveWithButton(rec, start + offset, Qt::LeftButton);
    QMouseEvent up(QEvent::MouseButtonRelease, start + offset, rec->mapToGlobal(start + offset), release, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(rec, &up);
}

void MainWindowFixture::DropCardOn(int slot, const char* hotSpot)
{
    QWidget* rec = Main().Card(slot).Rec;
    HotSpotImage* spot = Main().HotSpot(QString::fromLatin1(hotSpot));
    const QPoint target = rec->mapFrom(&Main(), spot->geometry().center());
    // DragCard starts at (100, 100) in the card, so a target at (300, 250) needs an offset of
    // (200, 150).
    DragCard(slot, target - QPoint(100, 100));
}

QStringList MainWindowFixture::VisibleNames()
{
    QStringList names;
    for (int slot = 1; slot <= 4; ++slot) {
        // isHidden asks about the panel's own state, whatever its ancestors are doing.
        if (!Main().Card(slot).PanelBase->isHidden())
            names << Main().Card(slot).Nome->text();
    }
    return names;
}

// Two digits keep number order up to 99; "Contato 100" would sort before "Contato 11".
QStringList NumberedNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("Contato %1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}
