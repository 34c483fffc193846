/*
 * Runs one telephone call from the moment the window is shown. FormShow sets up the modem, if one
 * is configured, and calls Dial; after that the ModemCall signals drive the window, changing the
 * status text, starting a redial after a busy line and refreshing the buttons. The redial timer
 * and the modem's state together decide which buttons are enabled, so UpdateButtons has to follow
 * a change to either.
 */
#include "quintavo_dialer.h"

#include "GradBtn.h"
#include "asset_paths.h"
#include "modem_setting.h"
#include "quintavo_dialing.h"
#include "tel_link.h"

#include <QLabel>
#include <QShowEvent>
#include <QTimer>

TformDialer* formDialer = nullptr;

namespace {

constexpr int kRecallMs = 2000;

}  // namespace

TformDialer::TformDialer(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("formDialer"));
    setWindowTitle(QStringLiteral("Discagem Automática"));
    SetClientSize(298, 67);
    SetBackground(AssetPaths::RuledPaper());

    labelStatus = new QLabel(QStringLiteral("labelStatus"), this);
    labelStatus->setObjectName(QStringLiteral("labelStatus"));
    labelStatus->setGeometry(5, 4, 244, 33);
    labelStatus->setWordWrap(true);
    labelStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnCall = CreateDialogButton(this, QStringLiteral("btnCall"), QStringLiteral("Discar Novamente"), 2, 39, 97, 24);
    btnDropCall = CreateDialogButton(this, QStringLiteral("btnDropCall"), QStringLiteral("Liberar Linha"), 100, 39, 97, 24);
    btnSair = CreateDialogButton(this, QStringLiteral("btnSair"), QStringLiteral("Voltar"), 198, 39, 97, 24);
    setTabOrder(btnCall, btnDropCall);
    setTabOrder(btnDropCall, btnSair);

    TimerRecall = new QTimer(this);
    TimerRecall->setObjectName(QStringLiteral("TimerRecall"));
    TimerRecall->setInterval(kRecallMs);

    connect(btnCall, &TGradBtn::OnClick, this, &TformDialer::btnCallClick);
    connect(btnDropCall, &TGradBtn::OnClick, this, &TformDialer::btnDropCallClick);
    connect(btnSair, &TGradBtn::OnClick, this, &TformDialer::btnSairClick);
    connect(TimerRecall, &QTimer::timeout, this, &TformDialer::TimerRecallTimer);
}

TformDialer::~TformDialer() = default;

void TformDialer::showEvent(QShowEvent* event)
{
    // Show events from the window system, such as a restore after minimising, are spontaneous;
    // without this test each of them would dial again.
    if (!event->spontaneous())
        FormShow();
    DialogForm::showEvent(event);
}

// The modem is looked up when the window opens: a change to the setting applies to
// the next run of the dialer.
void TformDialer::FormShow()
{
    // A ModemCall is kept once made: a second one would connect its signals to the same slots
    // again. The connections come before Dial so that reports on the first call reach the window.
    if (!modem_) {
        const QString device = ConfiguredModem();
        if (!device.isEmpty()) {
            modem_ = new ModemCall(device, this);
            connect(modem_, &ModemCall::StatusChanged, labelStatus, &QLabel::setText);
            connect(modem_, &ModemCall::StateChanged, this, &TformDialer::OnModemState);
            connect(modem_, &ModemCall::LineBusy, this, &TformDialer::OnLineBusy);
        }
    }
    Dial();
}

void TformDialer::btnCallClick()
{
    TimerRecall->stop();
    Dial();
}

void TformDialer::btnDropCallClick()
{
    // A pending redial is called off without touching the modem. The timer must stop before
    // UpdateButtons, which reads isActive().
    if (TimerRecall->isActive()) {
        TimerRecall->stop();
        labelStatus->setText(QStringLiteral("Linha liberada."));
        UpdateButtons();
        return;
    }
    if (modem_)
        modem_->HangUp();
}

void TformDialer::btnSairClick()
{
    // Stopped first, so that no redial can start while the window is waiting to leave.
    TimerRecall->stop();
    if (!LineInUse()) {
        SetModalResult(mrOk);
        return;
    }
    // The window goes once the modem has let go of the line.
    leaving_ = true;
    // modem_ cannot be null here, since LineInUse() is true only with a modem. leaving_ is set
    // before the call, so OnModemState ends the window even if Idle is reported from inside
    // HangUp.
    modem_->HangUp();
}

void TformDialer::TimerRecallTimer()
{
    // A QTimer repeats by default; stopping it makes each busy line cause one redial.
    TimerRecall->stop();
    Dial();
}

void TformDialer::Dial()
{
    if (modem_)
        modem_->Dial(NumberToDial);
    else
        labelStatus->setText(CallThroughDesktop(NumberToDial));
    UpdateButtons();
}

void TformDialer::OnLineBusy()
{
    // Whole seconds: 2000 / 1000 shows 2, but an interval of 2500 would show 2 as well.
    labelStatus->setText(QStringLiteral("Linha ocupada. Discando novamente em %1 segundos...").arg(kRecallMs / 1000));
    TimerRecall->start();
    UpdateButtons();
}

void TformDialer::OnModemState(ModemCall::State state)
{
    if (state == ModemCall::State::Idle && leaving_) {
        SetModalResult(mrOk);
        return;
    }
    UpdateButtons();
}

bool TformDialer::LineInUse() const
{
    return modem_ && modem_->CurrentState() != ModemCall::State::Idle;
}

// A call in progress has to be let go before the next one; a pending redial can be
// called off with "Liberar Linha" as well.
void TformDialer::UpdateButtons()
{
    const bool hangingUp = modem_ && modem_->CurrentState() == ModemCall::State::HangingUp;
    // While the modem is hanging up both buttons are off; with an idle modem and a redial pending
    // both are on.
    btnCall->setEnabled(!LineInUse());
    btnDropCall->setEnabled((LineInUse() && !hangingUp) || TimerRecall->isActive());
}
