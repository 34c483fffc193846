#pragma once

#include <QImage>
#include <QMenu>
#include <QString>
#include <QWidget>

#include "Colors.h"

struct ColourScheme;

// The program's own push button: it paints its whole face itself (a gradient, a 3-D
// frame, an embossed caption, a focus rectangle, a drop-down arrow) and works out press,
// release and click from the raw mouse, keyboard and focus events. A dialog learns of it
// only through OnClick.
class TGradBtn : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TColor DisabledColor READ DisabledColor WRITE SetDisabledColor)
    Q_PROPERTY(TColor BtnHiliteClr READ BtnHiliteClr WRITE SetBtnHiliteClr)
    Q_PROPERTY(TColor BtnShadowClr READ BtnShadowClr WRITE SetBtnShadowClr)
    Q_PROPERTY(int BtnFrameSize READ BtnFrameSize WRITE SetBtnFrameSize)
    Q_PROPERTY(TColor TxtHiliteClr READ TxtHiliteClr WRITE SetTxtHiliteClr)
    Q_PROPERTY(TColor TxtShadowClr READ TxtShadowClr WRITE SetTxtShadowClr)
    Q_PROPERTY(TColor BeginColor READ BeginColor WRITE SetBeginColor)
    Q_PROPERTY(TColor EndColor READ EndColor WRITE SetEndColor)
    Q_PROPERTY(bool SwapColors READ SwapColors WRITE SetSwapColors)
    Q_PROPERTY(bool ShowFocus READ ShowFocus WRITE SetShowFocus)
    Q_PROPERTY(TGradientStyle GradientStyle READ GradientStyle WRITE SetGradientStyle)
    Q_PROPERTY(TTextStyle TextStyle READ TextStyle WRITE SetTextStyle)
    Q_PROPERTY(TShadeType TextShadeType READ TextShadeType WRITE SetTextShadeType)
    Q_PROPERTY(TPreset Presets READ Presets WRITE SetPresets)
    Q_PROPERTY(TJustification Justification READ Justification WRITE SetJustification)
    Q_PROPERTY(QMenu* DropdownMenu READ DropdownMenu WRITE SetDropdownMenu DESIGNABLE false)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu DESIGNABLE false)
    Q_PROPERTY(bool Designing READ Designing WRITE SetDesigning DESIGNABLE false STORED false)

public:
    enum TGradientStyle : int { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter, gsNone };
    Q_ENUM(TGradientStyle)
    enum TTextStyle : int { tsNormal, tsRaised, tsInset };
    Q_ENUM(TTextStyle)
    enum TShadeType : int { stLight, stHeavy };
    Q_ENUM(TShadeType)
    enum TPreset : int { None, GoldCoast, LimeBox, Aluminum, SunRise, BrassedOff };
    Q_ENUM(TPreset)
    enum TJustification : int { jLeft, jCenter, jRight };
    Q_ENUM(TJustification)

    explicit TGradBtn(QWidget* parent = nullptr);
    ~TGradBtn() override;

    TColor DisabledColor() const { return disabledColor_; }
    void SetDisabledColor(TColor color);
    TColor BtnHiliteClr() const { return btnHiliteClr_; }
    void SetBtnHiliteClr(TColor color);
    TColor BtnShadowClr() const { return btnShadowClr_; }
    void SetBtnShadowClr(TColor color);
    int BtnFrameSize() const { return btnFrameSize_; }
    // Taken only when it differs and fits the current size: at most Width div 2 - 5 and
    // Height div 2 - 5. Anything else is dropped without a word.
    void SetBtnFrameSize(int size);
    TColor TxtHiliteClr() const { return txtHiliteClr_; }
    void SetTxtHiliteClr(TColor color);
    TColor TxtShadowClr() const { return txtShadowClr_; }
    void SetTxtShadowClr(TColor color);
    TColor BeginColor() const { return beginColor_; }
    void SetBeginColor(TColor color);
    TColor EndColor() const { return endColor_; }
    void SetEndColor(TColor color);
    bool SwapColors() const { return swapColors_; }
    void SetSwapColors(bool swap);
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool show);
    TGradientStyle GradientStyle() const { return gradientStyle_; }
    void SetGradientStyle(TGradientStyle style);
    TTextStyle TextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle style);
    TShadeType TextShadeType() const { return textShadeType_; }
    void SetTextShadeType(TShadeType shade);
    TPreset Presets() const { return presets_; }
    // Applies a colour scheme, but only while the button is being designed.
    void SetPresets(TPreset preset);
    TJustification Justification() const { return justification_; }
    void SetJustification(TJustification justification);
    QMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(QMenu* menu);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    bool TabStop() const;
    void SetTabStop(bool tabStop);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    // Design mode: set by the form designer on the buttons it edits. It activates
    // Presets and leaves out the focus rectangle.
    bool Designing() const { return designing_; }
    void SetDesigning(bool designing);

    // A character typed in the dialog and not used by its focused control. Returns true
    // when it is this button's accelerator and the button clicked.
    bool OfferAccelerator(const QString& character);

    bool ButtonUp() const { return buttonUp_; }
    bool PressPending() const { return pressPending_; }
    bool ReleaseDone() const { return releaseDone_; }
    bool MenuOpen() const { return menuOpen_; }
    int CaptionShift() const { return captionShift_; }
    QString DisplayCaption() const { return displayCaption_; }
    const QImage& FaceBitmap() const { return faceBitmap_; }

Q_SIGNALS:
    void OnClick();
    // The presses and releases the button makes up itself (space bar, pointer leaving or
    // coming back while held) carry the left button, only the left button held, no
    // modifier keys and the position (0, 0).
    void OnMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void OnMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void OnMouseEnter();
    void OnMouseLeave();
    // A colour scheme was applied: every look property may have changed at once.
    // `replacedFont` is the font the button had before the scheme.
    void PresetsApplied(TGradBtn::TPreset preset, const QFont& replacedFont);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PressSteps(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void ReleaseSteps(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void ClickSteps();
    void EnterSteps();
    void LeaveSteps();
    void PressWithLeftButton();
    void ReleaseWithLeftButton();
    // Returns whether the pointer is over the button once the menu has closed.
    bool OpenDropdownMenu();
    void PointerMovedTo(const QPoint& position);
    void PointerCrossedEdge(bool inside);
    void ExchangeColors();
    // Screen readers hear of the pressed state changing.
    void SetButtonUp(bool up);
    void ApplyScheme(const ColourScheme& scheme);
    void SetColorAndRepaint(TColor& field, TColor color);
    void DropdownMenuDestroyed(QObject* menu);

    TColor disabledColor_;
    TColor btnHiliteClr_;
    TColor btnShadowClr_;
    int btnFrameSize_;
    TColor txtHiliteClr_;
    TColor txtShadowClr_;
    TColor beginColor_;
    TColor endColor_;
    TColor fontColor_ = clBlack;
    bool swapColors_ = false;
    bool showFocus_ = true;
    TGradientStyle gradientStyle_ = gsVertCenter;
    TTextStyle textStyle_ = tsRaised;
    TShadeType textShadeType_ = stLight;
    TPreset presets_ = None;
    TJustification justification_ = jCenter;
    QMenu* dropdownMenu_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QString caption_;
    bool designing_ = false;

    bool buttonUp_ = true;
    bool pressPending_ = false;
    bool releaseDone_ = false;
    bool menuOpen_ = false;
    int captionShift_ = 0;
    QImage faceBitmap_;
    QString displayCaption_;

    // What the window system gives a control and Qt leaves to the widget: the mark of a
    // left press still held, the mouse capture that press took, whether the click after
    // it is still owed, and whether the pointer is over the button.
    bool leftButtonDown_ = false;
    bool mouseCaptured_ = false;
    bool clickOwed_ = false;
    bool pointerInside_ = false;
    // While the drop-down menu is up, Qt's leave and enter events come from the menu's
    // grab, not from the pointer crossing the button's edge.
    bool showingMenu_ = false;
};

// The button that every dialog of the program carries: hand pointer, pale-yellow flat
// face, plain black caption in MS Sans Serif 8, a tab stop.
TGradBtn* CreateDialogButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                             int height);
