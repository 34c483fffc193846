/*
 * Builds the contact form from a table and guards its OK button. The constructor turns each row of
 * kBoxes into a label and a length-limited box, which Box() then finds by field. No contact is
 * loaded or stored here: whoever shows the dialog fills the boxes beforehand and reads them after
 * an OK.
 */
#include "quintavo_inclui_edita.h"

#include "GradBtn.h"
#include "asset_paths.h"
#include "limited_edit.h"
#include "message_box.h"

#include <QLabel>
#include <QShowEvent>
#include <QTimer>

TformEditaDados* formEditaDados = nullptr;

namespace {

struct BoxPlace {
    // Gives the box its maximum length through FieldWidth and its slot in boxes_. A field without
    // a row would leave a null pointer there for Box() to return.
    Field field;
    const char* boxName;
    const char* labelName;
    const char* labelText;
    QRect label;
    QRect box;
};

// In tab order: top to bottom, left to right.
const BoxPlace kBoxes[] = {
    {Field::Nome, "Nome", "Label1", "Nome", {6, 4, 28, 13}, {6, 17, 286, 21}},
    {Field::Endereco, "Endereco", "Label2", "Endereço", {6, 38, 46, 13}, {6, 51, 286, 21}},
    {Field::Bairro, "Bairro", "Label3", "Bairro", {6, 72, 27, 13}, {6, 85, 286, 21}},
    {Field::Cidade, "Cidade", "Label4", "Cidade", {6, 106, 33, 13}, {5, 119, 212, 21}},
    {Field::Estado, "Estado", "Label5", "Estado", {224, 106, 33, 13}, {224, 119, 67, 21}},
    {Field::CEP, "CEP", "Label6", "CEP", {6, 140, 21, 13}, {5, 153, 286, 21}},
    {Field::Fone, "Fone", "Label8", "Telefone", {6, 174, 42, 13}, {5, 187, 198, 21}},
    {Field::FRamal, "FRamal", "Label9", "Ramal", {211, 174, 30, 13}, {211, 187, 80, 21}},
    {Field::Celular, "Celular", "Label7", "Celular", {6, 208, 32, 13}, {6, 221, 286, 21}},
    {Field::IMeio, "Imeio", "Label10", "E-Mail", {6, 242, 29, 13}, {6, 255, 286, 21}},
};

}  // namespace

TformEditaDados::TformEditaDados(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("formEditaDados"));
    setWindowTitle(QStringLiteral("Quintavo Prontix"));
    SetClientSize(301, 311);
    SetBackground(AssetPaths::RuledPaper());

    QWidget* previous = nullptr;
    for (const BoxPlace& place : kBoxes) {
        auto* label = new QLabel(QString::fromUtf8(place.labelText), this);
        label->setObjectName(QString::fromLatin1(place.labelName));
        // The places were laid out for a narrower font: a label grows to its text
        // rather than cut it.
        label->setGeometry(place.label);
        // Only the width can grow: a label placed 30 wide whose text needs 34 becomes 34, while
        // its height stays as laid out.
        label->resize(qMax(place.label.width(), label->sizeHint().width()), place.label.height());
        label->setAttribute(Qt::WA_TranslucentBackground);
        auto* box = new LimitedEdit(this, QString::fromLatin1(place.boxName), FieldWidth(place.field));
        box->setGeometry(place.box);
        label->setBuddy(box);
        boxes_[static_cast<int>(place.field)] = box;
        // The first box has no predecessor; after the loop, previous is the last box and leads on
        // to OK.
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
    btnOK = CreateDialogButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"), 154, 281, 65, 23);
    BtnCancelar = CreateDialogButton(this, QStringLiteral("BtnCancelar"), QStringLiteral("Cancelar"), 226, 281, 65, 23);
    setTabOrder(previous, btnOK);
    setTabOrder(btnOK, BtnCancelar);
    connect(btnOK, &TGradBtn::OnClick, this, &TformEditaDados::btnOKClick);
    connect(BtnCancelar, &TGradBtn::OnClick, this, &TformEditaDados::BtnCancelarClick);
}

void TformEditaDados::showEvent(QShowEvent* event)
{
    DialogForm::showEvent(event);
    // A restore after the window manager minimised the dialog is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void TformEditaDados::FormShow()
{
    // Set at each showing, because a reused dialog would otherwise open with the focus where it
    // was left. With the name selected, typing replaces it.
    Nome()->setFocus(Qt::TabFocusReason);
    Nome()->selectAll();
}

void TformEditaDados::btnOKClick()
{
    // The trimmed text serves only for this test; the box keeps what was typed. Returning without
    // a modal result keeps the dialog open.
    if (TrimControls(Nome()->text()).isEmpty()) {
        ShowMessage(QStringLiteral("Você deve preencher o nome ou cancelar a alteração"));
        Nome()->setFocus(Qt::OtherFocusReason);
        return;
    }
    SetModalResult(mrOk);
}

void TformEditaDados::BtnCancelarClick()
{
    SetModalResult(mrCancel);
}
