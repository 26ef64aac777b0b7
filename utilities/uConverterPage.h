#pragma once
// Page "Format converter": source-image text to ".stmx" and back (frames by
// voxels, or transposed), ".crss" to text, old ".crs" to ".crss", and
// ".tvcrss" to one text file per chosen output kind. One conversion is
// chosen at a time across the three input boxes.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "uFileBatch.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TCheckListBox;
class TFileListBox;
class THelpImage;
class TProgress;
class TShellBrowser;

// The conversions, each given the job's progress (its events run inside a
// file); a one-to-one conversion returns its notice for the final message
// (an ignored tail of the input), empty when none.
struct TConvertEngines {
    using TOneToOne =
        std::function<std::string(TProgress& progress, const std::string& in, const std::string& out)>;
    TOneToOne ImportStmx, ExportStmx, ExportStmxTransposed, ExportCrss, ConvertOldCrs;
    std::function<void(TProgress& progress, const std::string& in, const std::string& out, int outputType)>
        ExportTvCrss;
};
TConvertEngines DefaultConvertEngines();

// The outputs of a ".tvcrss" for the ticked items: "-" + item + "-tvcrss.txt".
std::vector<std::string> TvCrssTextOutputs(const std::string& input, const std::vector<int>& items);

class TConverterPage : public QWidget {
    Q_OBJECT
public:
    explicit TConverterPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TFileListBox* FileLst9Box;  // FileLst9, ClearAllButt9, FileMask9, IncldSubFlder9Chk, NumFiles9
    QRadioButton* NoInputText;
    QRadioButton* StmxInputText;
    QRadioButton* NoInputBinary;
    QRadioButton* StmxInputBinary;
    QRadioButton* CrssInputBinary;
    QRadioButton* TvCrssInputBinary;
    QRadioButton* NoCrsIn;
    QRadioButton* YesCrsIn;
    QButtonGroup* Conversions;  // the five real choices, one at a time
    QGroupBox* TransposeBox;
    QRadioButton* TFxVoxChk;
    QRadioButton* VoxxTFChk;
    QGroupBox* TvCrssBox;
    TCheckListBox* TvCrssChkLst;
    THelpImage* Image2;
    QPushButton* GoButt9;

    TConvertEngines Engines = DefaultConvertEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    void StmxInputTextClick();
    void StmxInputBinaryClick();
    void CrssInputBinaryClick();
    void TvCrssInputBinaryClick();
    void YesCrsInClick();
    void GoButt9Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
    void ShowNones();
};
