#include "limited_edit.h"

#include <QFocusEvent>

LimitedEdit::LimitedEdit(QWidget* parent, const QString& name, int maxLength) : QLineEdit(parent), limit_(maxLength)
{
    setObjectName(name);
    setMaxLength(limit_);
    connect(this, &QLineEdit::textEdited, this, [this] { FitLengthToText(); });
}

void LimitedEdit::SetText(const QString& text)
{
    setMaxLength(qMax(limit_, static_cast<int>(text.size())));
    setText(text);
}

void LimitedEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const bool cameBackWithTheWindow =
        focusKeptAway_ && (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason);
    focusKeptAway_ = false;
    if (event->reason() != Qt::MouseFocusReason && !cameBackWithTheWindow)
        selectAll();
}

void LimitedEdit::focusOutEvent(QFocusEvent* event)
{
    focusKeptAway_ = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    QLineEdit::focusOutEvent(event);
}

// Qt's limit would cut a longer text; it follows the text down instead, as the
// user shortens it, until it is back at the field's width.
void LimitedEdit::FitLengthToText()
{
    setMaxLength(qMax(limit_, static_cast<int>(text().size())));
}
