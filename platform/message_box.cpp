#include "message_box.h"

#include "application.h"
#include "window_manager.h"

#include <QMessageBox>

namespace {

QString ApplicationTitle()
{
    // Application may still be null, so Qt's application name stands in for the title.
    return Application ? Application->Title() : QCoreApplication::applicationName();
}

// Qt settles a message box's size only as it shows it, growing it for a long text;
// centred before that, the box would sit off centre.
// The title bar has the close button of the desktop's own message boxes, and nothing else.
class CentredMessageBox : public QMessageBox {
public:
    template <typename... Arguments>
    explicit CentredMessageBox(Arguments&&... arguments) : QMessageBox(std::forward<Arguments>(arguments)...)
    {
        WindowManager::SetControls(this, WindowManager::Controls::Close);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        WindowManager::CentreOnScreen(this);
    }
};

}  // namespace

void ShowMessage(const QString& text)
{
    CentredMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

void ShowErrorReport(const QString& text)
{
    CentredMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

int AskYesNo(QWidget* owner, const QString& text, const QString& caption, const QString& description)
{
    CentredMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setAccessibleDescription(description);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
}
