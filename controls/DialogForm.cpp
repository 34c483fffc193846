#include "DialogForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "GradBtn.h"
#include "asset_picture.h"
#include "fonts.h"
#include "window_manager.h"

namespace {

bool EndsAQtDialog(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// The one character a key press typed, or nothing: control characters and input that
// composes several characters at once are no accelerators.
QString TypedCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    const bool oneCharacter = text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate());
    if (!oneCharacter || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return {};
    return text;
}

// Alt with a character is an accelerator whatever control has the focus, the way the
// desktop's dialogs treat it; Alt with the space bar opens the window menu instead.
bool IsAltCharacter(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) && event->key() != Qt::Key_Space;
}

}  // namespace

DialogForm::DialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setFont(Fonts::MsSansSerif8());
    setSizeGripEnabled(false);
    WindowManager::SetControls(this, WindowManager::Controls::None);
}

DialogForm::~DialogForm() = default;

int DialogForm::ShowModal()
{
    modalResult_ = mrNone;
    const int result = exec();
    return result == QDialog::Rejected ? mrCancel : result;
}

void DialogForm::SetModalResult(int result)
{
    if (result == mrNone)
        return;
    done(result);
}

void DialogForm::done(int result)
{
    modalResult_ = result == QDialog::Rejected ? mrCancel : result;
    QDialog::done(modalResult_);
}

void DialogForm::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void DialogForm::SetBackground(const QString& file)
{
    backgroundFile_ = file;
    background_.reset();
    update();
}

QPixmap DialogForm::Background() const
{
    if (!background_)
        background_ = backgroundFile_.isEmpty() ? QPixmap() : LoadPicture(backgroundFile_, devicePixelRatio());
    return *background_;
}

bool DialogForm::OfferAccelerator(const QString& character)
{
    // Depth first in creation order, as the controls were put on the dialog; the
    // buttons of a dialog opened from this one are not this dialog's.
    const QList<TGradBtn*> buttons = findChildren<TGradBtn*>();
    for (TGradBtn* button : buttons) {
        if (button->window() == this && button->OfferAccelerator(character))
            return true;
    }
    return false;
}

bool DialogForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const QString character = TypedCharacter(key);
        if (widget && widget->window() == this && IsAltCharacter(key) && !character.isEmpty() && OfferAccelerator(character))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog would end on Escape and press a default button on Enter; these dialogs
    // have neither a default nor a cancel button.
    if (EndsAQtDialog(event)) {
        event->accept();
        return;
    }
    const QString character = TypedCharacter(event);
    if (!character.isEmpty() && OfferAccelerator(character)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A dialog disables itself only while a command of its own runs, as the e-mail dialog does
// while it sends: a close request then would end its modal loop under that command.
void DialogForm::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous() && !isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogForm::paintEvent(QPaintEvent*)
{
    const QPixmap background = Background();
    if (background.isNull())
        return;
    QPainter(this).drawPixmap(0, 0, background);
}

void DialogForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        WindowManager::CentreOnScreen(this);
        if (lastFocus_ && lastFocus_->isVisibleTo(this) && lastFocus_->isEnabled())
            lastFocus_->setFocus(Qt::OtherFocusReason);
        // Alt and a character must reach the dialog before an edit with the focus
        // types it.
        qApp->installEventFilter(this);
    }
    QDialog::showEvent(event);
}

void DialogForm::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous()) {
        qApp->removeEventFilter(this);
        if (focusWidget())
            lastFocus_ = focusWidget();
    }
    QDialog::hideEvent(event);
}
