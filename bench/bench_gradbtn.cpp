/*
 * Times the gradient button in two ways, painting its face into an image and repainting a shown
 * widget, for each gradient style at a small and a large size. Style, width and height reach the
 * benchmarks as range(0) to range(2). The application and the font substitutions are set up before
 * the benchmarks run.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMetaEnum>

#include "GradBtn.h"
#include "GradBtnFace.h"
#include "fonts.h"

namespace {

FaceLook RaisedCaptionLook(int style, int width, int height)
{
    FaceLook look;
    look.size = QSize(width, height);
    look.gradientStyle = static_cast<TGradBtn::TGradientStyle>(style);
    look.beginColor = clNavy;
    look.endColor = clAqua;
    look.caption = QStringLiteral("&Gravar");
    look.font = Fonts::MsSansSerif8();
    look.textShadeType = TGradBtn::stHeavy;
    return look;
}

// Composing the face in the off-screen bitmap, which keeps its size between paints.
void ComposeFace(benchmark::State& state)
{
    const FaceLook look = RaisedCaptionLook(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                            static_cast<int>(state.range(2)));
    QImage face;
    for (auto _ : state) {
        PaintFace(face, look);
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(face.constBits());
    }
    state.SetLabel(QMetaEnum::fromType<TGradBtn::TGradientStyle>().valueToKey(static_cast<int>(state.range(0))));
}

// The whole paint event of a shown button: composing and copying to the window.
void RepaintButton(benchmark::State& state)
{
    QWidget window;
    // The window owns the button and deletes it.
    auto* button = new TGradBtn(&window);
    button->resize(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    button->SetGradientStyle(static_cast<TGradBtn::TGradientStyle>(state.range(0)));
    button->SetCaption(QStringLiteral("&Gravar"));
    window.resize(button->size());
    window.show();
    // Handles the events from showing the window now, so that they stay out of the timing.
    QCoreApplication::processEvents();
    // repaint() paints at once; update() would only queue an event, and the loop would time the
    // queueing.
    for (auto _ : state)
        button->repaint();
    state.SetLabel(QMetaEnum::fromType<TGradBtn::TGradientStyle>().valueToKey(static_cast<int>(state.range(0))));
}

void EveryStyleAndSize(benchmark::internal::Benchmark* benchmark)
{
    // Relies on the styles being consecutive values from gsHorizontal to gsNone.
    for (int style = TGradBtn::gsHorizontal; style <= TGradBtn::gsNone; ++style) {
        benchmark->Args({style, 65, 23});
        benchmark->Args({style, 400, 100});
    }
    benchmark->ArgNames({"style", "width", "height"});
}

BENCHMARK(ComposeFace)->Apply(EveryStyleAndSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintButton)->Apply(EveryStyleAndSize)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which loads the platform plugin when constructed; this one
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Fonts::InstallSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
