/*
 * Paints the main window's icons from vector shapes and names them. Paint saves the painter's
 * state, turns on antialiasing, hands over to one function per command and restores the state.
 * Those functions use fixed coordinates in the 30-unit box and paint from back to front, sharing
 * helpers for outline, gradients, gloss and badge. Helpers that draw leave their own pen and brush
 * set, so the code after them must set its own or build on what they left. Caption stands apart
 * and returns a command's label.
 */
#include "command_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace CommandIcons {

namespace {

// The faint lines further down repeat these three numbers with an alpha value, so a new ink colour
// has to be changed there too.
const QColor kInk(58, 46, 36);

QPen Outline(qreal width = 1.0)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The stops lie at fixed painter coordinates, not relative to a shape, so shapes drawn with one
// gradient share its light. Beyond the range the end colours continue.
QLinearGradient Vertical(qreal top, qreal bottom, const QColor& light, const QColor& dark)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, light);
    gradient.setColorAt(1, dark);
    return gradient;
}

// A metal bar lit from the left: dark edge, bright streak, dark edge.
QLinearGradient Metal(qreal left, qreal right)
{
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0.0, QColor(118, 126, 138));
    gradient.setColorAt(0.35, QColor(232, 236, 241));
    gradient.setColorAt(1.0, QColor(108, 116, 128));
    return gradient;
}

// A white veil that fades out downwards, laid over the upper part of a finished shape. It leaves
// the painter without a pen and with the shine as its brush.
void Gloss(QPainter& painter, const QRectF& area)
{
    QLinearGradient shine(0, area.top(), 0, area.bottom());
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawEllipse(area);
}

// Centre 23 and radius 6.5 plus half the outline reach x = 30, exactly the box's edge. Callers
// draw their symbol around the same centre afterwards, and start without a pen because Gloss comes
// last.
void Badge(QPainter& painter, const QColor& light, const QColor& dark)
{
    const QPointF centre(23.0, 22.5);
    painter.setPen(Outline());
    painter.setBrush(Vertical(16, 29, light, dark));
    painter.drawEllipse(centre, 6.5, 6.5);
    Gloss(painter, QRectF(19.0, 17.0, 8.0, 4.5));
}

void PaintAdicionar(QPainter& painter)
{
    QPainterPath bust;
    bust.moveTo(2.5, 27.5);
    bust.lineTo(2.5, 23.5);
    bust.cubicTo(2.5, 18.0, 7.0, 15.5, 12.5, 15.5);
    bust.cubicTo(18.0, 15.5, 22.5, 18.0, 22.5, 23.5);
    bust.lineTo(22.5, 27.5);
    bust.closeSubpath();
    const QLinearGradient blue = Vertical(3, 28, QColor(128, 178, 236), QColor(38, 88, 166));
    painter.setPen(Outline());
    painter.setBrush(blue);
    painter.drawPath(bust);
    painter.drawEllipse(QPointF(12.5, 8.5), 5.5, 5.5);
    Gloss(painter, QRectF(9.0, 4.0, 6.0, 4.0));

    Badge(painter, QColor(140, 212, 102), QColor(46, 132, 40));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The two bars cross at the badge's centre: 19.2 + 7.6 / 2 = 23 and 21.25 + 2.5 / 2 = 22.5.
    painter.drawRoundedRect(QRectF(19.2, 21.25, 7.6, 2.5), 0.6, 0.6);
    painter.drawRoundedRect(QRectF(21.75, 18.7, 2.5, 7.6), 0.6, 0.6);
}

// The handle comes before the lens: it starts about 9.2 units from the lens centre, inside the
// rim's radius of 9.5, so the rim hides that end.
void PaintProcurar(QPainter& painter)
{
    const QLineF handle(QPointF(18.0, 18.0), QPointF(26.5, 26.5));
    painter.setPen(QPen(kInk, 6.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handle);
    // Runs across the handle's 45° direction, which makes the wood look round.
    QLinearGradient wood(20, 24, 24, 20);
    wood.setColorAt(0, QColor(84, 52, 28));
    wood.setColorAt(0.5, QColor(160, 106, 62));
    wood.setColorAt(1, QColor(84, 52, 28));
    // A width of 4.6 over 6.6 leaves one unit of ink on either side as the outline.
    painter.setPen(QPen(QBrush(wood), 4.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QLineF(QPointF(19.5, 19.5), handle.p2()));

    const QPointF centre(11.5, 11.5);
    QLinearGradient rim(3, 3, 20, 20);
    rim.setColorAt(0, QColor(236, 239, 243));
    rim.setColorAt(1, QColor(104, 112, 124));
    painter.setPen(Outline());
    painter.setBrush(rim);
    painter.drawEllipse(centre, 9.5, 9.5);
    QRadialGradient glass(QPointF(9.0, 9.0), 9.0);
    glass.setColorAt(0, QColor(240, 249, 255));
    glass.setColorAt(1, QColor(150, 196, 232));
    painter.setBrush(glass);
    painter.setPen(QPen(QColor(58, 46, 36, 170), 0.8));
    painter.drawEllipse(centre, 7.0, 7.0);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so this
    // highlight runs from 100° to 170°, at the upper left.
    painter.drawArc(QRectF(6.5, 6.5, 10.0, 10.0), 100 * 16, 70 * 16);
}

// The pencil is built lying flat, tip at x = -15 and eraser end at 15, around an origin moved to
// the box's centre. Turning it by -45° brings the tip to about (4.4, 25.6), at the lower left.
void PaintAlterar(QPainter& painter)
{
    painter.save();
    painter.translate(15.0, 15.0);
    painter.rotate(-45.0);
    constexpr qreal kHalf = 4.1;

    QPainterPath silhouette;
    silhouette.moveTo(-15.0, 0.0);
    silhouette.lineTo(-8.0, -kHalf);
    silhouette.lineTo(12.5, -kHalf);
    silhouette.quadTo(15.0, -kHalf, 15.0, -1.5);
    silhouette.lineTo(15.0, 1.5);
    silhouette.quadTo(15.0, kHalf, 12.5, kHalf);
    silhouette.lineTo(-8.0, kHalf);
    silhouette.closeSubpath();

    painter.setPen(Qt::NoPen);
    // The colour bands are plain rectangles that overshoot the shape; the clip trims them to the
    // point and the rounded end.
    painter.setClipPath(silhouette);
    painter.fillRect(QRectF(-16, -5, 9, 10), QColor(240, 210, 164));
    constexpr qreal kFacet = kHalf / 3.0;
    painter.fillRect(QRectF(-8, -kHalf, 16, 2 * kFacet), QColor(255, 222, 96));
    painter.fillRect(QRectF(-8, -kFacet, 16, 2 * kFacet), QColor(246, 192, 44));
    painter.fillRect(QRectF(-8, kFacet, 16, 2 * kFacet), QColor(214, 150, 24));
    painter.fillRect(QRectF(8, -5, 3.5, 10), Vertical(-kHalf, kHalf, QColor(236, 238, 242), QColor(128, 134, 144)));
    painter.fillRect(QRectF(11.5, -5, 4, 10), Vertical(-kHalf, kHalf, QColor(246, 166, 174), QColor(196, 88, 104)));
    QPainterPath lead;
    lead.moveTo(-15.0, 0.0);
    // The point widens to 4.1 over 7 units, so 3 units from the tip it measures 4.1 × 3 / 7 ≈
    // 1.76, which the lead follows.
    lead.lineTo(-12.0, -1.75);
    lead.lineTo(-12.0, 1.75);
    lead.closeSubpath();
    painter.fillPath(lead, QColor(64, 62, 66));
    painter.setPen(QPen(QColor(58, 46, 36, 110), 0.6));
    painter.drawLine(QLineF(-8, -kFacet, 8, -kFacet));
    painter.drawLine(QLineF(-8, kFacet, 8, kFacet));
    painter.drawLine(QLineF(9.7, -kHalf, 9.7, kHalf));
    // The clip must be off before the outline is drawn, or the outer half of its width would be
    // cut away.
    painter.setClipping(false);

    painter.setPen(Outline());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(silhouette);
    painter.drawLine(QLineF(-8.0, -kHalf, -8.0, kHalf));
    painter.drawLine(QLineF(8.0, -kHalf, 8.0, kHalf));
    painter.drawLine(QLineF(11.5, -kHalf, 11.5, kHalf));
    painter.restore();
}

// Walks round the circle with four corners per tooth: root, outer, outer, root. With 9 teeth the
// step is 40°, so a tooth spans -12° to 12° at the root and -6.8° to 6.8° at the tip, and the line
// to the next tooth forms the gap.
QPainterPath Gear(const QPointF& centre, qreal outer, qreal root, int teeth, qreal hole)
{
    QPainterPath gear;
    const qreal step = 2.0 * std::numbers::pi / teeth;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const qreal angle = tooth * step;
        const qreal corners[][2] = {{angle - step * 0.30, root},
                                    {angle - step * 0.17, outer},
                                    {angle + step * 0.17, outer},
                                    {angle + step * 0.30, root}};
        for (const auto& [at, radius] : corners) {
            const QPointF point = centre + QPointF(std::cos(at) * radius, std::sin(at) * radius);
            if (gear.elementCount() == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    QPainterPath bore;
    bore.addEllipse(centre, hole, hole);
    // Cutting out the bore leaves a real hole, through which whatever was painted before shows.
    return gear.subtracted(bore);
}

void PaintGear(QPainter& painter, const QPointF& centre, qreal outer, int teeth)
{
    const qreal root = outer * 0.76;
    QLinearGradient steel(centre.x() - outer, centre.y() - outer, centre.x() + outer, centre.y() + outer);
    steel.setColorAt(0, QColor(232, 236, 242));
    steel.setColorAt(1, QColor(100, 108, 122));
    painter.setPen(Outline());
    painter.setBrush(steel);
    painter.drawPath(Gear(centre, outer, root, teeth, outer * 0.30));
    painter.setPen(QPen(QColor(58, 46, 36, 90), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, outer * 0.55, outer * 0.55);
}

void PaintPersonalizar(QPainter& painter)
{
    PaintGear(painter, QPointF(11.5, 11.5), 11.0, 9);
    // Painted second to lie over the large gear: the centres are about 15.6 apart, less than 11 +
    // 7.
    PaintGear(painter, QPointF(22.5, 22.5), 7.0, 7);
}

void PaintEnviarEMail(QPainter& painter)
{
    const QRectF body(1.5, 6.5, 27.0, 18.0);
    painter.setPen(Outline());
    painter.setBrush(Vertical(body.top(), body.bottom(), QColor(255, 253, 246), QColor(224, 216, 198)));
    painter.drawRoundedRect(body, 1.5, 1.5);

    painter.setPen(QPen(QColor(58, 46, 36, 120), 0.8));
    painter.drawLine(QPointF(2.0, 24.0), QPointF(12.0, 16.0));
    painter.drawLine(QPointF(28.0, 24.0), QPointF(18.0, 16.0));

    // The path stays open: the fill closes it by itself, but no outline is drawn along the top.
    QPainterPath flap;
    flap.moveTo(body.topLeft() + QPointF(0.5, 0.3));
    flap.lineTo(15.0, 17.5);
    flap.lineTo(body.topRight() + QPointF(-0.5, 0.3));
    painter.setPen(Outline());
    painter.setBrush(Vertical(6.5, 17.5, QColor(246, 241, 228), QColor(212, 202, 180)));
    painter.drawPath(flap);

    QRadialGradient wax(QPointF(14.2, 16.2), 4.0);
    wax.setColorAt(0, QColor(232, 92, 74));
    wax.setColorAt(1, QColor(150, 30, 24));
    painter.setBrush(wax);
    painter.drawEllipse(QPointF(15.0, 17.0), 3.2, 3.2);
}

void PaintDiscar(QPainter& painter)
{
    // Base and handset share this gradient, so the handset takes the lighter reds and the base the
    // darker ones.
    const QLinearGradient red = Vertical(3, 28, QColor(236, 98, 80), QColor(140, 30, 22));
    QPainterPath base;
    base.moveTo(8.0, 14.5);
    base.lineTo(22.0, 14.5);
    base.quadTo(23.5, 14.5, 24.2, 16.0);
    base.lineTo(28.0, 25.5);
    base.quadTo(28.6, 27.5, 26.5, 27.5);
    base.lineTo(3.5, 27.5);
    base.quadTo(1.4, 27.5, 2.0, 25.5);
    base.lineTo(5.8, 16.0);
    base.quadTo(6.5, 14.5, 8.0, 14.5);
    painter.setPen(Outline());
    painter.setBrush(red);
    painter.drawPath(base);

    QPainterPath handset;
    handset.moveTo(1.5, 12.0);
    handset.lineTo(2.0, 8.0);
    handset.quadTo(2.5, 4.5, 6.5, 4.2);
    handset.quadTo(15.0, 2.6, 23.5, 4.2);
    handset.quadTo(27.5, 4.5, 28.0, 8.0);
    handset.lineTo(28.5, 12.0);
    handset.quadTo(28.5, 13.0, 27.5, 13.0);
    handset.lineTo(22.0, 13.0);
    handset.quadTo(21.0, 13.0, 21.0, 12.0);
    handset.lineTo(21.0, 9.5);
    handset.quadTo(15.0, 8.0, 9.0, 9.5);
    handset.lineTo(9.0, 12.0);
    handset.quadTo(9.0, 13.0, 8.0, 13.0);
    handset.lineTo(2.5, 13.0);
    handset.quadTo(1.5, 13.0, 1.5, 12.0);
    painter.setBrush(red);
    painter.drawPath(handset);
    Gloss(painter, QRectF(7.0, 3.6, 16.0, 3.0));

    const QPointF dial(15.0, 21.5);
    painter.setPen(Outline(0.9));
    painter.setBrush(Vertical(16.5, 26.5, QColor(255, 250, 238), QColor(214, 202, 180)));
    painter.drawEllipse(dial, 4.8, 4.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(58, 46, 36, 170));
    for (int hole = 0; hole < 8; ++hole) {
        // Angles run from 150° to 360° in steps of 30°. With y pointing down that is clockwise,
        // from the lower left over the top to the right, and the rest of the dial stays free.
        const qreal angle = (150.0 + hole * 30.0) * std::numbers::pi / 180.0;
        painter.drawEllipse(dial + QPointF(std::cos(angle) * 3.2, std::sin(angle) * 3.2), 0.75, 0.75);
    }
    painter.setBrush(QColor(176, 44, 34));
    painter.drawEllipse(dial, 1.3, 1.3);
}

void PaintExcluir(QPainter& painter)
{
    QPainterPath body;
    body.moveTo(6.5, 10.0);
    body.lineTo(23.5, 10.0);
    body.lineTo(22.0, 26.5);
    body.quadTo(21.8, 28.0, 20.3, 28.0);
    body.lineTo(9.7, 28.0);
    body.quadTo(8.2, 28.0, 8.0, 26.5);
    body.closeSubpath();
    painter.setPen(Outline());
    painter.setBrush(Metal(6.5, 23.5));
    painter.drawPath(body);

    painter.setPen(QPen(QColor(70, 78, 90, 170), 1.0, Qt::SolidLine, Qt::RoundCap));
    for (qreal x : {11.2, 15.0, 18.8})
        painter.drawLine(QPointF(x, 13.0), QPointF(x + (x - 15.0) * 0.08, 25.5));
    painter.setPen(QPen(QColor(255, 255, 255, 140), 0.8, Qt::SolidLine, Qt::RoundCap));
    // Each highlight runs one unit to the right of a dark rib. Measuring its slant from 16 instead
    // of 15 keeps the pair parallel: 12.2 shifts by -0.304, just as 11.2 does.
    for (qreal x : {12.2, 16.0, 19.8})
        painter.drawLine(QPointF(x, 13.0), QPointF(x + (x - 16.0) * 0.08, 25.5));

    painter.setPen(Outline());
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(11.5, 3.5, 7.0, 4.0), 1.5, 1.5);
    // The lid comes last and hides the handle's lower edge and the can's top edge.
    painter.setBrush(Metal(4.5, 25.5));
    painter.drawRoundedRect(QRectF(4.5, 6.5, 21.0, 3.6), 1.2, 1.2);
}

void PaintSair(QPainter& painter)
{
    const QRectF doorway(6.5, 2.5, 16.0, 25.5);
    painter.setPen(Outline());
    painter.setBrush(Vertical(doorway.top(), doorway.bottom(), QColor(255, 244, 196), QColor(246, 200, 104)));
    painter.drawRect(doorway);

    // The free edge at x = 14 is 21 units high against 25.5 at the hinge, which makes the door
    // appear to swing open; the bright doorway shows beside it.
    QPainterPath door;
    door.moveTo(doorway.topLeft());
    door.lineTo(14.0, 5.0);
    door.lineTo(14.0, 26.0);
    door.lineTo(doorway.bottomLeft());
    door.closeSubpath();
    QLinearGradient wood(6.5, 0, 14.0, 0);
    wood.setColorAt(0, QColor(178, 116, 64));
    wood.setColorAt(1, QColor(118, 70, 36));
    painter.setBrush(wood);
    painter.drawPath(door);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 214, 90));
    painter.drawEllipse(QPointF(12.4, 16.0), 0.9, 0.9);

    Badge(painter, QColor(140, 212, 102), QColor(46, 132, 40));
    QPainterPath arrow;
    arrow.moveTo(19.3, 21.4);
    arrow.lineTo(22.6, 21.4);
    arrow.lineTo(22.6, 19.2);
    arrow.lineTo(26.8, 22.5);
    arrow.lineTo(22.6, 25.8);
    arrow.lineTo(22.6, 23.6);
    arrow.lineTo(19.3, 23.6);
    arrow.closeSubpath();
    // No pen is set here: the arrow relies on Gloss having cleared it at the end of Badge.
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

}  // namespace

// The painter comes back in the state it was given, render hint included. A value outside the
// enumerators paints nothing.
void Paint(QPainter& painter, Command command)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (command) {
    case Command::Adicionar:
        PaintAdicionar(painter);
        break;
    case Command::Procurar:
        PaintProcurar(painter);
        break;
    case Command::Alterar:
        PaintAlterar(painter);
        break;
    case Command::Personalizar:
        PaintPersonalizar(painter);
        break;
    case Command::EnviarEMail:
        PaintEnviarEMail(painter);
        break;
    case Command::Discar:
        PaintDiscar(painter);
        break;
    case Command::Excluir:
        PaintExcluir(painter);
        break;
    case Command::Sair:
        PaintSair(painter);
        break;
    }
    painter.restore();
}

QString Caption(Command command)
{
    switch (command) {
    case Command::Adicionar:
        return QStringLiteral("Adicionar");
    case Command::Procurar:
        return QStringLiteral("Procurar");
    case Command::Alterar:
        return QStringLiteral("Alterar");
    case Command::Personalizar:
        return QStringLiteral("Personalizar");
    case Command::EnviarEMail:
        return QStringLiteral("Enviar E-Mail");
    case Command::Discar:
        return QStringLiteral("Discar");
    case Command::Excluir:
        return QStringLiteral("Excluir");
    case Command::Sair:
        return QStringLiteral("Sair");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

}  // namespace CommandIcons
