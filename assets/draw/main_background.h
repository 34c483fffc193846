#pragma once

#include "command_icons.h"

#include <QImage>
#include <QRect>
#include <QSize>

// The main window's picture: an open spiral notebook whose pages carry the four
// cards, with the command icons printed along the foot of the pages.
namespace MainBackground {

inline constexpr QSize kSize{592, 423};

// The window's hot spots over the picture: each icon and its caption stay inside
// their spot, and the page corners lie under the two paging spots.
struct CommandSpot {
    CommandIcons::Command command;
    QRect place;
};

inline constexpr CommandSpot kCommandSpots[] = {
    {CommandIcons::Command::Adicionar, {31, 375, 53, 47}},    {CommandIcons::Command::Procurar, {93, 376, 53, 47}},
    {CommandIcons::Command::Alterar, {153, 376, 46, 47}},     {CommandIcons::Command::Personalizar, {207, 376, 68, 47}},
    {CommandIcons::Command::EnviarEMail, {331, 376, 74, 47}}, {CommandIcons::Command::Discar, {417, 376, 46, 47}},
    {CommandIcons::Command::Excluir, {471, 376, 46, 47}},     {CommandIcons::Command::Sair, {523, 376, 39, 47}},
};

inline constexpr QRect kPreviousPageSpot{0, 402, 18, 21};
inline constexpr QRect kNextPageSpot{576, 402, 18, 21};

// At `scale` device pixels per logical pixel: 1 for ordinary screens, 2 for the
// high-density variant.
QImage Draw(int scale);

}  // namespace MainBackground
