#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>

#include <vector>

#include "Colors.h"
#include "GradBtn.h"

// Everything one paint of a gradient button reads.
struct FaceLook {
    QSize size;
    TColor beginColor = clGray;
    TColor endColor = clSilver;
    TGradBtn::TGradientStyle gradientStyle = TGradBtn::gsVertCenter;
    bool hasDropdown = false;
    bool buttonUp = true;
    int frameSize = 1;
    TColor btnHiliteClr = clBtnHighlight;
    TColor btnShadowClr = clBtnShadow;
    TColor txtHiliteClr = clBtnHighlight;
    TColor txtShadowClr = clBtnShadow;
    TColor disabledColor = clGrayText;
    TColor fontColor = clBlack;
    QString caption;
    QFont font;
    bool enabled = true;
    TGradBtn::TTextStyle textStyle = TGradBtn::tsRaised;
    TGradBtn::TShadeType textShadeType = TGradBtn::stLight;
    TGradBtn::TJustification justification = TGradBtn::jCenter;
    bool drawFocusRect = false;
    QPalette palette;
    // The screen's device pixels per logical pixel.
    qreal devicePixelRatio = 1.0;
};

// What a paint leaves behind besides the picture.
struct FaceOutcome {
    QString displayCaption;
    int captionShift = 0;
};

// One solid fill of the face. Edges are those of a filled rectangle: left and top
// included, right and bottom excluded; the ellipse is the one inscribed in that box.
struct FaceFill {
    enum class Shape { Rectangle, Ellipse };
    Shape shape = Shape::Rectangle;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    TColor color = clBlack;

    bool operator==(const FaceFill&) const = default;
};

// a * b formed in 64 bits, divided by c, truncated toward zero; 0 when c is 0.
int Scale(int a, int b, int c);
// The colour of step `step` out of `steps` between the channels of two colours. System
// colours are not looked up here: their index byte counts as red.
TColor StepColor(int step, int steps, TColor begin, TColor end);
// The fills that make the face of a gradient style, in drawing order.
std::vector<FaceFill> GradientFills(TGradBtn::TGradientStyle style, int width, int height, TColor begin, TColor end);
// The caption without its accelerator marks.
QString DisplayCaptionOf(const QString& caption);

// Composes the whole face on `face`, which is resized to the look's size in device
// pixels. Every part but the caption is worked out per logical pixel, as at 1×, and
// shown as a block of device pixels; the caption is drawn at the device's resolution.
FaceOutcome PaintFace(QImage& face, const FaceLook& look);
