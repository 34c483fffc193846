#pragma once

#include <QRect>

class QImage;

// The parts that make two sheets of paper read as an open spiral notebook.
namespace NotebookDetails {

// Punched holes down both inner page edges and the wire coil through them; the
// holes sit on the given x positions, the coil bridges the gap between them.
void PaintSpiralBinding(QImage& image, int leftHoleX, int rightHoleX);

enum class Side { Left, Right };

// A bottom page corner turned up, showing the page beneath, filling the given
// corner box: it reads as "turn the page" towards that side.
void PaintTurnedCorner(QImage& image, const QRect& box, Side side);

}  // namespace NotebookDetails
