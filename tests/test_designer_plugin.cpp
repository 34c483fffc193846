/*
 * Checks the gradient button's Designer plugin from two sides. The fixture loads the plugin itself
 * and drives the widgets it creates through their meta-object properties, comparing them with a
 * table of expected scheme values. The form tests run Qt Designer's form editor inside the
 * process, change properties through a form's cursor, and then look at the property sheet, the
 * saved XML or a second form loaded from that XML. Both sides share one form editor, which is
 * built on first use and kept to the end of the run.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QFont>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QTest>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerIntegration>
#include <QtDesigner/QDesignerPropertyEditorInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <functional>
#include <memory>
#include <vector>

#include "GradBtn.h"
#include "event_loop_idle.h"
#include "qt_printers.h"

namespace {

// One row of expected values. Enumerations are held as key names, so a row does not depend on
// their numbers. Colours have red in the lowest byte: 0x00FFFF is red plus green, which the form
// tests know as clYellow, and 0x800000 is clNavy.
struct Scheme {
    const char* preset;
    TColor disabledColor;
    TColor beginColor;
    TColor endColor;
    int fontSize;
    const char* fontName;
    TColor fontColor;
    bool bold;
    const char* gradientStyle;
    const char* textShadeType;
    const char* textStyle;
    TColor txtHiliteClr;
    TColor txtShadowClr;
    TColor btnHiliteClr;
    TColor btnShadowClr;
};

// Row order counts: AValueBeyondTheSchemesIsDropped takes kSchemes[3] for Aluminum and 6, one past
// the last index, for no scheme. A new or moved row has to be carried over to that test.
const std::vector<Scheme> kSchemes = {
    {"None", 0x808080, 0x800000, 0xFFFF00, 8, "MS Sans Serif", 0x000000, false, "gsVertCenter", "stLight", "tsRaised",
     0x80000014, 0x80000010, 0x80000014, 0x80000010},
    {"GoldCoast", 0x00BBBB, 0x00FFFF, 0x008080, 10, "Arial", 0x00BBBB, true, "gsVertical", "stHeavy", "tsRaised", 0xBFFFFF,
     0x007171, 0xB3FFFF, 0x616161},
    {"LimeBox", 0x008080, 0x000000, 0x00FF00, 8, "Courier", 0x008000, false, "gsRectangle", "stLight", "tsRaised", 0xACFFAC,
     0x004000, 0x80000014, 0x80000010},
    {"Aluminum", 0x808080, 0xCECECE, 0x5F5F5F, 10, "Times New Roman", 0x000000, true, "gsVertical", "stHeavy", "tsInset",
     0x80000014, 0x80000010, 0xFFFFFF, 0x000000},
    {"SunRise", 0x808080, 0x00FFFF, 0x0000FF, 8, "MS Sans Serif", 0x000040, true, "gsHorizontal", "stHeavy", "tsRaised",
     0xCFE7E6, 0x0058B0, 0x80000014, 0x80000010},
    {"BrassedOff", 0x008080, 0xCEFFFF, 0x92C2C2, 9, "Verdana", 0x000080, false, "gsElliptic", "stLight", "tsNormal", 0xEFFFFF,
     0x92C2C2, 0xEFFFFF, 0x92C2C2},
};

TColor ColorProperty(const QObject* button, const char* name)
{
    // An unknown property name gives an invalid variant, and value() then returns a
    // default-constructed TColor instead of failing, so a misspelt name shows up only as a wrong
    // colour.
    return button->property(name).value<TColor>();
}

QString EnumProperty(const QObject* button, const char* name)
{
    // Goes from the number to its key through the property's own enumerator, so a failure prints a
    // name such as gsVertical. A number without a key gives an empty string, which matches no row
    // of kSchemes.
    const QMetaProperty property = button->metaObject()->property(button->metaObject()->indexOfProperty(name));
    return QString::fromLatin1(property.enumerator().valueToKey(button->property(name).toInt()));
}

// Uses EXPECT and not ASSERT, so one run reports each property that differs. Size, family and
// weight are separate in the row but come out of the single font property.
void ExpectScheme(const QObject* button, const Scheme& s)
{
    SCOPED_TRACE(s.preset);
    EXPECT_EQ(EnumProperty(button, "Presets"), QString::fromLatin1(s.preset));
    EXPECT_EQ(ColorProperty(button, "DisabledColor"), s.disabledColor);
    EXPECT_EQ(ColorProperty(button, "BeginColor"), s.beginColor);
    EXPECT_EQ(ColorProperty(button, "EndColor"), s.endColor);
    const QFont font = button->property("font").value<QFont>();
    EXPECT_EQ(font.pointSize(), s.fontSize);
    EXPECT_EQ(font.family(), QString::fromLatin1(s.fontName));
    EXPECT_EQ(ColorProperty(button, "FontColor"), s.fontColor);
    EXPECT_EQ(font.bold(), s.bold);
    EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    EXPECT_EQ(EnumProperty(button, "GradientStyle"), QString::fromLatin1(s.gradientStyle));
    EXPECT_EQ(EnumProperty(button, "TextShadeType"), QString::fromLatin1(s.textShadeType));
    EXPECT_EQ(EnumProperty(button, "TextStyle"), QString::fromLatin1(s.textStyle));
    EXPECT_EQ(ColorProperty(button, "TxtHiliteClr"), s.txtHiliteClr);
    EXPECT_EQ(ColorProperty(button, "TxtShadowClr"), s.txtShadowClr);
    EXPECT_EQ(ColorProperty(button, "BtnHiliteClr"), s.btnHiliteClr);
    EXPECT_EQ(ColorProperty(button, "BtnShadowClr"), s.btnShadowClr);
}

// Qt Designer's own form editor, with its property editor, loading the plugin from the
// build folder as Designer loads it from its plugin path. One for the whole run, as
// Designer has.
QDesignerFormEditorInterface* FormEditor()
{
    // The lambda runs on the first call only, whichever test makes it; later calls return the same
    // pointer. Nothing deletes the editor, so it lasts until the process ends.
    static QDesignerFormEditorInterface* const core = [] {
        // Comes first because Designer works out its plugin folders from the application's library
        // paths; a path added once the editor exists would come too late.
        QCoreApplication::addLibraryPath(QStringLiteral(QUINTAVO_DESIGNER_PLUGIN_PATH));
        QDesignerFormEditorInterface* editor = QDesignerComponents::createFormEditor(nullptr);
        QDesignerComponents::initializeResources();
        editor->setWidgetBox(QDesignerComponents::createWidgetBox(editor, nullptr));
        editor->setPropertyEditor(QDesignerComponents::createPropertyEditor(editor, nullptr));
        editor->setObjectInspector(QDesignerComponents::createObjectInspector(editor, nullptr));
        editor->setActionEditor(QDesignerComponents::createActionEditor(editor, nullptr));
        QDesignerComponents::initializePlugins(editor);
        // Not kept in a variable because the editor, as its parent, owns it.
        new QDesignerIntegration(editor, editor);
        return editor;
    }();
    return core;
}

// A form of Designer's holding one gradient button.
class DesignerForm {
public:
    DesignerForm()
    {
        // The form gets no parent, so this object is its only owner and deletes it. That is also
        // why copying is disabled: two copies would delete the same form.
        form_ = FormEditor()->formWindowManager()->createFormWindow(nullptr);
        FormEditor()->formWindowManager()->setActiveFormWindow(form_);
    }
    ~DesignerForm() { delete form_; }
    DesignerForm(const DesignerForm&) = delete;
    DesignerForm& operator=(const DesignerForm&) = delete;

    bool Load(const QString& contents) { return form_->setContents(contents); }
    QString Save() const { return form_->contents(); }

    // Looks the button up by object name on each call, because Load() replaces the form's widgets
    // and an older pointer would dangle. The result is null until a form with a widget called
    // GradBtn is loaded.
    QWidget* Button() const { return form_->mainContainer()->findChild<QWidget*>(QStringLiteral("GradBtn")); }

    // Sets a property of the button as Designer's property editor does, through the
    // form's undo stack.
    void SetProperty(const char* name, const QVariant& value)
    {
        // Leaves the button as the whole selection. The false keeps the property editor's display
        // from being emptied on the way.
        form_->clearSelection(false);
        form_->selectWidget(Button(), true);
        // A plain QObject::setProperty would change the widget but not the property sheet's
        // changed marks, and Designer saves a property by those marks.
        form_->cursor()->setWidgetProperty(Button(), QString::fromLatin1(name), value);
        // Designer finishes a change from the event loop, as the user goes on.
        EXPECT_TRUE(RunEventLoopUntilIdle());
    }

    // The sheet belongs to the extension manager, so callers must not delete it.
    QDesignerPropertySheetExtension* Sheet() const
    {
        return qt_extension<QDesignerPropertySheetExtension*>(FormEditor()->extensionManager(), Button());
    }

private:
    QDesignerFormWindowInterface* form_;
};

// The inner widget's name has to stay GradBtn, since Button() searches for it. Only its geometry
// is set, so the steps start from a button whose other properties have their defaults.
const QString kFormWithAButton = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ui version=\"4.0\">\n"
    " <class>Form</class>\n"
    " <widget class=\"QWidget\" name=\"Form\">\n"
    "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>\n"
    "  <widget class=\"TGradBtn\" name=\"GradBtn\">\n"
    "   <property name=\"geometry\"><rect><x>10</x><y>10</y><width>75</width><height>25</height></rect></property>\n"
    "  </widget>\n"
    " </widget>\n"
    " <customwidgets><customwidget><class>TGradBtn</class><extends>QWidget</extends>"
    "<header>GradBtn.h</header></customwidget></customwidgets>\n"
    " <resources/>\n"
    " <connections/>\n"
    "</ui>\n");

// Gives each test a loaded and initialized plugin. plugin_ points at the root object of the loaded
// library, so tests use it without deleting it.
class DesignerPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormEditor();
        loader_ = std::make_unique<QPluginLoader>(QStringLiteral(QUINTAVO_DESIGNER_PLUGIN));
        ASSERT_TRUE(loader_->load()) << loader_->errorString().toStdString();
        plugin_ = qobject_cast<QDesignerCustomWidgetInterface*>(loader_->instance());
        ASSERT_NE(plugin_, nullptr);
        // Loaders of the same file share one root object, so from the second test of a run on this
        // reaches an already initialized plugin, and initialize() has to stand being repeated.
        plugin_->initialize(FormEditor());
    }

    std::unique_ptr<QPluginLoader> loader_;
    QDesignerCustomWidgetInterface* plugin_ = nullptr;
};

TEST_F(DesignerPlugin, DescribesTheButton)
{
    EXPECT_TRUE(plugin_->isInitialized());
    EXPECT_EQ(plugin_->name(), QStringLiteral("TGradBtn"));
    EXPECT_EQ(plugin_->includeFile(), QStringLiteral("GradBtn.h"));
    EXPECT_FALSE(plugin_->isContainer());
    EXPECT_FALSE(plugin_->icon().isNull());
    QXmlStreamReader xml(plugin_->domXml());
    bool foundWidget = false;
    // Malformed input makes atEnd() true as well, so the hasError() check after the loop is what
    // tells broken XML from a text read to its end.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget"))
            foundWidget = xml.attributes().value(QLatin1String("class")) == QLatin1String("TGradBtn");
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(foundWidget);
}

TEST_F(DesignerPlugin, CreatesAButtonBeingDesigned)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->metaObject()->className(), "TGradBtn");
    // This sets the button apart from one a running program builds: Presets takes effect here,
    // while TheSameCallOnARunningProgramsButtonChangesNothing shows a directly constructed
    // TGradBtn ignoring it.
    EXPECT_TRUE(button->property("Designing").toBool());
    EXPECT_EQ(button->size(), QSize(75, 25));
}

TEST_F(DesignerPlugin, ItsButtonsReadAsPushButtons)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    // The ampersand marks the shortcut letter, and a screen reader must get the name without it.
    button->setProperty("Caption", QStringLiteral("&Gravar"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Gravar"));
    EXPECT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(DesignerPlugin, EverySchemeSetsItsFifteenProperties)
{
    for (const Scheme& scheme : kSchemes) {
        std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
        // Turned on beforehand so that a scheme's write is visible: after BrassedOff it reads
        // false, after the other five it is still true.
        button->setProperty("SwapColors", true);
        ASSERT_TRUE(button->setProperty("Presets", QString::fromLatin1(scheme.preset)));
        ExpectScheme(button.get(), scheme);
        EXPECT_EQ(button->property("SwapColors").toBool(), QByteArray(scheme.preset) != "BrassedOff")
            << scheme.preset << ": only BrassedOff turns SwapColors off";
        // Frame size, focus mark, alignment and caption are outside every scheme and must keep
        // these values.
        EXPECT_EQ(button->property("BtnFrameSize").toInt(), 1);
        EXPECT_TRUE(button->property("ShowFocus").toBool());
        EXPECT_EQ(EnumProperty(button.get(), "Justification"), QStringLiteral("jCenter"));
        EXPECT_EQ(button->property("Caption").toString(), QString());
    }
}

TEST_F(DesignerPlugin, NoneOnANewButtonIsASchemeNotAReset)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    // The colours before and after differ, which proves that choosing None writes values:
    // DisabledColor goes from clGrayText to clGray (0x808080) and BeginColor from clGray to clNavy
    // (0x800000).
    EXPECT_EQ(ColorProperty(button.get(), "DisabledColor"), clGrayText);
    EXPECT_EQ(ColorProperty(button.get(), "BeginColor"), clGray);
    button->setProperty("Presets", QStringLiteral("None"));
    EXPECT_EQ(ColorProperty(button.get(), "DisabledColor"), clGray);
    EXPECT_EQ(ColorProperty(button.get(), "BeginColor"), clNavy);
    EXPECT_EQ(ColorProperty(button.get(), "EndColor"), clAqua);
}

TEST_F(DesignerPlugin, ChoosingTheSameSchemeAgainBringsItsValuesBack)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    button->setProperty("Presets", QStringLiteral("LimeBox"));
    button->setProperty("BeginColor", QVariant::fromValue<TColor>(clRed));
    EXPECT_EQ(EnumProperty(button.get(), "Presets"), QStringLiteral("LimeBox"));
    EXPECT_EQ(ColorProperty(button.get(), "BeginColor"), clRed);
    // Presets already holds LimeBox, so a setter that returned early on an equal value would leave
    // the red. The scheme has to be applied again, which brings BeginColor back to 0x000000,
    // clBlack.
    button->setProperty("Presets", QStringLiteral("LimeBox"));
    EXPECT_EQ(ColorProperty(button.get(), "BeginColor"), clBlack);
}

TEST_F(DesignerPlugin, AValueBeyondTheSchemesIsDropped)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    button->setProperty("Presets", QStringLiteral("Aluminum"));
    // Given as numbers because no key stands for them. The rows run from 0 to 5, so 6 is the first
    // value too high and -1 the first too low; both must leave Aluminum in place, Presets
    // included.
    button->setProperty("Presets", 6);
    button->setProperty("Presets", -1);
    ExpectScheme(button.get(), kSchemes[3]);
}

TEST_F(DesignerPlugin, TheSameCallOnARunningProgramsButtonChangesNothing)
{
    // One button serves the whole loop, so a change left by one scheme would still show in the
    // later passes.
    TGradBtn running;
    for (const Scheme& scheme : kSchemes) {
        running.setProperty("Presets", QString::fromLatin1(scheme.preset));
        EXPECT_EQ(running.Presets(), TGradBtn::None);
        EXPECT_EQ(running.BeginColor(), clGray);
        EXPECT_EQ(running.EndColor(), clSilver);
        EXPECT_EQ(running.DisabledColor(), clGrayText);
        EXPECT_EQ(running.font().pixelSize(), 11);
    }
}

// Steps taken in Designer's property editor, in order, on a button of a new form.
using Steps = std::function<void(DesignerForm&)>;

void Choose(DesignerForm& form, const char* preset)
{
    form.SetProperty("Presets", QString::fromLatin1(preset));
}

void SetColor(DesignerForm& form, const char* property, TColor color)
{
    form.SetProperty(property, QVariant::fromValue<TColor>(color));
}

// Starts from the button's current font, so other attributes carry over. Family, size and weight
// all differ from GoldCoast's Arial, 10 point, bold, which lets the test tell whether the scheme
// or the chosen font won.
QFont SerifFourteen(const QWidget* button)
{
    QFont font = button->font();
    font.setFamily(QStringLiteral("Liberation Serif"));
    font.setPointSize(14);
    font.setBold(false);
    return font;
}

TEST(DesignerForms, AFormSavedByDesignerReadsBackAsTheSchemeRulesSay)
{
    // The steps run on one form and the expectations on another. Saving and loading lie between
    // them, so the expectations see only what the XML carried.
    const struct {
        const char* story;
        Steps steps;
        Steps expectations;
    } cases[] = {
        {"a scheme and then a font keeps the font",
         [](DesignerForm& form) {
             Choose(form, "GoldCoast");
             form.SetProperty("font", SerifFourteen(form.Button()));
         },
         [](DesignerForm& form) {
             const QFont font = form.Button()->font();
             EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
             EXPECT_EQ(font.pointSize(), 14);
             EXPECT_FALSE(font.bold());
             EXPECT_EQ(EnumProperty(form.Button(), "Presets"), QStringLiteral("GoldCoast"));
             EXPECT_EQ(ColorProperty(form.Button(), "BeginColor"), clYellow);
             EXPECT_EQ(ColorProperty(form.Button(), "FontColor"), TColor{0x00BBBB});
         }},
        {"None and then colours keeps the colours",
         [](DesignerForm& form) {
             // None is not written to the form, as PresetsIsStoredOnlyWhenItNamesAScheme checks,
             // so loading has no stored scheme to apply over the two colours.
             Choose(form, "None");
             SetColor(form, "BeginColor", clRed);
             SetColor(form, "EndColor", clBlue);
         },
         [](DesignerForm& form) {
             EXPECT_EQ(ColorProperty(form.Button(), "BeginColor"), clRed);
             EXPECT_EQ(ColorProperty(form.Button(), "EndColor"), clBlue);
             EXPECT_EQ(ColorProperty(form.Button(), "DisabledColor"), clGray) << "None's own value, stored";
             EXPECT_EQ(EnumProperty(form.Button(), "Presets"), QStringLiteral("None"));
         }},
        {"LimeBox and then a red BeginColor reads back LimeBox's black",
         [](DesignerForm& form) {
             // With this named scheme the outcome is the reverse: Presets is stored and the
             // scheme's own BeginColor wins, so the red does not survive saving and loading.
             Choose(form, "LimeBox");
             SetColor(form, "BeginColor", clRed);
         },
         [](DesignerForm& form) {
             EXPECT_EQ(ColorProperty(form.Button(), "BeginColor"), clBlack);
             EXPECT_EQ(ColorProperty(form.Button(), "EndColor"), clLime);
             EXPECT_EQ(EnumProperty(form.Button(), "Presets"), QStringLiteral("LimeBox"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        QString saved;
        {
            DesignerForm form;
            ASSERT_TRUE(form.Load(kFormWithAButton));
            ASSERT_NE(form.Button(), nullptr);
            c.steps(form);
            saved = form.Save();
        }
        DesignerForm reopened;
        ASSERT_TRUE(reopened.Load(saved)) << saved.toStdString();
        ASSERT_NE(reopened.Button(), nullptr);
        c.expectations(reopened);
    }
}

TEST(DesignerForms, PresetsIsStoredOnlyWhenItNamesAScheme)
{
    for (const char* preset : {"None", "Aluminum"}) {
        DesignerForm form;
        ASSERT_TRUE(form.Load(kFormWithAButton));
        Choose(form, preset);
        EXPECT_EQ(form.Save().contains(QStringLiteral("name=\"Presets\"")), QByteArray(preset) != "None") << preset;
    }
}

TEST(DesignerForms, AChosenSchemeTellsDesignerEveryPropertyItWrote)
{
    const char* const written[] = {"DisabledColor", "BeginColor",    "EndColor",      "font",
                                   "FontColor",     "GradientStyle", "TextShadeType", "TextStyle",
                                   "TxtHiliteClr",  "TxtShadowClr",  "BtnHiliteClr",  "BtnShadowClr"};
    for (const char* preset : {"GoldCoast", "BrassedOff"}) {
        SCOPED_TRACE(preset);
        DesignerForm form;
        ASSERT_TRUE(form.Load(kFormWithAButton));
        // The property editor is shared between tests, so it is pointed at this button first; the
        // last check then proves that choosing a scheme left it showing the same object.
        FormEditor()->propertyEditor()->setObject(form.Button());
        Choose(form, preset);
        // A property the scheme wrote without Designer being told would still read as unchanged
        // here, and Designer would leave it out of the saved form.
        QDesignerPropertySheetExtension* sheet = form.Sheet();
        for (const char* property : written)
            EXPECT_TRUE(sheet->isChanged(sheet->indexOf(QString::fromLatin1(property)))) << property;
        EXPECT_EQ(sheet->isChanged(sheet->indexOf(QStringLiteral("SwapColors"))), QByteArray(preset) == "BrassedOff")
            << "only BrassedOff writes SwapColors";
        EXPECT_EQ(FormEditor()->propertyEditor()->object(), form.Button());
    }
}

}  // namespace
