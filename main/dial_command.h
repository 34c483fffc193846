#pragma once

// The dial command for the contact at record `number`: picks the telephone or the
// mobile number (asking when both are filled), puts the line prefix in front and
// starts the dialer unless the number is blank or the choice was cancelled.
void DialContact(int number);
