// The surface views on the generated system data. Each animation step
// recolours every shown view (about 20 frames/s are needed):
//  - AnimationStepColouring: MapImageToCortex + ColorCortex of two 3D
//    windows on the Colin cortex, InterpolateScalp and three scalp
//    colourings (aim: 10 ms together);
//  - BuildScalpWeights for the 316 template electrodes;
//  - Paint: one spin frame with cortex, transparent scalp and 316
//    electrodes at 260 x 260 and 1024 x 768, from vertex arrays (1) or one
//    call per corner (0), as frames/s (aim: 20 at 260 x 260), each frame
//    drawn and read back;
//  - WindowCreation and BrainSwitch of a 3D window;
//  - SpinExport36 (speed 10) and FiveViewComposite.
// The drawing benchmarks need a display: run under xvfb-run with
// QT_QPA_PLATFORM=xcb (without one they report an error and the rest run).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <filesystem>
#include <memory>

#include "BenchFolder.h"
#include "ExplorerViews.h"
#include "ShellWidgets.h"
#include "UserInterface.h"
#include "u2Dsurf.h"
#include "u3Dsurf.h"
#include "uInitDir01.h"
#include "uPaint5.h"
#include "uScalpStuff.h"

namespace {

const std::string Generated = STOMIRA_SYSDATA_DIR;

// Blue-white-red with maximum 1.
class TBenchScale : public TEEGColorScale {
public:
    TRgbFractions ValueToRgb(long double value) const override {
        const float x = static_cast<float>(std::clamp(value, -1.0L, 1.0L));
        const float keep = 1 - std::fabs(x);
        return x >= 0 ? TRgbFractions{1, keep, keep} : TRgbFractions{keep, keep, 1};
    }
    long double ScaleMax() const override { return 1; }
    long double Gamma() const override { return 1; }
    void SetScaleMax(float) override {}
    void GlobalMaxButtClick() override {}
};

// Answers every save choice with one name and swallows the messages.
class TBenchUI : public TUserInterface {
public:
    std::string saveName;
    void ShowMessage(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    bool PromptText(const std::string&, const std::string&, std::string&) override { return false; }
    [[noreturn]] void EndProgram(int code) override { std::exit(code); }
    bool ChooseSaveFile(const TFileChoice&, std::string& path) override {
        path = saveName;
        return true;
    }
};

// A folder linking the generated system files (settings written apart).
struct TSystem {
    TBenchFolder folder{"stomira-surfaces"};
    TBenchScale scale;
    TBenchUI ui;
    bool ok = false;
    TSystem() {
        if (!std::filesystem::exists(Generated + "NewSkinT.asc")) return;
        for (const auto& e : std::filesystem::directory_iterator(Generated))
            if (e.is_regular_file())
                std::filesystem::create_symlink(e.path(), folder.path + e.path().filename().string());
        SysDir = folder.path;
        SetUI(&ui);
        ok = true;
    }
};

TSystem& System() {
    static TSystem s;
    return s;
}

std::unique_ptr<TThreeDsurfForm> NewWindow() {
    auto w = std::make_unique<TThreeDsurfForm>(1);
    w->Frame->CortexScaleForm = w->Frame->ScalpScaleForm = &System().scale;
    return w;
}

TVector SmoothImage(float phase) {
    TVector image;
    AllocVector(6239, image);
    for (int v = 1; v <= 6239; ++v) image[v] = static_cast<float>(std::sin(v * 0.01 + phase));
    return image;
}

void AnimationStepColouring(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto a = NewWindow(), b = NewWindow();
    TTwoDsurfForm map;
    map.Frame->ScalpScaleForm = &System().scale;
    BuildScalpWeightTables(a->Frame->ScalpVerts, a->Frame->ElectrodePos, a->Frame->ElectrodePos.Rows);
    for (int e = 1; e <= ElectrodeValues.Count; ++e) ElectrodeValues[e] = static_cast<float>(std::sin(e * 0.1));
    const TVector image = SmoothImage(0.3f);
    for (auto _ : state) {
        for (TThreeDsurfForm* w : {a.get(), b.get()}) {
            w->Frame->MapImageToCortex(image);
            w->Frame->ColorCortex();
        }
        InterpolateScalpValues();
        a->Frame->ColorScalp();
        b->Frame->ColorScalp();
        map.Frame->ColorScalp();
    }
}
BENCHMARK(AnimationStepColouring)->Unit(benchmark::kMillisecond);

void BuildScalpWeights316(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto w = NewWindow();
    for (auto _ : state)
        BuildScalpWeightTables(w->Frame->ScalpVerts, w->Frame->ElectrodePos, w->Frame->ElectrodePos.Rows);
}
BENCHMARK(BuildScalpWeights316)->Unit(benchmark::kMillisecond);

bool Shown(QWidget& w) {
    w.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    return QGuiApplication::platformName() == "xcb";
}

void Paint(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto w = NewWindow();
    w->ScalpOnOffButtClick();
    w->ScalpTransparencyScrlScroll(128);
    w->ElctrOnOffButtClick();
    w->Frame->UseVertexArrays = state.range(2) != 0;
    if (!Shown(*w) || !w->Frame->GLReady) return state.SkipWithError("no OpenGL display");
    w->Frame->setMinimumSize(1, 1);
    w->Frame->setFixedSize(int(state.range(0)), int(state.range(1)));
    w->setMinimumSize(0, 0);
    w->resize(int(state.range(0)) + 100, int(state.range(1)) + 200);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w->Frame->SpinVert = 0, w->Frame->SpinHorz = 1, w->Frame->SpinStep = 1;
    for (auto _ : state) {
        // The picture of the step: drawn and read back.
        w->Frame->SpinOneStep();
        benchmark::DoNotOptimize(w->Frame->Canvas->grabFramebuffer());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Paint)->Args({260, 260, 1})->Args({260, 260, 0})->Args({1024, 768, 1})->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void WindowCreation(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    for (auto _ : state) auto w = NewWindow();
}
BENCHMARK(WindowCreation)->Unit(benchmark::kMillisecond);

void BrainSwitch(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto w = NewWindow();
    for (auto _ : state) {
        w->vanEssenAverage1Click();
        w->Colin1Click();
    }
    state.SetLabel("two switches per iteration");
}
BENCHMARK(BrainSwitch)->Unit(benchmark::kMillisecond);

void SpinExport36(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto w = NewWindow();
    if (!Shown(*w) || !w->Frame->GLReady) return state.SkipWithError("no OpenGL display");
    TBenchFolder out("stomira-spin");
    System().ui.saveName = out.path + "spin.bmp";
    w->SpinSpeed->setValue(10);
    for (auto _ : state) {
        w->BeginSpin(0, 1);
        w->SaveSpinClick();
    }
}
BENCHMARK(SpinExport36)->Unit(benchmark::kMillisecond)->UseRealTime();

void FiveViewComposite(benchmark::State& state) {
    if (!System().ok) return state.SkipWithError("no generated system folder");
    auto w = NewWindow();
    if (!Shown(*w) || !w->Frame->GLReady) return state.SkipWithError("no OpenGL display");
    TView5 view;
    for (auto _ : state) w->ComposeFiveViews(view.Image);
}
BENCHMARK(FiveViewComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetUI(nullptr);
    return 0;
}
