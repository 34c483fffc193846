#pragma once

#include <QString>

class QWidget;

// The plain notice: no icon, one OK button, the application's title as caption,
// centred on the screen.
void ShowMessage(const QString& text);

// The default error report: the text, an error icon, OK, the application's title.
void ShowErrorReport(const QString& text);

// Answers of the system question box.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The system question box with Yes and No, the question icon, Yes the default
// button, modal over the program; gives IDYES or IDNO. A screen reader reads the
// description after the question; the box does not show it.
int AskYesNo(QWidget* owner, const QString& text, const QString& caption, const QString& description = QString());
