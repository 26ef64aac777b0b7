#pragma once
// The signals window: the data of the session as traces, one page of frames
// (time frames, frequencies or bands) at a time. It holds the page that
// every explorer view draws from, and the cursors that pick the frame or
// interval the views show.
//
// Its code is split by job: uEEGsignals.cpp (creation, layout, loaders, page
// readers, paging, reset), uEEGsignalsDraw.cpp (drawing, display settings,
// the commands that change what is shown), uEEGsignalsPipeline.cpp (the page
// pipelines and their options), uEEGsignalsEigen.cpp (the eigen analysis),
// uEEGsignalsCursors.cpp (cursors, stepping, read-out), uEEGsignalsMaps.cpp
// (the maps at the cursors, animation, source traces) and
// uEEGsignalsSaves.cpp (the three saves).
//
// Page columns, NE = NumElectrodes: for EEG/ERP and cross-spectra 1..NE the
// electrodes, NE+1 the GFP or mean power, NE+2 the largest value, NE+3 and
// NE+4 the mean and largest source value, NE+4+q source trace q (NE + 54
// columns); for source images NE+1 and NE+2 the mean and largest voxel
// value, NE+2+q source trace q (NE + 52 columns).
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

#include "ExplorerViews.h"
#include "ShiftState.h"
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

// The processing options of the page. Each state's caption is the text of
// its tool button, which the image views read (StmxExtraButt).
enum class TFilterState { Off, On };                    // "FilterIsOff", "FilterIsOn"
enum class TAvRefState { Off, On };                     // "AvRefIsOff", "AvRefIsOn"
enum class TDcState { Off, On };                        // "DC=0(off)", "DC=0(on)"
enum class TEEGExtra { None = 0, SubtractEigenvector = 1, UnitGFP = 2 };  // "EEGextra:0".."EEGextra:2"
// 0 none, 1 divide by the time average, 2 subtract it, 3 divide by the
// space average, 4 subtract it, 5 time derivative, 6 time derivative of
// the logarithm, 7 J(t+1)/J(t).
enum class TStmxExtra { None = 0, RelPow, Subtract, VoxNrmDiv, VoxNrmSubtract, Deriv, DerivLn, TimeRatio };
std::string Caption(TFilterState s);
std::string Caption(TAvRefState s);
std::string Caption(TDcState s);
std::string Caption(TEEGExtra s);
std::string Caption(TStmxExtra s);
// The time-derivative order's caption: "TimeDerivIsOff", "FirstTimeDeriv",
// "SecondTimeDeriv".
std::string TimeDerivCaption(int32_t order);

// Milliseconds of a monotonic clock (the cursor auto-repeat reads it).
uint32_t MonotonicTickCount();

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
    // Cursors cleared and every map of the other views zeroed.
    void ClearViews();
    // The page bar's end of scroll at page p.
    void ScrollBarTimeScroll(int32_t p);

    // ---- page pipeline (uEEGsignalsPipeline.cpp)
    // Page p of the EEG/ERP file through derivative, filter, eigenvector
    // option, DC removal, reference, summaries, source images and traces;
    // then the maps and the drawing. Nothing without an EEG/ERP file.
    void ProcessEEGPage(int32_t p);
    // Page p of the cross-spectra: powers, summaries, source images, traces,
    // maps, drawing (data type 1 only).
    void ProcessCrssPage(int32_t p);
    // Page p of the source images: summaries, traces, maps, drawing.
    void LoadStmxPage(int32_t p);
    // The option states (the setters also set the buttons' captions).
    void SetTimeDerivative(int32_t order);
    void SetFilterState(TFilterState s);
    void SetAvRefState(TAvRefState s);
    void SetDcState(TDcState s);
    void SetEEGExtra(TEEGExtra s);
    void SetStmxExtra(TStmxExtra s);
    // Option handlers; each reprocesses the current EEG/ERP page.
    void TimeDeriv0ChkClick();
    void TimeDeriv1ChkClick();
    void TimeDeriv2ChkClick();
    void Filter1ButtClick();
    void Filter2ButtClick();
    void AvRefButtClick();
    void DCbuttClick();
    void None1Click();
    void N1Subtract1stEigenVec1Click();
    void SetGFPbuttClick();
    // An EEG transformation that works on the average reference (the
    // eigenvector subtraction, unit GFP): chosen with the average reference
    // on, or none without an EEG file.
    void ChooseAvRefExtra(TEEGExtra extra);
    void sTmxExtraNoneClick();
    // The source-image options 1..7.
    void StmxExtraClick(TStmxExtra option);

    // ---- eigen analysis (uEEGsignalsEigen.cpp)
    // The eigen analysis of the current page (option "EEGextra:1"): two
    // files beside the EEG/ERP file, the summary in the extra-info pop-up,
    // the first eigenvector removed. False (option off, page unchanged)
    // when the decomposition fails or a file cannot be written.
    bool EigenAnalysis();
    void Viewextrainfo1Click();
    // The pop-up text of the last analysis.
    std::string ExtraInfoText;

    // ---- cursors (uEEGsignalsCursors.cpp)
    // 0 clear; 1 first and last frame; 2 interval over the page; 3 cursor 1
    // on frame 1.
    void SetCursors(int32_t mode);
    void MarksFromPixels();
    void MarksToPixels();
    // The mark labels as the marks are: a set mark shows its frame (mark 1
    // also the cursor label of saved pictures), an unset one is hidden.
    void ShowMarkLabels(bool mark1Set, bool mark2Set);
    void DrawCursors();
    void BuildMarkLabel();
    void MoveMarksRight();
    void MoveMarksLeft();
    void StepCursorLeft();
    void StepCursorRight();
    // Both auto-repeat timers stopped.
    void StopCursorRepeat();
    // The frame of pixel column x (clamped to the page's frames) and the
    // column of frame f.
    int32_t FrameOfPixel(int32_t x) const;
    int32_t PixelOfFrame(int32_t f) const;
    // Column of the page's last frame.
    int32_t LastFramePixel() const;
    // The hover read-out at frame f ("\r" between lines).
    std::string ReadOutText(int32_t f) const;
    void ImageMouseDown(int32_t X, TShiftState shift, QPoint globalPos = QPoint());
    void ImageMouseMove(int32_t X, TShiftState shift, QPoint globalPos = QPoint());
    void ImageMouseUp();
    void ImageMouseLeave();
    void L1buttMouseDown(TShiftState shift);
    void L1buttMouseUp();
    void R1buttMouseDown(TShiftState shift);
    void R1buttMouseUp();
    void TimerLeftCursorTimer();
    void TimerRightCursorTimer();
    // Keys of the window and its scroll bars; true when handled (Alt+arrows).
    bool FormKeyDown(int key, TShiftState shift);
    void FormKeyUp(TShiftState shift);
    // The clock of the auto-repeat (ms); tests replace it.
    std::function<uint32_t()> TickCount = MonotonicTickCount;

    // ---- maps, source traces, animation (uEEGsignalsMaps.cpp)
    // The maps of the current cursors in the other views.
    void UpdateMaps();
    void ComputeEEGMaps();
    void ComputeCrssMaps();
    void ComputeStmxMaps();
    void ShowMapsAtMark1();
    // Adds the time course of the voxel nearest (x, y, z) (MNI mm) as a trace.
    void AddSourceSignal(int32_t x, int32_t y, int32_t z);
    void ClearfirstTOMIRAsignal1Click();
    void ClearlastTOMIRAsignal1Click();
    // Removes every source trace.
    void ClearallTOMIRAsignals1Click();
    void AnimationButtClick();
    // One frame of a running animation (the last one ends it); nothing while
    // a job holds the window (the progress window disables it).
    void AnimationTimerTimer();
    bool AnimationRunning() const;

    // ---- saves (uEEGsignalsSaves.cpp)
    void SaveButtClick();
    void SaveTOMIRA1Click();
    void SaveEEGERP1Click();
    // The name "Save EEG/ERP" proposes.
    std::string ProposedEEGSaveName() const;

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
    // Shows a user mode. Novice (true): AdvButt reads "Advanced", the mode a
    // click switches to, and the extras buttons are hidden. Advanced
    // (false): AdvButt reads "Novice" and the extras buttons are shown.
    void ShowUserMode(bool novice);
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
    TFilterState FilterState = TFilterState::Off;
    TAvRefState AvRefState = TAvRefState::Off;
    TDcState DcState = TDcState::Off;
    TEEGExtra EEGExtra = TEEGExtra::None;
    TStmxExtra StmxExtra = TStmxExtra::None;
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
    QAction *Saveimage1, *SaveTOMIRA1, *SaveEEGERP1;
    QAction *TimeDeriv0Chk, *TimeDeriv1Chk, *TimeDeriv2Chk;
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
    // A running animation: its cursors, the frame shown next and the base
    // name of the saved pictures.
    struct TAnimation {
        bool Started = false;
        int32_t M1 = 0, M2 = 0, Next = 0;
        std::string Base;
    } anim_;
    // Stops a running animation; its cursors are put back (frames only).
    void StopAnimation();
    // Ends a running animation where it is when `running`, its cursors not
    // put back (new cursors replace them).
    void AbandonAnimationIf(bool running);
    void FinishAnimation();
    void ShowMapCaption(const std::string& caption, const std::string& scalpMapCaption);
    void HideMapCaptions();
    void ScaleTheScalp();
    void EnsureCurrentImage();
    void FillSourceTraces(int32_t offset);
    void ShowAllChannelsAfterTraceChange();
    // After source traces were added or cleared: channels 1..channels shown
    // from the first, the page redrawn, the clear button shown while traces
    // remain.
    void ShowChannelsAfterTraceChange(int32_t channels);
    void InvertColumns(int32_t from, int32_t to);
    void InvertLine(int32_t x);
    void RemoveIntervalAndCursor2();
    void ReprocessEEGPage();
    void ConnectPipeline();
    void ConnectCursors();
    void ConnectMaps();
    void ConnectSaves();
    // The save dialog of the window's saves (filter entry, title, extension,
    // proposed name); "" when cancelled.
    static std::string ChooseSaveName(int filterIndex, const char* title, const char* ext,
                                      const std::string& proposal = std::string());
    bool HandleMouse(QEvent* event);
    TSession& S();
    TSliceViewer* SliceViewer() const;
    void FormCreate();
    void CreateComponents();
    void PlaceComponents();
    void SetPageBars(int32_t channels);
    void SetNumberLabels(int32_t NE, const char* gfp, const char* max);
    bool HasDataFile() const;
    bool RefuseLoad(std::string& sessionName, const std::string& message,
                    TMessageKind kind = TMessageKind::Error);
    void ReprocessPage();
    void ReloadForNewPageSize();
    void ApplySettings(const TSignalsSettings& s);
    TSignalsSettings CurrentSettings() const;
    void ShowPageCaptions();
};
