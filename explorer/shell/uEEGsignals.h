#pragma once
// The signals window: the data of the session as traces, one page of frames
// (time frames, frequencies or bands) at a time. It holds the page that
// every explorer view draws from, and the cursors that pick the frame or
// interval the views show.
//
// Its code is split by job: uEEGsignals.cpp (creation, layout, loaders, page
// readers, paging, reset) and uEEGsignalsDraw.cpp (drawing, display
// settings, the commands that change what is shown).
//
// Page columns, NE = NumElectrodes: for EEG/ERP and cross-spectra 1..NE the
// electrodes, NE+1 the GFP or mean power, NE+2 the largest value, NE+3 and
// NE+4 the mean and largest source value, NE+4+q source trace q (NE + 54
// columns); for source images NE+1 and NE+2 the mean and largest voxel
// value, NE+2+q source trace q (NE + 52 columns).
#include <QImage>
#include <cstdint>
#include <string>

#include "ExplorerViews.h"
#include "UserInterface.h"
#include "uMatToolsDynSingle33.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TEndScrollBar;
class TMainTOMIRAForm;
class TPictureBox;
class TUpDown;
struct TSession;
struct TSignalsSettings;

// The number of source traces a page can hold.
inline constexpr int32_t MaxSourceTraces = 50;

class TEEGsignals : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TEEGsignals(TMainTOMIRAForm& main);
    ~TEEGsignals() override;

    // ---- data and loading
    // Forget the loaded page, cursors and source traces.
    void ResetSignals();
    // Load the session's file of that kind and show page 1. False, with a
    // message, when it was not loaded: a file without a complete frame
    // (its session name is then emptied and the window stays empty), a
    // cross-spectrum file that cannot be read or whose electrode count
    // differs from a loaded electrode file or matrix (nothing changes).
    bool LoadEEGFile();
    bool LoadStmxFile();
    bool LoadCrssFile();
    // Page p into Page (EEG/ERP, cross-spectra) or the slice viewer's
    // ImageSeries (source images; Page sized to match). Throw StmxError.
    void ReadEEGPage(int32_t p);
    void ReadStmxPage(int32_t p);
    void ReadCrssPage(int32_t p);
    // The numbers of a text file, up to its end or its first token that is
    // not a number.
    int64_t CountFileNumbers(const std::string& FileName);
    // Cursors cleared and every map of the other views zeroed.
    void ClearViews();
    // The page bar's end of scroll at page p.
    void ScrollBarTimeScroll(int32_t p);

    // ---- page processing (the full pipeline replaces these forms)
    // Read page p, SignalMax := its largest absolute electrode value, Redraw.
    void ProcessEEGPage(int32_t p);
    void ProcessCrssPage(int32_t p);
    // Read page p, SignalMax := 1, the slice viewer's series summaries, Redraw.
    void LoadStmxPage(int32_t p);
    // The maps of the current cursors in the other views.
    void UpdateMaps();

    // ---- cursors
    // 0 clear; 1 first and last frame; 2 interval over the page; 3 cursor 1
    // on frame 1.
    void SetCursors(int32_t mode);
    void MarksFromPixels();
    void MarksToPixels();
    void DrawCursors();
    void BuildMarkLabel();
    void StepCursorLeft();
    void StepCursorRight();
    // Adds the time course of the voxel nearest (x, y, z) (MNI mm) as a trace.
    void AddSourceSignal(int32_t x, int32_t y, int32_t z);
    // Removes every source trace.
    void ClearallTOMIRAsignals1Click();

    // ---- drawing and display settings
    // Draws the page (traces, labels, cursors, scale box); nothing while the
    // data file of the current data type is not set.
    void Redraw();
    void DrawChannelLabels();
    void DrawScales();
    void ClearTraceImage();
    void RebuildTraceBitmap();
    void LoadSettings();
    void SaveSettings();
    bool ReadUserMode();
    void SaveUserMode();
    void FormResize();
    // A wheel step (delta > 0: forward) at pos (form coordinates).
    void FormMouseWheel(int delta, QPoint pos);
    void EEGcolClick();
    void GFPcolClick();
    void BgrColClick();
    void Font1Click();
    void PenPlusClick();
    void PenMinusClick();
    void ZeroButtClick();
    void ToolButton10Click();
    void TFsPerPageTxtClick();
    void AdjustTFsPerPageClick();
    void ScrollBarElctrdsScroll(int32_t position);
    void NeShownTrackBarScroll(int32_t shown);
    void VoltScale1Click(bool up);
    void VoltScale2Click(bool up);
    void AdvButtClick();

    // ---- fields
    QImage TraceBitmap;  // 32 bits a pixel, the size of Image
    QImage ScaleBitmap;  // 24 bits a pixel, the size of Image2
    TMatrix Page;
    TColorRef EEGColor = 0, GFPColor = 16711680, BackgroundColor = 16777215;
    TFontChoice ImageFont;  // the font of the channel labels
    int32_t FirstChannel = 1;
    int32_t LastPageFrames = 0;
    int32_t TotalFrames = 0;
    int32_t PageCount = 0;
    int32_t FramesPerPage = 512;
    int32_t PenWidth = 1;
    uint32_t RightRepeatStart = 0, LeftRepeatStart = 0;
    int32_t Mark1X = 0, Mark2X = 0;  // cursor columns in Image; 0: not set
    int32_t IntervalMode = 0;
    int32_t Margin = 50;
    int32_t TimeDerivative = 0;
    int32_t MaxSourceSignals = MaxSourceTraces;
    int32_t SourceSignalCount = 0;
    int32_t Mark1Frame = 0, Mark2Frame = 0;  // 1-based within the page; 0: not set
    int32_t CursorStep = 1;
    float PixelsPerFrame = 0;
    float FilterLowHz = 1.5f, FilterHighHz = 30.0f;
    float SignalMax = 0;  // the drawing scale: the page's largest electrode value
    float AmplitudeFactor = 1;
    float SignalMaxGFP = 0;
    std::string SettingsFileName;
    TIntVector SourceSignalVoxels;  // MaxSourceTraces voxel numbers
    // The matrices of the loaded cross-spectrum file, one per frame.
    TMatrixArray CrssMatrices;

    // ---- components
    QToolBar *ToolBar1, *ToolBar2;
    QToolButton *SaveButt, *EEGcol, *GFPcol, *BgrCol, *Font1, *PenPlus, *PenMinus, *AvRefButt, *Filter1Butt,
        *Filter2Butt, *L1butt, *R1butt, *TimeDerivButt, *DCbutt, *ZeroButt, *ToolButton10;
    QToolButton *ToolButton19, *TFsPerPageTxt, *PageLab, *TotalTFsButt, *AnimationButt, *ClearTomirasButt,
        *CursorsButt, *ToolButton6, *AdvButt, *ExtrasButt, *StmxExtraButt;
    QMenu *SavePopup, *TimeDerivPop, *ExtrasPopUp, *StmxExtraPopUp, *CursorsPopUp, *ClearTomirasPopUp, *ImageOptions;
    QAction *AdjustTFsPerPage, *PutCursorTF1, *DoNothing;
    TPictureBox* Image;   // the traces
    TPictureBox* Image2;  // the scale box
    TEndScrollBar *ScrollBarTime, *ScrollBarElctrds, *NeShownTrackBar;
    QWidget* Panel1NeShown;
    TUpDown *VoltScale1, *VoltScale2;
    QLabel *Mark1Lab, *Mark2Lab, *Mark3Lab;
    QTimer *TimerLeftCursor, *TimerRightCursor, *AnimationTimer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainTOMIRAForm& main_;
    QWidget* body_;
    TSession& S();
    TSliceViewer* SliceViewer() const;
    void FormCreate();
    void CreateComponents();
    void PlaceComponents();
    void SetPageBars(int32_t channels);
    void SetNumberLabels(int32_t NE, const char* gfp, const char* max);
    bool HasDataFile() const;
    bool RefuseLoad(std::string& sessionName, const std::string& message);
    void ReprocessPage();
    void ReloadForNewPageSize();
    void ApplySettings(const TSignalsSettings& s);
    TSignalsSettings CurrentSettings() const;
    void ShowPageCaptions();
};
