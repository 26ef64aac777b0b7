/*
 * Shows a session in a dialog of read-only fields and saves it as text. The constructor builds a
 * menu bar with Save and Close above a scrolled column of the shared session fields.
 * ShowSessionInfo fills those fields through JobOfSession, so the dialog shows the same ten values
 * a recent job keeps, then runs the dialog modally. Save asks for a file and writes it under a job
 * guard, and it does nothing when a job is already running. The session is held by reference, so
 * it must outlive the dialog.
 */
#include "uInfoForm1.h"

#include <QMenuBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "OutputConflicts.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uRecentJobs1.h"
#include "uTOMIRAexplorer.h"

// The destructor clears this only while it still points at the dialog being destroyed, so a newer
// dialog stored here is left alone.
TInfoForm* InfoForm = nullptr;

TInfoForm::TInfoForm(const TSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName("InfoForm");
    setWindowTitle("Current information");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    Save1 = bar->addAction("Save");
    Save1->setObjectName("Save1");
    Close1 = bar->addAction("Close");
    Close1->setObjectName("Close1");
    outer->setMenuBar(bar);
    auto* scroll = new QScrollArea(this);
    // Lets the column of fields follow the scroll area's width, so only vertical scrolling is
    // needed.
    scroll->setWidgetResizable(true);
    auto* fields = new QWidget;
    auto* layout = new QVBoxLayout(fields);
    MakeSessionFields(fields, layout);
    layout->addStretch(1);
    scroll->setWidget(fields);
    outer->addWidget(scroll);
    resize(520, 600);
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
}

TInfoForm::~TInfoForm() {
    if (InfoForm == this) InfoForm = nullptr;
}

void TInfoForm::FillFields() {
    ShowSessionFields(JobOfSession(session_));
}

void TInfoForm::ShowSessionInfo() {
    FillFields();
    exec();
}

void WriteSessionInfo(const std::string& FileName, const TSession& s) {
    TTextWriter w(FileName);
    w.Line("Number of electrodes= " + std::to_string(s.NumElectrodes));
    w.Line("Sampling rate Hz= " + GeneralText(s.SamplingRateHz));
    w.Line("EEG file name: " + s.EEGFileName);
    w.Line("Electrodes file name: " + s.ElectrodeFileName);
    w.Line("Transformation matrix file name: " + s.TMFileName);
    w.Line("Data type: " + DataTypeName(s.DataType));
    w.Line("Cross-spectrum file name: " + s.CrssFileName);
    w.Line("sTOMIRA file name: " + s.StmxFileName);
    w.Line("Frequency resolution Hz= " + GeneralText(s.FreqResHz));
    w.Line("Offset= " + GeneralText(s.Offset));
    w.Commit();
}

void TInfoForm::Save1Click() {
    TFileChoice choice;
    choice.Title = "Save information to text file";
    choice.DefaultExt = "txt";
    choice.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    choice.OverwritePrompt = true;
    std::string name;
    if (!UI().ChooseSaveFile(choice, name)) return;
    // Checked after the file choice: if a job is running by then, the save is dropped without a
    // message.
    if (JobRunning()) return;
    // A job of its own: its commit may wait, with Stop and Abort.
    TJobGuard guard(this);
    try {
        // Checked before WriteSessionInfo opens the file. Anything this check or the writer throws
        // ends in ShowJobEndMessage, with the message and its kind taken from the exception.
        RefuseOutputReplacingInput(name, SessionFiles(session_));
        WriteSessionInfo(name, session_);
    } catch (const std::exception& e) {
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}
