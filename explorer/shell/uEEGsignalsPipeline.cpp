// The signals window's page pipeline and the options that feed it (part of
// uEEGsignals).
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uEEGsignals.h"
#include "uGetValModal.h"
#include "uSignalsPage.h"
#include "uTOMIRAexplorer.h"

// Button captions for each state. The two extras show the enum's numeric value, so extra 3 reads
// "sTMXextra:3".
std::string Caption(TFilterState s) { return s == TFilterState::On ? "FilterIsOn" : "FilterIsOff"; }
std::string Caption(TAvRefState s) { return s == TAvRefState::On ? "AvRefIsOn" : "AvRefIsOff"; }
std::string Caption(TDcState s) { return s == TDcState::On ? "DC=0(on)" : "DC=0(off)"; }
std::string Caption(TEEGExtra s) { return "EEGextra:" + std::to_string(static_cast<int>(s)); }
std::string Caption(TStmxExtra s) { return "sTMXextra:" + std::to_string(static_cast<int>(s)); }

std::string TimeDerivCaption(int32_t order) {
    // Orders 1 and 2 have names. Any other value reads as off.
    return order == 1 ? "FirstTimeDeriv" : (order == 2 ? "SecondTimeDeriv" : "TimeDerivIsOff");
}

void TEEGsignals::ConnectPipeline() {
    auto on = [this](QAction* a, void (TEEGsignals::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(TimeDeriv0Chk, &TEEGsignals::TimeDeriv0ChkClick);
    on(TimeDeriv1Chk, &TEEGsignals::TimeDeriv1ChkClick);
    on(TimeDeriv2Chk, &TEEGsignals::TimeDeriv2ChkClick);
    connect(Filter1Butt, &QToolButton::clicked, this, [this] { Filter1ButtClick(); });
    connect(Filter2Butt, &QToolButton::clicked, this, [this] { Filter2ButtClick(); });
    connect(AvRefButt, &QToolButton::clicked, this, [this] { AvRefButtClick(); });
    connect(DCbutt, &QToolButton::clicked, this, [this] { DCbuttClick(); });
    auto item = [](QMenu* menu, const char* name) { return menu->findChild<QAction*>(name); };
    on(item(ExtrasPopUp, "None1"), &TEEGsignals::None1Click);
    on(item(ExtrasPopUp, "N1Subtract1stEigenVec1"), &TEEGsignals::N1Subtract1stEigenVec1Click);
    on(item(ExtrasPopUp, "SetGFPbutt"), &TEEGsignals::SetGFPbuttClick);
    on(item(ExtrasPopUp, "Viewextrainfo1"), &TEEGsignals::Viewextrainfo1Click);
    on(item(StmxExtraPopUp, "sTmxExtraNone"), &TEEGsignals::sTmxExtraNoneClick);
    const char* const options[] = {"sTmxExtraRelPow",   "sTmxExtraSubtract", "sTmxExtraVoxNrmDiv", "sTmxExtraVoxNrmSbtrct",
                                   "sTmxExtraDeriv", "sTmxExtraDerivLn",  "sTmxExtraTimeRatio"};
    // Item n of this array is mapped to TStmxExtra value n. The array order must therefore match
    // the enum's numbering, starting at 1.
    for (int n = 1; n <= 7; ++n)
        connect(item(StmxExtraPopUp, options[n - 1]), &QAction::triggered, this,
                [this, n] { StmxExtraClick(static_cast<TStmxExtra>(n)); });
}

// ---------------------------------------------------------------- pipelines

void TEEGsignals::FillSourceTraces(int32_t offset) {
    TSliceViewer* viewer = SliceViewer();
    if (!viewer) return;
    const int32_t NE = S().NumElectrodes;
    // Every trace column is refilled after a page is read. The offset must be 4 for EEG and Crss
    // pages and 2 for Stmx pages, matching ChannelsWithoutTraces.
    for (int32_t q = 1; q <= SourceSignalCount; ++q)
        SourceTraceColumn(Page, NE + offset + q, viewer->Data.ImageSeries, SourceSignalVoxels[q], SignalMax,
                          viewer->Data.PageMax);
}

// Each page is a job of its own: the main window is held while the page is
// read from its file (and its images computed), the events running.
void TEEGsignals::ProcessEEGPage(int32_t p) {
    TSession& s = S();
    // Without an EEG file, the page is left as it was.
    if (s.EEGFileName.empty()) return;
    TJobGuard guard(&main_);
    const int32_t NE = s.NumElectrodes;
    ReadEEGPage(p);
    TimeDerivativePage(Page, NE, TimeDerivative);
    if (FilterState == TFilterState::On) BandPassPage(NE, Page, s.SamplingRateHz, FilterLowHz, FilterHighHz);
    // Both maxima are reset here and then recomputed by EEGFrameSummaries, after every step that
    // changes the page. The drawn scale therefore matches the final values.
    SignalMax = 0;
    SignalMaxGFP = 0;
    if (EEGExtra == TEEGExtra::SubtractEigenvector) {
        // Rows and columns are centred before the eigen step. EigenAnalysis's result is not
        // checked here. After a failure, it has set the extra back to None, but this page still
        // goes on with its means removed.
        SubtractRowMeans(Page.Rows, NE, Page);
        SubtractColumnMeans(Page.Rows, NE, Page);
        EigenAnalysis();
    }
    if (DcState == TDcState::On) SubtractColumnMeans(Page.Rows, NE, Page);
    EEGFrameSummaries(Page, NE, AvRefState == TAvRefState::On, EEGExtra == TEEGExtra::UnitGFP, SignalMax,
                      SignalMaxGFP);
    // The source series is recomputed from the processed page. The traces below are read from that
    // series, so they must come after it.
    if (!s.TMFileName.empty() && SliceViewer()) SliceViewer()->ComputeSeriesFromEEG();
    FillSourceTraces(4);
    UpdateMaps();
    Redraw();
}

void TEEGsignals::ProcessCrssPage(int32_t p) {
    TSession& s = S();
    // Runs only for data type 1 with a Crss file loaded.
    if (s.CrssFileName.empty() || s.DataType != 1) return;
    TJobGuard guard(&main_);
    ReadCrssPage(p);
    CrssFrameSummaries(Page, s.NumElectrodes, SignalMax, SignalMaxGFP);
    if (!s.TMFileName.empty() && SliceViewer()) SliceViewer()->ComputeSeriesFromCrss(p);
    FillSourceTraces(4);
    UpdateMaps();
    Redraw();
}

void TEEGsignals::LoadStmxPage(int32_t p) {
    if (S().StmxFileName.empty()) return;
    TJobGuard guard(&main_);
    ReadStmxPage(p);
    // Stmx pages use a fixed trace scale of 1.
    SignalMax = 1;
    if (SliceViewer()) SliceViewer()->ComputeSeriesSummaries();
    FillSourceTraces(2);
    UpdateMaps();
    Redraw();
}

// ---------------------------------------------------------------- options

void TEEGsignals::SetTimeDerivative(int32_t order) {
    TimeDerivative = order;
    TimeDerivButt->setText(QStr(TimeDerivCaption(order)));
    QAction* items[3] = {TimeDeriv0Chk, TimeDeriv1Chk, TimeDeriv2Chk};
    // An order outside 0..2 is still stored and shown as off, but no menu item is checked.
    if (order >= 0 && order <= 2) items[order]->setChecked(true);
}

void TEEGsignals::SetFilterState(TFilterState st) {
    FilterState = st;
    Filter1Butt->setText(QStr(Caption(st)));
}

void TEEGsignals::SetAvRefState(TAvRefState st) {
    AvRefState = st;
    AvRefButt->setText(QStr(Caption(st)));
}

void TEEGsignals::SetDcState(TDcState st) {
    DcState = st;
    DCbutt->setText(QStr(Caption(st)));
}

void TEEGsignals::SetEEGExtra(TEEGExtra st) {
    EEGExtra = st;
    ExtrasButt->setText(QStr(Caption(st)));
}

void TEEGsignals::SetStmxExtra(TStmxExtra st) {
    StmxExtra = st;
    StmxExtraButt->setText(QStr(Caption(st)));
}

void TEEGsignals::ReprocessEEGPage() {
    try {
        // The page to reprocess is the current scroll bar position. Only StmxError is caught here,
        // and any other exception passes to the caller.
        ProcessEEGPage(ScrollBarTime->value());
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // the page's job ended with it
    }
}

void TEEGsignals::TimeDeriv0ChkClick() {
    SetTimeDerivative(0);
    ReprocessEEGPage();
}

void TEEGsignals::TimeDeriv1ChkClick() {
    SetTimeDerivative(1);
    ReprocessEEGPage();
}

void TEEGsignals::TimeDeriv2ChkClick() {
    SetTimeDerivative(2);
    ReprocessEEGPage();
}

void TEEGsignals::Filter1ButtClick() {
    SetFilterState(FilterState == TFilterState::Off ? TFilterState::On : TFilterState::Off);
    ReprocessEEGPage();
}

void TEEGsignals::Filter2ButtClick() {
    TSession& s = S();
    // With no sampling rate, the rate dialog opens and the filter settings are not asked for.
    if (s.SamplingRateHz == 0) {
        ShowWarning("Define sampling rate");
        main_.SamplingRatemClick();
        return;
    }
    // Both limits are bounded by half the sampling rate. At 250 Hz, both lie within 0..125, and
    // the end frequency cannot be below the start frequency.
    const double nyquist = s.SamplingRateHz / 2.0;
    FilterLowHz = static_cast<float>(
        GetRealValueModal("Filter settings", "Start frequency (Hz)", FilterLowHz, 0, nyquist));
    FilterHighHz = static_cast<float>(
        GetRealValueModal("Filter settings", "End frequency (Hz)", FilterHighHz, FilterLowHz, nyquist));
    SaveSettings();
    ShowPageCaptions();
    // The new band is saved in every case, but the page is recomputed only while the filter is on.
    if (FilterState != TFilterState::Off) ReprocessEEGPage();
}

void TEEGsignals::AvRefButtClick() {
    const TSession& s = S();
    // Toggles only for data type 0 with an EEG file loaded. Any other click forces the setting
    // off.
    if (s.DataType == 0 && !s.EEGFileName.empty()) {
        SetAvRefState(AvRefState == TAvRefState::Off ? TAvRefState::On : TAvRefState::Off);
        ReprocessEEGPage();
    } else {
        SetAvRefState(TAvRefState::Off);
    }
}

void TEEGsignals::DCbuttClick() {
    if (S().EEGFileName.empty()) return;
    SetDcState(DcState == TDcState::Off ? TDcState::On : TDcState::Off);
    ReprocessEEGPage();
}

void TEEGsignals::None1Click() {
    if (EEGExtra == TEEGExtra::None) return;
    SetEEGExtra(TEEGExtra::None);
    ReprocessEEGPage();
}

void TEEGsignals::ChooseAvRefExtra(TEEGExtra extra) {
    // Both of these extras switch the average reference on. Choosing the extra that is already set
    // does nothing.
    if (EEGExtra == extra) return;
    if (S().EEGFileName.empty()) {
        SetEEGExtra(TEEGExtra::None);
        return;
    }
    SetEEGExtra(extra);
    SetAvRefState(TAvRefState::On);
    ReprocessEEGPage();
}

void TEEGsignals::N1Subtract1stEigenVec1Click() { ChooseAvRefExtra(TEEGExtra::SubtractEigenvector); }

void TEEGsignals::SetGFPbuttClick() { ChooseAvRefExtra(TEEGExtra::UnitGFP); }

void TEEGsignals::sTmxExtraNoneClick() {
    if (StmxExtra == TStmxExtra::None) return;
    SetStmxExtra(TStmxExtra::None);
    ReprocessEEGPage();
}

void TEEGsignals::StmxExtraClick(TStmxExtra option) {
    if (StmxExtra == option) return;
    const TSession& s = S();
    // Both an EEG file and a TM file are needed. Without them the option falls back to None.
    if (s.EEGFileName.empty() || s.TMFileName.empty()) {
        SetStmxExtra(TStmxExtra::None);
        return;
    }
    SetStmxExtra(option);
    ReprocessEEGPage();
}
