#pragma once
// Page "Filtering Time/Electrodes": EEG/ERP files rewritten as text
// ("-flt.txt") after deleting the marked electrodes, with an optional
// band-pass filter or resampling. The marks can be saved to and loaded from
// a small text file (the count, then the electrode numbers).
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "uFileBatch.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QToolButton;
class TCheckListBox;
class TFileListBox;
class TReadNum;
class TShellBrowser;

class TProgress;

struct TFilterEngines {
    std::function<void(TProgress& progress, const std::string& in, const std::string& out, int NE, float samplingRate,
                       float low, float high, const std::vector<bool>& exclude, bool doFilter, float newRate,
                       int newNTF, bool doResample)>
        FilterResample;
};
TFilterEngines DefaultFilterEngines();

// A deletion list read from text: the count, then that many electrode
// numbers. Ok false when the count is negative or no integer, or a number is
// missing or no integer.
struct TDeletionList {
    bool Ok = false;
    std::vector<long long> Numbers;
};
TDeletionList ParseDeletionList(const std::string& text);

class TFilterPage : public QWidget {
    Q_OBJECT
public:
    explicit TFilterPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TFileListBox* FileLst8Box;  // FileLst8, ClearAllButt8, FileMask8 (combo), IncldSubFlder8Chk, NumFiles8
    TReadNum* NeTxt8;
    QCheckBox* UseFilterChk;
    TReadNum* SRtxt8;
    TReadNum* F1Txt8;
    TReadNum* F2Txt8;
    QCheckBox* Resample;
    TReadNum* OrigSampRate;
    TReadNum* NewSampRate;
    TReadNum* NewTFs;
    TCheckListBox* ElLst8;
    QToolButton* ClrElLst;
    QToolButton* SelElLst;
    QToolButton* OpenElLst1butt;
    QToolButton* SaveElLst1butt;
    QPushButton* GoButt8;

    TFilterEngines Engines = DefaultFilterEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void NeTxt8NumEditChange();
    void ClrElLstClick();
    void SelElLstClick();
    void UseFilterChkClick();
    void ResampleClick();
    void OpenElLst1buttClick();
    void SaveElLst1buttClick();
    void GoButt8Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
    void FillElectrodes(int count);
    bool ReadElectrodeCount(int& count);
    void ShowFilterEntries(bool on);
    void ShowResampleEntries(bool on);
};
