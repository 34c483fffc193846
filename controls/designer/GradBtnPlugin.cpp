#include "GradBtnPlugin.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPropertyEditorInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>

#include "GradBtn.h"
#include "GradBtnFace.h"
#include "fonts.h"

namespace {

// What a colour scheme writes; Designer saves a property only when it is marked changed.
const char* const kSchemeProperties[] = {
    "DisabledColor", "BeginColor",   "EndColor",     "font",         "FontColor",    "GradientStyle", "TextShadeType",
    "TextStyle",     "SwapColors",   "TxtHiliteClr", "TxtShadowClr", "BtnHiliteClr", "BtnShadowClr",
};

}  // namespace

GradBtnPlugin::GradBtnPlugin(QObject* parent) : QObject(parent) {}

QString GradBtnPlugin::name() const { return QStringLiteral("TGradBtn"); }

QString GradBtnPlugin::group() const { return QStringLiteral("Quintavo Prontix"); }

QString GradBtnPlugin::toolTip() const { return QStringLiteral("Botão com gradiente"); }

QString GradBtnPlugin::whatsThis() const
{
    return QStringLiteral("O botão dos diálogos do Quintavo Prontix: gradiente, moldura 3-D e legenda em relevo. "
                          "A propriedade Presets aplica um esquema de cores.");
}

QString GradBtnPlugin::includeFile() const { return QStringLiteral("GradBtn.h"); }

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

bool GradBtnPlugin::isContainer() const { return false; }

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

bool GradBtnPlugin::isInitialized() const { return initialized_; }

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
    connect(button, &TGradBtn::PresetsApplied, this, [this, button] { SchemeApplied(button); });
    return button;
}

void GradBtnPlugin::SchemeApplied(TGradBtn* button)
{
    if (!core_)
        return;
    auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core_->extensionManager(), button);
    if (sheet) {
        for (const char* property : kSchemeProperties) {
            const int index = sheet->indexOf(QString::fromLatin1(property));
            if (index >= 0)
                sheet->setChanged(index, true);
        }
    }
    // The property editor shows what the scheme wrote, not the values from before it.
    QDesignerPropertyEditorInterface* editor = core_->propertyEditor();
    if (editor && editor->object() == button)
        editor->setObject(button);
}
