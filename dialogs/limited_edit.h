#pragma once

#include <QLineEdit>

// A one-line edit whose maximum length limits what the user types or pastes, but
// never cuts a longer text that the program puts into it: such a text is shown and
// given back whole, and the user cannot make it longer.
// Like every box of the program, it selects its whole text when the focus comes to it
// other than by a mouse click.
class LimitedEdit : public QLineEdit {
public:
    LimitedEdit(QWidget* parent, const QString& name, int maxLength);

    void SetText(const QString& text);
    int Limit() const { return limit_; }

private:
    void FitLengthToText();

    int limit_;
};
