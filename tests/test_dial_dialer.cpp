/*
 * Drives the dialer window as a user would, by clicks, and checks both its status text and the
 * exact bytes that reach a fake modem on a pseudo-terminal. The modem is chosen by a registry hive
 * written into isolated folders; with none configured, the number goes to a tel: handler
 * registered by the test. NumberToDial has to be set and the hive written before the window is
 * shown, because showing it starts the call. A last test runs the built program as a separate
 * process against the same fake modem.
 */
#include <gtest/gtest.h>

#include "GradBtn.h"
#include "fake_modem.h"
#include "isolated_folders.h"
#include "modem_setting.h"
#include "quintavo_dialer.h"
#include "quintavo_dialing.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// Writes the hive of HKEY_LOCAL_MACHINE with the program's key holding `values`.
void WriteHive(const QString& configHome, const QByteArray& values)
{
    ASSERT_TRUE(QDir().mkpath(configHome + QStringLiteral("/quintavo")));
    QFile hive(configHome + QStringLiteral("/quintavo/system.reg"));
    // WriteOnly empties an existing file, so each call replaces the previous hive. The file is
    // closed when the function returns, before the setting is read.
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quintavo 1.0]\r\n" + values + "\r\n");
}

void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Stands in for the desktop's telephone program while it lives. Qt finds the method by the name
// "Open", so it has to remain a slot with that spelling. The handler is registered for the whole
// process, and the destructor must remove it or later tel: links would go to a dead object.
class TelephoneHandler : public QObject {
    Q_OBJECT
public:
    TelephoneHandler() { QDesktopServices::setUrlHandler(QStringLiteral("tel"), this, "Open"); }
    ~TelephoneHandler() override { QDesktopServices::unsetUrlHandler(QStringLiteral("tel")); }
    QStringList opened;
public Q_SLOTS:
    void Open(const QUrl& url) { opened.append(url.toString()); }
};

class ModemSetting : public IsolatedFolders {};

TEST_F(ModemSetting, IsTheModemValueOfTheProgramsKey)
{
    // Has to run before the first WriteHive(), while the isolated folder holds no hive.
    EXPECT_EQ(ConfiguredModem(), QString()) << "no hive";
    // A device name comes back exactly as written, with or without a /dev/ path. An absent value,
    // a blank one and one of type dword all count as no modem.
    const std::pair<QByteArray, QString> cases[] = {
        {"\"Modem\"=\"/dev/ttyACM0\"", QStringLiteral("/dev/ttyACM0")},
        {"\"Disca\"=\"T\"\r\n\"Modem\"=\"ttyS0\"", QStringLiteral("ttyS0")},
        {"\"Disca\"=\"T\"", QString()},
        {"\"Modem\"=\"  \"", QString()},
        {"\"Modem\"=dword:00000001", QString()},
    };
    for (const auto& [values, device] : cases) {
        WriteHive(ConfigHome(), values);
        EXPECT_EQ(ConfiguredModem(), device) << values.toStdString();
    }
}

class Dialer : public IsolatedFolders {
protected:
    void SetUp() override
    {
        // The folders come first so that the form is built inside them. TearDown() goes the other
        // way: the form is gone before the number is cleared and the folders are given up.
        IsolatedFolders::SetUp();
        NumberToDial = QStringLiteral("T0,5550123");
        form = std::make_unique<TformDialer>();
    }

    void TearDown() override
    {
        form.reset();
        NumberToDial.clear();
        IsolatedFolders::TearDown();
    }

    // Opens the window with the pseudo-terminal configured as the modem, and checks
    // the dial command that goes out.
    void OpenWithModem()
    {
        ASSERT_TRUE(modem.IsOpen());
        // The form already exists at this point, so these tests also rely on the modem setting
        // being read when the window is shown or later, not in the constructor.
        WriteHive(ConfigHome(), "\"Modem\"=\"" + modem.Device().toLocal8Bit() + '"');
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATDT0,5550123;\r"));
        // The command keeps the line prefix "T0,", while the status shows the number without it.
        EXPECT_EQ(Status(), QStringLiteral("Discando 5550123..."));
    }

    bool WaitForStatus(const QString& text)
    {
        return QTest::qWaitFor([&] { return Status() == text; }, 10000);
    }

    QString Status() const { return form->labelStatus->text(); }

    void SaveImage(const QString& name)
    {
        form->repaint();
        // Into the test's working folder, which belongs to whoever runs the tests: a
        // picture left in the shared temporary folder by another user cannot be replaced.
        EXPECT_TRUE(form->grab().save(name));
    }

    FakeModem modem;
    std::unique_ptr<TformDialer> form;
};

TEST_F(Dialer, IsLaidOutAsItsTable)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Discagem Automática"));
    EXPECT_EQ(form->size(), QSize(298, 67));
    EXPECT_EQ(form->labelStatus->objectName(), QStringLiteral("labelStatus"));
    // The window has not been shown, so the label still holds its initial text and no call has
    // replaced it.
    EXPECT_EQ(form->labelStatus->text(), QStringLiteral("labelStatus"));
    EXPECT_EQ(form->labelStatus->geometry(), QRect(5, 4, 244, 33));
    EXPECT_TRUE(form->labelStatus->wordWrap());
    EXPECT_FALSE(form->labelStatus->autoFillBackground());
    const std::tuple<TGradBtn*, const char*, const char*, QRect> buttons[] = {
        {form->btnCall, "btnCall", "Discar Novamente", QRect(2, 39, 97, 24)},
        {form->btnDropCall, "btnDropCall", "Liberar Linha", QRect(100, 39, 97, 24)},
        {form->btnSair, "btnSair", "Voltar", QRect(198, 39, 97, 24)},
    };
    for (const auto& [button, name, caption, geometry] : buttons) {
        EXPECT_EQ(button->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(button->Caption(), QString::fromUtf8(caption));
        EXPECT_EQ(button->geometry(), geometry) << name;
        EXPECT_EQ(button->BeginColor(), TColor(12386303)) << name;
    }
    // The Tab key has to follow the buttons from left to right.
    EXPECT_EQ(form->btnCall->nextInFocusChain(), form->btnDropCall);
    EXPECT_EQ(form->btnDropCall->nextInFocusChain(), form->btnSair);
    EXPECT_EQ(form->TimerRecall->objectName(), QStringLiteral("TimerRecall"));
    EXPECT_EQ(form->TimerRecall->interval(), 2000);
    EXPECT_FALSE(form->TimerRecall->isActive());
    EXPECT_EQ(form->Background().size(), QSize(300, 400));
}

TEST_F(Dialer, HoldsTheLineForTheHandsetUntilTheUserLetsItGo)
{
    OpenWithModem();
    EXPECT_FALSE(form->btnCall->isEnabled());
    EXPECT_TRUE(form->btnDropCall->isEnabled());
    // The dial command ends in a semicolon, which returns the modem to command state after
    // dialing. OK therefore means that the digits are out and the line is held, not that someone
    // has answered.
    modem.Answer("\r\nOK\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Número discado. Tire o fone do gancho e clique em \"Liberar Linha\".")));
    SaveImage(QStringLiteral("quintavo_dialer_linha.png"));
    Click(form->btnDropCall);
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Linha liberada.")));
    EXPECT_TRUE(form->btnCall->isEnabled());
    EXPECT_FALSE(form->btnDropCall->isEnabled());
    SaveImage(QStringLiteral("quintavo_dialer_liberada.png"));

    Click(form->btnCall);
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATDT0,5550123;\r"));
    modem.Answer("\r\nNO CARRIER\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Ligação não completada.")));
    // Only a busy line is redialled by itself; after NO CARRIER the window waits for the user.
    EXPECT_FALSE(form->TimerRecall->isActive());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Dialer, RedialsByTheRecallTimerAfterABusyLine)
{
    OpenWithModem();
    modem.Answer("\r\nBUSY\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Linha ocupada. Discando novamente em 2 segundos...")));
    EXPECT_TRUE(form->TimerRecall->isActive());
    EXPECT_EQ(form->TimerRecall->interval(), 2000);
    EXPECT_TRUE(form->btnCall->isEnabled());
    EXPECT_TRUE(form->btnDropCall->isEnabled());
    SaveImage(QStringLiteral("quintavo_dialer_ocupada.png"));
    EXPECT_EQ(modem.ReceiveUntilIdle(), QByteArray()) << "the recall went out early";

    // Emits the timer's signal by hand instead of waiting two seconds. An emitted signal does not
    // stop a timer, so the next check proves that the recall itself stopped it.
    ASSERT_TRUE(QMetaObject::invokeMethod(form->TimerRecall, "timeout"));
    EXPECT_FALSE(form->TimerRecall->isActive());
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATDT0,5550123;\r"));
    modem.Answer("\r\nBUSY\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TimerRecall->isActive(); }, 10000));

    // "Discar Novamente" does not wait for the timer.
    Click(form->btnCall);
    // A timer left running would send a second dial command into the call just started.
    EXPECT_FALSE(form->TimerRecall->isActive());
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATDT0,5550123;\r"));
    modem.Answer("\r\nBUSY\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TimerRecall->isActive(); }, 10000));

    // "Liberar Linha" calls the recall off.
    Click(form->btnDropCall);
    // After BUSY the line is already free, so calling off the recall changes the status at once
    // and sends no ATH0.
    EXPECT_FALSE(form->TimerRecall->isActive());
    EXPECT_EQ(Status(), QStringLiteral("Linha liberada."));
    EXPECT_EQ(modem.ReceiveUntilIdle(), QByteArray());
}

TEST_F(Dialer, VoltarHangsUpAndEnds)
{
    OpenWithModem();
    modem.Answer("\r\nCONNECT\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Ligação estabelecida.")));
    Click(form->btnSair);
    EXPECT_TRUE(form->isVisible()) << "ended before the line was free";
    // CONNECT put the modem in data state, where it takes commands only after the escape. The
    // window closes once both the escape and the hang-up have been answered.
    EXPECT_EQ(modem.ReceiveUntil("+++"), QByteArray("+++"));
    modem.Answer("\r\nOK\r\n");
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(form->ModalResult(), DialogForm::mrOk);
}

TEST_F(Dialer, VoltarWhileDialingAbortsTheDialFirst)
{
    OpenWithModem();
    Click(form->btnSair);
    // A lone carriage return breaks off the dial. The NO CARRIER it brings is not the end of the
    // matter: ATH0 still follows, and only its OK closes the window.
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("\r"));
    modem.Answer("\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem.ReceiveUntil("\r"), QByteArray("ATH0\r"));
    modem.Answer("\r\nOK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
}

TEST_F(Dialer, VoltarWithTheLineFreeEndsAtOnce)
{
    OpenWithModem();
    modem.Answer("\r\nNO DIALTONE\r\n");
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Sem tom de discagem. Verifique a linha telefônica.")));
    Click(form->btnSair);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(modem.ReceiveUntilIdle(), QByteArray());
}

TEST_F(Dialer, WithoutAModemHandsTheNumberToTheDesktopsTelephoneProgram)
{
    TelephoneHandler handler;
    // Replaces the number from SetUp() after the form was built, which works because it is read
    // when the call starts. The prefix "T0," is dropped and country code 55 is put before
    // 1155550123.
    NumberToDial = QStringLiteral("T0,(11) 5555-0123");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(handler.opened, QStringList{QStringLiteral("tel:+551155550123")});
    EXPECT_EQ(Status(), QStringLiteral("Ligação para tel:+551155550123 entregue ao programa de telefone do sistema."));
    EXPECT_TRUE(form->btnCall->isEnabled());
    EXPECT_FALSE(form->btnDropCall->isEnabled());
    SaveImage(QStringLiteral("quintavo_dialer_tel.png"));
    Click(form->btnCall);
    EXPECT_EQ(handler.opened.size(), 2);
    Click(form->btnSair);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Dialer, TheProgramDialsItsArgumentThroughTheConfiguredModem)
{
    ASSERT_TRUE(modem.IsOpen());
    WriteHive(ConfigHome(), "\"Modem\"=\"" + modem.Device().toLocal8Bit() + '"');
    QProcess dialer;
    dialer.setProgram(QStringLiteral(QUINTAVO_BIN_DIR "/DIALER.EXE"));
    dialer.setArguments({QStringLiteral("P9,555 0123")});
    dialer.start();
    ASSERT_TRUE(dialer.waitForStarted());
    // The blank in the argument is dropped, giving ATDP9,5550123. The longer limit leaves the new
    // process time to start and open its window.
    EXPECT_EQ(modem.ReceiveUntil("\r", 30000), QByteArray("ATDP9,5550123;\r"));
    // The modem never answers, so the program is ended here instead of being left in its call.
    dialer.kill();
    dialer.waitForFinished();
}

}  // namespace

#include "test_dial_dialer.moc"
