#pragma once

#include "DialogForm.h"
#include "contact.h"

#include <array>

class QLabel;
class TGradBtn;
class LimitedEdit;

// The contact edit dialog shared by the add and alter commands: ten edit boxes named
// like the fields, OK and Cancel. It refuses to end with OK while the name is blank.
class TformEditaDados : public DialogForm {
    Q_OBJECT
public:
    explicit TformEditaDados(QWidget* parent = nullptr);

    LimitedEdit* Box(Field field) const { return boxes_[static_cast<int>(field)]; }
    LimitedEdit* Nome() const { return Box(Field::Nome); }

    void FormShow();
    void btnOKClick();
    void BtnCancelarClick();

    TGradBtn* btnOK = nullptr;
    TGradBtn* BtnCancelar = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<LimitedEdit*, kFieldCount> boxes_{};
};

extern TformEditaDados* formEditaDados;
