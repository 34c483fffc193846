#include "quintavo_about.h"

#include "app_paths.h"
#include "asset_paths.h"
#include "asset_picture.h"
#include "fonts.h"
#include "sound.h"
#include "window_manager.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

TFormAbout* FormAbout = nullptr;

namespace {

QLabel* MakeCentredLabel(QWidget* parent, const QString& name, const QRect& place, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("Quintavo Prontix"));
    setFixedSize(297, 149);
    setFont(Fonts::MsSansSerif8());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 297, 149);
    Image1->setPixmap(LoadPicture(AssetPaths::Splash(), devicePixelRatio()));
    Label1 = MakeCentredLabel(this, QStringLiteral("Label1"), {31, 88, 250, 16}, QStringLiteral("Produzido por:"),
                              Fonts::MsSansSerif10Bold());
    Label2 = MakeCentredLabel(this, QStringLiteral("Label2"), {31, 104, 250, 13},
                              QStringLiteral("Norvale Sistemas de Escritório Ltda."), Fonts::MsSansSerif8());
    Label3 = MakeCentredLabel(this, QStringLiteral("Label3"), {31, 118, 250, 13},
                              QStringLiteral("contato@norvale.example · (11) 5550-0199"), Fonts::MsSansSerif8());
    WindowManager::SetControls(this, WindowManager::Controls::None);
}

void TFormAbout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        WindowManager::CentreOnScreen(this);
}

bool TFormAbout::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && activateHandlerSet_)
        FormActivate();
    return QWidget::event(event);
}

void TFormAbout::FormActivate()
{
    activateHandlerSet_ = false;
    PlaySoundAsync(AppPaths::ProgramFile(QStringLiteral("VELORIM.WAV")));
}

bool TFormAbout::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::AltModifier) && key == Qt::Key_F4;
}

void TFormAbout::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// On a Linux desktop the window manager turns Alt+F4 into a close request before
// any key reaches the window, so only the program's own close is let through.
void TFormAbout::closeEvent(QCloseEvent* event)
{
    if (closingByProgram_)
        event->accept();
    else
        event->ignore();
}

void TFormAbout::CloseByProgram()
{
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
    // A hidden window stays in the screen reader's list of the program's windows
    // until its window-system window is gone. It goes once the activation that took
    // the splash down is over: the window system still refers to it until then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isHidden())
                destroy();
        },
        Qt::QueuedConnection);
}
