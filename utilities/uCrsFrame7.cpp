/*
 * Builds the page-19 connectivity frame on TCrsFr3, adding a field for one analysis time frame
 * under the window type and width. ReadAnalysisSettings reads that frame, the width and the type,
 * and MakeJobWindow uses all three, so it must run after it. Go reads the settings, holds the job
 * window and runs the checked mode.
 */
#include "uCrsFrame7.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uGroupBatch.h"
#include "uInitDir01.h"
#include "uPageKit.h"
#include "uTvCrsStuff31.h"

namespace {
TCrsFrameSpec Page19Spec() {
    TCrsFrameSpec s;
    s.Name = "CrsFr71";
    s.GroupCaption = "Connectivity for sTOMIRA ROIs in the time*frequency domain (version 2)";
    // Bounds both NT and its padded length NTF2 in ReadRecording.
    s.MaxFrames = 8192;
    s.EachFile = true;
    s.Smooth = true;
    s.Greek = true;
    s.WindowBox = true;
    s.SaveCaption = "Save cross spectrum file";
    s.SaveTitle = "Save cross-spectrum";
    s.SaveFilter = "Cross spectrum (*.crss)|*.crss|All files|*.*";
    s.SaveExt = "crss";
    s.HelpName = "HelpImage3";
    s.HelpTopic = "0015/0015.htm";
    return s;
}
}  // namespace

TCrsFr7::TCrsFr7(TShellBrowser* browser, QWidget* parent) : TCrsFr3(browser, Page19Spec(), parent) {
    Label1 = new QLabel("Specify single time frame number for", GroupBox1);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("analysis (starts at one, not at zero):", GroupBox1);
    Label2->setObjectName("Label2");
    TAnal = new QLineEdit("?", GroupBox1);
    TAnal->setObjectName("TAnal");
    // The base constructor gave GroupBox1 a QVBoxLayout because WindowBox is set, so this cast
    // holds.
    auto* window = static_cast<QVBoxLayout*>(GroupBox1->layout());
    window->addWidget(Label1);
    window->addWidget(Label2);
    window->addWidget(TAnal);
    // Drops this frame's earlier handlers on the radio, so a click runs the base handling once,
    // through TCrsFr7::EachFileTo1CrsClick, and then the warning.
    disconnect(EachFileTo1Crs, &QRadioButton::clicked, this, nullptr);
    connect(EachFileTo1Crs, &QRadioButton::clicked, this, &TCrsFr7::EachFileTo1CrsClick);
}

std::string TCrsFr7::PrefsFileName() const { return ExeDir + "ConnPrefs3.txt"; }

void TCrsFr7::EachFileTo1CrsClick() {
    TCrsFrameBase::EachFileTo1CrsClick();
    ShowWarning(SingleFileConnectivityWarning);
}

bool TCrsFr7::ReadAnalysisSettings(TConnJob& job) {
    int64_t frame = 0;
    // Needs job.Rec.NT already read; with NT = 250, blank text, "0" and "251" are all refused, and
    // int64 parsing keeps huge input from wrapping.
    if (!ParseInteger(TrimBlanks(StdStr(TAnal->text())), frame) || frame < 1 || frame > job.Rec.NT) {
        ShowWarning("Incorrect \"time frame number for analysis\"");
        return false;
    }
    // The value is at most NT, an int32_t, so it fits.
    job.AnalysisFrame = static_cast<int32_t>(frame);
    if (!ReadWindowWidth(job.WindowWidth)) return false;
    job.WindowType = ComboBox1->currentIndex();
    return true;
}

void TCrsFr7::MakeJobWindow(TConnJob& job) {
    // Centred at a frame of the epoch, spanning the padded length.
    job.ConnWindow = std::make_shared<TVector>();
    // The window has NTF2 points, as many as the padded epoch; with NT = 250 that is 256, centred
    // at AnalysisFrame.
    AllocVector(job.Rec.NTF2, *job.ConnWindow);
    TaperWindow(job.WindowType, job.AnalysisFrame, job.Rec.NTF2, job.WindowWidth, *job.ConnWindow);
}

void TCrsFr7::GoButt4Click() {
    if (JobRunning()) return;
    TConnJob job;
    if (!ReadSettings(job)) return;
    TJobGuard guard(browser_->JobWindow());
    // Only three mode radios exist for this spec, so the last branch is the folder mode.
    if (AllFilesTo1Crs->isChecked())
        RunAllFilesTo1Crs(job);
    else if (EachFileTo1Crs->isChecked())
        RunEachFileTo1Crs(job);
    else
        RunEachFolderTo1Crs(job);
}

bool TCrsFr7::RunEachFileTo1Crs(TConnJob& job) {
    return RunConnectivity(job, static_cast<int>(TGroupMode::EachFileToOwn), false);
}
