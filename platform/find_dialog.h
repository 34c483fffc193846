#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The desktop's usual find window, standing in for the system's standard find dialog:
// modeless, a text box of up to 255 characters, "Localizar próxima" and "Cancelar";
// it keeps its last text between uses.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner);

    // Opens the dialog, or brings it to the front when it is open already.
    void Execute();
    // Asks the dialog to close; the request is queued, so it closes once the caller
    // has returned to the event loop.
    void CloseDialog();
    QString FindText() const;
    void SetFindText(const QString& text);
    QLineEdit* TextBox() const { return text_; }
    QPushButton* FindButton() const { return find_; }
    QPushButton* CancelButton() const { return cancel_; }

Q_SIGNALS:
    // The user asked to find.
    void OnFind();

private:
    QLineEdit* text_;
    QPushButton* find_;
    QPushButton* cancel_;
};
