#pragma once

#include <QObject>
#include <QSet>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include "GradBtn.h"

class QDesignerFormEditorInterface;
class QDesignerPropertySheetExtension;

// Puts the gradient button in Qt Designer's widget box. The buttons it creates are
// being designed: their colour schemes (Presets) act, and no focus rectangle is drawn.
class GradBtnPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit GradBtnPlugin(QObject* parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    QString domXml() const override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* core) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    void SchemeApplied(TGradBtn* button, TGradBtn::TPreset preset, const QFont& replacedFont);
    QDesignerPropertySheetExtension* SheetOf(TGradBtn* button) const;
    void MarkChanged(QDesignerPropertySheetExtension* sheet, const char* property, bool changed);
    void UnmarkPresetsNone(TGradBtn* button);

    QDesignerFormEditorInterface* core_ = nullptr;
    bool initialized_ = false;
    // Buttons whose stored properties Designer is reading in, from a form or a paste.
    QSet<const QObject*> beingRead_;
};
