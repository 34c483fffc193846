#pragma once

#include <QAccessibleWidget>

class TGradBtn;

// How a screen reader sees a gradient button: a push button named by its caption,
// pressed while it is down, and pressed from the reader as the space bar presses it.
class GradBtnAccessible : public QAccessibleWidget {
public:
    explicit GradBtnAccessible(TGradBtn* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    TGradBtn* Button() const;
};

// Installs the factory that gives every gradient button, in the program and in the
// form designer, the interface above. Safe to call more than once.
void InstallGradBtnAccessibility();
