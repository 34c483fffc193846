#pragma once

#include "DialogForm.h"
#include "modem_call.h"

class QLabel;
class QTimer;
class TGradBtn;

// The window of the dialer program: dials NumberToDial when it is shown and keeps the
// user told. With a modem configured it places the call through the modem, holds the
// line for the handset, lets go of it on "Liberar Linha" and, after a busy line, dials
// again by TimerRecall. Without one it hands the number to the desktop's telephone
// program.
class TformDialer : public DialogForm {
    Q_OBJECT

public:
    explicit TformDialer(QWidget* parent = nullptr);
    ~TformDialer() override;

    QLabel* labelStatus;
    TGradBtn* btnCall;
    TGradBtn* btnDropCall;
    TGradBtn* btnSair;
    QTimer* TimerRecall;

public Q_SLOTS:
    void FormShow();
    void btnCallClick();
    void btnDropCallClick();
    void btnSairClick();
    void TimerRecallTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Dial();
    void OnLineBusy();
    void OnModemState(ModemCall::State state);
    void UpdateButtons();
    bool LineInUse() const;

    ModemCall* modem_ = nullptr;
    bool leaving_ = false;
};

// The dialer's one window.
extern TformDialer* formDialer;
