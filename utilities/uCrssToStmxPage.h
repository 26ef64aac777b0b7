#pragma once
// Page "Cross spectra to sTOMIRA": a list of cross-spectra (".crss") and one
// transformation matrix give one source-image file per input, beside it
// (".stmx", one image per band or frequency).
#include <QWidget>
#include <functional>
#include <string>

#include "uEEG2Tmx15.h"
#include "uFileBatch.h"

class QPushButton;
class TFileListBox;
class TMatrixFileField;
class TProgress;
class TShellBrowser;

// The cross-spectra engines of this page and of the time-varying frame,
// replaceable in tests. A conversion that wrote nothing says why (a file
// whose electrode count differs from the matrix's, no matrices, an index
// outside the file), unless the user stopped it (stopped set).
struct TCrssEngines {
    std::function<void(const std::string& matrixFile)> Load;
    std::function<void()> Free;
    std::function<TCrssConversion(TProgress& progress, const std::string& in, const std::string& out, bool& stopped)>
        ToStmx;
    std::function<TCrssConversion(TProgress& progress, const std::string& in, const std::string& out,
                                  bool& stopped, bool oneTimeFrame, int index)>
        TvToStmx;
};
TCrssEngines DefaultCrssEngines();

// The notice of a file the matrix does not fit.
std::string ElectrodeMismatchNotice(const std::string& file);
// What one conversion means for the batch: written (with the engine's
// notice of ignored bytes, if any), stopped, or not written with its reason.
TLineResult CrssLineResult(const TCrssConversion& conversion, bool stopped, const std::string& input);

class TCrssToStmxPage : public QWidget {
    Q_OBJECT
public:
    explicit TCrssToStmxPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TFileListBox* CrsLst5Box;  // CrsLst5, ClearButt5, FileMask5, IncldSubFlder5Chk, NumLines5
    TMatrixFileField* FNtm5;
    QPushButton* GoButt5;

    TCrssEngines Engines = DefaultCrssEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void GoButt5Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
};
