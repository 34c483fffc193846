#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the next modal window that opens while the code under test runs its modal
// loop: records what it showed, then acts on it (by default presses a named button).
class ModalAnswer {
public:
    using Action = std::function<void(QWidget* modal)>;

    // Presses the button whose caption, without accelerator marks, is buttonText.
    explicit ModalAnswer(const QString& buttonText, int timeoutMs = 10000);
    explicit ModalAnswer(Action action, int timeoutMs = 10000);
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool Answered() const { return answered_; }
    QString Title() const { return title_; }
    // The text of a message box; empty for other windows.
    QString Text() const { return text_; }
    QMessageBox::Icon Icon() const { return icon_; }
    QString ClassName() const { return className_; }
    QMessageBox::StandardButton DefaultButton() const { return defaultButton_; }

    // Clicks a child button of the window found by caption: a QAbstractButton by its
    // text, or any widget with a "Caption" property.
    static bool PressButton(QWidget* window, const QString& buttonText);

private:
    void Poll();

    Action action_;
    QTimer timer_;
    QPointer<QWidget> ignored_;
    int remainingPolls_;
    bool answered_ = false;
    QString title_;
    QString text_;
    QString className_;
    QMessageBox::Icon icon_ = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton_ = QMessageBox::NoButton;
};
