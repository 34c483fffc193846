#include "GradBtnPlugin.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPropertyEditorInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>

#include "GradBtn.h"
#include "GradBtnFace.h"
#include "GradBtnPresets.h"
#include "fonts.h"

namespace {

// What every colour scheme writes besides the font; Designer saves a property only
// when it is marked changed.
const char* const kSchemeProperties[] = {
    "DisabledColor", "BeginColor",   "EndColor",     "FontColor",    "GradientStyle", "TextShadeType",
    "TextStyle",     "TxtHiliteClr", "TxtShadowClr", "BtnHiliteClr", "BtnShadowClr",
};

}  // namespace

GradBtnPlugin::GradBtnPlugin(QObject* parent) : QObject(parent) {}

QString GradBtnPlugin::name() const
{
    return QStringLiteral("TGradBtn");
}

QString GradBtnPlugin::group() const
{
    return QStringLiteral("Quintavo Prontix");
}

QString GradBtnPlugin::toolTip() const
{
    return QStringLiteral("Botão com gradiente");
}

QString GradBtnPlugin::whatsThis() const
{
    return QStringLiteral("O botão dos diálogos do Quintavo Prontix: gradiente, moldura 3-D e legenda em relevo. "
                          "A propriedade Presets aplica um esquema de cores.");
}

QString GradBtnPlugin::includeFile() const
{
    return QStringLiteral("GradBtn.h");
}

QIcon GradBtnPlugin::icon() const
{
    FaceLook look;
    look.size = QSize(22, 22);
    look.beginColor = clNavy;
    look.endColor = clAqua;
    look.caption = QStringLiteral("G");
    look.font = Fonts::MsSansSerif8();
    QImage face;
    PaintFace(face, look);
    return QIcon(QPixmap::fromImage(face));
}

bool GradBtnPlugin::isContainer() const
{
    return false;
}

QString GradBtnPlugin::domXml() const
{
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"TGradBtn\" name=\"GradBtn\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>75</width><height>25</height></rect></property>\n"
        "  <property name=\"Caption\"><string>GradBtn</string></property>\n"
        " </widget>\n"
        "</ui>\n");
}

bool GradBtnPlugin::isInitialized() const
{
    return initialized_;
}

void GradBtnPlugin::initialize(QDesignerFormEditorInterface* core)
{
    if (initialized_)
        return;
    core_ = core;
    // Forms name the system's font "MS Sans Serif", as the program does.
    Fonts::InstallSubstitutions();
    initialized_ = true;
}

QWidget* GradBtnPlugin::createWidget(QWidget* parent)
{
    auto* button = new TGradBtn(parent);
    button->SetDesigning(true);
    // Designer reads the stored properties into a new button before control returns to
    // the event loop; whatever comes later is the user's.
    beingRead_.insert(button);
    connect(button, &QObject::destroyed, this, [this, button] { beingRead_.remove(button); });
    QTimer::singleShot(0, button, [this, button] { beingRead_.remove(button); });
    connect(button, &TGradBtn::PresetsApplied, this, [this, button](TGradBtn::TPreset preset, const QFont& replacedFont) {
        SchemeApplied(button, preset, replacedFont);
    });
    return button;
}

QDesignerPropertySheetExtension* GradBtnPlugin::SheetOf(TGradBtn* button) const
{
    return qt_extension<QDesignerPropertySheetExtension*>(core_->extensionManager(), button);
}

void GradBtnPlugin::MarkChanged(QDesignerPropertySheetExtension* sheet, const char* property, bool changed)
{
    const int index = sheet->indexOf(QString::fromLatin1(property));
    if (index >= 0)
        sheet->setChanged(index, changed);
}

void GradBtnPlugin::SchemeApplied(TGradBtn* button, TGradBtn::TPreset preset, const QFont& replacedFont)
{
    if (!core_)
        return;
    if (QDesignerPropertySheetExtension* sheet = SheetOf(button)) {
        for (const char* property : kSchemeProperties)
            MarkChanged(sheet, property, true);
        if (SchemeOf(preset)->swapColors)
            MarkChanged(sheet, "SwapColors", true);
        // Designer writes a widget's font before the button's own properties, yet a font
        // stored with the scheme was chosen after it: read back, it replaces the scheme's.
        const int font = sheet->indexOf(QStringLiteral("font"));
        if (beingRead_.contains(button) && font >= 0 && sheet->isChanged(font))
            button->setFont(replacedFont);
        else
            MarkChanged(sheet, "font", true);
        // A form states Presets only when it names a scheme. Designer marks the property
        // changed once it has written it, so the mark comes off after that.
        if (preset == TGradBtn::None)
            QTimer::singleShot(0, button, [this, button] { UnmarkPresetsNone(button); });
    }
    // The property editor shows what the scheme wrote, not the values from before it.
    QDesignerPropertyEditorInterface* editor = core_->propertyEditor();
    if (editor && editor->object() == button)
        editor->setObject(button);
}

void GradBtnPlugin::UnmarkPresetsNone(TGradBtn* button)
{
    QDesignerPropertySheetExtension* sheet = SheetOf(button);
    if (sheet && button->Presets() == TGradBtn::None)
        MarkChanged(sheet, "Presets", false);
}
