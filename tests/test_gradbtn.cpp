/*
 * Checks a TGradBtn from outside, through its getters, its signals, the paints it receives and a
 * corner pixel of its face. Tests of construction and setters build their own buttons, while the
 * input tests share a fixture that shows a host window, places the button in it and turns the
 * button's signals into a list of short strings. Comparing that list with an expected one checks
 * the order of signals as well as their number. Painting and queued input need the event loop, so
 * tests process events before they count paints or read the face.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GradBtn.h"
#include "event_loop_idle.h"

namespace {

// Buttons other than left and right share the name M, so a log entry cannot tell the middle button
// from an extra one.
std::string ButtonName(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return "L";
    case Qt::RightButton:
        return "R";
    default:
        return "M";
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Public so that a test can set it back to 0 once the paints caused by showing the window are
    // over.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not stop the painting.
        return false;
    }
};

// Stands for OnKeyDown and OnKeyUp: records the keys and, when asked, swallows the key
// as a handler that sets it to 0 would.
class KeyRecorder : public QObject {
public:
    // Keeps a reference, so the vector must outlive the recorder. Passing the fixture's log_ puts
    // key entries and signal entries into one sequence.
    explicit KeyRecorder(std::vector<std::string>& log) : log_(log) {}
    bool swallowSpaceDown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A repeated release is left out of the log but still reaches the widget. Repeated presses
        // are logged, so a held key gives several KeyDown entries and one KeyUp.
        if (key->isAutoRepeat() && event->type() == QEvent::KeyRelease)
            return false;
        log_.push_back(event->type() == QEvent::KeyPress ? "KeyDown" : "KeyUp");
        // The key is logged before it is swallowed. The release of the space bar is let through
        // even when its press was not.
        return swallowSpaceDown && event->type() == QEvent::KeyPress && key->key() == Qt::Key_Space;
    }

private:
    std::vector<std::string>& log_;
};

class GradBtnTest : public ::testing::Test {
protected:
    // Signals are connected before the pointer is moved, and the log is cleared last, so entries
    // caused by the setup itself never show up in a test.
    void SetUp() override
    {
        host_ = std::make_unique<QWidget>();
        host_->resize(300, 200);
        // The host owns both children through Qt's parent link; button_ and other_ are plain
        // pointers that must not be deleted here.
        button_ = new TGradBtn(host_.get());
        button_->move(100, 80);
        button_->resize(65, 23);
        button_->SetCaption(QStringLiteral("OK"));
        other_ = new QWidget(host_.get());
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(10, 10, 20, 20);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        host_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        // Focus starts on the other widget, so a test can see the button gain it from a press or a
        // setFocus call.
        other_->setFocus();
        Connect();
        // The pointer starts over the host, off the button.
        MoveTo(QPoint(-50, -50));
        log_.clear();
    }

    void TearDown() override
    {
        // Destroying the host deletes the button with it, so the pointer is dropped first.
        button_ = nullptr;
        host_.reset();
    }

    // Writes entries such as "Down L 30,10": the signal, the button's letter and the position in
    // the button's own coordinates.
    void Connect()
    {
        QObject::connect(button_, &TGradBtn::OnMouseDown,
                         [this](Qt::MouseButton b, Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
                             log_.push_back("Down " + ButtonName(b) + " " + std::to_string(x) + "," + std::to_string(y));
                         });
        QObject::connect(button_, &TGradBtn::OnMouseUp,
                         [this](Qt::MouseButton b, Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
                             // The suffix notes whether the button was still down while the
                             // handler ran. "Up L 30,10" means it had already been let up, and "Up
                             // L 120,10 pressed" means that happens after the signal or not at
                             // all.
                             log_.push_back("Up " + ButtonName(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                                            (button_->ButtonUp() ? "" : " pressed"));
                         });
        QObject::connect(button_, &TGradBtn::OnClick, [this] {
            // The face on screen when the handler runs.
            releasedFaceAtClick_ = button_->FaceBitmap().pixel(0, 0) == QColor(Qt::red).rgb();
            log_.push_back("Click");
        });
        QObject::connect(button_, &TGradBtn::OnMouseEnter, [this] { log_.push_back("Enter"); });
        QObject::connect(button_, &TGradBtn::OnMouseLeave, [this] { log_.push_back("Leave"); });
        // The corner pixel takes the highlight colour on a released face and the shadow colour on
        // a pressed one. Plain red and blue make the two faces easy to tell apart by that one
        // pixel.
        button_->SetBtnHiliteClr(clRed);
        button_->SetBtnShadowClr(clBlue);
    }

    // Mouse input goes through the window system's path, as a user's would.
    QPoint InWindow(QPoint onButton) const { return button_->mapTo(host_.get(), onButton); }
    // Positions are given relative to the button and translated to the host. With the button at
    // (100, 80), (30, 10) becomes (130, 90), and (-50, -50) becomes (50, 30), which is in the host
    // but over neither child.
    void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(host_->windowHandle(), b, {}, InWindow(at));
    }
    void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(host_->windowHandle(), b, {}, InWindow(at));
    }
    void MoveTo(QPoint at) { QTest::mouseMove(host_->windowHandle(), InWindow(at)); }
    void Settle() { QCoreApplication::processEvents(); }
    // Runs pending events first, since a changed state reaches the face bitmap with a paint. As a
    // side effect it also delivers other queued events, so where it is called matters to the log.
    bool ShowsPressedFace()
    {
        Settle();
        return button_->FaceBitmap().pixel(0, 0) == QColor(Qt::blue).rgb();
    }

    std::unique_ptr<QWidget> host_;
    TGradBtn* button_ = nullptr;
    QWidget* other_ = nullptr;
    std::vector<std::string> log_;
    bool releasedFaceAtClick_ = false;
    const QPoint inside_{30, 10};
    // Past the button's width of 65 but still within the host, at (220, 90), so the pointer leaves
    // the button without leaving the window.
    const QPoint outside_{120, 10};
};

using Log = std::vector<std::string>;

TEST(GradBtnConstruction, HasTheConstructionValues)
{
    TGradBtn button;
    EXPECT_EQ(button.DisabledColor(), clGrayText);
    EXPECT_EQ(button.BtnHiliteClr(), clBtnHighlight);
    EXPECT_EQ(button.BtnShadowClr(), clBtnShadow);
    EXPECT_EQ(button.BtnFrameSize(), 1);
    EXPECT_EQ(button.TxtHiliteClr(), clBtnHighlight);
    EXPECT_EQ(button.TxtShadowClr(), clBtnShadow);
    EXPECT_EQ(button.BeginColor(), clGray);
    EXPECT_EQ(button.EndColor(), clSilver);
    EXPECT_FALSE(button.SwapColors());
    EXPECT_TRUE(button.ShowFocus());
    EXPECT_EQ(button.GradientStyle(), TGradBtn::gsVertCenter);
    EXPECT_EQ(button.TextStyle(), TGradBtn::tsRaised);
    EXPECT_EQ(button.TextShadeType(), TGradBtn::stLight);
    EXPECT_EQ(button.Presets(), TGradBtn::None);
    EXPECT_EQ(button.Justification(), TGradBtn::jCenter);
    EXPECT_EQ(button.DropdownMenu(), nullptr);
    EXPECT_EQ(button.FontColor(), clBlack);
    EXPECT_TRUE(button.TabStop());
    EXPECT_EQ(button.size(), QSize(75, 25));
    EXPECT_TRUE(button.ButtonUp());
    EXPECT_FALSE(button.PressPending());
    EXPECT_FALSE(button.ReleaseDone());
    EXPECT_FALSE(button.MenuOpen());
    EXPECT_EQ(button.CaptionShift(), 0);
    EXPECT_TRUE(button.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(GradBtnConstruction, ColourValuesAndEnumerationsKeepTheirEncoding)
{
    // Colours hold red in the lowest byte, then green, then blue. Maroon, a dark red, is therefore
    // 0x000080 and navy 0x800000.
    EXPECT_EQ(clMaroon, 0x000080u);
    EXPECT_EQ(clNavy, 0x800000u);
    EXPECT_EQ(clAqua, 0xFFFF00u);
    // System colours have the top bit set and an index in the low bits, here 0x10, so they cannot
    // be mistaken for a plain colour value.
    EXPECT_EQ(clBtnShadow, 0x80000010u);
    EXPECT_EQ(clGrayText, 0x80000011u);
    EXPECT_EQ(clBtnHighlight, 0x80000014u);
    // 12386303 is 0xBCFFFF: the low byte 0xFF is red, the middle 0xFF green and the high 0xBC, or
    // 188, blue.
    EXPECT_EQ(RedOf(12386303), 255);
    EXPECT_EQ(GreenOf(12386303), 255);
    EXPECT_EQ(BlueOf(12386303), 188);
    EXPECT_EQ(TGradBtn::gsNone, 6);
    EXPECT_EQ(TGradBtn::gsHorizCenter, 5);
    EXPECT_EQ(TGradBtn::tsInset, 2);
    EXPECT_EQ(TGradBtn::stHeavy, 1);
    EXPECT_EQ(TGradBtn::BrassedOff, 5);
    EXPECT_EQ(TGradBtn::jRight, 2);
    // indexOfProperty gives -1 for an unknown name. The setter tests go through these names too,
    // so renaming a property breaks more than this check.
    const QMetaObject& meta = TGradBtn::staticMetaObject;
    for (const char* name : {"DisabledColor", "BtnHiliteClr", "BtnShadowClr", "BtnFrameSize", "TxtHiliteClr", "TxtShadowClr",
                             "BeginColor", "EndColor", "SwapColors", "ShowFocus", "GradientStyle", "TextStyle",
                             "TextShadeType", "Presets", "Justification", "DropdownMenu", "Caption"})
        EXPECT_GE(meta.indexOfProperty(name), 0) << name;
}

TEST(GradBtnConstruction, SystemColoursResolveThroughThePalette)
{
    QPalette palette;
    // Every role gets a different colour, so a system colour resolved through the wrong role or
    // colour group fails the comparison.
    palette.setColor(QPalette::Active, QPalette::Light, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(7, 8, 9));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(10, 11, 12));
    EXPECT_EQ(ResolveColor(clBtnHighlight, palette), QColor(1, 2, 3));
    EXPECT_EQ(ResolveColor(clBtnShadow, palette), QColor(4, 5, 6));
    EXPECT_EQ(ResolveColor(clGrayText, palette), QColor(7, 8, 9));
    EXPECT_EQ(ResolveColor(clBtnFace, palette), QColor(10, 11, 12));
    EXPECT_EQ(ResolveColor(12386303, palette), QColor(255, 255, 188));
    // An index with no palette role behind it falls back to black.
    EXPECT_EQ(ResolveColor(kSystemColorFlag | 200, palette), QColor(Qt::black));
}

TEST(GradBtnConstruction, DoesNotFollowTheFontOfItsForm)
{
    QWidget form;
    QFont large(QStringLiteral("Liberation Serif"));
    large.setPixelSize(30);
    large.setItalic(true);
    form.setFont(large);
    // The form has its font before the button is created, which covers inheritance at
    // construction. The second setFont below covers a change passed down later. In both cases the
    // button keeps its own 11 pixel font.
    auto* button = new TGradBtn(&form);
    EXPECT_EQ(button->font().pixelSize(), 11);
    EXPECT_FALSE(button->font().italic());
    form.setFont(QFont(QStringLiteral("Liberation Mono"), 20));
    EXPECT_EQ(button->font().pixelSize(), 11);
}

TEST(GradBtnSetters, RepaintOnlyWhenTheValueChanges)
{
    struct Case {
        const char* property;
        QVariant value;
        // False for SwapColors and ShowFocus: their value is stored, but setting it does not ask
        // for a paint.
        bool repaints;
    };
    const std::vector<Case> cases = {
        {"DisabledColor", QVariant::fromValue<TColor>(clRed), true},
        {"BtnHiliteClr", QVariant::fromValue<TColor>(clRed), true},
        {"BtnShadowClr", QVariant::fromValue<TColor>(clRed), true},
        {"BtnFrameSize", 3, true},
        {"TxtHiliteClr", QVariant::fromValue<TColor>(clRed), true},
        {"TxtShadowClr", QVariant::fromValue<TColor>(clRed), true},
        {"BeginColor", QVariant::fromValue<TColor>(clRed), true},
        {"EndColor", QVariant::fromValue<TColor>(clRed), true},
        {"SwapColors", true, false},
        {"ShowFocus", false, false},
        {"GradientStyle", QVariant::fromValue(TGradBtn::gsElliptic), true},
        {"TextStyle", QVariant::fromValue(TGradBtn::tsInset), true},
        {"TextShadeType", QVariant::fromValue(TGradBtn::stHeavy), true},
        {"Justification", QVariant::fromValue(TGradBtn::jLeft), true},
        {"Caption", QStringLiteral("&Sim"), true},
        {"FontColor", QVariant::fromValue<TColor>(clRed), true},
        {"enabled", false, true},
        {"font", QFont(QStringLiteral("Liberation Serif"), 12), true},
    };
    for (const Case& c : cases) {
        // A new host and button for each case, so every property starts from its construction
        // value and the listed value is a real change.
        QWidget host;
        auto* button = new TGradBtn(&host);
        PaintCounter counter;
        button->installEventFilter(&counter);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
        // Drops the paints that came from showing the window, so the count below belongs to the
        // setter alone.
        counter.paints = 0;
        // setProperty returns true only for a declared property that accepts the value, so a
        // misspelt name in the table stops the test here.
        ASSERT_TRUE(button->setProperty(c.property, c.value)) << c.property;
        QCoreApplication::processEvents();
        EXPECT_EQ(button->property(c.property), c.value) << c.property;
        EXPECT_EQ(counter.paints, c.repaints ? 1 : 0) << c.property;
        counter.paints = 0;
        // Setting the same value a second time must leave the button alone, with no paint at all.
        button->setProperty(c.property, c.value);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << c.property << " set again to the same value";
    }
}

TEST(GradBtnSetters, SeveralChangesInARowGiveOnePaint)
{
    QWidget host;
    auto* button = new TGradBtn(&host);
    PaintCounter counter;
    button->installEventFilter(&counter);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    counter.paints = 0;
    // Qt merges update requests made before the event loop runs. Four changes therefore end in one
    // paint, which would not hold if a setter painted at once.
    button->SetBeginColor(clRed);
    button->SetEndColor(clLime);
    button->SetCaption(QStringLiteral("x"));
    button->setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

TEST(GradBtnSetters, FrameSizeMustFitTheSizeAtTheMomentOfSetting)
{
    struct Case {
        QSize size;
        int value;
        bool taken;
    };
    // The values fit one rule: twice the frame size plus 10 must not exceed the smaller side. For
    // 65x23, 6 gives 22 and is taken, while 7 gives 24 and is refused. For 0x0 the limit is -5, so
    // negative sizes are valid input. A refused value leaves the construction value of 1.
    const std::vector<Case> cases = {
        {{65, 23}, 6, true}, {{65, 23}, 7, false}, {{75, 25}, 7, true},   {{75, 25}, 8, false},
        {{75, 25}, 0, true}, {{75, 25}, -4, true}, {{200, 25}, 8, false}, {{25, 200}, 8, false},
        {{10, 10}, 0, true}, {{10, 10}, 1, false}, {{0, 0}, -5, true},    {{0, 0}, -4, false},
    };
    for (const Case& c : cases) {
        TGradBtn button;
        button.resize(c.size);
        button.SetBtnFrameSize(c.value);
        EXPECT_EQ(button.BtnFrameSize(), c.taken ? c.value : 1) << c.size.width() << "x" << c.size.height() << " " << c.value;
    }
    TGradBtn button;
    button.SetBtnFrameSize(7);
    // At 20x20 the limit would be 5, yet the stored 7 stays.
    button.resize(20, 20);
    EXPECT_EQ(button.BtnFrameSize(), 7) << "a later resize does not check the stored value again";
}

TEST(GradBtnSetters, PresetsDoNothingWhileTheProgramRuns)
{
    QWidget host;
    auto* button = new TGradBtn(&host);
    PaintCounter counter;
    button->installEventFilter(&counter);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    counter.paints = 0;
    const QFont font = button->font();
    // Tried through the setter and through the property, since both must leave the colours, style
    // and font as they were and ask for no paint.
    button->SetPresets(TGradBtn::GoldCoast);
    button->setProperty("Presets", QVariant::fromValue(TGradBtn::BrassedOff));
    QCoreApplication::processEvents();
    EXPECT_EQ(button->Presets(), TGradBtn::None);
    EXPECT_EQ(button->BeginColor(), clGray);
    EXPECT_EQ(button->EndColor(), clSilver);
    EXPECT_EQ(button->DisabledColor(), clGrayText);
    EXPECT_EQ(button->GradientStyle(), TGradBtn::gsVertCenter);
    EXPECT_EQ(button->font(), font);
    EXPECT_EQ(counter.paints, 0);
}

TEST(GradBtnSetters, DestroyingTheDropdownMenuClearsIt)
{
    TGradBtn button;
    auto menu = std::make_unique<QMenu>();
    button.SetDropdownMenu(menu.get());
    EXPECT_EQ(button.DropdownMenu(), menu.get());
    // The button does not own its menu. When the menu is destroyed elsewhere the stored pointer
    // must go back to null, or a later press would use a dead object.
    menu.reset();
    EXPECT_EQ(button.DropdownMenu(), nullptr);
    auto first = std::make_unique<QMenu>();
    auto second = std::make_unique<QMenu>();
    button.SetDropdownMenu(first.get());
    button.SetDropdownMenu(second.get());
    // The end of a replaced menu must be ignored. Clearing the pointer on any menu's destruction
    // would lose the second menu here.
    first.reset();
    EXPECT_EQ(button.DropdownMenu(), second.get()) << "an old menu's end leaves the current one";
}

TEST_F(GradBtnTest, LeftClickInside)
{
    MoveTo(inside_);
    log_.clear();
    Press(inside_);
    EXPECT_TRUE(ShowsPressedFace());
    EXPECT_FALSE(button_->ButtonUp());
    EXPECT_TRUE(button_->hasFocus());
    Release(inside_);
    // On a mouse release OnClick comes before OnMouseUp, and the button is already up by then, so
    // the Up entry has no suffix.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Click", "Up L 30,10"}));
    EXPECT_TRUE(releasedFaceAtClick_) << "the released face is painted before OnClick";
    EXPECT_TRUE(button_->ButtonUp());
    EXPECT_FALSE(button_->PressPending());
    EXPECT_FALSE(button_->ReleaseDone());
}

TEST_F(GradBtnTest, PressInsideReleaseOutside)
{
    // The release reaches the button away from it with no movement in between: the
    // capture of the left press brings it.
    MoveTo(inside_);
    log_.clear();
    // Uses the widget overload, which sends events straight to the button. That is how the release
    // can arrive with a position outside it and no leave in between.
    QTest::mousePress(button_, Qt::LeftButton, {}, inside_);
    QTest::mouseRelease(button_, Qt::LeftButton, {}, outside_);
    // A release outside gives no click. OnMouseUp runs while the button is still down, and the
    // button is let up afterwards.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Up L 120,10 pressed"}));
    EXPECT_TRUE(button_->ButtonUp());
    EXPECT_FALSE(ShowsPressedFace());
}

TEST_F(GradBtnTest, PointerLeavesAndComesBackWhileHeld)
{
    MoveTo(inside_);
    log_.clear();
    Press(inside_);
    MoveTo(outside_);
    EXPECT_FALSE(ShowsPressedFace());
    MoveTo(QPoint(40, 12));
    EXPECT_TRUE(ShowsPressedFace());
    Release(QPoint(40, 12));
    // Leaving while held lets the button up and raises an Up at 0,0 before Leave; coming back
    // raises a Down at 0,0 before Enter. These two carry no real pointer position. The press
    // survives the trip, so releasing inside still clicks.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Up L 0,0 pressed", "Leave", "Down L 0,0", "Enter", "Click", "Up L 40,12"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, DraggingOutOfAHeldButtonLetsItUpWithoutAClick)
{
    MoveTo(inside_);
    log_.clear();
    Press(inside_);
    MoveTo(outside_);
    Release(outside_);
    // The button was already let up by the leave, so the last Up has no suffix and no Click goes
    // with it.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Up L 0,0 pressed", "Leave", "Up L 120,10"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, RightPressTakesTheFocusButDoesNotPress)
{
    // With swapping on, a press would exchange the two colours. BeginColor staying clGray
    // therefore shows that the right button did not press.
    button_->SetSwapColors(true);
    MoveTo(inside_);
    log_.clear();
    PaintCounter counter;
    button_->installEventFilter(&counter);
    Press(inside_, Qt::RightButton);
    Settle();
    EXPECT_TRUE(button_->hasFocus());
    EXPECT_TRUE(button_->ButtonUp());
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(button_->BeginColor(), clGray);
    Release(inside_, Qt::RightButton);
    EXPECT_EQ(log_, (Log{"Down R 30,10", "Up R 30,10"}));
    EXPECT_EQ(button_->BeginColor(), clGray);
    EXPECT_EQ(button_->EndColor(), clSilver);
}

TEST_F(GradBtnTest, RightReleaseShowsThePopupMenu)
{
    QMenu popup;
    popup.addAction(QStringLiteral("Item"));
    button_->SetPopupMenu(&popup);
    MoveTo(inside_);
    Press(inside_, Qt::RightButton);
    EXPECT_FALSE(popup.isVisible()) << "the context menu comes after the release";
    Release(inside_, Qt::RightButton);
    // The popup is visible as soon as Release returns and nothing here closes it earlier, so it is
    // shown without waiting for a choice.
    EXPECT_TRUE(popup.isVisible());
    popup.close();
}

TEST_F(GradBtnTest, DoubleClickClicksOnce)
{
    MoveTo(inside_);
    log_.clear();
    QTest::mouseDClick(host_->windowHandle(), Qt::LeftButton, {}, InWindow(inside_));
    // The second press puts the button down, as the suffix on the last Up shows, but it does not
    // lead to a second Click.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Click", "Up L 30,10", "Down L 30,10", "Up L 30,10 pressed"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, AutoRepeatedSpaceGivesOnePressAndOneClick)
{
    KeyRecorder keys(log_);
    button_->installEventFilter(&keys);
    button_->setFocus();
    QTest::simulateEvent(button_, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    EXPECT_TRUE(ShowsPressedFace());
    for (int i = 0; i < 2; ++i) {
        // As X11 repeats a key: a release and a press, both marked as repeated.
        QTest::simulateEvent(button_, false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QTest::simulateEvent(button_, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    }
    // The repeated releases must not end the press, so it is still waiting for the real one.
    EXPECT_TRUE(button_->PressPending());
    QTest::simulateEvent(button_, false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), false);
    // The filter sees a key before the button does, so KeyDown precedes Down. The first press and
    // its two repeats each raise a Down, but the one real release gives a single Up and Click.
    // Unlike with the mouse, Up comes before Click here.
    EXPECT_EQ(log_, (Log{"KeyDown", "Down L 0,0", "KeyDown", "Down L 0,0", "KeyDown", "Down L 0,0", "KeyUp",
                         "Up L 0,0 pressed", "Click"}));
    EXPECT_FALSE(button_->PressPending());
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, SwallowedSpaceDownKeepsTheButtonUp)
{
    KeyRecorder keys(log_);
    keys.swallowSpaceDown = true;
    button_->installEventFilter(&keys);
    button_->setFocus();
    QTest::keyClick(button_, Qt::Key_Space);
    // The release does reach the button, but with no press before it there is neither Up nor
    // Click.
    EXPECT_EQ(log_, (Log{"KeyDown", "KeyUp"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, EnterAndEscapeDoNothingToTheButton)
{
    std::vector<std::string> hostKeys;
    KeyRecorder hostRecorder(hostKeys);
    // Qt passes a key the widget ignores on to its parent, so recording at the host shows that the
    // button did not consume it.
    host_->installEventFilter(&hostRecorder);
    button_->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(button_, key);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(button_->ButtonUp());
    EXPECT_EQ(std::count(hostKeys.begin(), hostKeys.end(), "KeyDown"), 3) << "the keys go on to the dialog";
}

TEST_F(GradBtnTest, PointerOverTheButtonRaisesEnterAndLeaveOnly)
{
    MoveTo(inside_);
    MoveTo(outside_);
    EXPECT_EQ(log_, (Log{"Enter", "Leave"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, SwappedColoursComeBackAfterEveryMix)
{
    button_->SetSwapColors(true);
    button_->SetBeginColor(clRed);
    button_->SetEndColor(clLime);
    MoveTo(inside_);
    Press(inside_);
    // The getters show the exchange itself, not just the painted result: red and lime trade places
    // while the button is down and return when it is let up.
    EXPECT_EQ(button_->BeginColor(), clLime) << "exchanged while pressed";
    EXPECT_EQ(button_->EndColor(), clRed);
    MoveTo(outside_);
    EXPECT_EQ(button_->BeginColor(), clRed);
    MoveTo(inside_);
    EXPECT_EQ(button_->BeginColor(), clLime);
    Release(inside_);
    // From here on come a double click, a left press during a right one with both released
    // outside, and a space press. An exchange done twice or not undone on one of these paths would
    // leave the colours reversed at the end.
    QTest::mouseDClick(host_->windowHandle(), Qt::LeftButton, {}, InWindow(inside_));
    Press(inside_, Qt::RightButton);
    Press(inside_);
    Release(outside_);
    Release(outside_, Qt::RightButton);
    QTest::keyClick(button_, Qt::Key_Space);
    EXPECT_EQ(button_->BeginColor(), clRed);
    EXPECT_EQ(button_->EndColor(), clLime);
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, APressWaitingWhenTheClickStepsRunIsHandledBeforeOnClick)
{
    // The click steps let waiting input through before OnClick: a second press that
    // waits there presses the button again, and the release of the first click then
    // only clears ReleaseDone, so the held button stays pressed.
    MoveTo(inside_);
    log_.clear();
    QTest::mousePress(button_, Qt::LeftButton, {}, inside_);
    // The timer is queued before the release is sent, so it fires when the click steps process
    // events, which puts the second press inside the handling of the first release.
    QTimer::singleShot(0, button_, [this] { QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(20, 5)); });
    QTest::mouseRelease(button_, Qt::LeftButton, {}, inside_);
    EXPECT_FALSE(button_->ButtonUp());
    EXPECT_FALSE(button_->ReleaseDone());
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(20, 5));
    // The second Down stands before the first Click, and the first Up is marked pressed because
    // the second press is holding the button. The last Up is marked too, yet the button is up once
    // the release returns, so here it is let up after OnMouseUp.
    EXPECT_EQ(log_, (Log{"Down L 30,10", "Down L 20,5", "Click", "Up L 30,10 pressed", "Click", "Up L 20,5 pressed"}));
    EXPECT_TRUE(button_->ButtonUp());
}

TEST_F(GradBtnTest, AcceleratorClicksAnEnabledButton)
{
    struct Case {
        QString caption;
        QString typed;
        bool clicks;
    };
    // The accelerator is the character after the first ampersand, compared without regard to case,
    // also for letters such as Ñ and É. A trailing ampersand gives none. A doubled one is not an
    // escape: "&&Abrir" answers to "&" and not to "a".
    const std::vector<Case> cases = {
        {QStringLiteral("&Abrir"), QStringLiteral("a"), true},  {QStringLiteral("&Abrir"), QStringLiteral("A"), true},
        {QStringLiteral("&Abrir"), QStringLiteral("b"), false}, {QStringLiteral("Ab&rir"), QStringLiteral("R"), true},
        {QStringLiteral("Abrir&"), QStringLiteral("&"), false}, {QStringLiteral("Abrir"), QStringLiteral("a"), false},
        {QStringLiteral("&&Abrir"), QStringLiteral("&"), true}, {QStringLiteral("&&Abrir"), QStringLiteral("a"), false},
        {QStringLiteral("&Ñame"), QStringLiteral("ñ"), true},   {QStringLiteral("&Édito"), QStringLiteral("é"), true},
        {QStringLiteral(""), QStringLiteral("a"), false},
    };
    for (const Case& c : cases) {
        log_.clear();
        button_->SetCaption(c.caption);
        EXPECT_EQ(button_->OfferAccelerator(c.typed), c.clicks) << c.caption.toStdString() << " " << c.typed.toStdString();
        // The return value and the click must agree, so an offer that is refused may not leave a
        // click behind.
        EXPECT_EQ(log_, c.clicks ? Log{"Click"} : Log{}) << c.caption.toStdString();
    }
    button_->SetCaption(QStringLiteral("&Abrir"));
    button_->setEnabled(false);
    log_.clear();
    EXPECT_FALSE(button_->OfferAccelerator(QStringLiteral("a")));
    EXPECT_TRUE(log_.empty()) << "a disabled button ignores its accelerator";
}

TEST_F(GradBtnTest, FocusChangesRepaintUnlessDesigning)
{
    PaintCounter counter;
    button_->installEventFilter(&counter);
    button_->setFocus();
    // Processing events between the two focus changes keeps their paints apart; without it they
    // could merge into one and the count of 2 would fail.
    Settle();
    other_->setFocus();
    Settle();
    EXPECT_EQ(counter.paints, 2);
    button_->SetDesigning(true);
    Settle();
    // Reset after events have been processed, so a paint caused by switching the design state
    // itself is not counted.
    counter.paints = 0;
    button_->setFocus();
    Settle();
    other_->setFocus();
    Settle();
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(GradBtnTest, DisabledButtonGetsNoMouseInput)
{
    button_->setEnabled(false);
    MoveTo(inside_);
    // The pointer crossing the edge still raises OnMouseEnter; presses do nothing.
    log_.clear();
    Press(inside_);
    Release(inside_);
    EXPECT_TRUE(log_.empty());
}

// Adds a dropdown menu to the fixture. A left press that opens the menu does not return until the
// menu is closed, so CloseMenuWhenOpen must be called before the press or the test would hang.
class DropdownTest : public GradBtnTest {
protected:
    void SetUp() override
    {
        GradBtnTest::SetUp();
        // Owned by the fixture, not by the button. The button is destroyed in TearDown and the
        // menu later, with the fixture's members.
        menu_ = std::make_unique<QMenu>();
        menu_->addAction(QStringLiteral("Primeiro"));
        button_->SetDropdownMenu(menu_.get());
        MoveTo(inside_);
        log_.clear();
    }

    // Closes the menu once it is open, noting where it opened and how the button looked.
    void CloseMenuWhenOpen()
    {
        // The timer fires while the press is still waiting on the open menu. Closing the popup is
        // what lets that press return.
        QTimer::singleShot(20, [this] {
            QWidget* popup = QApplication::activePopupWidget();
            // Stays false if no popup is open or if another one is, so a test can also use it to
            // show that the menu did not open.
            menuShown_ = popup == menu_.get();
            if (!popup)
                return;
            menuAt_ = popup->pos();
            // Read before closing, because the button is let up as the menu closes.
            pressedWhileOpen_ = !button_->ButtonUp() && button_->MenuOpen();
            popup->close();
        });
    }

    std::unique_ptr<QMenu> menu_;
    bool menuShown_ = false;
    bool pressedWhileOpen_ = false;
    QPoint menuAt_;
};

TEST_F(DropdownTest, LeftPressOpensTheMenuBelowTheButton)
{
    CloseMenuWhenOpen();
    Press(inside_);
    EXPECT_TRUE(menuShown_);
    // The menu's top left corner meets the button's bottom left corner, at (0, 23) in button
    // coordinates.
    EXPECT_EQ(menuAt_, button_->mapToGlobal(QPoint(0, button_->height())));
    EXPECT_TRUE(pressedWhileOpen_);
    EXPECT_TRUE(button_->ButtonUp()) << "released when the menu closes";
    Release(inside_);
    // MenuOpen is cleared by a paint and not by the release, so events must be processed before it
    // is checked.
    Settle();
    EXPECT_EQ(log_.front(), "Down L 30,10");
    EXPECT_EQ(log_.at(1), "Up L 30,10 pressed");
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "Click"), 0);
    EXPECT_FALSE(button_->MenuOpen()) << "cleared by the released paint";
}

TEST_F(DropdownTest, APressBeforeTheReleasedPaintFindsTheMenuStillOpen)
{
    // Sent straight to the button, so that nothing paints between the two presses.
    auto send = [this](QEvent::Type type, Qt::MouseButtons held) {
        // The event names the left button throughout, while held gives the buttons down after the
        // event: left for a press, none for a release.
        QMouseEvent event(type, inside_, button_->mapToGlobal(inside_), Qt::LeftButton, held, {});
        QCoreApplication::sendEvent(button_, &event);
    };
    CloseMenuWhenOpen();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    ASSERT_TRUE(menuShown_);
    ASSERT_TRUE(button_->MenuOpen());
    // Cleared so that the later check speaks of the second press alone.
    menuShown_ = false;
    // Armed again although no menu is expected: should one open, the timer records and closes it,
    // and the test fails instead of hanging.
    CloseMenuWhenOpen();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // The second press puts the button down but does not open the menu, because MenuOpen is still
    // set from the first.
    EXPECT_FALSE(button_->ButtonUp());
    ASSERT_TRUE(RunEventLoopUntilIdle());
    EXPECT_FALSE(menuShown_);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    Settle();
    EXPECT_FALSE(button_->MenuOpen());
}

TEST_F(DropdownTest, RightPressDoesNotOpenTheMenu)
{
    // A guard as well: a menu opened by the right button would be noted in menuShown_ and closed.
    CloseMenuWhenOpen();
    Press(inside_, Qt::RightButton);
    ASSERT_TRUE(RunEventLoopUntilIdle());
    Release(inside_, Qt::RightButton);
    EXPECT_FALSE(menuShown_);
}

}  // namespace
