/*
 * Exercises the splash window: its fixed look, its single sound, which keys and close requests it
 * swallows, and how dialogs are kept above it while it is up. Each test gets a fresh window, and
 * sound requests go to a list through a sink instead of being judged by ear. Tests about closing
 * and stacking show the window and wait until it is exposed, while the others call its handlers or
 * send it an event without showing it.
 */
#include "app_paths.h"
#include "message_box.h"
#include "modal_answer.h"
#include "qt_printers.h"
#include "quintavo_about.h"
#include "sound.h"
#include "splash_stacking.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QWindow>

class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the window is built, so that a request made during construction would
        // be recorded too.
        SetSoundRequestSink([this](const QString& path) { played << path; });
        splash = std::make_unique<TFormAbout>();
    }
    // The sink captures this fixture and must be gone before the fixture is destroyed.
    void TearDown() override { SetSoundRequestSink(nullptr); }

    void Activate()
    {
        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers at once, so the handler has run by the time Activate returns.
        QApplication::sendEvent(splash.get(), &activate);
    }

    QStringList played;
    std::unique_ptr<TFormAbout> splash;
};

TEST_F(Splash, WindowAsItsTable)
{
    EXPECT_EQ(splash->size(), QSize(297, 149));
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Quintavo Prontix"));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(splash->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(splash->Label1->text(), QStringLiteral("Produzido por:"));
    EXPECT_TRUE(splash->Label1->font().bold());
    EXPECT_EQ(splash->Label1->font().pixelSize(), 13);
    EXPECT_EQ(splash->Label1->geometry(), QRect(31, 88, 250, 16));
    EXPECT_EQ(splash->Label2->geometry(), QRect(31, 104, 250, 13));
    EXPECT_EQ(splash->Label3->geometry(), QRect(31, 118, 250, 13));
    EXPECT_TRUE(splash->Label2->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(splash->Image1->pixmap().isNull());
}

TEST_F(Splash, TheSoundPlaysOnceFromTheProgramsFolder)
{
    Activate();
    // Activation can come again whenever the window regains focus, and the second one must add no
    // request.
    Activate();
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.front(), AppPaths::ProgramFolder() + QStringLiteral("/VELORIM.WAV"));
}

TEST_F(Splash, AltF4IsSwallowedWithAnyModifiersAndOtherKeysPass)
{
    // F4 with Alt is what counts. Control or Shift held as well changes nothing, while F4 alone or
    // Alt with another key passes through.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    } cases[] = {
        {Qt::Key_F4, Qt::AltModifier, true},
        {Qt::Key_F4, Qt::AltModifier | Qt::ControlModifier, true},
        {Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::Key_F4, Qt::NoModifier, false},
        {Qt::Key_F3, Qt::AltModifier, false},
        {Qt::Key_X, Qt::AltModifier, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splash->FormKeyDown(c.key, c.modifiers), c.swallowed) << c.key << " " << c.modifiers;
}

TEST_F(Splash, RefusesCloseRequestsThatDoNotComeFromTheProgram)
{
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.get()));
    QTest::keyClick(splash.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(splash->isVisible());
    // QWidget::close returns false when the close event is ignored, and the window then stays
    // visible.
    EXPECT_FALSE(splash->close()) << "a close request from the window manager is refused";
    EXPECT_TRUE(splash->isVisible());
    splash->CloseByProgram();
    EXPECT_FALSE(splash->isVisible());
}

// The splash stays on top while the program starts; a report shown meanwhile must not
// be drawn under it, and a dialog shown after it has gone is an ordinary window.
TEST_F(Splash, DialogsShownWhileItIsUpStayAboveItAndOnlyThen)
{
    KeepDialogsAboveSplash(splash.get());
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.get()));

    // Reads the flag from the native window, which exists only once a widget has been shown;
    // before that the answer is false.
    const auto staysOnTop = [](QWidget* window) {
        return window->windowHandle() && (window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    };
    bool reportOnTop = false;
    {
        // Set up before the report is shown, because a modal box holds the test until it is
        // answered. The flag has to be read while the box is still open.
        ModalAnswer answer([&](QWidget* modal) {
            reportOnTop = staysOnTop(modal);
            ModalAnswer::PressButton(modal, QStringLiteral("OK"));
        });
        ShowErrorReport(QStringLiteral("Não foi possível abrir a tabela."));
        ASSERT_TRUE(answer.Answered());
    }
    EXPECT_TRUE(reportOnTop) << "a message box shown over the splash";

    QDialog dialog;
    dialog.show();
    EXPECT_TRUE(staysOnTop(&dialog)) << "a dialog shown over the splash";
    QWidget mainWindow;
    mainWindow.show();
    EXPECT_FALSE(staysOnTop(&mainWindow)) << "only dialogs are raised, not the main window";
    // Hidden so that the same dialog can be shown afresh after the splash closes, which must take
    // the raised flag off again.
    dialog.hide();

    splash->CloseByProgram();
    dialog.show();
    EXPECT_FALSE(staysOnTop(&dialog)) << "a dialog shown again once the splash is gone";
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint) << "the splash keeps its own flags";

    QDialog ownTopmost(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    ownTopmost.show();
    EXPECT_TRUE(staysOnTop(&ownTopmost)) << "a dialog's own stay-on-top flag is left alone";
}
