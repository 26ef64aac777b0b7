// The main window's file opening, drops and Clear items (part of
// uTOMIRAexplorer).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cctype>

#include "AppUserInterface.h"
#include "JobNotices.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "NumRound.h"
#include "StmxErrors.h"
#include "uEEG2Tmx15.h"
#include "uEEGsignals.h"
#include "uScalpStuff.h"
#include "uTree3.h"
#include "uTOMIRAexplorer.h"

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// What a file holds, by its extension.
enum TFileKind { kUnknown = 0, kEegText = 1, kSourceImages = 2, kCrossSpectra = 3, kElectrodes = 4, kMatrix = 5 };

// The extension is upper-cased before the comparisons, so ".stmx3", ".Stmx3" and ".STMX3" all give
// kSourceImages. Any extension not listed below, including an empty one, gives kUnknown.
TFileKind FileKind(const std::string& name) {
    std::string ext = ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext == ".TXT" || ext == ".ASC" || ext == ".ERP") return kEegText;
    if (ext == ".STMX" || ext == ".STMX3") return kSourceImages;
    if (ext == ".CRSS") return kCrossSpectra;
    if (ext == ".SXYZ") return kElectrodes;
    if (ext == ".SPINV") return kMatrix;
    return kUnknown;
}

// Labels and patterns alternate, split by '|'. The FilterIndex values passed to ChooseDataFile
// pick one label-and-pattern pair, counting the pairs from 1: 2 is EEG/ERP, 3 is electrodes, 4 is
// the matrix, 5 and 7 are sTOMIRA, and 6 is cross-spectrum.
const char* const kOpenFilter =
    "All files (*.*)|*.*|EEG/ERP files (*.eeg;*.erp;*.asc;*.txt)|*.eeg;*.erp;*.asc;*.txt|Electrode files "
    "(*.sxyz)|*.sxyz|Transformation matrix files (*.spinv)|*.spinv|sTOMIRA files (*.stmx;*.stmx3)|*.stmx;*.stmx3|"
    "Cross-spectrum files (*.crs)|*.crss|sTOMIRA files (*.stmx)|*.stmx";

// The open dialog with a filter entry and a title; "" when cancelled.
std::string ChooseDataFile(int filterIndex, const char* title) {
    TFileChoice choice;
    choice.Title = title;
    choice.Filter = kOpenFilter;
    choice.FilterIndex = filterIndex;
    std::string name;
    // The chosen name comes back only when ChooseOpenFile reports a choice; otherwise the result
    // is empty, and callers test for that.
    return UI().ChooseOpenFile(choice, name) ? name : std::string();
}

}  // namespace

// Does nothing while the signals view does not exist.
void TMainTOMIRAForm::ShowSignalsWindow() {
    if (EEGsignals) EEGsignals->BringToFront();
}

// Loads again from the names kept in Session, EEG first and then cross-spectrum, each only when
// its name is set. It is used after the electrodes or the matrix change.
void TMainTOMIRAForm::ReloadSignals() {
    if (!EEGsignals) return;
    if (!Session.EEGFileName.empty()) EEGsignals->LoadEEGFile();
    if (!Session.CrssFileName.empty()) EEGsignals->LoadCrssFile();
}

// Dispatches on the extension. Each branch first brings Session.DataType to the file's kind
// (asking the user), then asks for any missing setting, stores the name in Session and loads
// through EEGsignals. It returns true only when the load succeeded, and only then is the signals
// window brought forward.
bool TMainTOMIRAForm::OpenDataFile(const std::string& name) {
    TSession& s = Session;
    if (!EEGsignals) return false;
    switch (FileKind(name)) {
    case kUnknown:
        ShowWarning("Unknown file type: " + name + "\r\n" + "Not processed.");
        return false;
    case kEegText:
        // DataType 0 is the kind SetDataTypeEEGTime sets; only that kind takes EEG/ERP text.
        if (s.DataType != 0) {
            if (!UI().Confirm("Can't drop EEG/ERP\r\nChange DataType to EEG/ERP?")) return false;
            SetDataTypeEEGTime();
        }
        // The menu handler asks the user for the count. A count that is still 0 afterwards means
        // none was given, so the load stops before the name is touched.
        if (s.NumElectrodes == 0) NumberOfElectrodesmClick();
        if (s.NumElectrodes == 0) return false;
        if (s.SamplingRateHz == 0) SamplingRatemClick();
        if (s.SamplingRateHz == 0) return false;
        // LoadEEGFile reads the name from Session, so the name must be stored before the call.
        s.EEGFileName = name;
        if (!EEGsignals->LoadEEGFile()) return false;
        ShowSignalsWindow();
        return true;
    case kSourceImages:
        if (s.DataType != 2 && s.DataType != 3) {
            if (!UI().Confirm("Can't drop sTOMIRA/eTOMIRA\r\nChange DataType to sTOMIRA/eTOMIRA?")) return false;
            // "Yes" sets the time domain (DataType 2, which needs SamplingRateHz); "No" sets the
            // frequency domain (DataType 3, which needs FreqResHz, checked below).
            if (UI().Confirm("Click \"Yes\" to change DataType to sTOMIRA/eTOMIRA time domain\r\n(Otherwise, click "
                             "\"No\" to change DataType to sTOMIRA/eTOMIRA frequency domain)"))
                SetDataTypeSourceTime();
            else
                SetDataTypeSourceFreq();
        }
        if (s.DataType == 2 && s.SamplingRateHz == 0) {
            SamplingRatemClick();
            if (s.SamplingRateHz == 0) return false;
        }
        if (s.DataType == 3 && s.FreqResHz == 0) {
            FreqResHz1Click();
            if (s.FreqResHz == 0) return false;
        }
        s.StmxFileName = name;
        if (!EEGsignals->LoadStmxFile()) return false;
        ShowSignalsWindow();
        return true;
    case kCrossSpectra: {
        if (s.DataType != 1) {
            if (!UI().Confirm("Can't drop Cross spectrum\r\nChange DataType to Cross spectrum?")) return false;
            SetDataTypeEEGFreq();
        }
        // The average reference is switched off before any cross-spectrum load.
        EEGsignals->SetAvRefState(TAvRefState::Off);
        // The old name is kept so a refused load can put it back.
        const std::string loaded = s.CrssFileName;
        s.CrssFileName = name;
        if (!EEGsignals->LoadCrssFile()) {
            // Refused or unreadable: the file loaded before stays.
            s.CrssFileName = loaded;
            return false;
        }
        ShowSignalsWindow();
        return true;
    }
    case kElectrodes:
        // Electrodes and matrix are refused outright in either source data type, without offering
        // a change of DataType.
        if (s.DataType == 2 || s.DataType == 3) {
            ShowWarning("Can't drop Electrode coordinates when viewing sTOMIRA/eTOMIRA.");
            return false;
        }
        if (!LoadSessionElectrodes(name, true)) return false;
        ShowSignalsWindow();
        return true;
    case kMatrix:
        if (s.DataType == 2 || s.DataType == 3) {
            ShowWarning("Can't drop Transformation matrix when viewing sTOMIRA/eTOMIRA.");
            return false;
        }
        if (!LoadSessionTransfMatrix(name)) return false;
        ShowSignalsWindow();
        return true;
    }
    return false;
}

void TMainTOMIRAForm::WMDropFiles(const std::vector<std::string>& names) {
    // Each name is opened on its own, and results are not checked, so one failure does not stop
    // the rest.
    for (const std::string& name : names) OpenDataFile(name);
}

bool TMainTOMIRAForm::FormDragOver(QObject* source) const {
    // Only a drag whose source is the tree window's shell list is taken. A null source, or a tree
    // window not yet made, gives false.
    return TreeForm && source && source == TreeForm->ShellList();
}

void TMainTOMIRAForm::FormDragDrop(QObject* source) {
    if (!FormDragOver(source)) return;
    // Folders in the selection are skipped; every other selected item is opened in turn.
    for (const TShellItem& item : TreeForm->ListSelection())
        if (!item.IsFolder) OpenDataFile(item.Path);
}

bool TMainTOMIRAForm::eventFilter(QObject* watched, QEvent* event) {
    // Watches the MDI area's viewport for drags and drops, and the child windows for Close.
    if (MdiArea && watched == MdiArea->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // A drag of this program's own comes only from the tree window's list.
            const bool take = drag->source() ? FormDragOver(drag->source()) : drag->mimeData()->hasUrls();
            if (take) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop with a source is accepted even when it is not the tree list; in that case
            // nothing is opened.
            if (QObject* source = drop->source()) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                if (FormDragOver(source))
                    QTimer::singleShot(0, this, [this, source] { FormDragDrop(source); });
                return true;
            }
            std::vector<std::string> names;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) names.push_back(StdStr(url.toLocalFile()));
            drop->acceptProposedAction();
            // The files are opened after the drop has ended: their questions
            // and prompts must not run inside the drag and drop.
            if (!names.empty()) QTimer::singleShot(0, this, [this, names] { WMDropFiles(names); });
            return true;
        }
        default:
            break;
        }
    } else if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && event->type() == QEvent::Close) {
        // Closing a child window minimises it: the views live for the whole run.
        event->ignore();
        sub->showMinimized();
        return true;
    }
    // Every other event goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

// Loads the electrodes into both 3D views. A failure in the first view reports and returns with
// Session unchanged; a failure in the second only reports. When the file's row count differs from
// the session count, everything sized for the old count is cleared. For example, a session with 19
// electrodes and a file with 32 rows clears EEG, Crs and TM, and the count becomes 32.
bool TMainTOMIRAForm::LoadSessionElectrodes(const std::string& name, bool withMessage) {
    TSession& s = Session;
    if (!ThreeDsurf1 || !ThreeDsurf2) return false;
    try {
        ThreeDsurf1->f3Dsurf().LoadElectrodes(name);
    } catch (const StmxError& e) {
        ShowError(e.what());
        return false;
    }
    // The name is stored only once the first view has loaded, and even if the second view then
    // fails.
    s.ElectrodeFileName = name;
    ThreeDsurf1->f3Dsurf().ColorElectrodes();
    try {
        ThreeDsurf2->f3Dsurf().LoadElectrodes(name);
    } catch (const StmxError& e) {
        ShowError(e.what());
    }
    ThreeDsurf2->f3Dsurf().ColorElectrodes();
    // The new count is taken from the first view's rows.
    const int32_t n = ThreeDsurf1->f3Dsurf().ElectrodePos.Rows;
    if (n != s.NumElectrodes) {
        s.EEGFileName.clear();
        s.CrssFileName.clear();
        s.TMFileName.clear();
        // The data is freed first, and the views are then repainted and reset with nothing in
        // them.
        FreeVector(ScalpValues);
        ThreeDsurf1->f3Dsurf().PaintGL();
        ThreeDsurf2->f3Dsurf().PaintGL();
        if (TwoDsurf) TwoDsurf->f2Dsurf().PaintGL();
        if (SliceViewer) {
            FillVector(SliceViewer->Data.CurrentImage, 0);
            FreeMatrix(SliceViewer->Data.TMMatrix);
            FreeMatrix(SliceViewer->Data.ImageSeries);
        }
        if (EEGsignals) FreeMatrixArray(EEGsignals->CrssMatrices.Count(), EEGsignals->CrssMatrices);
        if (SliceViewer) SliceViewer->DrawSlices();
        if (EEGsignals) EEGsignals->ResetSignals();
        // Drops pass true, the menu passes false.
        if (withMessage)
            UI().ShowMessage(
                "Cleared from memory: EEG/ERP, Crs, TM !\r\nNote that you must reload them if you still want to use "
                "them.");
    }
    // Called even when the count is unchanged, followed by the scalp weights for that count.
    SetNumElectrodes(n);
    BuildScalpWeights();
    if (EEGsignals) EEGsignals->Redraw();
    return true;
}

bool TMainTOMIRAForm::LoadSessionTransfMatrix(const std::string& name) {
    TSession& s = Session;
    // A job: the window is held while the matrix is read (and the data
    // reloaded with it), the events running.
    TJobGuard guard(this);
    TMatrix m;
    try {
        // The counts of the header first, with their own messages.
        TBinaryInput in(name);
        // Two leading floats hold the voxel count and then the electrode count. A header that
        // cannot be read, or a value that does not round to an int32, skips its check and leaves
        // the verdict to ReadTransfMatrixChecked.
        float header[2];
        if (in.TryReadFloats(header, 2)) {
            int32_t nv, ne;
            // Example: header 5000.0 with NumVoxels 6239 gives the warning "Number of voxels
            // is=5000. Must be=6239" and returns false.
            if (TryRoundToInt32(header[0], nv) && nv != s.NumVoxels) {
                ShowJobEndMessage("Number of voxels is=" + Int(nv) + ". Must be=" + Int(s.NumVoxels),
                                  TMessageKind::Warning);
                return false;
            }
            // The electrode count only has to match when EEG, Crs or electrodes are loaded;
            // otherwise the matrix's columns set the count below.
            const bool dataLoaded = !s.EEGFileName.empty() || !s.CrssFileName.empty() || !s.ElectrodeFileName.empty();
            if (TryRoundToInt32(header[1], ne) && ne != s.NumElectrodes && dataLoaded) {
                ShowJobEndMessage("Number of electrodes is=" + Int(ne) + ". Your data have=" + Int(s.NumElectrodes),
                                  TMessageKind::Warning);
                return false;
            }
        }
        ReadTransfMatrixChecked(name, m, &JobProgress());
    } catch (const StmxError& e) {
        // The message kind is derived from the error itself through JobEndKindOf.
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
        return false;
    }
    // The matrix's columns are taken as the electrode count.
    if (m.Cols != s.NumElectrodes) SetNumElectrodes(m.Cols);
    s.TMFileName = name;
    if (SliceViewer) {
        TSliceViewerData& d = SliceViewer->Data;
        FreeMatrix(d.TMMatrix);
        FreeVector(d.CurrentImage);
        d.TMMatrix = std::move(m);
        // The current image is sized to 3 * NumVoxels values and zeroed; for example, 6239 voxels
        // gives 18717 values.
        AllocVector(3 * s.NumVoxels, d.CurrentImage);
        FillVector(d.CurrentImage, 0);
    }
    // EEG and cross-spectra are loaded again from their files after the matrix changes.
    ReloadSignals();
    return true;
}

// ---------------------------------------------------------------- File menu

void TMainTOMIRAForm::OpenEEG1Click() {
    // The same preconditions as a drop, but DataType is not checked or changed here.
    TSession& s = Session;
    if (s.NumElectrodes == 0) NumberOfElectrodesmClick();
    if (s.NumElectrodes == 0) return;
    if (s.SamplingRateHz == 0) SamplingRatemClick();
    if (s.SamplingRateHz == 0) return;
    const std::string name = ChooseDataFile(2, "Open EEG/ERP");
    if (name.empty() || !EEGsignals) return;
    s.EEGFileName = name;
    EEGsignals->LoadEEGFile();
}

void TMainTOMIRAForm::OpenElectrodes1Click() {
    const std::string name = ChooseDataFile(3, "Open electrode coordinates");
    // A load from the menu shows no message about cleared data.
    if (!name.empty()) LoadSessionElectrodes(name, false);
}

void TMainTOMIRAForm::OpenTransformationmatrix1Click() {
    const std::string name = ChooseDataFile(4, "Open transformation matrix");
    if (!name.empty()) LoadSessionTransfMatrix(name);
}

void TMainTOMIRAForm::OpenTOMIRAfile1Click() {
    TSession& s = Session;
    // Only the current DataType's setting is required: sampling rate for 2, frequency resolution
    // for 3.
    if (s.DataType == 2 && s.SamplingRateHz == 0) {
        SamplingRatemClick();
        if (s.SamplingRateHz == 0) return;
    }
    if (s.DataType == 3 && s.FreqResHz == 0) {
        FreqResHz1Click();
        if (s.FreqResHz == 0) return;
    }
    // Filter entry 5 is used in DataType 2, entry 7 in every other type.
    const std::string name = ChooseDataFile(s.DataType == 2 ? 5 : 7, "Open sTOMIRA/eTOMIRA");
    if (name.empty() || !EEGsignals) return;
    s.StmxFileName = name;
    EEGsignals->LoadStmxFile();
}

void TMainTOMIRAForm::OpenCrossspectrumfile1Click() {
    TSession& s = Session;
    // Does nothing unless DataType is already 1; unlike a drop, it offers no change.
    if (s.DataType != 1) return;
    const std::string name = ChooseDataFile(6, "Open cross-spectrum");
    if (name.empty() || !EEGsignals) return;
    EEGsignals->SetAvRefState(TAvRefState::Off);
    const std::string loaded = s.CrssFileName;
    s.CrssFileName = name;
    // A refused load puts back the previous name, as a drop does.
    if (!EEGsignals->LoadCrssFile()) s.CrssFileName = loaded;
}

// ---------------------------------------------------------------- Clear menu

void TMainTOMIRAForm::Clearallfiles1Click() {
    // Clears the whole session, but only after the user confirms.
    if (UI().Confirm("Are you sure you want to clear this session")) ClearSession();
}

void TMainTOMIRAForm::ClearEEGERPfile1Click() {
    // Each Clear item returns at once when its file name is empty.
    if (Session.EEGFileName.empty()) return;
    Session.EEGFileName.clear();
    ZeroAllViews();
    if (EEGsignals) EEGsignals->ResetSignals();
}

void TMainTOMIRAForm::Clearelectrodecoordinatesfile1Click() {
    if (Session.ElectrodeFileName.empty()) return;
    Session.ElectrodeFileName.clear();
    for (TThreeDsurf* w : {ThreeDsurf1, ThreeDsurf2}) {
        if (!w) continue;
        // The button is clicked through its handler when its caption reads "ElctrOff", before the
        // positions and colours are freed.
        if (w->ElctrOnOffButt->text() == "ElctrOff") w->ElctrOnOffButtClick();
        FreeMatrix(w->f3Dsurf().ElectrodePos);
        FreeMatrix(w->f3Dsurf().ElectrodeColors);
    }
    ReloadSignals();
}

void TMainTOMIRAForm::ClearTOMIRAfile1Click() {
    // Clearing the sTOMIRA file clears the whole session, without asking.
    if (!Session.StmxFileName.empty()) ClearSession();
}

void TMainTOMIRAForm::ClearCrsfile1Click() {
    if (Session.CrssFileName.empty()) return;
    Session.CrssFileName.clear();
    // Frees the cross-spectrum matrices and the image series computed from them before the views
    // are zeroed.
    if (EEGsignals) FreeMatrixArray(EEGsignals->CrssMatrices.Count(), EEGsignals->CrssMatrices);
    if (SliceViewer) FreeMatrix(SliceViewer->Data.ImageSeries);
    ZeroAllViews();
    if (EEGsignals) EEGsignals->ResetSignals();
}

void TMainTOMIRAForm::ClearTransMat1Click() {
    if (Session.TMFileName.empty()) return;
    Session.TMFileName.clear();
    if (SliceViewer) {
        FreeMatrix(SliceViewer->Data.TMMatrix);
        FreeMatrix(SliceViewer->Data.ImageSeries);
        FreeVector(SliceViewer->Data.CurrentImage);
    }
    // The source signal count is zeroed before the signals are reloaded without a matrix.
    if (EEGsignals) EEGsignals->SourceSignalCount = 0;
    ReloadSignals();
}
