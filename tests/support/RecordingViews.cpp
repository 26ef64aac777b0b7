#include "RecordingViews.h"

#include <algorithm>
#include <cmath>

#include <QRadioButton>
#include <QVBoxLayout>

#include "TextNum.h"
#include "uEEGsignals.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uTOMIRAexplorer.h"

namespace {

// A caption, a line saying what the window will show, and the shared
// controls of the view under it.
void LayOut(QWidget* w, const char* name, const char* caption, int width, int height,
            std::initializer_list<QWidget*> controls) {
    w->setObjectName(name);
    w->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(w);
    auto* note = new QLabel(QString(caption) + " (not drawn in this build)", w);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note, 1);
    // The label has stretch 1, so it takes the spare height and the controls sit below it at their
    // own size.
    for (QWidget* c : controls) layout->addWidget(c);
    // MDI children size their client area through SetClientSize; other windows are resized whole.
    if (auto* form = qobject_cast<TMdiChildForm*>(w))
        form->SetClientSize(width, height);
    else
        w->resize(width, height);
}

QWidget* ProgramWindow(TMainTOMIRAForm& main, const char* name, const char* caption, int width, int height) {
    // Qt::Window makes it a top-level window of its own, while main stays its parent and deletes
    // it.
    auto* w = new QWidget(&main, Qt::Window);
    LayOut(w, name, caption, width, height, {});
    return w;
}

}  // namespace

// ---------------------------------------------------------------- slice viewer

TRecordingSliceViewer::TRecordingSliceViewer(TMainTOMIRAForm& main, TCallLog& log) : log_(log) {
    LayOut(this, "SliceViewer", "SliceViewer", 750, 330, {DeltaVlab});
    main.Session.NumVoxels = ReadVoxelList(SysDir + VoxelListName, Data.VoxelCoords);
}

TRecordingAllAxialSlices::TRecordingAllAxialSlices() {
    LayOut(this, "AllAxialSlices", "All axial slices", 600, 500, {DeltaVlab});
}

// ---------------------------------------------------------------- colour scales

TRecordingScale::TRecordingScale(TColorScaleForm& form, TCallLog& log, const char* name, int event)
    : form_(form), log_(log), name_(name), event_(event) {}

void TRecordingScale::SetScaleMax(float value) {
    // The call is logged before the new maximum is stored; the event is posted, so its handler
    // runs later and reads the new value.
    log_.push_back(name_ + ".SetScaleMax(" + GeneralText(value, 6) + ")");
    ScaleMax = value;
    PostViewEvent(event_);
}

TRgbFractions TRecordingScale::ValueToRgb(long double value) const {
    // x is the value as a fraction of ScaleMax; a maximum of 0 or less (or NaN) gives white for
    // every value.
    long double x = ScaleMax > 0 ? value / ScaleMax : 0;
    // NaN is the only value unequal to itself: a NaN value maps to white.
    if (!(x == x)) x = 0;
    x = std::clamp(x, -1.0L, 1.0L);
    float keep = static_cast<float>(1 - std::fabs(x));
    // Example with ScaleMax 10: value 5 gives x 0.5 and {1, 0.5, 0.5}; value -20 clamps to -1 and
    // gives {0, 0, 1}.
    return x >= 0 ? TRgbFractions{1, keep, keep} : TRgbFractions{keep, keep, 1};
}

void TRecordingScale::GlobalMax(float pageMax) {
    log_.push_back(name_ + ".GlobalMaxButtClick");
    // The click is logged even when nothing follows: a maximum that is 0, negative or NaN leaves
    // the scale unchanged.
    if (!(pageMax > 0)) return;
    SetScaleMax(pageMax);
    form_.FixedMaxChk->setChecked(true);
    form_.FixedMaxChk->setFocus();
}

TRecordingEEGColorScale::TRecordingEEGColorScale(TMainTOMIRAForm& main, TCallLog& log)
    : main_(main), scale_(*this, log, "EEGColorScale", WM_SCALPSCALECHANGED) {
    LayOut(this, "EEGColorScale", "Scalp related color scale", 620, 240, {SelfMaxChk, FixedMaxChk});
}

void TRecordingEEGColorScale::GlobalMaxButtClick() {
    // Without a signals window, 0 is passed, which GlobalMax logs and ignores.
    scale_.GlobalMax(main_.EEGsignals ? main_.EEGsignals->SignalMax : 0);
}

TRecordingTmxColorScale::TRecordingTmxColorScale(TMainTOMIRAForm& main, TCallLog& log)
    : main_(main), scale_(*this, log, "TmxColorScale", WM_SOURCESCALECHANGED) {
    LayOut(this, "TmxColorScale", "Current density related color scale", 620, 240, {SelfMaxChk, FixedMaxChk});
}

void TRecordingTmxColorScale::GlobalMaxButtClick() {
    // Likewise 0 without a slice viewer.
    scale_.GlobalMax(main_.SliceViewer ? main_.SliceViewer->Data.PageMax : 0);
}

// ---------------------------------------------------------------- 3D windows

void TRecording3Dsurf::LoadElectrodes(const std::string& FileName) {
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(FileName);
    const int32_t n = static_cast<int32_t>(lines.size());
    Record("LoadElectrodes(" + FileName + ")");
    // Freed and reallocated to n rows, so a second file replaces the first; colours and values
    // start at 0.
    FreeMatrix(ElectrodePos);
    FreeMatrix(ElectrodeColors);
    AllocMatrix(n, 3, ElectrodePos);
    AllocMatrix(n, 3, ElectrodeColors);
    FillMatrix(ElectrodeColors, 0);
    // The matrices are 1-based, so row i, columns 1..3 take X, Y, Z of lines[i-1].
    for (int32_t i = 1; i <= n; ++i) {
        const TElectrodeLine& l = lines[static_cast<size_t>(i - 1)];
        ElectrodePos[i][1] = static_cast<float>(l.X);
        ElectrodePos[i][2] = static_cast<float>(l.Y);
        ElectrodePos[i][3] = static_cast<float>(l.Z);
    }
    FreeVector(ElectrodeValues);
    AllocVector(n, ElectrodeValues);
    FillVector(ElectrodeValues, 0);
    // Labels 1..n are the names cut to MaxLabelLength and trimmed. The four after them name
    // summary traces: with 32 electrodes, 33 is eegGFP and 36 maxTMX. Room is kept for
    // MaxSourceTraces more.
    ElectrodeLabels.Reserve(n + 4 + MaxSourceTraces);
    for (int32_t i = 1; i <= n; ++i) {
        const std::string name = ElectrodeName(lines[static_cast<size_t>(i - 1)]).substr(0, MaxLabelLength);
        ElectrodeLabels.Set(i, std::string(TrimBlanks(name)));
    }
    ElectrodeLabels.Set(n + 1, "eegGFP");
    ElectrodeLabels.Set(n + 2, "maxEEG");
    ElectrodeLabels.Set(n + 3, "tmxGFP");
    ElectrodeLabels.Set(n + 4, "maxTMX");
}

TRecordingThreeDsurf::TRecordingThreeDsurf(TCallLog& log, int number)
    : log_(log), name_("ThreeDsurf" + std::to_string(number)), frame_(log, name_) {
    LayOut(this, name_.c_str(), "3D cortex/scalp/electrodes", 348, 450, {DeltaVlab, ElctrOnOffButt});
}

void TRecordingThreeDsurf::Scalp0ButtClick() {
    Record("Scalp0ButtClick");
    FillVector(ScalpValues, 0);
}

void TRecordingThreeDsurf::Electrode0ButtClick() {
    Record("Electrode0ButtClick");
    FillVector(ElectrodeValues, 0);
}

void TRecordingThreeDsurf::ElctrOnOffButtClick() {
    Record("ElctrOnOffButtClick");
    // Any caption other than ElctrOn becomes ElctrOn. ElctrOn becomes ElctrOff only when the frame
    // holds electrode rows, so with no electrodes loaded it stays ElctrOn.
    if (ElctrOnOffButt->text() != "ElctrOn")
        ElctrOnOffButt->setText("ElctrOn");
    else if (frame_.ElectrodePos.Rows > 0)
        ElctrOnOffButt->setText("ElctrOff");
}

// ---------------------------------------------------------------- scalp map

TRecordingTwoDsurf::TRecordingTwoDsurf(TCallLog& log) : log_(log), frame_(log) {
    LayOut(this, "TwoDsurf", "Scalp map", 292, 382, {DeltaVlab});
}

void TRecordingTwoDsurf::Scalp0ButtClick() {
    log_.push_back("TwoDsurf.Scalp0ButtClick");
    FillVector(ScalpValues, 0);
}

// ---------------------------------------------------------------- factory

std::vector<std::string> TRecordingViewFactory::CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    // A call matches when its first prefix.size() characters equal prefix; the log's order is
    // kept, so "ThreeDsurf2." yields that window's calls and its frame's in sequence.
    for (const std::string& c : Calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

QWidget* TRecordingViewFactory::CreateColScaleDialogForm(TMainTOMIRAForm& main) {
    // These plain windows hold no log, so nothing done to them is recorded.
    return ProgramWindow(main, "ColScaleDialogForm", "Scale colors", 1010, 153);
}

QWidget* TRecordingViewFactory::CreateView5(TMainTOMIRAForm& main) {
    return ProgramWindow(main, "View5", "5 orthogonal views", 673, 240);
}

QWidget* TRecordingViewFactory::CreateView6(TMainTOMIRAForm& main) {
    return ProgramWindow(main, "View6", "6 orthogonal views", 698, 262);
}

QWidget* TRecordingViewFactory::CreateAnatColorScale(TMainTOMIRAForm& main) {
    return ProgramWindow(main, "AnatColorScale", "Structural MRI color scale", 620, 240);
}

QWidget* TRecordingViewFactory::CreateMaxMinWindow(TMainTOMIRAForm& main) {
    return ProgramWindow(main, "wMaxMin3", "Find supra-threshold voxels", 576, 534);
}

TEEGColorScale* TRecordingViewFactory::CreateEEGColorScale(TMainTOMIRAForm& main) {
    // Each recording window keeps a reference to Calls, so the factory must outlive the windows it
    // made.
    return new TRecordingEEGColorScale(main, Calls);
}

TTmxColorScale* TRecordingViewFactory::CreateTmxColorScale(TMainTOMIRAForm& main) {
    return new TRecordingTmxColorScale(main, Calls);
}

TThreeDsurf* TRecordingViewFactory::CreateThreeDsurf(TMainTOMIRAForm&, int number) {
    // number names the window: 2 gives "ThreeDsurf2".
    return new TRecordingThreeDsurf(Calls, number);
}

TTwoDsurf* TRecordingViewFactory::CreateTwoDsurf(TMainTOMIRAForm&) {
    return new TRecordingTwoDsurf(Calls);
}

TAllAxialSlices* TRecordingViewFactory::CreateAllAxialSlices(TMainTOMIRAForm&) {
    return new TRecordingAllAxialSlices;
}

TSliceViewer* TRecordingViewFactory::CreateSliceViewer(TMainTOMIRAForm& main) {
    return new TRecordingSliceViewer(main, Calls);
}
