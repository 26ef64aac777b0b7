#pragma once
// The main window of the utilities program: a shell browser (folder tree and
// file list) on the left, the twenty job pages on the right, a tool bar on
// top and a status bar that shows the hint of the control under the mouse.
#include <QMainWindow>
#include <QString>
#include <vector>

#include "uPageKit.h"
#include "uROI01.h"

class QSplitter;
class QTableView;
class QToolButton;
class QTreeView;
class TEegToStmxPage;
class TShellViewPair;
class TCrssToStmxPage;
class TAveragerPage;
class TBaselinePage;
class TFilterPage;
class TConverterPage;
class TfStmx2Roi3;
class TCrsFr1;
class TCrsFr3;
class TCrsFr5;
class TCrsFr7;
class TViewTvCrss;
class TTVcrss2Stmx3;
class TElectrNamesPage;
class TElectrViewerPage;
class TRegistrationPage;
class TRoiMaker1Page;
class TRoiMaker2Page;
class TRoiMaker3Page;
class TPageControl;
class TTmxPage;

// The captions and hints of the twenty pages, in page order.
struct TPageTitle {
    const char* Caption;
    const char* Hint;
};
extern const TPageTitle UtilityPageTitles[20];

class TTmxExplForm : public QMainWindow, public TShellBrowser {
    Q_OBJECT
public:
    explicit TTmxExplForm(QWidget* parent = nullptr);
    ~TTmxExplForm() override;

    // TShellBrowser
    QObject* ShellTree() const override;
    QObject* ShellList() const override;
    std::string TreeFolder() const override;
    std::vector<TShellItem> ListSelection() const override;
    void RefreshButtClick() override;
    QWidget* JobWindow() override { return this; }
    TProgress& JobProgress() override;

    // Tests run jobs with a progress of their own (nullptr: the progress window).
    void SetJobProgress(TProgress* progress) { jobProgress_ = progress; }

    // The folder of the tree (which also shows it in the list).
    void SetTreePath(const QString& folder);
    // Selects the list entries with these full paths (the others are deselected).
    void SelectListItems(const QStringList& paths);
    // The list's entries have been read (the views read folders in the background).
    bool ListLoaded() const;
    int RefreshCount() const { return refreshCount_; }

    QString ReadLastFolder() const;
    void WriteLastFolder() const;

    void ShellListView1DblClick(const QModelIndex& index);
    void ToolButton6Click();
    void ToolButton10Click();
    void ToolButton12Click();
    void TVcrss2Stmx31GoButt5Click();
    // The frames' events the window forwards to them.
    void CrsFr11GoButt4Click();
    void CrsFr31GoButt4Click();
    void CrsFr31HelpImage3Click();
    void CrsFr31SelAllButtClick();
    void CrsFr71GoButt4Click();
    void CrsFr71HelpImage3Click();
    void CrsFr71SelAllButtClick();
    void ViewTvCrss1InfoButtClick();

    QToolBar* ToolBar1;
    QToolButton* RefreshButt;
    QToolButton* ToolButton6;
    QToolButton* ToolButton10;
    QToolButton* ToolButton12;
    QWidget* Panel4;
    QWidget* Panel5;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QTreeView* ShellTreeView1;
    QTableView* ShellListView1;
    TPageControl* PageControl1;
    TElectrNamesPage* ElectrNamesPage;  // page 0
    TRegistrationPage* RegistrationPage;  // page 1
    TElectrViewerPage* ElectrViewerPage;  // page 2
    TTmxPage* TmxPage;          // page 3
    TEegToStmxPage* EegPage;    // page 4
    TCrsFr1* CrsFr11;           // page 5
    TCrssToStmxPage* CrssPage;      // page 6
    TAveragerPage* AveragerPage;    // page 7
    TBaselinePage* BaselinePage;    // page 8
    TFilterPage* FilterPage;        // page 9
    TConverterPage* ConverterPage;  // page 10
    TfStmx2Roi3* fStmx2Roi31;       // page 14
    TCrsFr3* CrsFr31;               // page 15
    TCrsFr5* CrsFr51;               // page 16
    TViewTvCrss* ViewTvCrss1;       // page 17
    TTVcrss2Stmx3* TVcrss2Stmx31;   // page 18
    TRoiMaker1Page* RoiMaker1Page;  // page 11
    TRoiMaker2Page* RoiMaker2Page;  // page 12
    TRoiMaker3Page* RoiMaker3Page;  // page 13
    TCrsFr7* CrsFr71;               // page 19
    THelpImage* HelpImage1;     // page 1
    THelpImage* Image1;         // page 7
    THelpImage* Image2;         // page 10

    // State of the ROI maker 2 page: the ROIs defined so far, the Brodmann
    // areas of the voxel table (read at start-up), and per ROI its areas
    // (bit n: right-hemisphere area n, bit n + 47: left-hemisphere area n).
    int RoiCount = 0;
    TAreaSet BrodmannSet;
    TAreaSet RoiBaSets[85];  // 1..84

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TShellViewPair* shellViews_;
    TProgress* jobProgress_ = nullptr;
    int refreshCount_ = 0;
    bool lastFolderWritten_ = false;
    void FormCreate();
    void FormDestroy();
};

// The window created by the program block (null before).
extern TTmxExplForm* TmxExplForm;

// Start-up of the program's units: the voxel table (StmxFatalError with
// "TOMIRA system file <path> not found. Aborting" when it is missing).
void InitUtilitiesUnits();
// The program block: the main window, then the progress window. The main
// window is returned, not yet shown.
TTmxExplForm* CreateUtilitiesWindows();
