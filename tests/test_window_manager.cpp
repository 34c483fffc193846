// The program's windows under a real window manager, on an X server of the test's own:
// the hints each window gives, what the window manager allows on it, where its frame
// sits, and what a close request from the window manager does to it.
#include "main_window_fixture.h"

#include "GradBtn.h"
#include "application.h"
#include "find_dialog.h"
#include "fonts.h"
#include "message_box.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_dialer.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_inclui_edita.h"
#include "quintavo_settings.h"
#include "translations.h"
#include "x_session.h"
#include "x_window_probe.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct WindowManagerKind {
    const char* name;
    QStringList command;
    // Whether the window manager drops the buttons and actions that a window's Motif
    // hints leave out. Openbox keeps close and minimise on every window with a title bar
    // whatever they say, and draws maximise on windows of a fixed size, on purpose (its
    // source: "dont let mwm hints kill any buttons"); only a window type without a title
    // bar loses them there.
    bool honoursButtonHints;
};

const WindowManagerKind kWindowManagers[] = {
    {"openbox", {QStringLiteral("openbox"), QStringLiteral("--sm-disable")}, false},
    {"metacity", {QStringLiteral("metacity"), QStringLiteral("--replace")}, true},
};

const WindowManagerKind& Manager()
{
    static const WindowManagerKind* chosen = [] {
        const QByteArray name = qgetenv("QUINTAVO_TEST_WINDOW_MANAGER");
        for (const WindowManagerKind& kind : kWindowManagers) {
            if (name == kind.name)
                return &kind;
        }
        return &kWindowManagers[0];
    }();
    return *chosen;
}

XWindowProbe& Probe()
{
    static XWindowProbe probe;
    return probe;
}

// _MOTIF_WM_HINTS: flags (functions and decorations), functions, decorations.
const QList<quint32> kTitleOnly = {0x3, 0x4, 0xA};
const QList<quint32> kMenuAndClose = {0x3, 0x24, 0x1A};
const QList<quint32> kMenuMinimiseAndClose = {0x3, 0x2C, 0x3A};

const QString kClose = QStringLiteral("_NET_WM_ACTION_CLOSE");
const QString kMinimise = QStringLiteral("_NET_WM_ACTION_MINIMIZE");
const QString kMaximise = QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ");
const QString kResize = QStringLiteral("_NET_WM_ACTION_RESIZE");

QStringList AllowedActions(QWidget* window);

quint32 Native(QWidget* window)
{
    return static_cast<quint32>(window->winId());
}

std::string Describe(const std::optional<QRect>& frame)
{
    if (!frame)
        return "no frame";
    return QStringLiteral("%1,%2 %3x%4")
        .arg(frame->x())
        .arg(frame->y())
        .arg(frame->width())
        .arg(frame->height())
        .toStdString();
}

// Mapped, framed, and given its allowed actions: the window manager manages it. A window
// manager may report the frame of a window it has not mapped yet.
bool Managed(QWidget* window)
{
    const quint32 id = Native(window);
    return Probe().Viewable(id) && Probe().FrameExtents(id) && !AllowedActions(window).isEmpty();
}

bool FrameCentred(QWidget* window)
{
    const std::optional<QRect> frame = Probe().Frame(Native(window));
    const QRect screen = Probe().Screen();
    return Managed(window) && frame && std::abs(frame->x() - (screen.width() - frame->width()) / 2) <= 1 &&
           std::abs(frame->y() - (screen.height() - frame->height()) / 2) <= 1;
}

void ExpectFramedAndCentred(QWidget* window, const QString& name)
{
    EXPECT_TRUE(Probe().WaitUntil([window] { return FrameCentred(window); }))
        << name.toStdString() << ": frame at " << Describe(Probe().Frame(Native(window))) << " on a screen of "
        << Probe().Screen().width() << "x" << Probe().Screen().height()
        << (Managed(window) ? "" : ", not managed by the window manager");
}

// The hints the program writes: Motif's, the window type, and a fixed size.
void ExpectHints(QWidget* window, const QList<quint32>& motif, const QString& type, const QString& name)
{
    const quint32 id = Native(window);
    EXPECT_EQ(Probe().Values(id, "_MOTIF_WM_HINTS").mid(0, 3), motif) << name.toStdString();
    EXPECT_EQ(Probe().AtomNames(id, "_NET_WM_WINDOW_TYPE").value(0), type) << name.toStdString();
    // WM_NORMAL_HINTS: flags, four unused values, the minimum and the maximum size.
    EXPECT_FALSE(AllowedActions(window).contains(kResize)) << name.toStdString();
    const QList<quint32> sizes = Probe().Values(id, "WM_NORMAL_HINTS");
    const QList<quint32> fixed = {quint32(window->width()), quint32(window->height())};
    ASSERT_GE(sizes.size(), 9) << name.toStdString();
    EXPECT_EQ(sizes.mid(5, 2), fixed) << name.toStdString() << ": minimum size";
    EXPECT_EQ(sizes.mid(7, 2), fixed) << name.toStdString() << ": maximum size";
}

QStringList AllowedActions(QWidget* window)
{
    return Probe().AtomNames(Native(window), "_NET_WM_ALLOWED_ACTIONS");
}

// Whether the window manager allows close and minimise on a window, where it honours the
// hints; maximise no window of the program allows.
void ExpectAllowed(QWidget* window, bool close, bool minimise, const QString& name)
{
    const QStringList allowed = AllowedActions(window);
    EXPECT_FALSE(allowed.contains(kMaximise)) << name.toStdString();
    if (!Manager().honoursButtonHints)
        return;
    EXPECT_EQ(allowed.contains(kClose), close) << name.toStdString();
    EXPECT_EQ(allowed.contains(kMinimise), minimise) << name.toStdString();
}

// Asks the window manager to close the window, where it allows a close: it then does as
// for its close button or Alt+F4, and sends the close request. Alt+F4 sent through the
// keyboard was lost now and then under load, though the window manager named the dialog
// active; the close itself is the window manager's and the program's part, which this
// keeps. Elsewhere sends the close request that some window managers send on Alt+F4
// even to a window that allows none.
void RequestClose(QWidget* window)
{
    const quint32 id = Native(window);
    if (!AllowedActions(window).contains(kClose)) {
        Probe().SendCloseRequest(id);
        return;
    }
    Probe().AskWindowManagerToClose(id);
}

// Counts the close requests that have reached a window and been handled by the program.
class CloseRequests : public QAbstractNativeEventFilter {
public:
    explicit CloseRequests(QWidget* window) : window_(Native(window)) { qApp->installNativeEventFilter(this); }
    ~CloseRequests() override { qApp->removeNativeEventFilter(this); }

    int Count() const { return count_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_client_message_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
            event->window == window_ && event->format == 32)
            ++count_;
        return false;
    }

private:
    quint32 window_;
    int count_ = 0;
};

// Shows the dialog modally and runs `whileShown` inside its modal loop; a dialog that
// `whileShown` left open ends with OK, which no close request gives.
int ShowModalAndThen(DialogForm* dialog, const std::function<void()>& whileShown)
{
    QTimer::singleShot(0, dialog, [dialog, whileShown] {
        whileShown();
        if (dialog->isVisible())
            dialog->SetModalResult(DialogForm::mrOk);
    });
    return dialog->ShowModal();
}

}  // namespace

class UnderWindowManager : public MainWindowFixture {};

TEST_F(UnderWindowManager, DialogsHaveATitleBarOnlyAndAreCentredByTheirFrameOnEveryShowing)
{
    ShowMainWindow();
    TformDialer dialer;
    const std::pair<QString, DialogForm*> dialogs[] = {
        {QStringLiteral("edit"), formEditaDados},
        {QStringLiteral("options"), formConfig},
        {QStringLiteral("choose-phone"), FormEscolheTelefone},
        {QStringLiteral("e-mail"), FormSendIMeio},
        {QStringLiteral("dialer"), &dialer},
    };
    for (const auto& [name, dialog] : dialogs) {
        for (int showing = 1; showing <= 2; ++showing) {
            const QString shown = QStringLiteral("%1, showing %2").arg(name).arg(showing);
            ShowModalAndThen(dialog, [&, dialog = dialog] {
                ExpectFramedAndCentred(dialog, shown);
                ExpectHints(dialog, kTitleOnly, QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"), shown);
                ExpectAllowed(dialog, false, false, shown);
            });
        }
    }
}

TEST_F(UnderWindowManager, TheMainWindowMinimisesAndClosesAndIsCentredByItsFrame)
{
    ShowMainWindow();
    ExpectFramedAndCentred(&Main(), QStringLiteral("main window"));
    ExpectHints(&Main(), kMenuMinimiseAndClose, QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"), QStringLiteral("main window"));
    const QStringList allowed = AllowedActions(&Main());
    EXPECT_TRUE(allowed.contains(kMinimise));
    EXPECT_TRUE(allowed.contains(kClose));
    EXPECT_FALSE(allowed.contains(kMaximise));
}

// Run on a screen 480 pixels high only (test_window_manager_480).
TEST_F(UnderWindowManager, OnAScreen480PixelsHighTheMainWindowsFrameMovesToTheTopWhenFirstActivated)
{
    if (Probe().Screen().height() != 480)
        GTEST_SKIP() << "the screen is " << Probe().Screen().height() << " pixels high";
    ShowMainWindow();
    const QRect screen = Probe().Screen();
    const auto atTheTop = [&] {
        const std::optional<QRect> frame = Probe().Frame(Native(&Main()));
        return Managed(&Main()) && frame && frame->y() == 0 &&
               std::abs(frame->x() - (screen.width() - frame->width()) / 2) <= 1;
    };
    EXPECT_TRUE(Probe().WaitUntil(atTheTop)) << "frame at " << Describe(Probe().Frame(Native(&Main())));
}

TEST_F(UnderWindowManager, MessageBoxesAndTheFindWindowKeepTheirCloseButton)
{
    ShowMainWindow();
    bool checked = false;
    QTimer::singleShot(0, &Main(), [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        ExpectFramedAndCentred(box, QStringLiteral("message box"));
        ExpectHints(box, kMenuAndClose, QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"), QStringLiteral("message box"));
        ExpectAllowed(box, true, false, QStringLiteral("message box"));
        checked = true;
        box->close();
    });
    ShowMessage(QStringLiteral("Você deve preencher o nome ou cancelar a alteração"));
    EXPECT_TRUE(checked);

    TFindDialog* find = Main().Find();
    find->Execute();
    ASSERT_TRUE(Probe().WaitUntil([find] { return Managed(find); }));
    EXPECT_EQ(Probe().Values(Native(find), "_MOTIF_WM_HINTS").mid(0, 3), kMenuAndClose);
    ExpectAllowed(find, true, false, QStringLiteral("find window"));
    find->close();
}

TEST_F(UnderWindowManager, ADialogClosedByTheWindowManagerEndsAsCancel)
{
    ShowMainWindow();
    const int result = ShowModalAndThen(formEditaDados, [] {
        ASSERT_TRUE(Probe().WaitUntil([] { return FrameCentred(formEditaDados); }));
        RequestClose(formEditaDados);
        EXPECT_TRUE(Probe().WaitUntil([] { return !formEditaDados->isVisible(); })) << "the close request ends it";
    });
    EXPECT_EQ(result, DialogForm::mrCancel);
}

TEST_F(UnderWindowManager, TheMailDialogRefusesTheCloseWhileItSends)
{
    ShowMainWindow();
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    SMTPServer = QStringLiteral("127.0.0.1");
    FormSendIMeio->Smtp.Port = silentServer.serverPort();
    MailRecipient = QStringLiteral("ana@example.com");
    bool refusedWhileSending = false;
    const int result = ShowModalAndThen(FormSendIMeio, [&] {
        ASSERT_TRUE(Probe().WaitUntil([] { return FrameCentred(FormSendIMeio); }));
        // The send waits for the server's greeting, which never comes, in a loop of its
        // own inside the click; the server's side of the connection is there by then.
        QObject::connect(&silentServer, &QTcpServer::newConnection, FormSendIMeio, [&] {
            QTcpSocket* connection = silentServer.nextPendingConnection();
            EXPECT_FALSE(FormSendIMeio->isEnabled()) << "the dialog is sending";
            const CloseRequests requests(FormSendIMeio);
            RequestClose(FormSendIMeio);
            EXPECT_TRUE(Probe().WaitUntil([&] { return requests.Count() > 0; })) << "the close request arrived";
            refusedWhileSending = FormSendIMeio->isVisible() && Probe().Viewable(Native(FormSendIMeio));
            connection->abort();
        });
        QTest::mouseClick(FormSendIMeio->btnOK, Qt::LeftButton, {}, FormSendIMeio->btnOK->rect().center());
        ASSERT_TRUE(FormSendIMeio->isEnabled()) << "the failed send is over";
        RequestClose(FormSendIMeio);
        EXPECT_TRUE(Probe().WaitUntil([] { return !FormSendIMeio->isVisible(); })) << "the close request ends it";
    });
    EXPECT_TRUE(refusedWhileSending);
    EXPECT_EQ(result, DialogForm::mrCancel);
}

TEST_F(UnderWindowManager, TheSplashHasATitleBarOnlyIsCentredAndRefusesTheClose)
{
    TFormAbout splash;
    splash.show();
    ExpectFramedAndCentred(&splash, QStringLiteral("splash"));
    ExpectHints(&splash, kTitleOnly, QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"), QStringLiteral("splash"));
    ExpectAllowed(&splash, false, false, QStringLiteral("splash"));

    const CloseRequests requests(&splash);
    RequestClose(&splash);
    ASSERT_TRUE(Probe().WaitUntil([&] { return requests.Count() > 0; })) << "the close request arrived";
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(Probe().Viewable(Native(&splash)));
}

// The X server and the window manager outlive every test; the program's windows are the
// test's own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray screen = qgetenv("QUINTAVO_TEST_SCREEN");
    const XSession session(Manager().command, screen.isEmpty() ? QStringLiteral("1024x768x24") : QString::fromLatin1(screen));
    qputenv("DISPLAY", session.Display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Quintavo Prontix"));
    InstallPortugueseTranslations(application);
    Fonts::InstallSubstitutions();
    return RUN_ALL_TESTS();
}
