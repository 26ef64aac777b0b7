#pragma once
// The ROI maker pages of the utilities window: "ROI maker 1" (ROIs around
// seed points), "ROI maker 2" (ROIs from Brodmann areas chosen per ROI and
// hemisphere) and "ROI maker 3" (ROIs of a user's "-ROI.csv"). Each writes
// the ROI files named from its output base, a path whose extension is a
// single dot ("seeds." gives "seeds-ROI.csv", ...).
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "uROI01.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class TLabeledEdit;
class TProgress;
class TShellBrowser;
class TSingleFileField;

inline constexpr int MaxAreaRois = 84;  // ROIs of the Brodmann-area page
inline constexpr int LastBrodmannArea = 47;

// The ROI makers the pages call, replaceable in tests.
// Each gets the job's progress (its events run inside the job).
struct TRoiEngines {
    using TSeedMaker = std::function<void(TProgress& progress, const std::string& seeds, const std::string& spinv,
                                          const std::string& base)>;
    TSeedMaker SingleVoxel, NearestSeed;
    std::function<void(TProgress& progress, const std::string& seeds, const std::string& spinv, const std::string& base,
                       long double radius)>
        Radius;
    std::function<void(TProgress& progress, int count, const std::vector<TAreaSet>& sets, bool singleVoxel,
                       const std::string& spinv, const std::string& base)>
        FromBrodmannAreas;
    std::function<void(TProgress& progress, const std::string& csv, const std::string& spinv, const std::string& base)>
        FromUserCsv;
    std::function<void(const std::string& fileName)> WriteBlankCsv;
};
TRoiEngines DefaultRoiEngines();

// The output base of a name: its extension replaced by a single dot.
std::string RoiOutputBase(const std::string& name);
// The line of ROI k in the ROI list: "ROI-03: 10R 10L 11R" (per area n
// from 1 to 47: "nR" when the right area is in the set (bit n), then "nL"
// when the left one is (bit n + 47)).
std::string RoiLine(int k, const TAreaSet& set);
// An area number as its list shows it: two digits.
std::string AreaItem(int n);

// The window's state behind the Brodmann-area page: the ROIs defined, the
// areas of the voxel table, and per ROI 1..84 its areas.
struct TRoiAreaState {
    int& RoiCount;
    TAreaSet& BrodmannSet;
    TAreaSet* RoiBaSets;  // [0..84], 1-based use
};

// Empties both area lists, puts every area 1..47 of BrodmannSet into both
// (two digits), and empties every ROI's set.
void FillBaLists(QListWidget* left, QListWidget* right, const TAreaSet& brodmannSet, TAreaSet* roiBaSets);

// ---------------------------------------------------------------- page 11

class TRoiMaker1Page : public QWidget {
    Q_OBJECT
public:
    explicit TRoiMaker1Page(TShellBrowser* browser, QWidget* parent = nullptr);

    TSingleFileField* FnRoiSeedsTxt;
    TSingleFileField* FnTMroiTxt;
    TLabeledEdit* FnRoiOut1Txt;
    QPushButton* ClrSeedsFN1butt;
    QPushButton* ClrRoiFN1butt;
    QRadioButton* SingleButt;
    QRadioButton* AllButt;
    QRadioButton* RadiusButt;
    TLabeledEdit* RadiusRoi1txt;
    QTextBrowser* RichEditRoi;
    QPushButton* GoButt10;

    TRoiEngines Engines = DefaultRoiEngines();

    void ClrSeedsFN1buttClick();
    void ClrRoiFN1buttClick();
    void RadiusButtClick();
    void GoButt10Click();

private:
    TShellBrowser* browser_;
};

// ---------------------------------------------------------------- page 12

class TRoiMaker2Page : public QWidget {
    Q_OBJECT
public:
    TRoiMaker2Page(TShellBrowser* browser, TRoiAreaState state, QWidget* parent = nullptr);

    QPushButton* NroibaButt;
    QListWidget* ListBAleft;
    QListWidget* ListBAright;
    QListWidget* RoisList;
    QPushButton* AddBAleft;
    QPushButton* AddBAright;
    QPushButton* DelBAright;
    QPushButton* ClrRoi3Butt;
    TSingleFileField* FnTMroi3Txt;
    TLabeledEdit* FnRoiOut3Txt;
    QPushButton* ClrRoiFN3butt;
    QRadioButton* SingleButt3;
    QRadioButton* AllButt3;
    QTextBrowser* RichEditRoi3;
    QPushButton* GoButt11;

    TRoiEngines Engines = DefaultRoiEngines();

    void FillBaLists();
    void NroibaButtClick();
    void AddBaToRoi(int bit);
    void AddBAleftClick();
    void AddBArightClick();
    void DelBArightClick();
    void ClrRoi3ButtClick();
    void ClrRoiFN3buttClick();
    void GoButt11Click();
    // The ROI selected in RoisList (1-based), 0 when none.
    int SelectedRoi() const;

private:
    TShellBrowser* browser_;
    TRoiAreaState state_;
    void ShowCount();
    void RebuildRoiLines(int selectRoi);
    void AddArea(QListWidget* list, bool left);
};

// ---------------------------------------------------------------- page 13

class TRoiMaker3Page : public QWidget {
    Q_OBJECT
public:
    explicit TRoiMaker3Page(TShellBrowser* browser, QWidget* parent = nullptr);

    TSingleFileField* UserRoiFn;
    TSingleFileField* TmRoiFn5;
    TLabeledEdit* FnRoiOut5;
    QPushButton* ClrRoi5;
    QPushButton* ChngRoi5;
    QPushButton* ExportRois5;
    QTextBrowser* RichEditRoi5;
    QPushButton* GoRoi5;

    TRoiEngines Engines = DefaultRoiEngines();

    void ClrRoi5Click();
    void ChngRoi5Click();
    void ExportRois5Click();
    void GoRoi5Click();

private:
    TShellBrowser* browser_;
};
