/*
 * Looks every 10 ms, from a timer, for a visible modal window other than the one active at
 * construction. The timer fires inside the loop that the modal call runs, so the object must exist
 * before that call. Once a window is found, polling ends, what it showed is stored, and the action
 * runs a single time.
 */
#include "modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVariant>

namespace {
constexpr int kPollMs = 10;

QString WithoutAccelerators(QString text)
{
    return text.remove(QLatin1Char('&'));
}
}  // namespace

ModalAnswer::ModalAnswer(const QString& buttonText, int timeoutMs)
    : ModalAnswer([buttonText](QWidget* modal) { PressButton(modal, buttonText); }, timeoutMs)
{}

// The timeout is counted in polls: 10000 ms allows 1000 of them.
ModalAnswer::ModalAnswer(Action action, int timeoutMs)
    : action_(std::move(action)), ignored_(QApplication::activeModalWidget()), remainingPolls_(timeoutMs / kPollMs)
{
    timer_.setInterval(kPollMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == ignored_ || !modal->isVisible()) {
        if (--remainingPolls_ <= 0)
            timer_.stop();
        return;
    }
    // Polling stops and the details are recorded before the action, which may destroy the window
    // or start another modal loop.
    timer_.stop();
    answered_ = true;
    title_ = modal->windowTitle();
    className_ = QString::fromLatin1(modal->metaObject()->className());
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text_ = box->text();
        icon_ = box->icon();
        if (box->defaultButton())
            defaultButton_ = box->standardButton(box->defaultButton());
    }
    action_(modal);
}

bool ModalAnswer::PressButton(QWidget* window, const QString& buttonText)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (WithoutAccelerators(button->text()) == buttonText && button->isVisible()) {
            button->click();
            return true;
        }
    }
    // Widgets that are not a QAbstractButton have no click() to call, so they get mouse events at
    // their centre.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QVariant caption = widget->property("Caption");
        if (caption.isValid() && WithoutAccelerators(caption.toString()) == buttonText && widget->isVisible()) {
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
            return true;
        }
    }
    return false;
}
