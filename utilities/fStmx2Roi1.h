#pragma once
// Frame "Convert full sTOMIRA to ROI activity": source-image files and a ROI
// table ("-ROI.csv") give, beside each input, its ROI activity text
// ("-sTmxRoi.txt": per frame one mean value per ROI).
#include <QFrame>
#include <functional>
#include <string>

#include "uFileBatch.h"

class QGroupBox;
class QPushButton;
class TFileListBox;
class THelpImage;
class TShellBrowser;
class TSingleFileField;

class TProgress;

struct TRoiTextEngines {
    std::function<void(const std::string& roiTable)> Load;
    std::function<void()> Free;
    std::function<void(TProgress& progress, const std::string& stmxFile, const std::string& outFile)> ToText;
};
TRoiTextEngines DefaultRoiTextEngines();

class TfStmx2Roi3 : public QFrame {
    Q_OBJECT
public:
    explicit TfStmx2Roi3(TShellBrowser* browser, QWidget* parent = nullptr);

    QGroupBox* GroupBox4;
    TFileListBox* EEGlstBox;  // GroupBox5 / EEGlst, ClearButt3, FileMaskTxt, IncldSubFlderChk, NFtxt
    TSingleFileField* UserRoiFn;
    QPushButton* GoButt3;
    THelpImage* HelpImage3;

    TRoiTextEngines Engines = DefaultRoiTextEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void GoButt3Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
};
