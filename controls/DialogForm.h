#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>

// The base of every dialog of the program: a fixed-size window without title-bar buttons,
// centred on the desktop, that ends only through its modal result (OK 1, Cancel 2).
// Enter and Escape end nothing; a typed character that the focused control does not use
// is offered to the dialog's gradient buttons as an accelerator.
class DialogForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit DialogForm(QWidget* parent = nullptr);
    ~DialogForm() override;

    // Shows the dialog modally and returns its modal result once something sets one.
    int ShowModal();
    // Ends the modal loop with `result`; mrNone ends nothing.
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }

    void SetClientSize(int width, int height);
    // The image file drawn unscaled from the top-left corner behind the controls. It is
    // read and decoded when the dialog is first drawn: the program builds its dialogs at
    // start-up, and most are never opened. Dialogs with the same file share one decoding.
    void SetBackground(const QString& file);
    QPixmap Background() const;

    // Offers a typed character to the dialog's gradient buttons; true when one took it.
    bool OfferAccelerator(const QString& character);

    // Any other way of ending the dialog (the window manager's close, Alt+F4) is Cancel;
    // while the dialog is disabled, the window manager's close is refused.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int modalResult_ = mrNone;
    QString backgroundFile_;
    mutable std::optional<QPixmap> background_;
    QPointer<QWidget> lastFocus_;
};
