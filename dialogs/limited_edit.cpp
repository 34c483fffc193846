#include "limited_edit.h"

#include "select_on_focus.h"

LimitedEdit::LimitedEdit(QWidget* parent, const QString& name, int maxLength) : QLineEdit(parent), limit_(maxLength)
{
    setObjectName(name);
    setMaxLength(limit_);
    SelectWholeTextOnFocus(this);
    connect(this, &QLineEdit::textEdited, this, [this] { FitLengthToText(); });
}

void LimitedEdit::SetText(const QString& text)
{
    setMaxLength(qMax(limit_, static_cast<int>(text.size())));
    setText(text);
}

// Qt's limit would cut a longer text; it follows the text down instead, as the
// user shortens it, until it is back at the field's width.
void LimitedEdit::FitLengthToText()
{
    setMaxLength(qMax(limit_, static_cast<int>(text().size())));
}
