#pragma once
// What the cross-spectrum, time-varying cross-spectrum and connectivity
// frames share: the EEG list (files, or folders in folder mode), the
// folder/file mode radios (each frame its own subset), the recording
// settings, the frequency-band choice with its limits, the output name, the
// help image and the Go button; and the small readers of those settings,
// which each frame calls in its own order.
#include <QFrame>
#include <string>

#include "uCrsChecks.h"
#include "uCrsStuff17.h"
#include "uGroupBatch.h"

class QCheckBox;
class QComboBox;
class TLabeledEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TFileListBox;
class THelpImage;
class TReadNum;
class TSaveF;
class TShellBrowser;
class TSingleFileField;

struct TCrsFrameSpec {
    QString Name;          // the frame's object name
    QString GroupCaption;  // the group box around everything
    int MaxFrames = 8192;  // largest "Number of time frames per epoch"
    bool EachFile = false, EachBig = false, EachBigMany = false;  // modes besides folder and all files
    bool Smooth = false;   // "Smooth discrete freq range"
    bool Greek = false;    // band captions in Greek letters
    bool WindowBox = false;  // the taper window's type and width
    QString SaveCaption, SaveTitle, SaveFilter, SaveExt;  // SaveF4 and its dialog
    QString HelpName;      // "" for no help image
    std::string HelpTopic;
    bool HelpGrows = true;  // the help image grows while pressed
};

// The recording settings of a job.
struct TRecording {
    int32_t NE = 0, NT = 0, NTF2 = 0;
    float SampRate = 0, MaxFreq = 0, FreqRes = 0;
};

// The frequency bands of a job; F1 and F2 stay -100 but for the discrete
// choices.
struct TBandJob {
    TBandChoice Choice = TBandChoice::Classical1;
    TBandTable Bands;
    float F1 = -100, F2 = -100;
    int32_t BandType() const { return BandTypeOf(Choice); }
};

// What every frame's job holds: the list, the "All files to 1 CRS" output,
// the recording, the bands, the average reference and the list's folder mask.
struct TCrsJobBase {
    std::vector<std::string> Lines;
    std::string OutputName;
    TRecording Rec;
    TBandJob Bands;
    bool AveRef = true;
    std::string FolderMask;
};

class TCrsFrameBase : public QFrame {
    Q_OBJECT
public:
    TCrsFrameBase(TShellBrowser* browser, const TCrsFrameSpec& spec, QWidget* parent = nullptr);

    QGroupBox* MainBox;
    // EEGlst4 (hidden memo EEGlst4a), ClearButt4, FileMaskTxt4, IncldSubFlderChk4, NFtxt4
    TFileListBox* EEGlst4Box;
    QGroupBox* GroupBox8;  // "Folder/File mode"
    QRadioButton* EachFolderTo1Crs;
    QRadioButton* AllFilesTo1Crs;
    QRadioButton* EachFileTo1Crs = nullptr;
    QRadioButton* EachBigFileTo1Crs = nullptr;
    QRadioButton* EachBigFileToManyCrs = nullptr;
    TReadNum* NEtxt4;
    TReadNum* NTFsTxt;
    TReadNum* SampRateTxt;
    QCheckBox* ForceAveRef;
    QGroupBox* GroupBox9;  // "Frequencies"
    QRadioButton* ClassicalB1;
    QRadioButton* ClassicalB2;
    QRadioButton* DiscrFreq;
    QRadioButton* AllDiscrFreq;
    QRadioButton* HomeMadeBands;
    QRadioButton* SmoothDiscrFreq = nullptr;
    TSingleFileField* UserDefBands;
    QGroupBox* DiscrtFreqBox;  // "Frequency limits"
    TReadNum* F1x;
    TReadNum* F2x;
    QGroupBox* GroupBox1 = nullptr;  // "Window function and parameters:"
    QComboBox* ComboBox1 = nullptr;  // the window type, item index = WindowType
    TLabeledEdit* TWidth = nullptr;  // window width (time frames)
    TSaveF* SaveF4;
    THelpImage* HelpImage = nullptr;
    QPushButton* GoButt4;

    void ClearButt4Click();
    void AllFilesTo1CrsClick();
    void EachFileTo1CrsClick();  // the per-file modes
    void EachFolderTo1CrsClick();
    void ClassicalB1Click();     // both classical sets and "All discrete frequencies"
    void DiscrFreqClick();       // the discrete ranges
    void HomeMadeBandsClick();

    TBandChoice BandChoice() const;
    int MaxFrames() const { return spec_.MaxFrames; }

    // The output name of "All files to 1 CRS": it must be chosen and
    // writable ("Define output filename (cross-spectrum)"); it takes ext.
    bool CheckSaveName(const std::string& ext);
    // NE (1..512), average reference with one electrode, NT (16..MaxFrames)
    // and its padded length, sampling rate, maximum frequency, resolution.
    bool ReadRecording(TRecording& rec);
    // User band file, discrete and smooth ranges (their tables are built
    // here), classical limits.
    bool ReadBandChoice(const TRecording& rec, TBandJob& bands);
    // The tables of the classical sets and of "All discrete frequencies".
    void BuildBandTable(const TRecording& rec, TBandJob& bands);
    // TWidth as a whole number of at least 1, else "Incorrect window width".
    bool ReadWindowWidth(int32_t& width);

    const TBatchReport& LastReport() const { return lastReport_; }

protected:
    TShellBrowser* browser_;
    TCrsFrameSpec spec_;
    QHBoxLayout* TopRow;       // the list; frames add boxes beside it
    QVBoxLayout* ExtraColumn;  // frames add their own fields here, above the output name
    TBatchReport lastReport_;

    // In "All files to 1 CRS": the checked output name (CheckSaveName) into
    // job.OutputName.
    bool ReadOutputName(const std::string& ext, TCrsJobBase& job);
    // The list's lines into job.Lines; emptyMessage when there are none.
    bool ReadListLines(const char* emptyMessage, TCrsJobBase& job);
    // The average reference and the list's folder mask.
    void ReadListOptions(TCrsJobBase& job);
    // A batch over the job's list in a mode: its outputs are named by the
    // inputs (or the folders) with ext; per-line progress.
    TGroupBatch JobBatch(const TCrsJobBase& job, TGroupMode mode, const std::string& ext) const;
    // Runs a batch, the list following the line in work and the browser
    // refreshed after; the report is kept. True when it finished.
    bool RunJobBatch(TGroupBatch& batch);
};
