#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>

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
    // Drawn unscaled from the top-left corner behind the controls.
    void SetBackground(const QPixmap& background);
    QPixmap Background() const { return background_; }

    // Offers a typed character to the dialog's gradient buttons; true when one took it.
    bool OfferAccelerator(const QString& character);

    // Any other way of ending the dialog (the window manager's close, Alt+F4) is Cancel.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CentreOnDesktop();

    int modalResult_ = mrNone;
    QPixmap background_;
    QPointer<QWidget> lastFocus_;
};
