/*
 * Reads the address within a table session whose scope ends before the modal dialog opens, so the
 * dialog runs outside it.
 */
#include "mail_command.h"

#include "contact.h"
#include "quintavo_dados.h"
#include "quintavo_imeio.h"

void MailContact(int number)
{
    TTableDados& table = Dados->TableDados;
    {
        TableSession session(table);
        table.GoToNumber(number);
        MailRecipient = table.GetField(Field::IMeio);
    }
    if (!MailRecipient.isEmpty())
        FormSendIMeio->ShowModal();
}
