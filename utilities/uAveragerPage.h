#pragma once
// Page "Averager": files of one data type and size (ERP texts,
// cross-spectra, time-varying cross-spectra, source images) averaged into
// one named file, or each listed folder averaged into the folder's name plus
// the type's extension. For ERPs each file minus the average may be written
// too ("-MinusAve.txt").
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "uFileBatch.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class TProgress;
class TFileListBox;
class THelpImage;
class TReadNum;
class TSaveF;
class TShellBrowser;

enum class TAverageType { Erp, Crss, Stmx, TvCrss };

// The averaging engines of the page, replaceable in tests: one average is
// open at a time. Their events run on the job's progress as they read.
struct TAverageEngines {
    // Opens an average of the type (ERP: Rows frames by Cols electrodes).
    std::function<void(TAverageType type, int Rows, int Cols)> Begin;
    // Adds a file; returns what it counts for (1, or a cross-spectrum's
    // files). Source images are only opened here: the write reads them.
    std::function<int(const std::string& file, TProgress& progress)> Add;
    // ERP: divides by the count and, with minusAverage, writes each input
    // minus the average; then writes the average and closes it. Source
    // images are read here, block by block, taking `steps` progress steps as
    // the work goes.
    std::function<void(const std::string& output, bool minusAverage, const std::vector<std::string>& inputs,
                       TProgress& progress, int steps)>
        Write;
    std::function<void()> Free;  // closes an open average unwritten
};
TAverageEngines DefaultAverageEngines();

class TAveragerPage : public QWidget {
    Q_OBJECT
public:
    explicit TAveragerPage(TShellBrowser* browser, QWidget* parent = nullptr);

    // FileLst6, FileLst6a, ClearAllButt6, FileMask6, IncludeSubfolders6, NumFiles6
    TFileListBox* FileLst6Box;
    QRadioButton* EachFolderTo1Ave;
    QRadioButton* AllFilesTo1Ave;
    QRadioButton* FileTypeERP;
    QRadioButton* FileTypeCrss;
    QRadioButton* FileTypeStmx;
    QRadioButton* FileTypeTvCrss;
    QCheckBox* MinusAve1;
    TReadNum* NTtxt6;
    TReadNum* NeTxt6;
    TSaveF* SaveAve6;
    THelpImage* Image1;
    QPushButton* GoButt6;

    TAverageEngines Engines = DefaultAverageEngines();
    const TBatchReport& LastReport() const { return lastReport_; }

    TAverageType Type() const;
    void FileTypeERPClick();
    void FileTypeCrssClick();
    void FileTypeStmxClick();
    void FileTypeTvCrssClick();
    void AllFilesTo1AveClick();
    void EachFolderTo1AveClick();
    void GoButt6Click();

private:
    TShellBrowser* browser_;
    TBatchReport lastReport_;
    void ApplyType(TAverageType type);
};
