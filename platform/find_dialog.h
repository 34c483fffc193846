#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The desktop's usual find window, standing in for the system's standard find dialog:
// modeless, a text box of up to 255 characters, "Localizar próxima" and "Cancelar";
// it keeps its last text between uses. Its controls are made when they are first
// reached, by the first opening at the latest: the window is created with the main
// window at start-up and often never opened, and its box, in the desktop's own font,
// would load that font for it alone.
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
    QLineEdit* TextBox();
    QPushButton* FindButton();
    QPushButton* CancelButton();

Q_SIGNALS:
    // The user asked to find.
    void OnFind();

private:
    void MakeControls();

    QLineEdit* text_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
