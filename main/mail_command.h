#pragma once

// The e-mail command for the contact at record `number`: reads its address and, when
// it has one, opens the e-mail dialog with it.
void MailContact(int number);
