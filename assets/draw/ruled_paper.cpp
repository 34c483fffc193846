/*
 * Paints ruled writing paper by filling whole pixel rows of a white canvas with the rule colour.
 */
#include "ruled_paper.h"

#include "surface_effects.h"

namespace RuledPaper {

QImage Draw(const QSize& size, int scale)
{
    QImage paper = SurfaceEffects::Canvas(size, scale, QImage::Format_RGB32);
    paper.fill(Qt::white);
    bool shortStep = true;
    // Rules fall on rows 20, 33, 47, 60: 13 comes first, then 14.
    for (int y = kFirstRule; y < size.height(); y += shortStep ? 13 : 14, shortStep = !shortStep) {
        for (int row = y * scale; row < (y + 1) * scale; ++row) {
            QRgb* line = reinterpret_cast<QRgb*>(paper.scanLine(row));
            for (int x = 0; x < paper.width(); ++x)
                line[x] = kRuleColour.rgb();
        }
    }
    return paper;
}

}  // namespace RuledPaper
