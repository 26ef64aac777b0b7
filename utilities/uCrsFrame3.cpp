/*
 * Builds the ROI connectivity frame: a ROI transformation-matrix field, a checklist of the twenty
 * output items with select, clear, save and load buttons, and three run modes. Preferences go to
 * and come from a text file with one "1" or "0" per item. Go runs ReadSettings, then
 * RunConnectivity, which sets up one TGroupBatch whose hooks share a connectivity work set and the
 * job's flags. ReadAnalysisSettings and MakeJobWindow do nothing here; a derived frame built
 * through the protected constructor with its own spec can fill them in, and ReadSettings calls
 * them at fixed points.
 */
#include "uCrsFrame3.h"

#include "Progress.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "AppUserInterface.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "TextNum.h"
#include "ToolBarButtons.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "fSaveFile.h"
#include "uCrsStuff19.h"
#include "uGroupBatch.h"
#include "uInitDir01.h"
#include "uPageKit.h"

// Item k of ConnLst gets caption k; items 0 and 1 are the two activity series that RunConnectivity
// reads as flags[0] and flags[1].
const char* const ConnItemCaptions[20] = {
    "Current density power time series",
    "Current density XYZ time series",
    "Total coherence",
    "Instantaneous coherence",
    "Lagged coherence",
    "Total phase synchronization",
    "Instantaneous phase synchronization",
    "Lagged phase synchronization",
    "Total coherence probability",
    "Instantaneous coherence probability",
    "Lagged coherence probability",
    "Total phase synchronization probability",
    "Instantaneous phase synchronization probability",
    "Lagged phase synchronization probability",
    "Total linear dependence",
    "Instantaneous linear dependence",
    "Lagged linear dependence",
    "Total nonlinear dependence",
    "Instantaneous nonlinear dependence",
    "Lagged nonlinear dependence",
};

namespace {
// Only the each-big-file choice is added to the base modes, with smoothing and the Greek options
// on and the help image tied to its topic.
TCrsFrameSpec Page15Spec() {
    TCrsFrameSpec s;
    s.Name = "CrsFr31";
    s.GroupCaption = "Connectivity for sTOMIRA ROIs in the frequency domain (version 1)";
    s.MaxFrames = 8192;
    s.EachBig = true;
    s.Smooth = true;
    s.Greek = true;
    s.SaveCaption = "Save cross spectrum file";
    s.SaveTitle = "Save cross-spectrum";
    s.SaveFilter = "Cross spectrum (*.crss)|*.crss|All files|*.*";
    s.SaveExt = "crss";
    s.HelpName = "HelpImage3";
    s.HelpTopic = "0007/0007.htm";
    return s;
}

}  // namespace

// Commit comes after every line is written, and any exception, including one from Commit, yields
// false.
bool WriteConnPrefs(const std::string& file, const std::vector<bool>& checked) {
    try {
        TTextWriter w(file);
        for (bool c : checked) w.Line(c ? "1" : "0");
        w.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Lines beyond the list's size are ignored, and only the first blank-separated item of each line
// counts: "1 x" checks, "2" unchecks, a blank line fails. On failure the entries read so far are
// already changed, so the caller must not use them.
bool ReadConnPrefs(const std::string& file, std::vector<bool>& checked) {
    try {
        std::vector<std::string> lines = ReadTextLines(file);
        if (lines.size() < checked.size()) return false;
        for (size_t i = 0; i < checked.size(); ++i) {
            std::vector<std::string_view> items = SplitBlanks(lines[i]);
            int64_t v = 0;
            if (items.empty() || !ParseInteger(items[0], v)) return false;
            checked[i] = v == 1;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Delegates with this page's spec; the protected constructor lets a derived page pass its own.
TCrsFr3::TCrsFr3(TShellBrowser* browser, QWidget* parent) : TCrsFr3(browser, Page15Spec(), parent) {}

TCrsFr3::TCrsFr3(TShellBrowser* browser, const TCrsFrameSpec& spec, QWidget* parent)
    : TCrsFrameBase(browser, spec, parent) {
    RoiTmFn1 = new TSingleFileField(browser, "RoiTmFn1",
                                    "File with sTOMIRA ROIs transformation matrix (-ROIs.ROIspinv)", QString(), MainBox);
    MakeConnBox();
    ExtraColumn->addWidget(RoiTmFn1);
    // The folder and all-files modes clear the list; "Each BIG file" changes nothing else.
    if (EachFileTo1Crs) connect(EachFileTo1Crs, &QRadioButton::clicked, this, &TCrsFr3::EachFileTo1CrsClick);
}

void TCrsFr3::MakeConnBox() {
    ConnBox = new QGroupBox("Select output files : ", MainBox);
    ConnBox->setObjectName("ConnBox");
    ToolBar1 = new QToolBar(ConnBox);
    ToolBar1->setObjectName("ToolBar1");
    SelAllButt = AddToolButton(ToolBar1, "SelAllButt", "Select all");
    RemAllButt = AddToolButton(ToolBar1, "RemAllButt", "Remove all");
    SavePreflButt = AddToolButton(ToolBar1, "SavePreflButt", "Save preferences");
    LoadPreflButt = AddToolButton(ToolBar1, "LoadPreflButt", "Load preferences");
    ToolBar1->addSeparator();
    EEGout = new QCheckBox("Include EEG", ToolBar1);
    EEGout->setObjectName("EEGout");
    ToolBar1->addWidget(EEGout);
    ConnLst = new TCheckListBox("ConnLst", 1, ConnBox);
    // Items are appended in caption order, which fixes each item's index used by the flags.
    for (const char* c : ConnItemCaptions) ConnLst->AddItem(c);
    auto* layout = new QVBoxLayout(ConnBox);
    layout->addWidget(ToolBar1);
    layout->addWidget(ConnLst, 1);
    // Beside the list the box is narrower than the bar: what does not fit
    // goes on to a row below it.
    new TToolBarRows(ToolBar1, layout);
    TopRow->addWidget(ConnBox, 1);

    connect(RemAllButt, &QToolButton::clicked, this, &TCrsFr3::RemAllButtClick);
    connect(SavePreflButt, &QToolButton::clicked, this, &TCrsFr3::SavePreflButtClick);
    connect(LoadPreflButt, &QToolButton::clicked, this, &TCrsFr3::LoadPreflButtClick);
}

// Virtual, so a derived page can keep its preferences in another file of the same folder.
std::string TCrsFr3::PrefsFileName() const { return ExeDir + "ConnPrefs1.txt"; }

void TCrsFr3::SelAllButtClick() {
    ConnLst->SetAllChecked(true);
    // Items 2 to 13, the coherence and phase synchronization items and their probabilities, are
    // left unchecked; the activity series and the six dependence items stay checked.
    for (int k = 2; k <= 13; ++k) ConnLst->SetChecked(k, false);
}

void TCrsFr3::RemAllButtClick() { ConnLst->SetAllChecked(false); }

// The confirmation and the snapshot of the checks come before the running-job test; a running job
// then cancels the save silently.
void TCrsFr3::SavePreflButtClick() {
    if (!UI().Confirm("This will overwrite previous preferences. Continue?")) return;
    std::vector<bool> checked;
    for (int k = 0; k < ConnLst->Count(); ++k) checked.push_back(ConnLst->Checked(k));
    if (JobRunning()) return;
    // A job of its own: its commit may wait, with Stop and Abort.
    TJobGuard guard(browser_->JobWindow());
    if (WriteConnPrefs(PrefsFileName(), checked))
        ShowJobEndMessage("Preferences saved.");
    else
        ShowJobEndMessage("Problem encountered. Preferences not saved.", TMessageKind::Error);
}

void TCrsFr3::LoadPreflButtClick() {
    if (!UI().Confirm("This will load previously saved preferences. Continue?")) return;
    std::vector<bool> checked(static_cast<size_t>(ConnLst->Count()), false);
    const bool ok = ReadConnPrefs(PrefsFileName(), checked);
    // Loading also sets the items the window disabled.
    for (int k = 0; k < ConnLst->Count(); ++k) ConnLst->SetChecked(k, ok && checked[static_cast<size_t>(k)]);
    if (ok)
        UI().ShowMessage("Preferences loaded.");
    else
        ShowError("Problem encountered. Preferences not loaded.");
}

void TCrsFr3::HelpImage3Click() {
    if (HelpImage) HelpImage->HelpImageClick();
}

// The ROI file is checked first, before the output name; the analysis hook runs after the list
// check and the window hook after the band table, so a derived page sees the recording and bands
// already read.
bool TCrsFr3::ReadSettings(TConnJob& job) {
    job.RoiFile = StdStr(RoiTmFn1->text());
    if (!FileExistsNonEmpty(job.RoiFile)) {
        ShowWarning(NamedFileRefusal("Can't read file for sTOMIRA ROIs transformation matrix (-ROIs.ROIspinv)",
                                     job.RoiFile));
        return false;
    }
    if (!ReadOutputName(".crss", job)) return false;
    if (!ReadRecording(job.Rec)) return false;
    if (!ReadBandChoice(job.Rec, job.Bands)) return false;
    if (!ReadListLines("Select files/folders", job)) return false;
    if (!ReadAnalysisSettings(job)) return false;
    BuildBandTable(job.Rec, job.Bands);
    MakeJobWindow(job);
    ReadListOptions(job);
    job.Flags.assign(ConnOutputItems, 0);
    // Flags always get ConnOutputItems entries, 1 for a checked item and 0 otherwise.
    for (int k = 0; k < ConnOutputItems; ++k) job.Flags[static_cast<size_t>(k)] = ConnLst->Checked(k) ? 1 : 0;
    job.IncludeEEG = EEGout->isChecked();
    return true;
}

bool TCrsFr3::ReadAnalysisSettings(TConnJob&) { return true; }
void TCrsFr3::MakeJobWindow(TConnJob&) {}

void TCrsFr3::GoButt4Click() {
    if (JobRunning()) return;
    TConnJob job;
    if (!ReadSettings(job)) return;
    TJobGuard guard(browser_->JobWindow());
    // EachBigFileTo1Crs is tested for null because a spec may leave that choice out; anything else
    // falls to the folder mode.
    if (AllFilesTo1Crs->isChecked())
        RunAllFilesTo1Crs(job);
    else if (EachBigFileTo1Crs && EachBigFileTo1Crs->isChecked())
        RunEachBigFileTo1Crs(job);
    else
        RunEachFolderTo1Crs(job);
}

bool TCrsFr3::RunAllFilesTo1Crs(TConnJob& job) {
    return RunConnectivity(job, static_cast<int>(TGroupMode::AllFilesToOne), false);
}
bool TCrsFr3::RunEachBigFileTo1Crs(TConnJob& job) {
    return RunConnectivity(job, static_cast<int>(TGroupMode::EachFileToOwn), true);
}
bool TCrsFr3::RunEachFolderTo1Crs(TConnJob& job) {
    return RunConnectivity(job, static_cast<int>(TGroupMode::EachFolderToOne), false);
}

bool TCrsFr3::RunConnectivity(TConnJob& job, int mode, bool bigFiles) {
    // The work set, flags and bin counts belong to this job alone.
    auto work = std::make_shared<TConnectivityWork>();
    work->Bands = std::move(job.Bands.Bands);
    const TRecording r = job.Rec;
    const std::vector<int32_t> flags = job.Flags;
    // Items 0 and 1 decide whether squared activity and XYZ activity texts are written for each
    // input.
    const bool sqrAct = flags[0] == 1, xyzAct = flags[1] == 1, aveRef = job.AveRef, eeg = job.IncludeEEG;
    const int32_t bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    const std::string roiFile = job.RoiFile;
    const std::shared_ptr<TVector> window = job.ConnWindow;

    TGroupBatch b = JobBatch(job, static_cast<TGroupMode>(mode), ".crss");
    // The ROI file is listed with the batch's inputs besides the EEG files.
    b.OtherInputs = {roiFile};
    b.OwnOutputsOf = [sqrAct, xyzAct](const std::string& in) { return RoiActivityTextNames(in, sqrAct, xyzAct); };
    b.OwnOutputsByAdd = true;  // the ROI activity texts of each input
    // Item k is stored at index k + 1 of the TIntVector, both here and in WriteGroup, so naming
    // and writing use the same flags.
    b.GroupOutputsOf = [flags, eeg](const std::string& base) {
        TIntVector connFlags;
        AllocIntVector(ConnOutputItems, connFlags);
        for (int k = 0; k < ConnOutputItems; ++k) connFlags[k + 1] = flags[static_cast<size_t>(k)];
        return ConnectivityResultNames(base, connFlags, eeg);
    };
    // The accumulators made, zeroed and freed with the job's events running.
    TProgress* progress = &browser_->JobProgress();
    // Prepare reads the ROI file while sizing the work set, with the job's events running.
    b.Prepare = [work, r, roiFile, progress] { AllocConnectivityWork(*work, r.NE, r.NTF2, roiFile, progress); };
    b.BeginGroup = [work, progress](const std::string&) { ZeroConnectivityAccumulators(*work, progress); };
    b.AddFile = [work, r, sqrAct, xyzAct, aveRef, bigFiles, window](const std::string& in, TProgress& progress) {
        if (bigFiles) {
            TStopAtEvents stops(progress);  // a Stop ends the count of a long recording
            // Frames are values / NE: 190000 values with NE = 19 give 10000 frames, capped at
            // INT32_MAX for the activity writer.
            const int64_t frames = CountEegValues(in, r.NE, &stops) / r.NE;
            WriteRoiActivityTexts(progress, *work, in, static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)), r.NE,
                                  sqrAct, xyzAct);
            int32_t epochs = 0;
            AddBigEegFileToConnectivity(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes, epochs);
            return static_cast<int>(epochs);
        }
        // A plain input is taken as NT frames, one epoch, and counts as 1.
        WriteRoiActivityTexts(progress, *work, in, r.NT, r.NE, sqrAct, xyzAct);
        // A non-null window selects the tapered engine; this page's MakeJobWindow leaves it null.
        if (window)
            AddEegFileToConnectivity2(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes, *window);
        else
            AddEegFileToConnectivity(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes);
        return 1;
    };
    b.WriteGroup = [work, r, flags, eeg, bandType, f1, f2](const std::string& base, int count,
                                                           const std::vector<std::string>&, TProgress& progress) {
        TIntVector connFlags, connBins;
        AllocIntVector(ConnOutputItems, connFlags);
        for (int k = 0; k < ConnOutputItems; ++k) connFlags[k + 1] = flags[static_cast<size_t>(k)];
        // Band bin counts are rebuilt from the work set at each group write, after all of the
        // group's files were added.
        CountBandBins(*work, connBins, r.FreqRes);
        WriteConnectivityResults(progress, *work, base, count, r.NE, r.NT, r.NTF2, bandType, r.SampRate, f1, f2,
                                 r.FreqRes, connFlags, connBins, eeg);
    };
    b.Cleanup = [work, progress] { FreeConnectivityWork(*work, progress); };
    return RunJobBatch(b);
}
