#pragma once
// Frame "Connectivity 1" (page 15): connectivity between the ROIs of a ROI
// transformation matrix (and optionally between electrodes) from EEG epochs,
// per frequency band; all files to one result set, one per long recording,
// or one per folder. The results are the text matrices the statistics
// program reads ("-ROIlinDep.txt", ...), chosen in ConnLst and kept as
// preferences in a small file of the program's folder.
#include <memory>
#include <string>
#include <vector>

#include "uCrsFrameBase.h"
#include "uFileBatch.h"
#include "uMatToolsDynSingle33.h"

class QToolBar;
class QToolButton;
class TCheckListBox;

// The captions of the twenty output items, in item order.
extern const char* const ConnItemCaptions[20];

struct TConnJob : TCrsJobBase {
    std::string RoiFile;
    std::vector<int32_t> Flags;  // twenty: 1 for each checked item
    bool IncludeEEG = false;
    // Page 19: the analysis time frame, the taper and its window.
    int32_t AnalysisFrame = 0, WindowType = 0, WindowWidth = 0;
    std::shared_ptr<TVector> ConnWindow;  // null: no taper
};

class TCrsFr3 : public TCrsFrameBase {
    Q_OBJECT
public:
    explicit TCrsFr3(TShellBrowser* browser, QWidget* parent = nullptr);

    TSingleFileField* RoiTmFn1;
    QGroupBox* ConnBox;
    QToolBar* ToolBar1;
    QToolButton* SelAllButt;
    QToolButton* RemAllButt;
    QToolButton* SavePreflButt;
    QToolButton* LoadPreflButt;
    QCheckBox* EEGout;
    TCheckListBox* ConnLst;

    void SelAllButtClick();
    void RemAllButtClick();
    void SavePreflButtClick();
    void LoadPreflButtClick();
    void HelpImage3Click();
    virtual void GoButt4Click();

    // The checks of Go in their order; false after the first refusal (shown).
    bool ReadSettings(TConnJob& job);

    bool RunAllFilesTo1Crs(TConnJob& job);
    bool RunEachBigFileTo1Crs(TConnJob& job);
    bool RunEachFolderTo1Crs(TConnJob& job);

    // The preferences file in the program's folder.
    virtual std::string PrefsFileName() const;
protected:
    TCrsFr3(TShellBrowser* browser, const TCrsFrameSpec& spec, QWidget* parent);
    // Checks after the list's; page 19 reads its time frame and window here.
    virtual bool ReadAnalysisSettings(TConnJob& job);
    // After the band table: page 19 makes its taper window.
    virtual void MakeJobWindow(TConnJob& job);
    bool RunConnectivity(TConnJob& job, int mode, bool bigFiles);

private:
    void MakeConnBox();
};

// Writes the checks of the list as twenty lines "1" or "0" (CR LF); false
// on any error.
bool WriteConnPrefs(const std::string& file, const std::vector<bool>& checked);
// Reads twenty lines, each the integer 1 (checked) or another integer
// (unchecked) first; false on any error (a missing file, a short file, a
// line without an integer).
bool ReadConnPrefs(const std::string& file, std::vector<bool>& checked);
