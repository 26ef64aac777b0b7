#pragma once
// Frame "Time-varying cross-spectra to sTOMIRA": time-varying cross-spectra
// (".tvcrss") and one transformation matrix give, beside each input, a
// source-image file (".stmx") of one time frame (an image per frequency) or
// of one frequency (an image per time frame).
#include <QFrame>
#include <string>

#include "uCrssToStmxPage.h"
#include "uFileBatch.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class TFileListBox;
class THelpImage;
class TLabeledEdit;
class TShellBrowser;
class TSingleFileField;

class TTVcrss2Stmx3 : public QFrame {
    Q_OBJECT
public:
    explicit TTVcrss2Stmx3(TShellBrowser* browser, QWidget* parent = nullptr);

    QGroupBox* GroupBox10;
    TFileListBox* CrsLst5Box;  // GroupBox11 / CrsLst5, ClearButt5, FileMask5, IncldSubFlder5Chk, NumLines5
    TSingleFileField* FNtm5;
    QGroupBox* GroupBox1;
    QRadioButton* TFchk;
    QRadioButton* FreqChk;
    TLabeledEdit* TFtxt;
    QPushButton* GoButt5;  // bound by the main window to its forwarder
    THelpImage* HelpImage1;

    TCrssEngines Engines = DefaultCrssEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void TFchkClick();
    void FreqChkClick();
    void GoButt5Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
};
