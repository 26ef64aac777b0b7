#pragma once
// Page "EEG/ERPs to sTOMIRA": a list of EEG/ERP text files and one
// transformation matrix give one source-image file per input, beside it
// (".stmx", or ".stmx3" with the three current components).
#include <QWidget>
#include <functional>
#include <string>

#include "uFileBatch.h"

class QPushButton;
class QRadioButton;
class TFileListBox;
class TMatrixFileField;
class TProgress;
class TReadNum;
class TShellBrowser;

// The engines of the page, replaceable in tests.
struct TEegEngines {
    std::function<void(const std::string& matrixFile)> Load;
    std::function<void()> Free;
    using TConvert = std::function<TLineResult(TProgress& progress, const std::string& eegFile, const std::string& outFile,
                                        int firstTF, int lastTF, bool& stopped)>;
    TConvert ToStmx, ToStmx3;
};
TEegEngines DefaultEegEngines();

class TEegToStmxPage : public QWidget {
    Q_OBJECT
public:
    explicit TEegToStmxPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TFileListBox* EEGlstBox;  // EEGlst, ClearButt3, FileMaskTxt, IncldSubFlderChk, NFtxt
    TMatrixFileField* FNtm3;
    QRadioButton* SpecifyTFs;
    QRadioButton* ConvertAllTFs;
    TReadNum* TF1stuff;
    TReadNum* TF2stuff;
    QRadioButton* CompStmx;
    QRadioButton* CompStmxXYZ;
    QPushButton* GoButt3;

    TEegEngines Engines = DefaultEegEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void SpecifyTFsClick();
    void ConvertAllTFsClick();
    void GoButt3Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
};
