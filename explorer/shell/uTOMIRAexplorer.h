#pragma once
// The explorer's main window: the MDI frame that holds the session state,
// creates the view windows, switches between the four data types, opens and
// drops data files, receives the colour-scale events and arranges its
// children.
//
// The window's code is split by job: uTOMIRAexplorer.cpp (creation, session,
// data types, session numbers, closing), uTOMIRAexplorerFiles.cpp (file
// opening, drops, the Clear items), uTOMIRAexplorerWindows.cpp (colour-scale
// events, redraw predicates, tool bar, tool and window menus).
#include <QMainWindow>
#include <cstdint>
#include <string>
#include <vector>

#include "ExplorerViews.h"
#include "Progress.h"

class QAction;
class QActionGroup;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class TEEGsignals;
class TTreeForm;

// The explorer's current state, read by every explorer window. A file name
// counts as set when it is not empty, a number as set when it is not 0.
struct TSession {
    std::string EEGFileName;        // EEG/ERP text being viewed
    std::string ElectrodeFileName;  // electrode coordinates (".sxyz")
    std::string TMFileName;         // transformation matrix (".spinv")
    // Base name under which the views save their pictures automatically
    // (its extension replaced by each view's suffix); empty: off.
    std::string AutoSaveBase;
    std::string StmxFileName;       // source images (".stmx", ".stmx3")
    std::string CrssFileName;       // cross-spectra (".crss")
    // The cursor as "[" + file + " ; " + time or frequency + "]", printed on
    // saved pictures; empty when no cursor is set.
    std::string MarkLabel;
    int32_t NumElectrodes = 0;
    // Voxels of the solution space (6239), set by the slice viewer's creation.
    int32_t NumVoxels = 0;
    float SamplingRateHz = 0;
    float FreqResHz = 0;  // the x step of frequency-domain data
    float Offset = 0;     // x of the first frame: ms (time domains) or Hz
    // 0 EEG/ERP time domain, 1 EEG frequency domain (cross-spectra),
    // 2 source images in time, 3 source images in frequency.
    int32_t DataType = 0;
};

class TMainTOMIRAForm : public QMainWindow {
    Q_OBJECT
public:
    // The views come from `views` (which must outlive the window).
    explicit TMainTOMIRAForm(TViewFactory& views, QWidget* parent = nullptr);
    ~TMainTOMIRAForm() override;

    TSession Session;

    // ---- start-up and session (data types, numbers, clearing, closing)
    void FormCreate();
    // Maximises the window; the first call also creates the view windows.
    // A missing or bad voxel list ends the program after its message.
    void FormActivate();
    // Asks before closing; true when the window may close (its children are
    // then minimised). Refused without a question while a job runs.
    bool FormCloseQuery();
    bool ViewWindowsCreated() const { return viewsCreated_; }
    // The progress of the explorer's file jobs (loading and paging data
    // files, computing image series, saving): the progress window, through
    // which a job lets its events run inside a file; tests set their own
    // (nullptr: the progress window again).
    TProgress& JobProgress();
    void SetJobProgress(TProgress* progress) { jobProgress_ = progress; }
    // Switch the data type without asking (clears the session).
    void SetDataTypeEEGTime();
    void SetDataTypeEEGFreq();
    void SetDataTypeSourceTime();
    void SetDataTypeSourceFreq();
    // The menu's data-type items: ask, then switch.
    void EEGtime1Click();
    void EEGfreq1Click();
    void TOMIRAtime1Click();
    void TOMIRAfreq1Click();
    void ClearSession();
    // Prompts for the session numbers.
    void NumberOfElectrodesmClick();
    void SamplingRatemClick();
    void FreqResHz1Click();
    void Offset1Click();
    void ViewInfo1Click();
    // The recent-jobs dialog; loads the job chosen there.
    void Jobs1Click();
    void HelpAbout1Execute();
    void FileExit1Execute();
    // NumElectrodes := n with its menu caption; ElectrodeValues grows to n.
    void SetNumElectrodes(int32_t n);
    // The captions of the session-number items from the session.
    void ShowFreqResHz();
    void ShowOffset();
    void ShowSamplingRate();
    // The menus of data type `type`: its item checked, the items it shows
    // and enables (the caption and the session are left as they are).
    void ShowDataType(int32_t type);

    // ---- files
    // Takes a data file by its extension; true when it was taken and loaded.
    bool OpenDataFile(const std::string& name);
    // Files dropped from a file manager, in drop order.
    void WMDropFiles(const std::vector<std::string>& names);
    // A drag of the program's own: taken only from the file tree window's
    // list, whose selected files (not folders) are opened in list order.
    bool FormDragOver(QObject* source) const;
    void FormDragDrop(QObject* source);
    void OpenEEG1Click();
    void OpenElectrodes1Click();
    void OpenTransformationmatrix1Click();
    void OpenTOMIRAfile1Click();
    void OpenCrossspectrumfile1Click();
    void Clearallfiles1Click();
    void ClearEEGERPfile1Click();
    void Clearelectrodecoordinatesfile1Click();
    void ClearTOMIRAfile1Click();
    void ClearCrsfile1Click();
    void ClearTransMat1Click();
    // Loads an electrode file into both 3D windows (the message about the
    // cleared data only when withMessage); false when it could not be read.
    bool LoadSessionElectrodes(const std::string& name, bool withMessage);
    // Loads a transformation matrix; false when it was refused or unreadable.
    bool LoadSessionTransfMatrix(const std::string& name);

    // ---- colour-scale events, tool bar, tool and window menus
    // Redraws for one colour-scale event (1125..1127); other numbers pass.
    void AppMessage(int message);
    void EEGColorScale1Click();
    void TOMIRAcolorscale1Click();
    void AnatColButtClick();
    void Forceglobalscale1Click();
    void ForceGlobalScaleEClick();
    void Selfscale1Click();
    void SelfScaleEClick();
    void Sliceviewer1mClick();
    void N3Dviewer1Click();
    void N3Dviewer2Click();
    void N3Dviewer3Click();
    void Scalpmaps1Click();
    void EEGsignals1Click();
    void AllSlicesButtClick();
    void Openfileexplorer1Click();
    void WindowCascadeItemClick();
    void WindowTileItemClick();   // Tile Horizontally: full-width rows
    void WindowTileItem2Click();  // Tile Vertically: full-height columns
    void WindowMinimizeItemClick();
    void RestoreAll1Click();

    // ---- components
    QMdiArea* MdiArea;
    QStatusBar* StatusBar;
    QToolBar* ToolBar1;
    QToolButton *ToolButton9, *TmxColButt, *EEGColButt, *AnatColButt, *SlicesButt, *AllSlicesButt, *CortexButt,
        *ScalpMapButt, *SignalsButt, *ToolButton11;
    QMenu *StmxColPopup, *ScalpColPopup, *n3DviewPop;
    QAction *Open1, *Forceglobalscale1, *Selfscale1, *Donothing1;
    QAction *OpenE, *ForceGlobalScaleE, *SelfScaleE, *DoNothingE;
    QAction *Window11, *Window21, *Both1;
    QMenu* ViewerType1;
    QActionGroup* DataTypeGroup;
    QAction *EEGtime1, *EEGfreq1, *TOMIRAtime1, *TOMIRAfreq1;
    QAction *NumberOfElectrodesm, *SamplingRatem, *FreqResHz1, *Offset1, *Jobs1;
    QMenu* File1;
    QAction *Openfileexplorer1, *OpenElectrodes1, *OpenTransformationmatrix1, *OpenEEG1, *OpenCrossspectrumfile1,
        *OpenTOMIRAfile1, *FileExitItem;
    QMenu* View1;
    QAction *EEGColorScale1, *TOMIRAcolorscale1, *Anatomycolorscale1;
    QMenu *Tools1, *N3Dviewer;
    QAction *Sliceviewer1m, *N3Dviewer1, *N3Dviewer2, *N3Dviewer3, *Scalpmaps1, *EEGsignals1, *Allaxialslices1,
        *Openfileexplorer2;
    QMenu* Window1;
    QAction *WindowCascadeItem, *WindowTileItem, *WindowTileItem2, *RestoreAll1, *WindowMinimizeItem;
    QMenu* Clear1;
    QAction *ClearTransMat1, *Clearelectrodecoordinatesfile1, *ClearEEGERPfile1, *ClearTOMIRAfile1, *ClearCrsfile1,
        *Clearallfiles1;
    QAction* ViewInfo1;
    QMenu* Help1;
    QAction* HelpAboutItem;

    // ---- the view windows (null until the first activation)
    TEEGColorScale* EEGColorScale = nullptr;
    TTmxColorScale* TmxColorScale = nullptr;
    TThreeDsurf* ThreeDsurf1 = nullptr;
    TThreeDsurf* ThreeDsurf2 = nullptr;
    TTwoDsurf* TwoDsurf = nullptr;
    TAllAxialSlices* AllAxialSlices = nullptr;
    TSliceViewer* SliceViewer = nullptr;
    TEEGsignals* EEGsignals = nullptr;
    TTreeForm* TreeForm = nullptr;
    // The views' windows of the program block.
    QWidget* ColScaleDialogForm = nullptr;
    QWidget* View5 = nullptr;
    QWidget* View6 = nullptr;
    QWidget* AnatColorScale = nullptr;
    QWidget* wMaxMin3 = nullptr;

    TViewFactory& Views() { return views_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TViewFactory& views_;
    bool viewsCreated_ = false;
    TProgress* jobProgress_ = nullptr;
    QList<QAction*> windowListActions_;
    void CreateMenus();
    void CreateToolBar();
    void CreateViewWindows();
    QMdiSubWindow* AddChild(TMdiChildForm* form);
    void SetDataType(int32_t type);
    void AskAndSetDataType(int32_t type);
    void ZeroAllViews();
    void ShowSignalsWindow();
    void ReloadSignals();
    void ImageUpdate();
    void MinimiseColorScales();
    void TileChildren(bool rows);
    void FillWindowList();
    TThreeDsurf* ThreeD(int i) const { return i == 1 ? ThreeDsurf1 : ThreeDsurf2; }
};

// The main window (null before it is created and after it is destroyed).
extern TMainTOMIRAForm* MainTOMIRAForm;

// The files a session shows: the EEG/ERP text and the source images are read
// a page at a time while they are shown, the others again when reloaded. No
// save of the explorer may replace one.
std::vector<std::string> SessionFiles(const TSession& s);
// SessionFiles of the main window's session (none without the window).
std::vector<std::string> CurrentSessionFiles();

// Redraw predicates: whether a view needs (re)drawing now.
bool SliceViewerNeedsRedraw();
bool AllSlicesNeedsRedraw();
bool ScalpMapNeedsRedraw();
bool Viewer3D1NeedsRedraw();
bool Viewer3D2NeedsRedraw();
bool Scalp3DNeedsRedraw();
bool HasEEGFile();
bool HasCrssFile();

// The explorer's start-up: the voxel atlas (StmxFatalError with "TOMIRA
// system file <path> not found. Aborting" when it is missing).
void InitExplorerUnits();
// The program block: the main window, the about box, the views' palette
// editor, composite views and MRI colour scale, the coordinate pop-up, the
// information and data-type dialogs, the progress window, the
// extra-information pop-up and the views' supra-threshold window. Returns
// the main window, not yet shown.
TMainTOMIRAForm* CreateExplorerWindows(TViewFactory& views);
