#pragma once

#include "DialogForm.h"
#include "StatusLine.h"
#include "smtp_client.h"

#include <QPlainTextEdit>
#include <QStringList>

class QLabel;
class QLineEdit;
class TGradBtn;

// The address that the e-mail command hands to the dialog; read at each showing.
extern QString MailRecipient;

// A word-wrapping memo that holds at most a given number of characters: typing and
// pasting stop at the limit.
class LimitedMemo : public QPlainTextEdit {
public:
    LimitedMemo(QWidget* parent, const QString& name, int maxLength);

    int MaxLength() const { return maxLength_; }
    // The text line by line as the memo shows it: a wrapped paragraph gives one line
    // per screen line.
    QStringList ScreenLines() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // How many more characters fit, once the selection is replaced.
    int Room() const;

    int maxLength_;
};

// The send e-mail dialog: recipient, subject and message; OK sends the message over
// one SMTP connection to the server of the settings, as the user of the settings.
class TFormSendIMeio : public DialogForm {
    Q_OBJECT
public:
    static constexpr int kMemoMaxLength = 4096;

    explicit TFormSendIMeio(QWidget* parent = nullptr);

    void FormShow();
    void btnOKClick();
    void BtnCancelarClick();

    void SmtpConnect();
    void SmtpConnectionFailed();
    void SmtpDisconnect();
    void SmtpSuccess();

    // The message body: the memo's screen lines, an empty last line left out.
    QStringList BodyLines() const;

    QLabel* Label1 = nullptr;
    QLineEdit* EditDestinatario = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* editAssunto = nullptr;
    QLabel* Label3 = nullptr;
    LimitedMemo* MemoIMeio = nullptr;
    StatusLine* LabelStatus = nullptr;
    TGradBtn* btnOK = nullptr;
    TGradBtn* BtnCancelar = nullptr;
    SmtpClient Smtp;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddLabel(const QString& name, const QString& text, const QRect& place);
    void SetStatus(const QString& text);
    void FillMessage();
    void Send();

    bool sending_ = false;
};

extern TFormSendIMeio* FormSendIMeio;
