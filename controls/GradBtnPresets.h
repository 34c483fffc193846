#pragma once

#include <QString>

#include <optional>

#include "Colors.h"
#include "GradBtn.h"

// One named colour scheme of the gradient button: the fifteen look settings it writes.
struct ColourScheme {
    TColor disabledColor;
    TColor beginColor;
    TColor endColor;
    int fontPointSize;
    QString fontName;
    TColor fontColor;
    bool fontBold;
    TGradBtn::TGradientStyle gradientStyle;
    TGradBtn::TShadeType textShadeType;
    TGradBtn::TTextStyle textStyle;
    // Only one scheme touches SwapColors; the others leave it as it is.
    std::optional<bool> swapColors;
    TColor txtHiliteClr;
    TColor txtShadowClr;
    TColor btnHiliteClr;
    TColor btnShadowClr;
};

// The scheme of a preset; none for a value outside the enumeration.
std::optional<ColourScheme> SchemeOf(TGradBtn::TPreset preset);
