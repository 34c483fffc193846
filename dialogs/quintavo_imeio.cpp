/*
 * Runs the send e-mail dialog, from typing the message to handing it to the SMTP client. OK leads
 * through btnOKClick to Send, which fills the client's message from the boxes and the settings and
 * calls Connect. The constructor ties the client's events to the form: SmtpConnect starts the
 * sending, and SmtpSuccess reports it and closes the dialog. Typed keys, composed text and pasted
 * text reach the memo through three separate handlers, which all measure against Room in UTF-16
 * units. The body is sent with the line breaks seen on the screen.
 */
#include "quintavo_imeio.h"

#include "GradBtn.h"
#include "asset_paths.h"
#include "contact.h"
#include "log_categories.h"
#include "message_box.h"
#include "quintavo_settings.h"
#include "select_on_focus.h"
#include "try_finally.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextLayout>

QString MailRecipient;
TFormSendIMeio* FormSendIMeio = nullptr;

namespace {

const QString kSubjectWhenEmpty = QStringLiteral("Nada");

// Whether a key press puts text into the memo (a character, or a line break).
bool InsertsText(const QKeyEvent* event)
{
    // Keys pressed with Control are commands and pass on to the base class, so Ctrl+C still works
    // when the memo is full.
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return true;
    // Backspace and Escape also carry text, a control character, and must not count as typing, or
    // Backspace could not shorten a full memo. A lone surrogate is not printable by itself but is
    // half of a real character, so it passes.
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    return true;
}

// The first `room` characters of a text, never half of a surrogate pair.
QString FirstCharactersThatFit(const QString& text, int room)
{
    if (room <= 0)
        return QString();
    if (text.size() <= room)
        return text;
    // With room 3 and a text of "ab" plus an emoji, four units in all, unit 2 is the high
    // surrogate, so end drops from 3 to 2 and "ab" is returned.
    qsizetype end = room;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// A screen line's text, without the line separator that may end it.
QString LineText(const QString& blockText, const QTextLine& line)
{
    QString text = blockText.mid(line.textStart(), line.textLength());
    if (text.endsWith(QChar::LineSeparator))
        text.chop(1);
    return text;
}

// Only the corner of `place` lasts, since adjustSize then replaces its width and height;
// LabelStatus can therefore pass a width of 0.
void PlaceLabel(QLabel* label, const QString& name, const QRect& place)
{
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Labels size themselves to their text; the substitute font runs a little wider
    // than the one the form was measured in.
    label->adjustSize();
}

}  // namespace

LimitedMemo::LimitedMemo(QWidget* parent, const QString& name, int maxLength) : QPlainTextEdit(parent), maxLength_(maxLength)
{
    setObjectName(name);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // ScreenLines breaks the message where the memo wraps it, so the wrap width matters: a scroll
    // bar that is always there keeps it the same for short and long texts.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in every box of the dialog.
    setTabChangesFocus(true);
}

QStringList LimitedMemo::ScreenLines() const
{
    QStringList lines;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The memo lays out only what it has needed to paint; this lays out the rest.
        layout->blockBoundingRect(block);
        // A block without laid-out lines is taken as one line, so that its text does not drop out
        // of the message.
        const QTextLayout* blockLayout = block.layout();
        if (blockLayout->lineCount() == 0) {
            lines.append(block.text());
            continue;
        }
        for (int i = 0; i < blockLayout->lineCount(); ++i)
            lines.append(LineText(block.text(), blockLayout->lineAt(i)));
    }
    return lines;
}

int LimitedMemo::Room() const
{
    const QTextCursor cursor = textCursor();
    // characterCount includes the closing paragraph mark, so an empty memo counts 1. With a limit
    // of 4096, 4090 characters held and 10 of them selected, the room is 4096 - (4090 - 10) = 16.
    // The result is negative if the program has set a longer text.
    const int length = document()->characterCount() - 1;
    return maxLength_ - (length - (cursor.selectionEnd() - cursor.selectionStart()));
}

void LimitedMemo::keyPressEvent(QKeyEvent* event)
{
    if (InsertsText(event) && Room() < event->text().size()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // Only the committed text is measured, because the preedit is not part of the document yet.
    // What does not fit is cut off, while the preedit and the replacement range pass on unchanged.
    if (event->commitString().size() > Room()) {
        QInputMethodEvent fitted(event->preeditString(), event->attributes());
        fitted.setCommitString(FirstCharactersThatFit(event->commitString(), Room()), event->replacementStart(),
                               event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&fitted);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void LimitedMemo::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QMimeData fitted;
    fitted.setText(FirstCharactersThatFit(source->text(), Room()));
    QPlainTextEdit::insertFromMimeData(&fitted);
}

TFormSendIMeio::TFormSendIMeio(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("FormSendIMeio"));
    setWindowTitle(QStringLiteral("Enviar E-Mail"));
    SetClientSize(387, 350);
    SetBackground(AssetPaths::WideRuledPaper());

    Label1 = AddLabel(QStringLiteral("Label1"), QStringLiteral("Destinatário"), {4, 2, 56, 13});
    EditDestinatario = new QLineEdit(this);
    EditDestinatario->setObjectName(QStringLiteral("EditDestinatario"));
    EditDestinatario->setGeometry(4, 17, 376, 21);
    SelectWholeTextOnFocus(EditDestinatario);
    Label2 = AddLabel(QStringLiteral("Label2"), QStringLiteral("Assunto"), {4, 40, 38, 13});
    editAssunto = new QLineEdit(this);
    editAssunto->setObjectName(QStringLiteral("editAssunto"));
    editAssunto->setGeometry(4, 55, 376, 21);
    SelectWholeTextOnFocus(editAssunto);
    Label3 = AddLabel(QStringLiteral("Label3"), QStringLiteral("Mensagem"), {4, 80, 52, 13});
    MemoIMeio = new LimitedMemo(this, QStringLiteral("MemoIMeio"), kMemoMaxLength);
    MemoIMeio->setGeometry(4, 96, 379, 223);
    LabelStatus = new StatusLine(this);
    PlaceLabel(LabelStatus, QStringLiteral("LabelStatus"), {5, 328, 0, 13});
    Label1->setBuddy(EditDestinatario);
    Label2->setBuddy(editAssunto);
    Label3->setBuddy(MemoIMeio);
    btnOK = CreateDialogButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"), 245, 324, 65, 23);
    BtnCancelar = CreateDialogButton(this, QStringLiteral("BtnCancelar"), QStringLiteral("Cancelar"), 317, 324, 65, 23);
    setTabOrder(EditDestinatario, editAssunto);
    setTabOrder(editAssunto, MemoIMeio);
    setTabOrder(MemoIMeio, btnOK);
    setTabOrder(btnOK, BtnCancelar);
    connect(btnOK, &TGradBtn::OnClick, this, &TFormSendIMeio::btnOKClick);
    connect(BtnCancelar, &TGradBtn::OnClick, this, &TFormSendIMeio::BtnCancelarClick);

    Smtp.OnConnect = [this] { SmtpConnect(); };
    Smtp.OnConnectionFailed = [this] { SmtpConnectionFailed(); };
    Smtp.OnDisconnect = [this] { SmtpDisconnect(); };
    Smtp.OnSuccess = [this] { SmtpSuccess(); };
}

QLabel* TFormSendIMeio::AddLabel(const QString& name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, this);
    PlaceLabel(label, name, place);
    return label;
}

void TFormSendIMeio::showEvent(QShowEvent* event)
{
    DialogForm::showEvent(event);
    // A restore after the window manager minimised the dialog is no new showing: the
    // subject and message typed so far stay.
    if (!event->spontaneous())
        FormShow();
}

void TFormSendIMeio::FormShow()
{
    MemoIMeio->clear();
    editAssunto->clear();
    EditDestinatario->setText(MailRecipient);
    SetStatus(QString());
}

void TFormSendIMeio::SetStatus(const QString& text)
{
    LabelStatus->setText(text);
    LabelStatus->adjustSize();
}

void TFormSendIMeio::btnOKClick()
{
    if (sending_)
        return;
    sending_ = true;
    // Override cursors form a stack in Qt, so each set needs exactly one restore; the second
    // function below undoes all three steps taken here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    TryFinally([this] { Send(); },
               [this] {
                   setEnabled(true);
                   QApplication::restoreOverrideCursor();
                   sending_ = false;
               });
}

void TFormSendIMeio::Send()
{
    Smtp.Host = SMTPServer;
    FillMessage();
    SetStatus(QStringLiteral("Conectando..."));
    try {
        // Only SmtpError is caught here, and the dialog stays open after it with the typed text in
        // place.
        Smtp.Connect();
    } catch (const SmtpError& failure) {
        // Every failure of the send ends silently; the status line tells how far it got.
        qCWarning(lcMail) << "the message was not sent:" << failure.what();
    }
}

void TFormSendIMeio::FillMessage()
{
    MailMessage& message = Smtp.PostMessage;
    message.Date = QDateTime::currentDateTime();
    // PostMessage lives as long as the form, so the last send's address must go before this one is
    // appended. The whole box becomes one entry, whatever separators it holds.
    message.ToAddress.clear();
    message.ToAddress.append(TrimControls(EditDestinatario->text()));
    message.Body.clear();
    message.Body = BodyLines();
    message.FromName = ONome;
    message.FromAddress = OIMeio;
    message.ReplyTo = OIMeio;
    const QString subject = TrimControls(editAssunto->text());
    message.Subject = subject.isEmpty() ? kSubjectWhenEmpty : subject;
}

QStringList TFormSendIMeio::BodyLines() const
{
    // Only one empty line goes: "Oi" followed by two presses of Enter gives "Oi", "", "" and is
    // sent as "Oi", "". An empty memo gives an empty body.
    QStringList lines = MemoIMeio->ScreenLines();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TFormSendIMeio::BtnCancelarClick()
{
    SetModalResult(mrCancel);
}

void TFormSendIMeio::SmtpConnect()
{
    SetStatus(QStringLiteral("Enviando mensagem..."));
    Smtp.SendMail();
}

void TFormSendIMeio::SmtpConnectionFailed()
{
    ShowMessage(QStringLiteral("Servidor não localizado. Envio cancelado."));
}

void TFormSendIMeio::SmtpDisconnect()
{
    SetStatus(QString());
}

void TFormSendIMeio::SmtpSuccess()
{
    // SmtpDisconnect blanks the status line, so the success is shown before Disconnect is called.
    SetStatus(QStringLiteral("Mensagem enviada"));
    ShowMessage(QStringLiteral("Mensagem enviada!"));
    Smtp.Disconnect();
    // Closing a modal form ends it with Cancel; the e-mail command never looks.
    SetModalResult(mrCancel);
}
