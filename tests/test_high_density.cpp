#include <gtest/gtest.h>

#include "GradBtn.h"
#include "asset_paths.h"
#include "asset_picture.h"
#include "isolated_folders.h"
#include "quintavo_about.h"
#include "quintavo_config.h"
#include "quintavo_dialer.h"
#include "quintavo_escolhe_telefone.h"
#include "quintavo_imeio.h"
#include "quintavo_inclui_edita.h"
#include "quintavo_main.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

// Run with the screen scaled (QT_SCALE_FACTOR): every picture of every window is the
// variant for the screen's device pixel ratio, drawn from the 2× artwork.
namespace {

qreal ScreenRatio()
{
    return qApp->devicePixelRatio();
}

// The picture as the program would load it for this screen, pixel for pixel.
void ExpectScreenVariant(const QPixmap& shown, const QString& path)
{
    ASSERT_FALSE(shown.isNull()) << qPrintable(path);
    EXPECT_EQ(shown.devicePixelRatio(), std::min(ScreenRatio(), 2.0)) << qPrintable(path);
    const QImage expected = LoadPicture(path, ScreenRatio()).toImage();
    EXPECT_TRUE(shown.toImage() == expected) << qPrintable(path);
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QImage(path).size()) << qPrintable(path);
}

class HighDensity : public IsolatedFolders {};

TEST_F(HighDensity, TheScreenIsScaled)
{
    EXPECT_GT(ScreenRatio(), 1.0);
}

TEST_F(HighDensity, MainWindowAndSplashShowTheScreensVariant)
{
    TformMainQuintavo main;
    ExpectScreenVariant(main.findChild<QLabel*>(QStringLiteral("ImageFundo"))->pixmap(), AssetPaths::MainBackground());
    TFormAbout splash;
    ExpectScreenVariant(splash.Image1->pixmap(), AssetPaths::Splash());
}

TEST_F(HighDensity, DialogsShowTheScreensVariantOfTheirPaper)
{
    const std::pair<std::shared_ptr<DialogForm>, QString> dialogs[] = {
        {std::make_shared<TformEditaDados>(), AssetPaths::RuledPaper()},
        {std::make_shared<TformConfig>(), AssetPaths::RuledPaper()},
        {std::make_shared<TFormEscolheTelefone>(), AssetPaths::RuledPaper()},
        {std::make_shared<TformDialer>(), AssetPaths::RuledPaper()},
        {std::make_shared<TFormSendIMeio>(), AssetPaths::WideRuledPaper()},
    };
    for (const auto& [dialog, paper] : dialogs)
        ExpectScreenVariant(dialog->Background(), paper);
}

// The button's face is painted for the screen: its frame and fill keep their logical
// pixels, and the window shows the face at the screen's resolution.
TEST_F(HighDensity, GradientButtonPaintsAtTheScreensResolution)
{
    QWidget host;
    host.resize(120, 60);
    TGradBtn* button = CreateDialogButton(&host, QStringLiteral("btnOK"), QStringLiteral("OK"), 10, 10, 65, 23);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QPixmap shot = button->grab();
    EXPECT_EQ(button->FaceBitmap().devicePixelRatio(), ScreenRatio());
    EXPECT_EQ(button->FaceBitmap().size(), QSize(qCeil(65 * ScreenRatio()), qCeil(23 * ScreenRatio())));
    EXPECT_EQ(shot.devicePixelRatio(), ScreenRatio());
    EXPECT_EQ(shot.toImage().pixel(0, 0), button->FaceBitmap().pixel(0, 0));
}

}  // namespace
