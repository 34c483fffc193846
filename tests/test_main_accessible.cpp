/*
 * Drives the main window through Qt's accessibility interfaces, as a screen reader would, and
 * compares names, descriptions, roles, states and actions with what the window itself reports. The
 * file-local helpers list a parent's children and narrow them by role; the fixture applies them to
 * the main window to find hot spots by name and cards by role. Tests fill the table, show the
 * window, then act. An action takes effect from the event loop, so its results are read once the
 * loop has gone idle.
 */
#include "main_window_fixture.h"

#include "event_loop_idle.h"
#include "hot_spot.h"
#include "main_accessible.h"
#include "modal_answer.h"
#include "quintavo_inclui_edita.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

namespace {

const QColor kBlue(0, 0, 255);

// Direct children, in the parent's own order. The interfaces belong to Qt's accessibility cache,
// so callers must not delete them.
QList<QAccessibleInterface*> ChildrenOf(QAccessibleInterface* parent)
{
    QList<QAccessibleInterface*> children;
    for (int i = 0; i < parent->childCount(); ++i)
        children.append(parent->child(i));
    return children;
}

// Keeps the order of the children, which lets tests compare whole lists and index the cards: slot
// n sits at index n - 1 while the slots before it are shown.
QList<QAccessibleInterface*> ChildrenWithRole(QAccessibleInterface* parent, QAccessible::Role role)
{
    QList<QAccessibleInterface*> found;
    for (QAccessibleInterface* child : ChildrenOf(parent)) {
        if (child->role() == role)
            found.append(child);
    }
    return found;
}

QStringList NamesOf(const QList<QAccessibleInterface*>& items)
{
    QStringList names;
    for (QAccessibleInterface* item : items)
        names.append(item->text(QAccessible::Name));
    return names;
}

// Runs the event loop until idle, because the command has not run yet when doAction returns. An
// item that lacks the action ends this helper before the call, though the calling test goes on.
void Press(QAccessibleInterface* item, const QString& action)
{
    ASSERT_TRUE(item->actionInterface()->actionNames().contains(action)) << item->text(QAccessible::Name).toStdString();
    item->actionInterface()->doAction(action);
    EXPECT_TRUE(RunEventLoopUntilIdle());
}

}  // namespace

class MainAccessible : public MainWindowFixture {
protected:
    QAccessibleInterface* Window() { return QAccessible::queryAccessibleInterface(&Main()); }
    QList<QAccessibleInterface*> Cards() { return ChildrenWithRole(Window(), QAccessible::ListItem); }
    // Matches the whole accessible name and returns the first hit. With no hit the test is marked
    // as failed and the caller gets null.
    QAccessibleInterface* Named(const QString& name)
    {
        for (QAccessibleInterface* child : ChildrenOf(Window())) {
            if (child->text(QAccessible::Name) == name)
                return child;
        }
        ADD_FAILURE() << "nothing named " << name.toStdString();
        return nullptr;
    }
};

TEST_F(MainAccessible, HotSpotsArePushButtonsNamedByTheirCaptionsWithTheirHints)
{
    ShowMainWindow();
    // The rows follow the order of the buttons among the window's children, since the names are
    // compared as one list at the end. It is not the Tab order, in which ImgProximo comes last.
    const struct {
        const char* spot;
        const char* name;
        const char* hint;
    } cases[] = {
        {"ImgAnterior", "Página anterior", ""},
        {"ImgProximo", "Próxima página", ""},
        {"ImgAdiciona", "Adicionar", "Inclui um novo nome na lista de registros existente"},
        {"ImgProcura", "Procurar", "Localiza um registro cujo nome contenha a expressão digitada"},
        {"ImgAltera", "Alterar", "Altera o registro que estiver selecionado"},
        {"ImgOpcoes", "Personalizar", "Permite incluir seu nome, e-mail e outras opções"},
        {"ImgEMail", "Enviar E-Mail", "Envia uma mensagem via e-mail  o endereço do registro selecionado"},
        {"ImgDiscar", "Discar", "Disca para um dos telefones do registro selecionado"},
        {"ImgExcluir", "Excluir", "Apaga permanentemente o registro selecionado"},
        {"ImgSair", "Sair", "Fecha \"Quintavo Prontix\" e retorna ao Windows"},
    };
    QStringList expected;
    for (const auto& c : cases) {
        QAccessibleInterface* spot = QAccessible::queryAccessibleInterface(Main().HotSpot(QString::fromLatin1(c.spot)));
        ASSERT_NE(spot, nullptr) << c.spot;
        EXPECT_EQ(spot->role(), QAccessible::Button) << c.spot;
        EXPECT_EQ(spot->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.spot;
        EXPECT_EQ(spot->text(QAccessible::Description), QString::fromUtf8(c.hint)) << c.spot;
        EXPECT_EQ(spot->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        EXPECT_EQ(spot->parent()->object(), &Main()) << c.spot;
        expected.append(QString::fromUtf8(c.name));
    }
    // Comparing the full list also catches a button that the table above does not mention.
    EXPECT_EQ(NamesOf(ChildrenWithRole(Window(), QAccessible::Button)), expected);
}

TEST_F(MainAccessible, PressingAHotSpotRunsItsClick)
{
    // With four cards to a page, five records are enough for a second page, which starts at record
    // 5.
    AddNames(NumberedNames(5));
    ShowMainWindow();
    Press(Named(QString::fromUtf8("Próxima página")), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Main().FirstRecord, 5);
    Press(Named(QString::fromUtf8("Página anterior")), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Main().FirstRecord, 1);

    ModalAnswer edit(QStringLiteral("Cancelar"));
    QAccessibleInterface* add = Named(QStringLiteral("Adicionar"));
    // Calls the action directly, because the Press helper would run the event loop and hide the
    // moment between the return of the call and the dialog.
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The reader's call has come back; the command, with its modal dialog, runs from
    // the event loop.
    EXPECT_FALSE(edit.Answered());
    EXPECT_TRUE(RunEventLoopUntilIdle());
    EXPECT_TRUE(edit.Answered());
    EXPECT_EQ(edit.ClassName(), QStringLiteral("TformEditaDados"));
}

TEST_F(MainAccessible, EachShownCardIsOneItemNamedByItsContact)
{
    {
        // The braces end this session before AddNames runs.
        TableSession session(table);
        table.BeginInsert();
        table.SetField(Field::Nome, QStringLiteral("Ana Lima"));
        table.SetField(Field::Endereco, QStringLiteral("Rua A, 1"));
        table.SetField(Field::Cidade, QStringLiteral("Natal"));
        table.SetField(Field::Estado, QStringLiteral("RN"));
        table.SetField(Field::Fone, QStringLiteral("5550-0101"));
        table.SetField(Field::FRamal, QStringLiteral("12"));
        table.SetField(Field::IMeio, QStringLiteral("ana@example.com"));
        table.PostRecord();
    }
    AddNames({QStringLiteral("Bia"), QStringLiteral("Caio"), QStringLiteral("Davi"), QStringLiteral("Eva")});
    ShowMainWindow();

    const QList<QAccessibleInterface*> cards = Cards();
    ASSERT_EQ(NamesOf(cards), (QStringList{QStringLiteral("Ana Lima"), QStringLiteral("Bia"), QStringLiteral("Caio"),
                                           QStringLiteral("Davi")}));
    // Each kind of detail gets its own line, with city and state joined, and the extension added
    // after the phone. Bia has just a name, so no separators or blank lines may remain.
    EXPECT_EQ(cards[0]->text(QAccessible::Description),
              QStringLiteral("Rua A, 1\nNatal - RN\n5550-0101 - Ramal: 12\nana@example.com"));
    EXPECT_EQ(cards[1]->text(QAccessible::Description), QString());
    for (QAccessibleInterface* card : cards) {
        // The labels are read through the card, not one by one.
        EXPECT_EQ(card->childCount(), 0);
        EXPECT_TRUE(card->state().selectable);
        EXPECT_FALSE(card->state().selected);
        EXPECT_EQ(card->actionInterface()->actionNames(), QStringList{PageCardAccessible::SelectAction()});
    }

    // A hidden card is not in the tree.
    Press(Named(QString::fromUtf8("Próxima página")), QAccessibleActionInterface::pressAction());
    // Four of the five contacts fill the first page, which leaves Eva alone in slot 1 and slot 2
    // hidden.
    EXPECT_EQ(NamesOf(Cards()), QStringList{QStringLiteral("Eva")});
    EXPECT_EQ(Window()->indexOfChild(QAccessible::queryAccessibleInterface(Main().Card(2).PanelBase)), -1);
}

TEST_F(MainAccessible, SelectingACardIsAClickOnIt)
{
    AddNames(NumberedNames(6));
    ShowMainWindow();
    // A mouse click first selects slot 3, so that the action below has a selection to move.
    PressCard(3);
    EXPECT_TRUE(Cards()[2]->state().selected);

    Press(Cards()[1], PageCardAccessible::SelectAction());
    EXPECT_EQ(Main().SelectedCard, 2);
    // The frame is what a sighted user sees and the state is what a reader hears; both must agree,
    // and slot 3 must have lost its blue.
    EXPECT_EQ(Main().FrameColor(2), kBlue);
    EXPECT_NE(Main().FrameColor(3), kBlue);
    const QList<QAccessibleInterface*> cards = Cards();
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(cards[slot - 1]->state().selected, slot == 2) << slot;

    // The selection follows SelectedCard: on a page where slot 2 is empty it is gone.
    Press(Named(QString::fromUtf8("Próxima página")), QAccessibleActionInterface::pressAction());
    // Six records put 5 and 6 on the second page, so slot 2 is still filled and the selection
    // stays with the slot, not with the contact.
    EXPECT_EQ(Main().SelectedCard, 2);
    EXPECT_TRUE(Cards()[1]->state().selected);
}
