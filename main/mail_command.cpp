#include "mail_command.h"

#include "contact.h"
#include "quintavo_dados.h"
#include "quintavo_imeio.h"
#include "try_finally.h"

void MailContact(int number)
{
    TTableDados& table = Dados->TableDados;
    TryFinally(
        [&] {
            table.OpenTable();
            table.GoToNumber(number);
            MailRecipient = table.GetField(Field::IMeio);
        },
        [&] { table.CloseTable(); });
    if (!MailRecipient.isEmpty())
        FormSendIMeio->ShowModal();
}
