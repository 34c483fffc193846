#pragma once

#include <QAccessibleWidget>
#include <QLabel>

// A label that tells how far a long task has got. Screen readers take it for a status
// bar and hear each new text as the label's name changing.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
};

class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line);

    QString text(QAccessible::Text t) const override;
};
