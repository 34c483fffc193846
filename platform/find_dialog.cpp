/*
 * Builds a modeless find window in two stages: the constructor sets only the window's own
 * properties, and MakeControls adds the box and buttons on first need. Execute and the three
 * control accessors go through MakeControls, while FindText does not, so reading the text builds
 * nothing. The find button's click leaves as the OnFind signal, and the search itself happens
 * outside this class.
 */
#include "find_dialog.h"

#include "select_on_focus.h"
#include "window_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMaxFindLength = 255;
}

TFindDialog::TFindDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Find"));
    WindowManager::SetControls(this, WindowManager::Controls::Close);
    setWindowTitle(QStringLiteral("Localizar"));
    setModal(false);
    setMinimumWidth(360);
}

void TFindDialog::MakeControls()
{
    // The controls are made together, so text_ answers for them all; running on twice would
    // duplicate the widgets and connections.
    if (text_)
        return;
    text_ = new QLineEdit(this);
    find_ = new QPushButton(QStringLiteral("Localizar próxima"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    text_->setMaxLength(kMaxFindLength);
    SelectWholeTextOnFocus(text_);
    auto* label = new QLabel(QStringLiteral("&Localizar:"), this);
    label->setBuddy(text_);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(text_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(find_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);
    layout->setAlignment(row, Qt::AlignTop);

    find_->setDefault(true);
    connect(find_, &QPushButton::clicked, this, &TFindDialog::OnFind);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
}

void TFindDialog::Execute()
{
    MakeControls();
    show();
    raise();
    activateWindow();
    // If the box already has the focus, setFocus brings no focus event, so selectAll is called
    // explicitly.
    text_->setFocus();
    text_->selectAll();
}

void TFindDialog::CloseDialog()
{
    QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
}

QString TFindDialog::FindText() const
{
    return text_ ? text_->text() : QString();
}

void TFindDialog::SetFindText(const QString& text)
{
    TextBox()->setText(text);
}

QLineEdit* TFindDialog::TextBox()
{
    MakeControls();
    return text_;
}

QPushButton* TFindDialog::FindButton()
{
    MakeControls();
    return find_;
}

QPushButton* TFindDialog::CancelButton()
{
    MakeControls();
    return cancel_;
}
