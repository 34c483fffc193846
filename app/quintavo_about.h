#pragma once

#include <QWidget>

class QLabel;

// The splash, shown at start-up only: the product's picture, the producer's credits
// and the start-up sound on its first activation. The user cannot close it; the main
// window takes it down at its own first activation.
class TFormAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void FormActivate();
    // Swallows Alt+F4 (with any other modifiers); true when the key was swallowed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The program's own close: hides the splash.
    void CloseByProgram();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool activateHandlerSet_ = true;
    bool closingByProgram_ = false;
};

extern TFormAbout* FormAbout;
