#include "ruled_paper.h"

namespace RuledPaper {

QImage Draw(const QSize& size)
{
    QImage paper(size, QImage::Format_RGB32);
    paper.fill(Qt::white);
    bool shortStep = true;
    for (int y = kFirstRule; y < size.height(); y += shortStep ? 13 : 14, shortStep = !shortStep) {
        QRgb* line = reinterpret_cast<QRgb*>(paper.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = kRuleColour.rgb();
    }
    return paper;
}

}  // namespace RuledPaper
