#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>
#include <vector>

#include "GradBtn.h"

namespace {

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

const std::vector<Scheme> kSchemes = {
    {"None", 0x808080, 0x800000, 0xFFFF00, 8, "MS Sans Serif", 0x000000, false, "gsVertCenter", "stLight", "tsRaised",
     0x80000014, 0x80000010, 0x80000014, 0x80000010},
    {"GoldCoast", 0x00BBBB, 0x00FFFF, 0x008080, 10, "Arial", 0x00BBBB, true, "gsVertical", "stHeavy", "tsRaised",
     0xBFFFFF, 0x007171, 0xB3FFFF, 0x616161},
    {"LimeBox", 0x008080, 0x000000, 0x00FF00, 8, "Courier", 0x008000, false, "gsRectangle", "stLight", "tsRaised",
     0xACFFAC, 0x004000, 0x80000014, 0x80000010},
    {"Aluminum", 0x808080, 0xCECECE, 0x5F5F5F, 10, "Times New Roman", 0x000000, true, "gsVertical", "stHeavy",
     "tsInset", 0x80000014, 0x80000010, 0xFFFFFF, 0x000000},
    {"SunRise", 0x808080, 0x00FFFF, 0x0000FF, 8, "MS Sans Serif", 0x000040, true, "gsHorizontal", "stHeavy",
     "tsRaised", 0xCFE7E6, 0x0058B0, 0x80000014, 0x80000010},
    {"BrassedOff", 0x008080, 0xCEFFFF, 0x92C2C2, 9, "Verdana", 0x000080, false, "gsElliptic", "stLight", "tsNormal",
     0xEFFFFF, 0x92C2C2, 0xEFFFFF, 0x92C2C2},
};

TColor ColorProperty(const QObject* button, const char* name)
{
    return button->property(name).value<TColor>();
}

QString EnumProperty(const QObject* button, const char* name)
{
    const QMetaProperty property = button->metaObject()->property(button->metaObject()->indexOfProperty(name));
    return QString::fromLatin1(property.enumerator().valueToKey(button->property(name).toInt()));
}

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

class DesignerPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader_ = std::make_unique<QPluginLoader>(QStringLiteral(QUINTAVO_DESIGNER_PLUGIN));
        ASSERT_TRUE(loader_->load()) << loader_->errorString().toStdString();
        plugin_ = qobject_cast<QDesignerCustomWidgetInterface*>(loader_->instance());
        ASSERT_NE(plugin_, nullptr);
        plugin_->initialize(nullptr);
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
    EXPECT_TRUE(button->property("Designing").toBool());
    EXPECT_EQ(button->size(), QSize(75, 25));
}

TEST_F(DesignerPlugin, ItsButtonsReadAsPushButtons)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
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
        button->setProperty("SwapColors", true);
        ASSERT_TRUE(button->setProperty("Presets", QString::fromLatin1(scheme.preset)));
        ExpectScheme(button.get(), scheme);
        EXPECT_EQ(button->property("SwapColors").toBool(), QByteArray(scheme.preset) != "BrassedOff")
            << scheme.preset << ": only BrassedOff turns SwapColors off";
        EXPECT_EQ(button->property("BtnFrameSize").toInt(), 1);
        EXPECT_TRUE(button->property("ShowFocus").toBool());
        EXPECT_EQ(EnumProperty(button.get(), "Justification"), QStringLiteral("jCenter"));
        EXPECT_EQ(button->property("Caption").toString(), QString());
    }
}

TEST_F(DesignerPlugin, NoneOnANewButtonIsASchemeNotAReset)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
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
    button->setProperty("Presets", QStringLiteral("LimeBox"));
    EXPECT_EQ(ColorProperty(button.get(), "BeginColor"), clBlack);
}

TEST_F(DesignerPlugin, AValueBeyondTheSchemesIsDropped)
{
    std::unique_ptr<QWidget> button(plugin_->createWidget(nullptr));
    button->setProperty("Presets", QStringLiteral("Aluminum"));
    button->setProperty("Presets", 6);
    button->setProperty("Presets", -1);
    ExpectScheme(button.get(), kSchemes[3]);
}

TEST_F(DesignerPlugin, TheSameCallOnARunningProgramsButtonChangesNothing)
{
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

}  // namespace
