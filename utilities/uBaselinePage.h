#pragma once
// Page "Baseline correction": ERP texts or source images corrected against a
// range of baseline frames (subtraction, or division for relative power), or
// the special source-image transformation; one output beside each input.
#include <QWidget>
#include <functional>
#include <string>

#include "uFileBatch.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TProgress;
class TFileListBox;
class TReadNum;
class TShellBrowser;

// The engines of the page, replaceable in tests. A baseline that does not fit
// a file is refused with StmxFileRefusal (the batch goes on). Their events
// run on the job's progress as they read and write.
struct TBaselineEngines {
    std::function<void(const std::string& in, const std::string& out, int NE, int NT, int first, int last,
                       TProgress& progress)>
        Erp;
    std::function<void(const std::string& in, const std::string& out, int nVox, int framesFlag, int first,
                       int last, TProgress& progress)>
        Subtract, Divide;
    std::function<void(const std::string& in, const std::string& out, bool log, bool timeAve, bool cortexAve,
                       bool timeCortexAve, TProgress& progress)>
        Special;
};
TBaselineEngines DefaultBaselineEngines();

class TBaselinePage : public QWidget {
    Q_OBJECT
public:
    explicit TBaselinePage(TShellBrowser* browser, QWidget* parent = nullptr);

    TFileListBox* FileLst7Box;  // FileLst7, ClearAllButt7, FileMask7, IncldSubFlder7Chk, NumFiles7
    TReadNum* NtTxt7;
    TReadNum* NeTxt7;
    TReadNum* BeginBLtxt;
    TReadNum* EndBLtxt;
    QRadioButton* ERP7chk;
    QRadioButton* StmxTime7chk;
    QRadioButton* StmxClassFreq7chk;
    QRadioButton* StmxDiscrtFreq7chk;
    QRadioButton* StmxTime7RelPowchk;
    QRadioButton* StmxClassFreq7RelPowchk;
    QRadioButton* StmxDiscrtFreq7RelPowchk;
    QRadioButton* SpecialStmx7chk;
    QGroupBox* BaseLineBox35;
    QCheckBox* LogTransfSpecial;
    QRadioButton* DivTimeAve;
    QRadioButton* DivCrtxAve;
    QRadioButton* DivTimeCrtxAve;
    QPushButton* GoButt7;

    TBaselineEngines Engines = DefaultBaselineEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void ERP7chkClick();
    void StmxTime7chkClick();
    void GoButt7Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
    void ShowChoiceBoxes();
};
