#pragma once

#include "DialogForm.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class TGradBtn;

// The options dialog: edits the five settings. Each opening shows the settings as
// they stand in memory; OK copies the fields into them and saves them, Cancel
// changes nothing, Help shows the help file's contents and leaves the dialog open.
class TformConfig : public DialogForm {
    Q_OBJECT

public:
    explicit TformConfig(QWidget* parent = nullptr);
    ~TformConfig() override;

    // The radio group Discagem: item 0 "Discagem por tom", item 1 "Discagem por
    // pulso"; -1 when neither is selected.
    int DiscagemItemIndex() const;
    void SetDiscagemItemIndex(int index);

    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* SMTP;
    QLineEdit* ExtLine;
    QLineEdit* editONome;
    QLineEdit* editOIMeio;
    QGroupBox* Discagem;
    TGradBtn* btnOK;
    TGradBtn* BtnCancelar;
    TGradBtn* BtnHelp;

public Q_SLOTS:
    void FormShow();
    void btnOKClick();
    void BtnCancelarClick();
    void BtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* CreateLabel(const QString& name, const QString& caption, int left, int top, int width, int height);
    QLineEdit* CreateEdit(const QString& name, int left, int top, int width, int height);
    void CreateDiscagem();
    void UpdateDiscagemTabStop();

    QButtonGroup* discagemItems_;
};

// Created once at start-up, for the whole run.
extern TformConfig* formConfig;
