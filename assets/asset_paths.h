#pragma once

#include <QString>

// The pictures built into every program that links quintavo_assets.
namespace AssetPaths {

// The main window's background, 592 × 423.
QString MainBackground();
// The start-up window's picture, 297 × 149.
QString Splash();
// The dialogs' ruled paper, 300 × 400.
QString RuledPaper();
// The wider ruled paper of the e-mail dialog, 600 × 400.
QString WideRuledPaper();
// The program's icon, 256 × 256.
QString ApplicationIcon();

}  // namespace AssetPaths
