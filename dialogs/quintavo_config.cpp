#include "quintavo_config.h"

#include "GradBtn.h"
#include "asset_paths.h"
#include "help_engine.h"
#include "quintavo_dialing.h"
#include "quintavo_settings.h"
#include "select_on_focus.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QValidator>

#include <algorithm>
#include <limits>

TformConfig* formConfig = nullptr;

namespace {

const QString kTone = QStringLiteral("T");
const QString kPulse = QStringLiteral("P");

// The radio group lays its items out as the class library does: the caption's line
// on top (13 pixels for this font), then the items in columns of equal width, each
// as high as the room left below the caption.
constexpr int kCaptionHeight = 13;
constexpr int kColumns = 2;

// Qt counts a box's maximum length in UTF-16 units and would cut a character outside
// the basic plane in half, so the outside-line box takes what the outside line's rule keeps.
class OneCharacter : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override { return input == OutsideLine(input) ? Acceptable : Invalid; }
};

}  // namespace

TformConfig::TformConfig(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("formConfig"));
    setWindowTitle(QStringLiteral("Personalizar"));
    SetClientSize(298, 200);
    SetBackground(AssetPaths::RuledPaper());

    // The labels first, so that the edits lie above them where they touch.
    Label3 = CreateLabel(QStringLiteral("Label3"), QStringLiteral("Seu nome:"), 8, 13, 137, 13);
    Label4 = CreateLabel(QStringLiteral("Label4"), QStringLiteral("Seu endereço eletrônico (E-Mail)"), 160, 0, 129, 29);
    Label1 = CreateLabel(QStringLiteral("Label1"), QStringLiteral("Endereço do servidor SMTP para envio de e-mail"), 8, 56,
                         137, 29);
    Label2 = CreateLabel(QStringLiteral("Label2"), QStringLiteral("Número a ser discado para acessar linha externa"), 160, 56,
                         129, 29);
    // The substitute font runs a little wider than the one the label was sized for: at
    // full spacing "externa" falls onto a third line that the label has no room for.
    QFont narrower = Label2->font();
    narrower.setLetterSpacing(QFont::PercentageSpacing, 96);
    Label2->setFont(narrower);

    // Then the controls that take the focus, in tab order.
    SMTP = CreateEdit(QStringLiteral("SMTP"), 8, 84, 137, 21);
    ExtLine = CreateEdit(QStringLiteral("ExtLine"), 160, 84, 129, 21);
    ExtLine->setValidator(new OneCharacter(ExtLine));
    editONome = CreateEdit(QStringLiteral("editONome"), 8, 28, 137, 21);
    editOIMeio = CreateEdit(QStringLiteral("editOIMeio"), 160, 28, 129, 21);
    Label3->setBuddy(editONome);
    Label4->setBuddy(editOIMeio);
    Label1->setBuddy(SMTP);
    Label2->setBuddy(ExtLine);
    CreateDiscagem();
    btnOK = CreateDialogButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"), 84, 172, 65, 23);
    BtnCancelar = CreateDialogButton(this, QStringLiteral("BtnCancelar"), QStringLiteral("Cancelar"), 153, 172, 65, 23);
    BtnHelp = CreateDialogButton(this, QStringLiteral("BtnHelp"), QStringLiteral("Ajuda"), 222, 172, 65, 23);

    const QList<QAbstractButton*> items = discagemItems_->buttons();
    QWidget* const tabOrder[] = {SMTP, ExtLine, editONome, editOIMeio, items[0], items[1], btnOK, BtnCancelar, BtnHelp};
    for (qsizetype i = 1; i < static_cast<qsizetype>(std::size(tabOrder)); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(btnOK, &TGradBtn::OnClick, this, &TformConfig::btnOKClick);
    connect(BtnCancelar, &TGradBtn::OnClick, this, &TformConfig::BtnCancelarClick);
    connect(BtnHelp, &TGradBtn::OnClick, this, &TformConfig::BtnHelpClick);
}

TformConfig::~TformConfig() = default;

QLabel* TformConfig::CreateLabel(const QString& name, const QString& caption, int left, int top, int width, int height)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setGeometry(left, top, width, height);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* TformConfig::CreateEdit(const QString& name, int left, int top, int width, int height)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // The settings keep text of any length; Qt's default limit would cut it at OK.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setGeometry(left, top, width, height);
    SelectWholeTextOnFocus(edit);
    return edit;
}

void TformConfig::CreateDiscagem()
{
    Discagem = new QGroupBox(QStringLiteral("Discagem:"), this);
    Discagem->setObjectName(QStringLiteral("Discagem"));
    Discagem->setGeometry(8, 114, 281, 40);
    QPalette white = Discagem->palette();
    white.setColor(QPalette::Window, Qt::white);
    Discagem->setPalette(white);
    Discagem->setAutoFillBackground(true);

    discagemItems_ = new QButtonGroup(this);
    const QString captions[] = {QStringLiteral("Discagem por tom"), QStringLiteral("Discagem por pulso")};
    const int columnWidth = (Discagem->width() - 10) / kColumns;
    const int itemHeight = Discagem->height() - kCaptionHeight - 5;
    for (int item = 0; item < kColumns; ++item) {
        auto* button = new QRadioButton(captions[item], Discagem);
        button->setGeometry(8 + item * columnWidth, kCaptionHeight + 1, columnWidth, itemHeight);
        discagemItems_->addButton(button, item);
    }
    connect(discagemItems_, &QButtonGroup::idToggled, this, &TformConfig::UpdateDiscagemTabStop);
    UpdateDiscagemTabStop();
}

// The radio group is one stop of the tab order, on its selected item (the first when
// none is), as the class library's radio group is; the arrow keys move between items.
void TformConfig::UpdateDiscagemTabStop()
{
    const int stop = std::max(DiscagemItemIndex(), 0);
    for (QAbstractButton* item : discagemItems_->buttons())
        item->setFocusPolicy(discagemItems_->id(item) == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

int TformConfig::DiscagemItemIndex() const
{
    return discagemItems_->checkedId();
}

void TformConfig::SetDiscagemItemIndex(int index)
{
    discagemItems_->button(index)->setChecked(true);
}

void TformConfig::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    DialogForm::showEvent(event);
}

void TformConfig::FormShow()
{
    SMTP->setText(SMTPServer);
    ExtLine->setText(ExtLineNumber);
    editONome->setText(ONome);
    editOIMeio->setText(OIMeio);
    SetDiscagemItemIndex(Disca == kTone ? 0 : 1);
}

void TformConfig::btnOKClick()
{
    SMTPServer = SMTP->text();
    ExtLineNumber = OutsideLine(ExtLine->text());
    OIMeio = editOIMeio->text();
    ONome = editONome->text();
    Disca = DiscagemItemIndex() == 0 ? kTone : kPulse;
    SaveSettings();
    // Closing a modal window this way ends it with Cancel; the caller does not look.
    SetModalResult(mrCancel);
}

void TformConfig::BtnCancelarClick()
{
    SetModalResult(mrCancel);
}

void TformConfig::BtnHelpClick()
{
    WinHelp(ApplicationHelpFile(), HelpCommand::HELP_CONTENTS);
}
