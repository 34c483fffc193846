/*
 * Asks Qt's accessibility layer what a screen reader would be told about the program's dialogs.
 * Reader turns an object into its accessible interface, and ExpectNamedByLabels takes one dialog
 * and a table of object names and spoken names through it. The first four tests only construct
 * their dialog; the last two show a window, because its role or its place in the application's
 * tree is read while it is open. DialogAccessible supplies the shared fixture, and nothing is
 * passed from one test to the next.
 */
#include <gtest/gtest.h>

#include "GradBtn.h"
#include "isolated_folders.h"
#include "limited_edit.h"
#include "message_box.h"
#include "modal_answer.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_inclui_edita.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

// Qt keeps the interface in its own cache, so callers use the pointer without deleting it and
// fetch it again when the object may have gone.
QAccessibleInterface* Reader(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

struct NamedControl {
    const char* objectName;
    const char* spokenName;
};

// Every control of the table is found in the dialog and read under its label.
void ExpectNamedByLabels(QWidget& dialog, std::initializer_list<NamedControl> controls)
{
    for (const NamedControl& control : controls) {
        // findChild searches the whole tree below the dialog, so a control inside a nested panel
        // is found here and then fails the parent check at the end of the loop.
        auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(control.objectName));
        // A failed ASSERT leaves this helper alone: the rest of the table is skipped, but the test
        // that called it goes on.
        ASSERT_NE(widget, nullptr) << control.objectName;
        QAccessibleInterface* reader = Reader(widget);
        // Spoken names hold accented letters, such as the ç of "Endereço", and are decoded as
        // UTF-8; object names are ASCII, so Latin-1 is enough for them.
        EXPECT_EQ(reader->text(QAccessible::Name), QString::fromUtf8(control.spokenName)) << control.objectName;
        EXPECT_EQ(reader->parent()->object(), &dialog) << control.objectName;
    }
}

class DialogAccessible : public IsolatedFolders {};

}  // namespace

TEST_F(DialogAccessible, EditDialogBoxesAreNamedByTheirLabels)
{
    TformEditaDados dialog;
    // Several pairs differ on purpose: "Fone" must be read as "Telefone" and "FRamal" as "Ramal",
    // so an object name leaking out as the spoken name would fail.
    ExpectNamedByLabels(dialog, {{"Nome", "Nome"},
                                 {"Endereco", "Endereço"},
                                 {"Bairro", "Bairro"},
                                 {"Cidade", "Cidade"},
                                 {"Estado", "Estado"},
                                 {"CEP", "CEP"},
                                 {"Fone", "Telefone"},
                                 {"FRamal", "Ramal"},
                                 {"Celular", "Celular"},
                                 {"Imeio", "E-Mail"},
                                 {"btnOK", "OK"},
                                 {"BtnCancelar", "Cancelar"}});
    EXPECT_EQ(Reader(dialog.Box(Field::Nome))->role(), QAccessible::EditableText);
    EXPECT_EQ(Reader(dialog.btnOK)->role(), QAccessible::Button);
}

TEST_F(DialogAccessible, OptionsDialogBoxesAreNamedByTheirLabels)
{
    TformConfig dialog;
    ExpectNamedByLabels(dialog, {{"editONome", "Seu nome:"},
                                 {"editOIMeio", "Seu endereço eletrônico (E-Mail)"},
                                 {"SMTP", "Endereço do servidor SMTP para envio de e-mail"},
                                 {"ExtLine", "Número a ser discado para acessar linha externa"},
                                 {"btnOK", "OK"},
                                 {"BtnCancelar", "Cancelar"},
                                 {"BtnHelp", "Ajuda"}});
}

TEST_F(DialogAccessible, PhoneChoiceListIsNamedByItsLabel)
{
    TFormEscolheTelefone dialog;
    ExpectNamedByLabels(dialog, {{"Combo", "Você pode escolher um dos números disponíveis para discar ou "
                                           "cancelar a ligação agora."},
                                 {"btnOK", "OK"},
                                 {"BtnCancelar", "Cancelar"}});
}

TEST_F(DialogAccessible, MailDialogBoxesAreNamedAndItsStatusLineReadsAsAStatusBar)
{
    TFormSendIMeio dialog;
    ExpectNamedByLabels(dialog, {{"EditDestinatario", "Destinatário"},
                                 {"editAssunto", "Assunto"},
                                 {"MemoIMeio", "Mensagem"},
                                 {"btnOK", "OK"},
                                 {"BtnCancelar", "Cancelar"}});

    QAccessibleInterface* status = Reader(dialog.LabelStatus);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    // The interface was fetched before this change, so the check below shows that the spoken name
    // follows the text.
    dialog.LabelStatus->setText(QStringLiteral("Conectando..."));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Conectando..."));
}

TEST_F(DialogAccessible, MessageBoxesReadAsAlerts)
{
    // Each call runs its own modal loop, so it is stored as a function and started after a
    // ModalAnswer is waiting for it.
    const std::vector<std::function<void()>> boxes = {
        [] { ShowMessage(QStringLiteral("Aviso")); },
        [] { ShowErrorReport(QStringLiteral("Falha")); },
        [] { AskYesNo(nullptr, QStringLiteral("Pergunta?"), QStringLiteral("Quintavo")); },
    };
    for (const auto& show : boxes) {
        QAccessible::Role role = QAccessible::NoRole;
        ModalAnswer answer([&](QWidget* modal) {
            // The role is copied out while the box is still open; closing it then lets show()
            // return.
            role = Reader(modal)->role();
            modal->close();
        });
        show();
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(role, QAccessible::AlertMessage) << answer.Text().toStdString();
    }
}

TEST_F(DialogAccessible, SplashLeavesTheTreeWhenTakenDown)
{
    TFormAbout splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    // Builds the list anew at each call, so the two checks see the tree before and after the
    // splash is taken down.
    auto topLevels = [] {
        QList<QObject*> objects;
        QAccessibleInterface* application = Reader(qApp);
        for (int i = 0; i < application->childCount(); ++i)
            objects.append(application->child(i)->object());
        return objects;
    };
    EXPECT_TRUE(topLevels().contains(&splash));
    splash.CloseByProgram();
    // Handles the events queued by the closing before the tree is read again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(topLevels().contains(&splash));
}
