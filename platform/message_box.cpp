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

void CentreOnScreen(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}

int Show(QMessageBox& box)
{
    CentreOnScreen(box);
    return box.exec();
}

}  // namespace

void ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    Show(box);
}

void ShowErrorReport(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
    Show(box);
}

int AskYesNo(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    return Show(box) == QMessageBox::Yes ? IDYES : IDNO;
}
