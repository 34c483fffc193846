#pragma once

#include <QString>

class QPainter;

// The eight command icons of the main window, one drawing style for all: soft
// gradients, a dark warm outline, a badge in the lower right where one helps.
namespace CommandIcons {

enum class Command { Adicionar, Procurar, Alterar, Personalizar, EnviarEMail, Discar, Excluir, Sair };

inline constexpr Command kAll[] = {Command::Adicionar,   Command::Procurar, Command::Alterar, Command::Personalizar,
                                   Command::EnviarEMail, Command::Discar,   Command::Excluir, Command::Sair};

// Side of the square box every icon is drawn in.
constexpr int kBox = 30;

// Paints the icon into the box whose top-left corner is the painter's origin.
void Paint(QPainter& painter, Command command);
QString Caption(Command command);

}  // namespace CommandIcons
