#pragma once

#include <QAccessibleWidget>
#include <QLabel>

// A label that tells how far a long task has got. Screen readers take it for a status
// bar and hear each new text as the label's name changing.
class TStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLine(QWidget* parent = nullptr);
};

class TStatusLineAccessible : public QAccessibleWidget {
public:
    explicit TStatusLineAccessible(TStatusLine* line);

    QString text(QAccessible::Text t) const override;
};
