/*
 * Keeps the look settings of each preset as a table in code and hands out a fresh copy on request.
 * The values are given by position, in the order of the fields of ColourScheme, so two colours put
 * in the wrong order would still compile. Nothing is applied to a button here.
 */
#include "GradBtnPresets.h"

std::optional<ColourScheme> SchemeOf(TGradBtn::TPreset preset)
{
    switch (preset) {
    // None is a full scheme like the others, not an absence of one: it returns settings to write,
    // its own font among them.
    case TGradBtn::None:
        return ColourScheme{clGray,
                            clNavy,
                            clAqua,
                            8,
                            QStringLiteral("MS Sans Serif"),
                            clBlack,
                            false,
                            TGradBtn::gsVertCenter,
                            TGradBtn::stLight,
                            TGradBtn::tsRaised,
                            std::nullopt,
                            clBtnHighlight,
                            clBtnShadow,
                            clBtnHighlight,
                            clBtnShadow};
    // The disabled colour equals the font colour, so disabling leaves the top pass of the caption
    // as it was. What changes is the relief: the highlight moves from above left to below right,
    // and the shadow the other way.
    case TGradBtn::GoldCoast:
        return ColourScheme{0x00BBBB,
                            clYellow,
                            clOlive,
                            10,
                            QStringLiteral("Arial"),
                            0x00BBBB,
                            true,
                            TGradBtn::gsVertical,
                            TGradBtn::stHeavy,
                            TGradBtn::tsRaised,
                            std::nullopt,
                            0xBFFFFF,
                            0x007171,
                            0xB3FFFF,
                            0x616161};
    // With light shading CaptionPasses does not draw the text shadow colour; it shows once the
    // shade type is heavy.
    case TGradBtn::LimeBox:
        return ColourScheme{clOlive,
                            clBlack,
                            clLime,
                            8,
                            QStringLiteral("Courier"),
                            clGreen,
                            false,
                            TGradBtn::gsRectangle,
                            TGradBtn::stLight,
                            TGradBtn::tsRaised,
                            std::nullopt,
                            0xACFFAC,
                            0x004000,
                            clBtnHighlight,
                            clBtnShadow};
    // Inset text gets the same relief passes enabled or disabled, so here the two states differ in
    // the top colour alone, black against gray.
    case TGradBtn::Aluminum:
        return ColourScheme{clGray,
                            0xCECECE,
                            0x5F5F5F,
                            10,
                            QStringLiteral("Times New Roman"),
                            clBlack,
                            true,
                            TGradBtn::gsVertical,
                            TGradBtn::stHeavy,
                            TGradBtn::tsInset,
                            std::nullopt,
                            clBtnHighlight,
                            clBtnShadow,
                            clWhite,
                            clBlack};
    // Between yellow and red just the green channel moves: step 128 of 255 gives 255 - 128 = 127,
    // an orange near the middle of the face.
    case TGradBtn::SunRise:
        return ColourScheme{clGray,
                            clYellow,
                            clRed,
                            8,
                            QStringLiteral("MS Sans Serif"),
                            0x000040,
                            true,
                            TGradBtn::gsHorizontal,
                            TGradBtn::stHeavy,
                            TGradBtn::tsRaised,
                            std::nullopt,
                            0xCFE7E6,
                            0x0058B0,
                            clBtnHighlight,
                            clBtnShadow};
    // The one scheme that sets swapColors, which makes GradBtnPlugin mark that property as changed
    // too. Its normal text style gives an enabled caption a single pass without relief, yet a
    // disabled one still uses the text highlight colour.
    case TGradBtn::BrassedOff:
        return ColourScheme{clOlive,
                            0xCEFFFF,
                            0x92C2C2,
                            9,
                            QStringLiteral("Verdana"),
                            clMaroon,
                            false,
                            TGradBtn::gsElliptic,
                            TGradBtn::stLight,
                            TGradBtn::tsNormal,
                            false,
                            0xEFFFFF,
                            0x92C2C2,
                            0xEFFFFF,
                            0x92C2C2};
    }
    // A new preset needs a case above, or it ends here without a scheme.
    return std::nullopt;
}
