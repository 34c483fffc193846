#include "message_box.h"

#include "application.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

QString ApplicationTitle()
{
    return Application ? Application->Title() : QCoreApplication::applicationName();
}

// Qt settles a message box's size only as it shows it, growing it for a long text;
// centred before that, the box would sit off centre.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        CentreOnScreen();
    }

private:
    void CentreOnScreen()
    {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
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
