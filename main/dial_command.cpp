/*
 * Turns a record number into a call, with the global NumberToDial carrying the number from the
 * table, or from the choice dialog's OK, through the prefixing to the dialer.
 */
#include "dial_command.h"

#include "contact.h"
#include "quintavo_dados.h"
#include "quintavo_dialing.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_settings.h"

#include <QComboBox>

void DialContact(int number)
{
    TTableDados& table = Dados->TableDados;
    bool launch = false;
    {
        TableSession session(table);
        table.GoToNumber(number);
        const QString fone = table.GetField(Field::Fone);
        const QString celular = table.GetField(Field::Celular);
        NumberToDial = !fone.isEmpty() ? fone : celular;
        if (!fone.isEmpty() && !celular.isEmpty()) {
            FormEscolheTelefone->Combo->clear();
            FormEscolheTelefone->Combo->addItem(fone);
            FormEscolheTelefone->Combo->addItem(celular);
            // The list shows the two numbers alone; a screen reader also says which is which.
            FormEscolheTelefone->Combo->setItemData(0, QStringLiteral("Telefone"), Qt::AccessibleDescriptionRole);
            FormEscolheTelefone->Combo->setItemData(1, QStringLiteral("Celular"), Qt::AccessibleDescriptionRole);
            launch = FormEscolheTelefone->ShowModal() == TFormEscolheTelefone::mrOk;
        } else {
            launch = true;
        }
        // The blank test has to come before the prefix is added, since a prefix would make an
        // empty number look filled. It also overrules the branch above, which asks for a launch
        // even when both fields are empty.
        if (TrimControls(NumberToDial).isEmpty())
            launch = false;
    }
    NumberToDial = WithLinePrefix(NumberToDial, Disca, ExtLineNumber);
    if (launch)
        StartDialer(NumberToDial);
}
