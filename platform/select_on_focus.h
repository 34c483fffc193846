#pragma once

class QLineEdit;

// The rule of every one-line box of the program, as in the desktop's dialogs: a box
// that gains the focus other than by a mouse click selects its whole text, so what the
// user types replaces it. The focus that left only with the window, or for a popup,
// and comes back the same way is no new arrival: the selection stays as it was.
void SelectWholeTextOnFocus(QLineEdit* box);
