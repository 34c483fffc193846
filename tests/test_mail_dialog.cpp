/*
 * Drives the mail dialog as a user would, with key and mouse events, and checks what it shows and
 * what reaches an SMTP server. The MailDialog fixture builds a new dialog for each test and points
 * it at a sink shared by the suite; a ScriptedSmtpServer takes its place where a certain reply is
 * needed. The dialog takes its sender, recipient and host from globals, so a test sets these
 * before the showing. ShowModal blocks, so the work inside a showing is queued with a zero timer
 * beforehand and has to end by closing the dialog. PressOk packs one such round into an Outcome.
 */
#include "GradBtn.h"
#include "isolated_folders.h"
#include "modal_answer.h"
#include "quintavo_imeio.h"
#include "quintavo_settings.h"
#include "scripted_smtp_server.h"
#include "smtp_sink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kSent = QStringLiteral("Mensagem enviada!");
const QString kNoServer = QStringLiteral("Servidor não localizado. Envio cancelado.");
const QString kConnecting = QStringLiteral("Conectando...");
const QString kSending = QStringLiteral("Enviando mensagem...");

// Types a text into a widget key by key; characters outside ASCII go as key events
// that carry their text, and a line feed is the Enter key.
void Type(QWidget* widget, const QString& text)
{
    // Goes by UTF-16 unit, so a character beyond U+FFFF would arrive as two key events, one for
    // each half of its pair.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}


// Gives a local port with no listener: port 0 lets the system pick a free one, and the probe's
// destructor closes it on return, after the number has been read.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// What the user saw of one press of OK.
struct Outcome {
    // Read after the click on OK has returned, so it is the text the attempt left behind, unlike
    // statusUnderMessage.
    QString status;
    bool messageShown = false;
    QString message;
    QString messageCaption;
    QMessageBox::Icon messageIcon = QMessageBox::NoIcon;
    // Seen while the message was up.
    QString statusUnderMessage;
    // The flags about the enabled state and the hourglass start out as the opposite of what the
    // tests expect, so a showing whose steps did not run fails instead of passing by default.
    bool dialogEnabledUnderMessage = true;
    bool hourglassUnderMessage = false;
    bool dialogOpen = false;
    bool dialogEnabled = false;
    bool hourglassAfter = true;
    QString subjectAfter;
    QString memoAfter;
};

// Owns the dialog under test and the shared sink. The sink keeps its messages from test to test,
// so already_ remembers how many were there before, and Received gives those that came later.
class MailDialog : public IsolatedFolders {
protected:
    // Runs once for each suite. MailDialogRows inherits it and is a suite of its own, so it gets a
    // sink of its own too.
    static void SetUpTestSuite() { sink_ = std::make_unique<SmtpSink>(); }
    static void TearDownTestSuite() { sink_.reset(); }

    void SetUp() override
    {
        IsolatedFolders::SetUp();
        ASSERT_TRUE(sink_->Ready()) << "aiosmtpd did not start";
        StartFresh();
    }

    // A new dialog, as the program creates it, and the usual settings.
    void StartFresh()
    {
        // Must be taken before the test sends: with 3 messages already in the sink, Received skips
        // those 3 and starts at the fourth.
        already_ = sink_->Messages().size();
        // The old dialog is destroyed when the new one is assigned to dialog_, so the global is
        // cleared first and set again afterwards. It thus does not point at a destroyed dialog in
        // between.
        FormSendIMeio = nullptr;
        dialog_ = std::make_unique<TFormSendIMeio>();
        FormSendIMeio = dialog_.get();
        dialog_->Smtp.ConnectTimeout = 2s;
        dialog_->Smtp.ReplyTimeout = 5s;
        // Comes after the dialog is created, because the port is kept in the dialog's own Smtp and
        // only the host in a global.
        UseServer(QStringLiteral("127.0.0.1"), sink_->Port());
        ONome = QStringLiteral("Conceição Araújo");
        OIMeio = QStringLiteral("conceicao@exemplo.com.br");
        MailRecipient = QStringLiteral("joao@exemplo.org");
    }

    void TearDown() override
    {
        // Cleared before the reset, so that the global does not outlast the dialog it points to.
        FormSendIMeio = nullptr;
        dialog_.reset();
        MailRecipient.clear();
        IsolatedFolders::TearDown();
    }

    void UseServer(const QString& host, quint16 port)
    {
        SMTPServer = host;
        dialog_->Smtp.Port = port;
    }

    // Shows the dialog modally; inside, `fill` types into it, then OK is clicked. Ends
    // the showing with Cancel when the dialog is still open afterwards.
    Outcome PressOk(const std::function<void()>& fill)
    {
        Outcome outcome;
        TFormSendIMeio* dialog = dialog_.get();
        // Queued before ShowModal and run by its event loop. Capturing locals by reference works
        // because ShowModal does not return before the lambda has closed the dialog.
        QTimer::singleShot(0, [&] {
            fill();
            // Has to exist before the click, since the click on OK does not return until the
            // message box has been answered. The callback records the state of the dialog first
            // and presses the box's button last; after that the box is gone.
            ModalAnswer answer(
                [&](QWidget* box) {
                    outcome.statusUnderMessage = dialog->LabelStatus->text();
                    outcome.dialogEnabledUnderMessage = dialog->isEnabled();
                    outcome.hourglassUnderMessage =
                        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                    ModalAnswer::PressButton(box, QStringLiteral("OK"));
                },
                20000);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            outcome.messageShown = answer.Answered();
            outcome.message = answer.Text();
            outcome.messageCaption = answer.Title();
            outcome.messageIcon = answer.Icon();
            outcome.status = dialog->LabelStatus->text();
            outcome.dialogOpen = dialog->isVisible();
            outcome.dialogEnabled = dialog->isEnabled();
            outcome.hourglassAfter = QApplication::overrideCursor() != nullptr;
            outcome.subjectAfter = dialog->editAssunto->text();
            outcome.memoAfter = dialog->MemoIMeio->toPlainText();
            // Without this, an attempt that leaves the dialog open would keep ShowModal from
            // returning. It comes last, after the state has been recorded.
            if (dialog->isVisible())
                QTest::mouseClick(dialog->BtnCancelar, Qt::LeftButton);
        });
        dialog->ShowModal();
        return outcome;
    }

    // Types the usual subject and message.
    void FillSubjectAndMessage()
    {
        Type(dialog_->editAssunto, QStringLiteral("Orçamento"));
        Type(dialog_->MemoIMeio, QStringLiteral("Olá!\nAté amanhã."));
    }

    // Builds on already_, so a test that sends several times must move that mark forward to see
    // its latest message alone.
    QList<QJsonObject> Received() const { return sink_->Messages().mid(already_); }

    static std::unique_ptr<SmtpSink> sink_;
    qsizetype already_ = 0;
    std::unique_ptr<TFormSendIMeio> dialog_;
};

std::unique_ptr<SmtpSink> MailDialog::sink_;

// Opens parts of the fixture as public members, because the free function Scripted and the table's
// lambdas work through a reference to it and could not reach protected ones.
class MailDialogRows : public MailDialog {
public:
    void Use(const QString& host, quint16 port) { UseServer(host, port); }
    void Timeouts(std::chrono::milliseconds reply) { dialog_->Smtp.ReplyTimeout = reply; }
};

// Points the dialog at the scripted server and sets one answer there: the greeting when no verb is
// given, otherwise the reply to that verb. "." stands for the end of the message text.
void Scripted(MailDialogRows& test, ScriptedSmtpServer& server, const QByteArray& verb, const QByteArray& reply)
{
    test.Use(QStringLiteral("127.0.0.1"), server.Port());
    if (verb.isEmpty())
        server.SetGreeting({reply});
    else
        server.SetReply(verb, {reply});
}

TEST_F(MailDialogRows, EachEndOfOkShowsWhatTheTableSays)
{
    using Arrange = std::function<void(MailDialogRows&, ScriptedSmtpServer&)>;
    // One way an attempt can end. An empty message means that no box may appear at all; status is
    // the label's text after OK has finished.
    struct Case {
        const char* situation;
        Arrange arrange;
        QString status;
        QString message;
        bool open;
    };
    // Rows that leave the server alone send to the sink, since StartFresh has already pointed the
    // dialog there. The statuses show how far an attempt got: a refused greeting or HELO leaves
    // the label empty, a refusal from MAIL onwards leaves kSending. Of the failures, only the
    // refused connection brings up a message. The .invalid domain is reserved and does not
    // resolve, which makes the lookup row repeatable.
    const Case cases[] = {
        {"the server accepts the message", [](MailDialogRows&, ScriptedSmtpServer&) {}, QString(), kSent, false},
        {"the name cannot be looked up",
         [](MailDialogRows& t, ScriptedSmtpServer&) { t.Use(QStringLiteral("servidor-inexistente.invalid"), 25); },
         kConnecting, QString(), true},
        {"nothing listens at the address",
         [](MailDialogRows& t, ScriptedSmtpServer&) { t.Use(QStringLiteral("127.0.0.1"), ClosedPort()); }, kConnecting,
         kNoServer, true},
        {"greeting refused", [](MailDialogRows& t, ScriptedSmtpServer& s) { Scripted(t, s, "", "554 go away\r\n"); },
         QString(), QString(), true},
        {"HELO refused", [](MailDialogRows& t, ScriptedSmtpServer& s) { Scripted(t, s, "HELO", "550 no\r\n"); }, QString(),
         QString(), true},
        {"sender refused", [](MailDialogRows& t, ScriptedSmtpServer& s) { Scripted(t, s, "MAIL", "553 not you\r\n"); },
         kSending, QString(), true},
        {"recipient refused (real server)",
         [](MailDialogRows&, ScriptedSmtpServer&) { MailRecipient = QStringLiteral("recusado@exemplo.org"); }, kSending,
         QString(), true},
        {"message refused", [](MailDialogRows& t, ScriptedSmtpServer& s) { Scripted(t, s, ".", "552 too big\r\n"); }, kSending,
         QString(), true},
        {"data refused", [](MailDialogRows& t, ScriptedSmtpServer& s) { Scripted(t, s, "DATA", "554 no\r\n"); }, kSending,
         QString(), true},
        {"sender address empty", [](MailDialogRows&, ScriptedSmtpServer&) { OIMeio.clear(); }, kSending, QString(), true},
        {"recipient of spaces only", [](MailDialogRows&, ScriptedSmtpServer&) { MailRecipient = QStringLiteral("   "); },
         kSending, QString(), true},
        {"recipient with a line break inside",
         [](MailDialogRows&, ScriptedSmtpServer&) {
             // In SMTP a CR LF ends a command, so this text sent as it stands would make a second
             // RCPT. The row expects the same end as a refusal: kSending, no message, dialog open.
             MailRecipient = QStringLiteral("joao@exemplo.org\r\nRCPT TO:<intruso@exemplo.org>");
         },
         kSending, QString(), true},
        {"own name with a line break inside",
         [](MailDialogRows&, ScriptedSmtpServer&) { ONome = QStringLiteral("Ana\r\nBcc: intruso@exemplo.org"); }, kSending,
         QString(), true},
        {"the server never greets",
         [](MailDialogRows& t, ScriptedSmtpServer& s) {
             // Here the wait for the greeting has to run out, so the reply timeout is cut to 300
             // ms from the 5 s that StartFresh sets.
             Scripted(t, s, "", "");
             t.Timeouts(300ms);
         },
         kConnecting, QString(), true},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole table, so each row needs its own reset: rows change the
        // recipient, the sender and the timeouts. It must come before arrange, which it would
        // otherwise undo.
        StartFresh();
        ScriptedSmtpServer server;
        c.arrange(*this, server);
        const Outcome outcome = PressOk([this] { FillSubjectAndMessage(); });
        EXPECT_EQ(outcome.status, c.status) << c.situation;
        EXPECT_EQ(outcome.messageShown, !c.message.isEmpty()) << c.situation;
        EXPECT_EQ(outcome.message, c.message) << c.situation;
        // These values are recorded while a box is up, so they mean nothing for a row without one.
        if (outcome.messageShown) {
            EXPECT_EQ(outcome.messageCaption, QStringLiteral("Quintavo Prontix")) << c.situation;
            EXPECT_EQ(outcome.messageIcon, QMessageBox::NoIcon) << c.situation;
            EXPECT_FALSE(outcome.dialogEnabledUnderMessage) << c.situation;
            EXPECT_TRUE(outcome.hourglassUnderMessage) << c.situation;
        }
        EXPECT_EQ(outcome.dialogOpen, c.open) << c.situation;
        EXPECT_TRUE(outcome.dialogEnabled) << c.situation;
        EXPECT_FALSE(outcome.hourglassAfter) << c.situation;
        // A refused attempt must keep what was typed, so that the user can try again; after a
        // success the dialog is closed and the texts are not checked.
        if (c.open) {
            EXPECT_EQ(outcome.subjectAfter, QStringLiteral("Orçamento")) << c.situation;
            EXPECT_EQ(outcome.memoAfter, QStringLiteral("Olá!\nAté amanhã.")) << c.situation;
        }
        EXPECT_FALSE(server.Received().contains("intruso")) << c.situation;
    }
}

TEST_F(MailDialog, TheAcceptedMessageReadsAsTyped)
{
    // The blanks and the tab around the address must be gone from both the envelope and the To
    // header below.
    MailRecipient = QStringLiteral("  joao@exemplo.org \t");
    const QString paragraph = QStringLiteral(
        "Este parágrafo é bem mais largo do que a caixa da mensagem, por isso a caixa o quebra em várias linhas, "
        "e cada linha que aparece na tela sai como uma linha do texto enviado.");
    const Outcome outcome = PressOk([&] {
        Type(dialog_->editAssunto, QStringLiteral("Reunião às três"));
        // The lines that start with a dot matter because a lone "." ends the text in SMTP; the
        // client has to double leading dots for them to arrive whole. The last line feed leaves an
        // empty line in the memo, which must not be sent.
        Type(dialog_->MemoIMeio, QStringLiteral("Olá, João!\n") + paragraph + QStringLiteral("\n.ponto\n.\n"));
    });
    EXPECT_EQ(outcome.statusUnderMessage, QStringLiteral("Mensagem enviada"));
    EXPECT_EQ(outcome.message, kSent);
    EXPECT_FALSE(outcome.dialogOpen);

    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject& mail = received.first();
    EXPECT_EQ(mail.value("helo").toString(), QStringLiteral("Anonymous"));
    EXPECT_EQ(Strings(mail.value("rcpt_tos")), QStringList{QStringLiteral("joao@exemplo.org")});
    EXPECT_EQ(Strings(mail.value("to")), QStringList{QStringLiteral("joao@exemplo.org")});
    EXPECT_EQ(mail.value("from_name").toString(), QStringLiteral("Conceição Araújo"));
    EXPECT_EQ(mail.value("from_address").toString(), QStringLiteral("conceicao@exemplo.com.br"));
    EXPECT_EQ(Strings(mail.value("reply_to")), QStringList{QStringLiteral("conceicao@exemplo.com.br")});
    EXPECT_EQ(Strings(mail.value("subject")), QStringList{QStringLiteral("Reunião às três")});
    EXPECT_TRUE(mail.value("date_has_zone").toBool());

    const QStringList lines = ReceivedBodyLines(mail);
    // One greeting, at least two lines of paragraph and the two dot lines make 5; the slices below
    // rely on that.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.first(), QStringLiteral("Olá, João!"));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{QStringLiteral(".ponto"), QStringLiteral(".")}));
    // Leaves out the first line and the last two: with 5 lines received, mid(1, 2) gives the
    // second and third.
    const QStringList paragraphLines = lines.mid(1, lines.size() - 3);
    EXPECT_GT(paragraphLines.size(), 1) << "the paragraph went out unwrapped";
    // Joined with nothing in between, so the space at which a line wraps must still be part of one
    // of the lines.
    EXPECT_EQ(paragraphLines.join(QString()), paragraph);
    for (const QString& line : paragraphLines)
        EXPECT_LT(line.size(), paragraph.size());
}

TEST_F(MailDialog, BodyFollowsTheLinesOnScreen)
{
    // Shown first, because where the lines wrap depends on the laid-out width of the memo.
    dialog_->show();
    Type(dialog_->MemoIMeio, QStringLiteral("curta\n") + QString(300, QLatin1Char('w')) + QStringLiteral("\n\n"));
    const QStringList screen = dialog_->MemoIMeio->ScreenLines();
    // "curta", the pieces of the long word and two empty lines: more than 4 means that the word
    // was split into at least two.
    ASSERT_GT(screen.size(), 4) << "a 300-letter word fits on one line";
    EXPECT_TRUE(screen.last().isEmpty());
    const QStringList body = dialog_->BodyLines();
    EXPECT_EQ(body, screen.mid(0, screen.size() - 1));
    EXPECT_EQ(body.first(), QStringLiteral("curta"));
    EXPECT_TRUE(body.last().isEmpty()) << "only the one empty last line is left out";
    // The body is "curta", the pieces and one empty line, so leaving out one line at each end
    // gives the pieces alone.
    EXPECT_EQ(body.mid(1, body.size() - 2).join(QString()), QString(300, QLatin1Char('w')));
    dialog_->hide();
}

TEST_F(MailDialog, AnEmptyMessageSendsAnEmptyBody)
{
    // Types nothing, so the memo holds a single empty line. That is the last line, which the body
    // leaves out, and no line remains.
    const Outcome outcome = PressOk([] {});
    EXPECT_EQ(outcome.message, kSent);
    const QList<QJsonObject> received = Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(ReceivedBodyLines(received.first()).isEmpty());
}

TEST_F(MailDialog, AnEmptySubjectGoesAsNada)
{
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        // Both rounds use the same dialog and sink; without a new mark the second would count two
        // messages.
        already_ = sink_->Messages().size();
        const Outcome outcome = PressOk([&] { Type(dialog_->editAssunto, typed); });
        EXPECT_EQ(outcome.message, kSent);
        const QList<QJsonObject> received = Received();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(Strings(received.first().value("subject")), QStringList{QStringLiteral("Nada")});
    }
}

TEST_F(MailDialog, OkAfterARefusalConnectsAgain)
{
    ScriptedSmtpServer server;
    server.SetReply("MAIL", {"550 sender rejected\r\n"});
    UseServer(QStringLiteral("127.0.0.1"), server.Port());
    QString statusAfterRefusal;
    bool openAfterRefusal = false;
    QString message;
    bool openAfterSuccess = true;
    // Both clicks belong to one showing, as a refusal leaves the dialog open. The answer for the
    // message box is set up only before the second click, because the first is expected to show
    // none.
    QTimer::singleShot(0, [&] {
        FillSubjectAndMessage();
        QTest::mouseClick(dialog_->btnOK, Qt::LeftButton);
        statusAfterRefusal = dialog_->LabelStatus->text();
        openAfterRefusal = dialog_->isVisible();

        // The same server now accepts the sender, so the second attempt differs from the first
        // only in this reply.
        server.SetReply("MAIL", {"250 sender ok\r\n"});
        ModalAnswer answer(QStringLiteral("OK"), 20000);
        QTest::mouseClick(dialog_->btnOK, Qt::LeftButton);
        message = answer.Text();
        openAfterSuccess = dialog_->isVisible();
        if (dialog_->isVisible())
            QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    dialog_->ShowModal();
    EXPECT_EQ(statusAfterRefusal, kSending);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(message, kSent);
    EXPECT_FALSE(openAfterSuccess);
    // Two, because the connection that was refused is not used again.
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(MailDialog, EachShowingStartsEmptyWithTheNewRecipient)
{
    // Leaves the dialog closed but filled once, so the second showing of the same object has
    // something to clear.
    EXPECT_EQ(PressOk([this] { FillSubjectAndMessage(); }).message, kSent);
    MailRecipient = QStringLiteral("bia@exemplo.org");
    QString recipient, subject, memo, status;
    QTimer::singleShot(0, [&] {
        recipient = dialog_->EditDestinatario->text();
        subject = dialog_->editAssunto->text();
        memo = dialog_->MemoIMeio->toPlainText();
        status = dialog_->LabelStatus->text();
        QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    EXPECT_EQ(dialog_->ShowModal(), DialogForm::mrCancel);
    EXPECT_EQ(recipient, QStringLiteral("bia@exemplo.org"));
    EXPECT_TRUE(subject.isEmpty());
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_TRUE(status.isEmpty());
}

TEST_F(MailDialog, TypingIntoTheRecipientReachedByTheKeyboardReplacesIt)
{
    QString recipient, subject;
    QTimer::singleShot(0, [&] {
        // The window gets its focus a little after the showing begins, so this waits for it
        // instead of checking once.
        QTRY_COMPARE(QApplication::focusWidget(), dialog_->EditDestinatario);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bia@exemplo.org"));
        recipient = dialog_->EditDestinatario->text();
        // Setting the text leaves nothing selected. Typing "Agenda" would then add to it and give
        // "RascunhoAgenda", so the expected "Agenda" shows that arriving by Tab selects what is
        // there.
        dialog_->editAssunto->setText(QStringLiteral("Rascunho"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Agenda"));
        subject = dialog_->editAssunto->text();
        QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    EXPECT_EQ(dialog_->ShowModal(), DialogForm::mrCancel);
    EXPECT_EQ(recipient, QStringLiteral("bia@exemplo.org"));
    EXPECT_EQ(subject, QStringLiteral("Agenda"));
}

TEST_F(MailDialog, ARestoreAfterMinimisingKeepsWhatWasTyped)
{
    QString subject, memo;
    QTimer::singleShot(0, [&] {
        FillSubjectAndMessage();
        // A showing starts with empty fields, so coming back from the minimised state must not
        // pass for a new showing.
        dialog_->setWindowState(Qt::WindowMinimized);
        dialog_->setWindowState(Qt::WindowNoState);
        subject = dialog_->editAssunto->text();
        memo = dialog_->MemoIMeio->toPlainText();
        QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    EXPECT_EQ(dialog_->ShowModal(), DialogForm::mrCancel);
    EXPECT_EQ(subject, QStringLiteral("Orçamento"));
    EXPECT_EQ(memo, QStringLiteral("Olá!\nAté amanhã."));
}

TEST_F(MailDialog, ShowsItsControlsWhereTheFormPutsThem)
{
    struct Place {
        const char* name;
        QRect rect;
    };
    // Position and size within the dialog, in pixels: the memo starts at x 4 and is 379 wide, so
    // it ends at 383 of the dialog's 387. The names are the widgets' object names, which findChild
    // goes by.
    const Place places[] = {
        {"EditDestinatario", {4, 17, 376, 21}}, {"editAssunto", {4, 55, 376, 21}},   {"MemoIMeio", {4, 96, 379, 223}},
        {"btnOK", {245, 324, 65, 23}},          {"BtnCancelar", {317, 324, 65, 23}},
    };
    for (const Place& place : places) {
        const QWidget* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(place.name));
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->geometry(), place.rect) << place.name;
    }
    for (const auto& [name, text] : {std::pair{"Label1", "Destinatário"}, {"Label2", "Assunto"}, {"Label3", "Mensagem"}}) {
        const QLabel* label = dialog_->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Enviar E-Mail"));
    EXPECT_EQ(dialog_->size(), QSize(387, 350));
    EXPECT_EQ(dialog_->btnOK->property("Caption").toString(), QStringLiteral("OK"));
    EXPECT_EQ(dialog_->BtnCancelar->property("Caption").toString(), QStringLiteral("Cancelar"));
    EXPECT_EQ(dialog_->MemoIMeio->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(dialog_->MemoIMeio->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // A second dialog, because StartFresh has already put the test server's port into dialog_.
    const TFormSendIMeio asCreated;
    EXPECT_EQ(asCreated.Smtp.Port, 25);
    EXPECT_EQ(asCreated.Smtp.UserID, QStringLiteral("Anonymous"));
}

TEST_F(MailDialog, TabGoesFromRecipientToSubjectToMessageToTheButtons)
{
    QStringList order;
    QTimer::singleShot(0, [&] {
        // An expectation and not an assertion: an assertion would leave the lambda early, without
        // the click on Cancel that lets ShowModal return.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
        order.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        // Four Tabs lead through five stops; the first name was taken before any key was pressed.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    dialog_->ShowModal();
    EXPECT_EQ(order, (QStringList{QStringLiteral("EditDestinatario"), QStringLiteral("editAssunto"),
                                  QStringLiteral("MemoIMeio"), QStringLiteral("btnOK"), QStringLiteral("BtnCancelar")}));
}

TEST_F(MailDialog, EnterAndEscapeEndNothing)
{
    bool openAfterKeys = false;
    QTimer::singleShot(0, [&] {
        // Qt's dialogs by default take Escape as a rejection and Enter as a press of the default
        // button; here neither may close the dialog or send anything.
        QTest::keyClick(dialog_->EditDestinatario, Qt::Key_Return);
        QTest::keyClick(dialog_->EditDestinatario, Qt::Key_Escape);
        openAfterKeys = dialog_->isVisible();
        QTest::mouseClick(dialog_->BtnCancelar, Qt::LeftButton);
    });
    EXPECT_EQ(dialog_->ShowModal(), DialogForm::mrCancel);
    EXPECT_TRUE(openAfterKeys);
    EXPECT_TRUE(Received().isEmpty());
}

TEST_F(MailDialog, TheMemoHoldsAtMost4096Characters)
{
    dialog_->show();
    LimitedMemo* memo = dialog_->MemoIMeio;
    // setPlainText leaves the cursor at the start, so it is moved to the end before typing. 4090
    // letters leave room for 6: "bcdefg" goes in, while "hij", the line feed and "k" are dropped.
    memo->setPlainText(QString(4090, QLatin1Char('a')));
    memo->moveCursor(QTextCursor::End);
    Type(memo, QStringLiteral("bcdefghij\nk"));
    EXPECT_EQ(memo->toPlainText(), QString(4090, QLatin1Char('a')) + QStringLiteral("bcdefg"));

    QApplication::clipboard()->setText(QString(5000, QLatin1Char('z')));
    // The selected text is about to be replaced, so it must not count against the limit: the paste
    // is cut to 4096 and not refused.
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QString(4096, QLatin1Char('z')));

    memo->clear();
    QApplication::clipboard()->setText(QStringLiteral("cola"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("cola"));

    memo->setPlainText(QString(4095, QLatin1Char('a')));
    memo->moveCursor(QTextCursor::End);
    // One place is left. "x" takes it, and the emoji, which is two UTF-16 units long, has no room.
    QApplication::clipboard()->setText(QStringLiteral("x") + QString::fromUcs4(U"\U0001F600"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QString(4095, QLatin1Char('a')) + QStringLiteral("x"));

    memo->setPlainText(QString(4094, QLatin1Char('a')));
    memo->moveCursor(QTextCursor::End);
    // Text composed by an input method arrives neither as key presses nor as a paste, so the limit
    // needs its own check here. With 4094 letters present, two of the three characters fit.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("çãõ"));
    QApplication::sendEvent(memo, &composed);
    EXPECT_EQ(memo->toPlainText(), QString(4094, QLatin1Char('a')) + QStringLiteral("çã"));
    dialog_->hide();
}

TEST_F(MailDialog, RendersOnItsRuledPaper)
{
    MailRecipient = QStringLiteral("joao@exemplo.org");
    dialog_->show();
    Type(dialog_->editAssunto, QStringLiteral("Orçamento da reunião"));
    Type(dialog_->MemoIMeio, QStringLiteral("Olá, João!\nSegue o orçamento combinado ontem, com os valores revistos "
                                            "e as datas de entrega que acertamos por telefone."));
    const QImage picture = dialog_->grab().toImage();
    // Kept in the scratch folder for looking at. When QUINTAVO_SHOTS is set it names a folder that
    // gets a copy too; that folder must already exist, as saving an image does not create it.
    picture.save(QDir(Scratch()).filePath(QStringLiteral("mail_dialog.png")));
    if (qEnvironmentVariableIsSet("QUINTAVO_SHOTS"))
        picture.save(qEnvironmentVariable("QUINTAVO_SHOTS") + QStringLiteral("/mail_dialog.png"));
    // grab() gives device pixels, so this size holds at a device pixel ratio of 1.
    EXPECT_EQ(picture.size(), QSize(387, 350));
    // The ruled paper shows in the right margin: white, with light-blue rules.
    bool white = false;
    bool rule = false;
    for (int y = 0; y < picture.height(); ++y) {
        // Column 385 lies right of every control placed by the form: the memo ends at 383 and
        // Cancel at 382, so what shows here is the paper itself.
        const QColor c = picture.pixelColor(385, y);
        white = white || c == QColor(Qt::white);
        // Blue must exceed red by more than 20, which white cannot do (255 against 275), so a
        // white pixel does not pass for a rule.
        rule = rule || (c.blue() > c.red() + 20 && c.blue() > 200);
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(rule);
    dialog_->hide();
}

}  // namespace
