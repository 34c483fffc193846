#include "limited_edit.h"

#include <QFocusEvent>

namespace {

// The focus goes with the window, or to a popup, and comes back the same way.
bool WithTheWindow(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

}  // namespace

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
    const bool cameBackWithTheWindow = focusKeptAway_ && WithTheWindow(event);
    focusKeptAway_ = false;
    if (event->reason() != Qt::MouseFocusReason && !cameBackWithTheWindow)
        selectAll();
}

void LimitedEdit::focusOutEvent(QFocusEvent* event)
{
    focusKeptAway_ = WithTheWindow(event);
    QLineEdit::focusOutEvent(event);
}

// Qt's limit would cut a longer text; it follows the text down instead, as the
// user shortens it, until it is back at the field's width.
void LimitedEdit::FitLengthToText()
{
    setMaxLength(qMax(limit_, static_cast<int>(text().size())));
}
