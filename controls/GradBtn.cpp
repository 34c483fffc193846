/*
 * Turns raw mouse, key and pointer-crossing events into press, release and click steps that flip
 * the up/down state, exchange the gradient colours and emit the signals. Real presses, the space
 * bar, a held pointer crossing the edge and the drop-down menu all meet in PressSteps and
 * ReleaseSteps. A mouse click runs ClickSteps before ReleaseSteps, the space bar the other way
 * round, and pressPending_ and releaseDone_ keep the button from being released twice. Signal
 * handlers and menus can delete the button, so steps that go on after one often watch a QPointer
 * first. Painting copies the fields into a FaceLook and draws the image that PaintFace makes.
 */
#include "GradBtn.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <utility>

#include "GradBtnAccessible.h"
#include "GradBtnFace.h"
#include "GradBtnPresets.h"
#include "fonts.h"

namespace {

constexpr int kConstructionWidth = 75;
constexpr int kConstructionHeight = 25;
constexpr TColor kStandardFaceColor = 12386303;

// A new button does not follow the font of its form: every attribute of its own font
// counts as set.
QFont DetachedFont(QFont font)
{
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

}  // namespace

TGradBtn::TGradBtn(QWidget* parent)
    : QWidget(parent),
      disabledColor_(clGrayText),
      btnHiliteClr_(clBtnHighlight),
      btnShadowClr_(clBtnShadow),
      btnFrameSize_(1),
      txtHiliteClr_(clBtnHighlight),
      txtShadowClr_(clBtnShadow),
      beginColor_(clGray),
      endColor_(clSilver)
{
    resize(kConstructionWidth, kConstructionHeight);
    setFont(DetachedFont(Fonts::MsSansSerif8()));
    // The paint handler covers the whole widget with the face image, so Qt need not clear the
    // background first. A face that left pixels unpainted would show stale content there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Right presses and releases belong to the press and release steps; the context
    // menu comes after the release, as the button's own business.
    setContextMenuPolicy(Qt::PreventContextMenu);
    SetTabStop(true);
    InstallGradBtnAccessibility();
}

TGradBtn::~TGradBtn() = default;

// The colour setters share this path. An equal value asks for no repaint, and several changes in a
// row are merged by update() into one later paint.
void TGradBtn::SetColorAndRepaint(TColor& field, TColor color)
{
    if (field == color)
        return;
    field = color;
    update();
}

void TGradBtn::SetDisabledColor(TColor color)
{
    SetColorAndRepaint(disabledColor_, color);
}
void TGradBtn::SetBtnHiliteClr(TColor color)
{
    SetColorAndRepaint(btnHiliteClr_, color);
}
void TGradBtn::SetBtnShadowClr(TColor color)
{
    SetColorAndRepaint(btnShadowClr_, color);
}
void TGradBtn::SetTxtHiliteClr(TColor color)
{
    SetColorAndRepaint(txtHiliteClr_, color);
}
void TGradBtn::SetTxtShadowClr(TColor color)
{
    SetColorAndRepaint(txtShadowClr_, color);
}
void TGradBtn::SetBeginColor(TColor color)
{
    SetColorAndRepaint(beginColor_, color);
}
void TGradBtn::SetEndColor(TColor color)
{
    SetColorAndRepaint(endColor_, color);
}
void TGradBtn::SetFontColor(TColor color)
{
    SetColorAndRepaint(fontColor_, color);
}

// At the construction size of 75 by 25 the limits are 75 / 2 - 5 = 32 and 25 / 2 - 5 = 7, so 7 is
// the thickest frame accepted. A caller that wants more must enlarge the button first.
void TGradBtn::SetBtnFrameSize(int size)
{
    // The limit is taken from the size at this moment; later resizing does not check
    // the stored value again.
    if (size == btnFrameSize_ || size > width() / 2 - 5 || size > height() / 2 - 5)
        return;
    btnFrameSize_ = size;
    update();
}

// Needs no repaint, because the flag is read only at a press or a release. Change it while the
// button is up: both steps test it, and they must agree for the two colours to return to their
// places.
void TGradBtn::SetSwapColors(bool swap)
{
    swapColors_ = swap;
}

void TGradBtn::SetShowFocus(bool show)
{
    showFocus_ = show;
}

void TGradBtn::SetGradientStyle(TGradientStyle style)
{
    if (style == gradientStyle_)
        return;
    gradientStyle_ = style;
    update();
}

void TGradBtn::SetTextStyle(TTextStyle style)
{
    if (style == textStyle_)
        return;
    textStyle_ = style;
    update();
}

void TGradBtn::SetTextShadeType(TShadeType shade)
{
    if (shade == textShadeType_)
        return;
    textShadeType_ = shade;
    update();
}

void TGradBtn::SetJustification(TJustification justification)
{
    if (justification == justification_)
        return;
    justification_ = justification;
    update();
}

// The button does not own the menu. Qt::UniqueConnection keeps a menu that is set again later from
// being connected twice; it works with member functions but not with lambdas, hence the separate
// slot.
void TGradBtn::SetDropdownMenu(QMenu* menu)
{
    if (menu == dropdownMenu_)
        return;
    dropdownMenu_ = menu;
    if (menu)
        connect(menu, &QObject::destroyed, this, &TGradBtn::DropdownMenuDestroyed, Qt::UniqueConnection);
    update();
}

// A menu that was replaced stays connected, so its end may be reported while another menu is in
// use. The comparison keeps the current one in place.
void TGradBtn::DropdownMenuDestroyed(QObject* menu)
{
    if (menu == dropdownMenu_)
        SetDropdownMenu(nullptr);
}

void TGradBtn::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
    // Screen readers take the button's name from the caption when no accessible name is set, so
    // they must be told that it changed.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

bool TGradBtn::TabStop() const
{
    return focusPolicy() & Qt::TabFocus;
}

void TGradBtn::SetTabStop(bool tabStop)
{
    // A click takes the focus through the press steps, so the policy only decides
    // whether Tab stops here.
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void TGradBtn::SetPopupMenu(QMenu* menu)
{
    if (menu == popupMenu_)
        return;
    if (popupMenu_)
        disconnect(popupMenu_, &QObject::destroyed, this, nullptr);
    // The lambda below clears the field without asking which menu was destroyed. The old menu must
    // therefore be disconnected first, or its later end would drop the new one.
    popupMenu_ = menu;
    if (menu)
        connect(menu, &QObject::destroyed, this, [this] { popupMenu_ = nullptr; });
}

void TGradBtn::SetPresets(TPreset preset)
{
    // A design aid: while the program runs, a stored scheme is dropped.
    if (!designing_)
        return;
    const std::optional<ColourScheme> scheme = SchemeOf(preset);
    if (!scheme)
        return;
    // Taken before the scheme replaces the font, since the signal must carry the old one. The
    // signal comes last, when the fields, the font and presets_ already agree.
    const QFont replacedFont = font();
    ApplyScheme(*scheme);
    presets_ = preset;
    update();
    Q_EMIT PresetsApplied(preset, replacedFont);
}

void TGradBtn::ApplyScheme(const ColourScheme& scheme)
{
    // Straight into the fields, so that no single setting repaints on its own.
    disabledColor_ = scheme.disabledColor;
    beginColor_ = scheme.beginColor;
    endColor_ = scheme.endColor;
    QFont schemeFont = font();
    schemeFont.setPointSize(scheme.fontPointSize);
    schemeFont.setFamily(scheme.fontName);
    fontColor_ = scheme.fontColor;
    schemeFont.setBold(scheme.fontBold);
    schemeFont.setItalic(false);
    schemeFont.setUnderline(false);
    schemeFont.setStrikeOut(false);
    setFont(DetachedFont(schemeFont));
    gradientStyle_ = scheme.gradientStyle;
    textShadeType_ = scheme.textShadeType;
    textStyle_ = scheme.textStyle;
    // A scheme may leave this setting empty; the button then keeps its own.
    if (scheme.swapColors)
        swapColors_ = *scheme.swapColors;
    txtHiliteClr_ = scheme.txtHiliteClr;
    txtShadowClr_ = scheme.txtShadowClr;
    btnHiliteClr_ = scheme.btnHiliteClr;
    btnShadowClr_ = scheme.btnShadowClr;
}

void TGradBtn::SetDesigning(bool designing)
{
    if (designing == designing_)
        return;
    designing_ = designing;
    update();
}

// Undoes itself when called twice, so a press and its release must each call it once. With gray
// and silver, a press gives silver and gray and the release restores them; until then BeginColor
// and EndColor report the exchanged values.
void TGradBtn::ExchangeColors()
{
    std::swap(beginColor_, endColor_);
}

void TGradBtn::SetButtonUp(bool up)
{
    if (up == buttonUp_)
        return;
    // Set before the event goes out, because a reader that reacts to it asks ButtonUp for the new
    // state. The flag in the event says which state changed, not its value.
    buttonUp_ = up;
    QAccessible::State pressed;
    pressed.pressed = true;
    QAccessibleStateChangeEvent changed(this, pressed);
    QAccessible::updateAccessibility(&changed);
}

void TGradBtn::PressSteps(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)
{
    Q_EMIT OnMouseDown(button, buttons, modifiers, x, y);
    pressPending_ = true;
    // A press on a button that is already down is signalled but changes nothing more; a second
    // exchange would put the colours back while the button is still held.
    if (!buttonUp_)
        return;
    const bool left = button == Qt::LeftButton;
    if (left)
        SetButtonUp(false);
    // Any mouse button's press takes the focus, but only the left one lowers the face, exchanges
    // the colours or opens the menu.
    setFocus(Qt::MouseFocusReason);
    if (left && swapColors_)
        ExchangeColors();
    update();
    // menuOpen_ outlasts the menu until the raised face is painted. A press that arrives before
    // then, such as the one that closed the menu, does not open it again.
    if (menuOpen_ || !dropdownMenu_ || !left)
        return;
    QPointer<TGradBtn> alive(this);
    const bool insideAfterMenu = OpenDropdownMenu();
    if (!alive)
        return;
    // The press ends here without ClickSteps, so opening the menu emits OnMouseDown and OnMouseUp
    // but no OnClick.
    ReleaseSteps(button, buttons, modifiers, x, y);
    if (!alive)
        return;
    // The menu took the real release: later pointer movements must not press the
    // button again, and no click is owed.
    leftButtonDown_ = false;
    mouseCaptured_ = false;
    clickOwed_ = false;
    PointerCrossedEdge(insideAfterMenu);
}

bool TGradBtn::OpenDropdownMenu()
{
    const QPoint corner = mapToGlobal(QPoint(0, height()));
    menuOpen_ = true;
    // Set before the menu runs, so that its handlers can find the button that opened it, even when
    // several buttons share one menu.
    dropdownMenu_->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
    const bool insideBefore = pointerInside_;
    showingMenu_ = true;
    QPointer<TGradBtn> alive(this);
    // Showing returns when the menu has closed; a chosen item's action is the menu's
    // business, not the button's.
    dropdownMenu_->exec(corner);
    // The menu's event loop may have deleted the button, so no member may be touched. The caller
    // makes the same test and ignores this result.
    if (!alive)
        return false;
    showingMenu_ = false;
    // Gives back the position recorded during the menu but restores the one from before it. If the
    // pointer was inside and ended outside, the caller gets false while the field is true again,
    // and PointerCrossedEdge then reports exactly one leave.
    return std::exchange(pointerInside_, insideBefore);
}

void TGradBtn::ReleaseSteps(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)
{
    Q_EMIT OnMouseUp(button, buttons, modifiers, x, y);
    pressPending_ = false;
    // ClickSteps has already raised the button for this release, so only the signal was still due.
    // Clearing the mark lets the next release work normally.
    if (releaseDone_) {
        releaseDone_ = false;
        return;
    }
    if (!buttonUp_) {
        if (swapColors_)
            ExchangeColors();
        SetButtonUp(true);
        update();
    }
}

void TGradBtn::ClickSteps()
{
    // True for a mouse click, whose release has not run yet. A space bar click has had its release
    // and an accelerator usually had no press, so both go straight to the signal.
    if (pressPending_) {
        pressPending_ = false;
        releaseDone_ = true;
        if (!buttonUp_ && swapColors_)
            ExchangeColors();
        SetButtonUp(true);
        update();
        // The released face goes on screen before the handler runs. Any other waiting
        // input is handled here too; ReleaseDone keeps the release that follows from
        // releasing the button a second time.
        QPointer<TGradBtn> alive(this);
        QCoreApplication::processEvents();
        if (!alive)
            return;
    }
    Q_EMIT OnClick();
}

void TGradBtn::PressWithLeftButton()
{
    PressSteps(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 0, 0);
}

void TGradBtn::ReleaseWithLeftButton()
{
    ReleaseSteps(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 0, 0);
}

void TGradBtn::EnterSteps()
{
    pointerInside_ = true;
    QPointer<TGradBtn> alive(this);
    // The pointer came back with the left button still held, so the button goes down again. The
    // inside mark is set first, so handlers already see the new position.
    if (leftButtonDown_)
        PressWithLeftButton();
    if (alive)
        Q_EMIT OnMouseEnter();
}

void TGradBtn::LeaveSteps()
{
    pointerInside_ = false;
    QPointer<TGradBtn> alive(this);
    // Dragging off a held button raises it, while clickOwed_ stays set. Coming back and releasing
    // there still clicks; releasing outside emits a second OnMouseUp and no click.
    if (leftButtonDown_)
        ReleaseWithLeftButton();
    if (alive)
        Q_EMIT OnMouseLeave();
}

// Acts only on a change, so an enter event followed by moves inside the button reports one entry.
void TGradBtn::PointerCrossedEdge(bool inside)
{
    if (inside && !pointerInside_)
        EnterSteps();
    else if (!inside && pointerInside_)
        LeaveSteps();
}

void TGradBtn::PointerMovedTo(const QPoint& position)
{
    PointerCrossedEdge(rect().contains(position));
}

void TGradBtn::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    QPointer<TGradBtn> alive(this);
    // A press can arrive without an enter event before it. This must precede setting
    // leftButtonDown_, or EnterSteps would add a press of its own to the real one.
    if (!pointerInside_)
        EnterSteps();
    if (!alive)
        return;
    if (event->button() == Qt::LeftButton) {
        leftButtonDown_ = true;
        mouseCaptured_ = true;
        clickOwed_ = true;
    }
    PressSteps(event->button(), event->buttons(), event->modifiers(), position.x(), position.y());
}

void TGradBtn::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click presses the button but owes no click.
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        leftButtonDown_ = true;
        mouseCaptured_ = true;
    }
    // The first release used up clickOwed_, so a double click gives two OnMouseDown, two OnMouseUp
    // and one OnClick.
    PressSteps(event->button(), event->buttons(), event->modifiers(), position.x(), position.y());
}

void TGradBtn::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const bool over = rect().contains(position);
    const bool left = event->button() == Qt::LeftButton;
    // Qt hands every release to the widget that took the press; without the capture of
    // a left press, a release away from the button is not the button's.
    if (!left && !mouseCaptured_ && !over)
        return;
    QPointer<TGradBtn> alive(this);
    // The marks are cleared before the click handler runs, since it may open a modal dialog and
    // pointer events during it must not find the button still held. The click is used up even when
    // the release falls outside.
    if (left) {
        leftButtonDown_ = false;
        mouseCaptured_ = false;
        if (std::exchange(clickOwed_, false) && over) {
            ClickSteps();
            if (!alive)
                return;
        }
    }
    ReleaseSteps(event->button(), event->buttons(), event->modifiers(), position.x(), position.y());
    if (alive && event->button() == Qt::RightButton && popupMenu_ && over) {
        popupMenu_->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
        // Unlike exec, popup returns at once, so nothing after it has to allow for a deleted
        // button.
        popupMenu_->popup(event->globalPosition().toPoint());
    }
}

void TGradBtn::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held Qt sends no enter or leave events; the pointer crossing
    // the edge shows only in the positions of the moves.
    PointerMovedTo(event->position().toPoint());
}

void TGradBtn::enterEvent(QEnterEvent*)
{
    if (showingMenu_)
        pointerInside_ = true;
    else
        PointerCrossedEdge(true);
}

void TGradBtn::leaveEvent(QEvent*)
{
    if (showingMenu_)
        pointerInside_ = false;
    else
        PointerCrossedEdge(false);
}

void TGradBtn::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        // Enter, Escape and every other key are the dialog's.
        event->ignore();
        return;
    }
    // Auto-repeat comes through here too: it repeats OnMouseDown while the button simply stays
    // down.
    PressWithLeftButton();
}

void TGradBtn::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        event->ignore();
        return;
    }
    // Auto-repeat sends releases between the repeated presses; only the real one counts.
    if (event->isAutoRepeat() || !pressPending_)
        return;
    // The release goes first, so ClickSteps finds no pending press and only emits OnClick. If the
    // press opened the drop-down menu, its release is already done and the test above has
    // returned.
    QPointer<TGradBtn> alive(this);
    ReleaseWithLeftButton();
    if (alive)
        ClickSteps();
}

void TGradBtn::focusInEvent(QFocusEvent*)
{
    if (!designing_)
        update();
}

void TGradBtn::focusOutEvent(QFocusEvent*)
{
    if (!designing_)
        update();
}

bool TGradBtn::OfferAccelerator(const QString& character)
{
    // The first ampersand marks the accelerator: in "E&xit" it is at 1, so x or X clicks. A
    // caption without one, or with its first one at the very end, has none.
    const qsizetype mark = caption_.indexOf(QLatin1Char('&'));
    if (mark < 0 || mark == caption_.size() - 1)
        return false;
    // A character outside the basic plane takes two UTF-16 units, and comparing only the first
    // would never match it.
    const qsizetype length = caption_.at(mark + 1).isHighSurrogate() && mark + 2 < caption_.size() ? 2 : 1;
    const QString accelerator = caption_.mid(mark + 1, length);
    const QLocale locale;
    if (locale.toLower(accelerator) != locale.toLower(character) || !isEnabled())
        return false;
    // The handler may delete the button, so nothing after this reads a member.
    ClickSteps();
    return true;
}

void TGradBtn::paintEvent(QPaintEvent*)
{
    FaceLook look;
    look.size = size();
    look.beginColor = beginColor_;
    look.endColor = endColor_;
    look.gradientStyle = gradientStyle_;
    look.hasDropdown = dropdownMenu_ != nullptr;
    look.buttonUp = buttonUp_;
    look.frameSize = btnFrameSize_;
    look.btnHiliteClr = btnHiliteClr_;
    look.btnShadowClr = btnShadowClr_;
    look.txtHiliteClr = txtHiliteClr_;
    look.txtShadowClr = txtShadowClr_;
    look.disabledColor = disabledColor_;
    look.fontColor = fontColor_;
    look.caption = caption_;
    look.font = font();
    look.enabled = isEnabled();
    look.textStyle = textStyle_;
    look.textShadeType = textShadeType_;
    look.justification = justification_;
    look.drawFocusRect = !designing_ && showFocus_ && hasFocus();
    look.palette = palette();
    look.devicePixelRatio = devicePixelRatio();
    const FaceOutcome outcome = PaintFace(faceBitmap_, look);
    // Caption and shift are kept as drawn, so their getters describe the last paint and may lag
    // behind a setter.
    displayCaption_ = outcome.displayCaption;
    captionShift_ = outcome.captionShift;
    QPainter(this).drawImage(0, 0, faceBitmap_);
    // Painting the raised face ends the time in which a press cannot reopen the menu.
    if (buttonUp_)
        menuOpen_ = false;
}

TGradBtn* CreateDialogButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                             int height)
{
    // The parent deletes the button; without a parent the caller must.
    auto* button = new TGradBtn(parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    button->setCursor(Qt::PointingHandCursor);
    button->SetDisabledColor(clSilver);
    button->SetBeginColor(kStandardFaceColor);
    button->SetEndColor(clNavy);
    button->SetSwapColors(false);
    button->SetGradientStyle(TGradBtn::gsNone);
    button->SetTextStyle(TGradBtn::tsNormal);
    button->setFont(DetachedFont(Fonts::MsSansSerif8()));
    button->SetFontColor(clBlack);
    button->SetTabStop(true);
    button->SetCaption(caption);
    return button;
}
