#pragma once
// The statistics program's window: a thirteen-page wizard that collects the
// set-up of one randomisation test. "Next>" checks the current page and, from
// the data kind and the design, shows, hides, enables and pre-selects the
// choices of later pages; pages that do not apply are disabled and skipped.
// The last page runs the test (uSnpmRun), the menu opens, saves and clears
// set-ups (uTestSetup), pages 7 and 8 hold the file lists (uSnpmFileLists).
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <string>

#include "LabeledEdit.h"
#include "TestWork.h"
#include "uSnpmFileLists.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TProgress;

class TStmxSnpmForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TStmxSnpmForm(QWidget* parent = nullptr);
    ~TStmxSnpmForm() override;

    // ---- components
    QToolBar* ToolBar1;
    QToolButton* BackButt;
    QToolButton* NextButt;
    QTabWidget* PageControl1;
    QAction* Open1;
    QAction* Save1;
    QAction* ClearAllRestart1;
    QAction* Exit1;
    QAction* Help1;

    // Pages 1 to 13.
    QWidget* TabDataType;
    QWidget* TabDataInfo;
    QWidget* TabDataNormalization;
    QWidget* TabTestType;
    QWidget* TabTestDetails1;
    QWidget* TabDataDetails1;
    TFilesPage* TabFiles1;
    TFilesPage* TabFiles2;
    QWidget* TabTestDetails2;
    QWidget* TabDataDetails2;
    QWidget* TabRegression;
    QWidget* TabStatistic;
    QWidget* TabSheet5;

    // Page 1.
    QRadioButton *ERP, *Stmx, *Stmx3, *Crss, *MeasuresOfDependence;
    // Page 2.
    QGroupBox* GroupBoxAveRef;
    QRadioButton *AveRef, *NoAveRef;
    TLabeledEdit *NeTxt, *NtTxt;
    QPushButton* DefaultButt1;
    // Page 3.
    QRadioButton *NoNorm, *TFNorm, *SubjectNorm, *RelPowNorm;
    QPushButton* DefaultButt2;
    // Page 4 (one panel per design; the splitter handles are Splitter7 to Splitter12).
    QRadioButton *Paired1, *Independent1, *ZeroMean, *Paired2, *Independent2, *Regression, *Regression2;
    QSplitter* TestTypeSplitter;
    // Page 5.
    QRadioButton *NoBaseLC, *UseBaseLC;
    QPushButton* DefaultButt3;
    // Page 6.
    QGroupBox* GroupBoxA1TFsBL;
    QCheckBox* BLANotNeeded;
    TLabeledEdit *A1TFstartBL, *A1TFendBL;
    QGroupBox* GroupBoxB1TFsBL;
    QCheckBox* BLBNotNeeded;
    TLabeledEdit *B1TFstartBL, *B1TFendBL;
    // Page 7 (the page's own parts, under their names).
    QWidget* ShellTree1Panel;
    QToolBar* ToolBar4;
    QToolButton* RefreshButt;
    QCheckBox* IncldSubFlder1Chk;
    QTreeView* ShellTreeView1;
    QWidget* ShellList1Panel;
    QComboBox* FilterComboBox1;
    QTableView* ShellListView1;
    QGroupBox *GroupBoxA1, *GroupBoxB1;
    QToolButton *ClearA, *SortA, *NumLinesA, *ClearB, *SortB, *NumLinesB;
    QPlainTextEdit *MemoA, *MemoB;
    // Page 8.
    QWidget* ShellTree2Panel;
    QToolBar* ToolBar5;
    QToolButton* Refresh2;
    QCheckBox* IncldSubFlder2Chk;
    QTreeView* ShellTreeView2;
    QWidget* ShellList2Panel;
    QComboBox* FilterComboBox2;
    QTableView* ShellListView2;
    QGroupBox *GroupBoxA2, *GroupBoxB2;
    QToolButton *ClearA2, *SortA2, *NumLinesA2, *ClearB2, *SortB2, *NumLinesB2;
    QPlainTextEdit *MemoA2, *MemoB2;
    // Page 9.
    QRadioButton *AllTFs, *SingleTest, *AllTFsInWindow;
    // Page 10.
    QGroupBox* GroupBoxA1TFs;
    TLabeledEdit *A1TFstart, *A1TFend;
    QGroupBox* GroupBoxB1TFs;
    TLabeledEdit *B1TFstart, *B1TFend;
    // Page 11.
    QGroupBox* TransfDependVarBox;
    QRadioButton *NoTrans, *LogTrans, *SqrTrans;
    QGroupBox* GroupBoxTransIV;
    QRadioButton *NoTransIndVar, *LogTransIndVar, *SqrTransIndVar;
    TLabeledEdit* NumIndVar;
    QGroupBox* GroupBox4;
    QRadioButton *UseAllIndVar, *Use1IndVar;
    TLabeledEdit* WhatIndVar;
    QWidget* Panel9;
    QRadioButton *NoRand1, *YesRand1;
    TLabeledEdit* Nrand1;
    TLabeledEdit* SaveFN1;
    QGroupBox* GroupBox1;
    QRadioButton *OutPutResNone, *OutPutResRaw, *OutPutResStand;
    // Page 12 (panels parted by Splitter13 and Splitter14).
    QRadioButton *TTest, *TTestOnLogs, *LogRatioAve;
    TLabeledEdit* SmoothVarTxt;
    QRadioButton *NoRand2, *YesRand2;
    TLabeledEdit* Nrand2;
    TLabeledEdit* SaveFN2;
    QSplitter* StatisticSplitter;
    // Page 13.
    QPushButton* PerformTests1;
    QPushButton* FinishP1;
    QGroupBox* FDRbox;
    QRadioButton *FDRoff, *FDRon;
    QWidget* FDRpanel;
    QRadioButton *FDRindep, *FDRcorrl;

    // ---- working fields: the page checks write the set-up's numbers (Ne
    // and Nt of ERP texts, intervals, baselines, randomisations, smoothing,
    // independent variables), the drivers the rest; kept from run to run.
    TTestWork Work;
    bool AllowPageChange = false;

    // ---- handlers
    void NextButtClick();
    void BackButtClick();
    bool PageControl1Changing() const { return AllowPageChange; }
    void DefaultButt1Click();
    void DefaultButt2Click();
    void DefaultButt3Click();
    void BLANotNeededClick();
    void BLBNotNeededClick();
    void Use1IndVarClick();
    void NoRand1Click();
    void NoRand2Click();
    void TTestClick();
    void FDRoffClick();
    void SaveFN1DblClick();
    void SaveFN2DblClick();
    void Exit1Click();
    void Help1Click();
    void PerformTests1Click();
    void FinishP1Click();
    void Open1Click();
    void Save1Click();
    void ClearAllRestart1Click();

    // ---- page checks (pages 1 to 12)
    bool CheckPage(int page);
    bool CheckDataTypePage();
    bool CheckDataInfoPage();
    bool CheckNormalizationPage();
    bool CheckTestTypePage();
    bool CheckTestDetails1Page();
    bool CheckDataDetails1Page();
    bool CheckFiles1Page();
    bool CheckFiles2Page();
    bool CheckTestDetails2Page();
    bool CheckDataDetails2Page();
    bool CheckRegressionPage();
    bool CheckStatisticPage();
    // Reads an edit as a whole number (a real stored as float32) within
    // [min, max]; on failure the edit gets the focus, the variable becomes 0
    // and the result is false. No message: the caller shows it.
    bool ReadIntEdit(TLabeledEdit* edit, int32_t& value, double min, double max);
    bool ReadFloatEdit(TLabeledEdit* edit, float& value, double min, double max);

    // ---- navigation
    int CurrentPage() const;  // 1..13
    QWidget* Page(int page) const;
    // A page's own enabled flag (the window being disabled during a job does not count).
    bool PageEnabled(int page) const;
    void SetPageEnabled(int page, bool enabled);
    // Makes page the active page with the only visible tab.
    void ShowOnlyPage(int page);
    // The reset of the navigation at creation and before every set-up load.
    void ResetNavigation();

    // ---- controls
    static void Select(QAbstractButton* button);
    // Unselects a radio button (its group's exclusivity lifted for the moment).
    static void Unselect(QAbstractButton* button);
    // Shows or hides a control; a radio button that is hidden is unselected.
    static void SetShown(QWidget* control, bool shown);
    static bool Shown(const QWidget* control);  // its own visible flag

    // The progress the drivers show: the progress window, or the test's.
    TProgress& JobProgress();
    void SetJobProgress(TProgress* progress) { jobProgress_ = progress; }
    // The output base of the design: SaveFN1 for the regressions, SaveFN2 otherwise.
    std::string OutputBase() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TProgress* jobProgress_ = nullptr;
    bool shownOnce_ = false;
    bool lastFolderWritten_ = false;
    int shownPage_ = 1;
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void ChooseOutputBase(TLabeledEdit* edit);
    void BuildPages();
};

// The window created by the program block (null before and after).
extern TStmxSnpmForm* StmxSnpmForm;

// The program block: the wizard window, then the progress window; the
// window is returned, not yet shown.
TStmxSnpmForm* CreateStatisticsWindows();
