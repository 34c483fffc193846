#pragma once

#include "DialogForm.h"

class QComboBox;
class QLabel;
class TGradBtn;

// The choose-phone dialog: offers the contact's telephone and mobile numbers, in that
// order, and on OK leaves the chosen one in NumberToDial. The dial command fills Combo
// and shows the dialog modally; it ends with OK (1) or Cancel (2).
class TFormEscolheTelefone : public DialogForm {
    Q_OBJECT

public:
    explicit TFormEscolheTelefone(QWidget* parent = nullptr);
    ~TFormEscolheTelefone() override;

    TGradBtn* btnOK;
    TGradBtn* BtnCancelar;
    QComboBox* Combo;
    QLabel* Label1;

public Q_SLOTS:
    void FormShow();
    void btnOKClick();
    void BtnCancelarClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Created once at start-up, for the whole run.
extern TFormEscolheTelefone* FormEscolheTelefone;
