// The signals window's saves: the trace picture, the page's source images
// and its processed values (part of uEEGsignals).
#include <QAction>
#include <QToolButton>

#include <filesystem>

#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "PictureFile.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uEEGsignals.h"
#include "uTOMIRAexplorer.h"

namespace {

// Description and pattern pairs separated by '|'. The callers' FilterIndex is 1-based: 1 is bmp, 2
// is stmx and 3 is txt.
const char* const kSaveFilter =
    "Image files (*.bmp)|*.bmp|TOMIRA files (*.stmx)|*.stmx|EEG/ERP files (*.txt;*.asc)|*.txt;*.asc|All files "
    "(*.*)|*.*";

// No save replaces a file the session shows.
void RefuseSessionFiles(const std::string& name, const TSession& s) { RefuseOutputOverInputs(name, SessionFiles(s)); }

}  // namespace

std::string TEEGsignals::ChooseSaveName(int filterIndex, const char* title, const char* ext,
                                        const std::string& proposal) {
    TFileChoice choice;
    choice.Title = title;
    choice.Filter = kSaveFilter;
    choice.FilterIndex = filterIndex;
    choice.DefaultExt = ext;
    choice.FileName = proposal;
    std::string name;
    // An empty name means the dialog was cancelled. Every caller returns on it before starting a
    // job.
    return UI().ChooseSaveFile(choice, name) ? name : std::string();
}

void TEEGsignals::ConnectSaves() {
    connect(SaveButt, &QToolButton::clicked, this, [this] { SaveButtClick(); });
    connect(Saveimage1, &QAction::triggered, this, [this] { SaveButtClick(); });
    connect(SaveTOMIRA1, &QAction::triggered, this, [this] { SaveTOMIRA1Click(); });
    connect(SaveEEGERP1, &QAction::triggered, this, [this] { SaveEEGERP1Click(); });
}

void TEEGsignals::SaveButtClick() {
    // A save is offered if there is either a page or a source series.
    const bool series = SliceViewer() && SliceViewer()->Data.ImageSeries.Rows > 0;
    if (Page.Rows == 0 && !series) return;
    const std::string name = ChooseSaveName(1, "Save image file", "bmp");
    if (name.empty()) return;
    TJobGuard guard(&main_);
    try {
        RefuseSessionFiles(name, S());
        SavePictureBmp(TraceBitmap, name);
    } catch (const std::exception& e) {
        // A refusal, a failure, or a Stop read in the commit (no file).
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}

void TEEGsignals::SaveTOMIRA1Click() {
    TSliceViewer* viewer = SliceViewer();
    if (!viewer || viewer->Data.ImageSeries.Rows == 0) return;
    const std::string name = ChooseSaveName(2, "Save TOMIRA file", "stmx");
    if (name.empty()) return;
    TJobGuard guard(&main_);
    TProgress& progress = main_.JobProgress();
    try {
        RefuseSessionFiles(name, S());
        const TMatrix& series = viewer->Data.ImageSeries;
        // Each series row is written as min(NumVoxels, Cols) raw floats, one after another. Events
        // run between rows so a Stop can be read before Commit.
        TBinaryWriter out(name);
        const int32_t nv = std::min(S().NumVoxels, series.Cols);
        for (int32_t r = 1; r <= series.Rows; ++r) {
            progress.LetEventsRun();
            out.WriteFloats(series.Row(r), static_cast<size_t>(nv));
        }
        out.Commit();
    } catch (const std::exception& e) {
        // A refusal, a failure, or a Stop read in the commit (no file).
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}

std::string TEEGsignals::ProposedEEGSaveName() const {
    const std::string& eeg = main_.Session.EEGFileName;
    std::error_code ec;
    // Tries the EEG name with ".txt", then "1.txt", "2.txt" and so on, and returns the first that
    // does not exist. If exists reports an error through ec, it returns false and that name is
    // proposed.
    for (int i = 0;; ++i) {
        const std::string name = ChangeFileExt(eeg, (i == 0 ? std::string() : std::to_string(i)) + ".txt");
        if (!std::filesystem::exists(name, ec)) return name;
    }
}

void TEEGsignals::SaveEEGERP1Click() {
    const TSession& s = S();
    if (s.EEGFileName.empty() && s.CrssFileName.empty()) return;
    const std::string name = ChooseSaveName(3, "Save EEG/ERP file", "txt", ProposedEEGSaveName());
    if (name.empty()) return;
    TJobGuard guard(&main_);
    TProgress& progress = main_.JobProgress();
    try {
        RefuseSessionFiles(name, s);
        // Only the electrode columns are written, one scientific-notation value per column. The
        // extra columns and trace columns are left out.
        const int32_t NE = std::min(s.NumElectrodes, Page.Cols);
        TTextWriter out(name);
        for (int32_t r = 1; r <= Page.Rows; ++r) {
            progress.LetEventsRun();
            const float* row = Page.Row(r);
            for (int32_t e = 0; e < NE; ++e) out.PutSci(row[e]);
            out.EndLine();
        }
        // An empty line follows the last row.
        out.EndLine();
        out.Commit();
    } catch (const std::exception& e) {
        // A refusal, a failure, or a Stop read in the commit (no file).
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}
