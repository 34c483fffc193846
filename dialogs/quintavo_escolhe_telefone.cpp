#include "quintavo_escolhe_telefone.h"

#include "GradBtn.h"
#include "asset_paths.h"
#include "quintavo_dialing.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QShowEvent>
#include <QStyledItemDelegate>

TFormEscolheTelefone* FormEscolheTelefone = nullptr;

namespace {

constexpr int kItemHeight = 13;

// The list's items are 13 pixels high whatever the style would make of them.
class FixedHeightItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

TFormEscolheTelefone::TFormEscolheTelefone(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("FormEscolheTelefone"));
    setWindowTitle(QStringLiteral("Número de Telefone"));
    SetClientSize(243, 87);
    SetBackground(AssetPaths::RuledPaper());

    // Created in tab order: OK, Cancel, the list.
    btnOK = CreateDialogButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"), 101, 60, 65, 23);
    BtnCancelar = CreateDialogButton(this, QStringLiteral("BtnCancelar"), QStringLiteral("Cancelar"), 173, 60, 65, 23);

    Combo = new QComboBox(this);
    Combo->setObjectName(QStringLiteral("Combo"));
    Combo->setEditable(false);
    Combo->setGeometry(4, 32, 237, 21);
    Combo->setItemDelegate(new FixedHeightItems(Combo));

    Label1 = new QLabel(
        QStringLiteral("Você pode escolher um dos números disponíveis para discar ou cancelar a ligação agora."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 3, 237, 30);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The substitute font runs a little wider than the one the label was sized for: at
    // full spacing "disponíveis" misses the first line by two pixels and "agora." falls
    // onto a third line that the label has no room for.
    QFont narrower = Label1->font();
    narrower.setLetterSpacing(QFont::PercentageSpacing, 96);
    Label1->setFont(narrower);
    Label1->setBuddy(Combo);

    setTabOrder(btnOK, BtnCancelar);
    setTabOrder(BtnCancelar, Combo);

    connect(btnOK, &TGradBtn::OnClick, this, &TFormEscolheTelefone::btnOKClick);
    connect(BtnCancelar, &TGradBtn::OnClick, this, &TFormEscolheTelefone::BtnCancelarClick);
}

TFormEscolheTelefone::~TFormEscolheTelefone() = default;

void TFormEscolheTelefone::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    DialogForm::showEvent(event);
}

void TFormEscolheTelefone::FormShow()
{
    Combo->setCurrentIndex(0);
}

void TFormEscolheTelefone::btnOKClick()
{
    NumberToDial = Combo->currentText();
    SetModalResult(mrOk);
}

void TFormEscolheTelefone::BtnCancelarClick()
{
    SetModalResult(mrCancel);
}
