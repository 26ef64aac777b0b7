/*
 * Keeps nine recent jobs in a text file and lets the user manage them and reload one.
 * ReadRecentJobs and WriteRecentJobs convert between the file, which has ten lines per job, and
 * the TLastJobs2 array. At construction the dialog reads the file, or writes the empty default
 * when the file is missing or empty, and it rewrites the file after each change the user makes.
 * Saving pushes the current session into slot 0 and drops slot 8; deleting shifts the later jobs
 * up. Loading takes two steps: LoadSelectedClick only sets LoadRequested and closes the dialog,
 * and LoadSelectedJob checks the job with JobProblem and then rebuilds the main form's session.
 */
#include "uRecentJobs1.h"

#include <QButtonGroup>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobNotices.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uEEGsignals.h"
#include "uInitDir01.h"
#include "uTOMIRAexplorer.h"

TRecentJobsForm* RecentJobsForm = nullptr;

namespace {

// The first value of a line.
std::string_view FirstToken(const std::string& line) {
    // Skips the empty pieces the split can give, for example from leading blanks, so "  12 x"
    // yields "12".
    for (std::string_view t : SplitBlanks(line))
        if (!t.empty()) return t;
    return std::string_view();
}

bool LineInt(const std::string& line, int32_t& v) {
    int64_t n;
    // Values outside int32 are refused rather than truncated, so a line holding 3000000000 fails
    // the whole read.
    if (!ParseInteger(FirstToken(line), n) || n < INT32_MIN || n > INT32_MAX) return false;
    v = static_cast<int32_t>(n);
    return true;
}

bool LineReal(const std::string& line, float& v) {
    double d;
    // A double too large for float, such as 1e39, becomes infinite after the cast and is refused,
    // as are NaN and infinities written in the text.
    if (!ParseNumber(FirstToken(line), d) || !std::isfinite(static_cast<float>(d))) return false;
    v = static_cast<float>(d);
    return true;
}

// Window titles indexed by data type 0..3; StartJob uses them only after LoadSelectedJob has
// checked that range.
const char* const kLoaderCaptions[4] = {
    "sTOMIRA explorer (EEG/ERP time domain)",
    "sTOMIRA explorer (EEG frequency domain)",
    "sTOMIRA explorer (sTOMIRA time domain)",
    "sTOMIRA explorer (sTOMIRA frequecy domain)",
};

}  // namespace

bool ReadRecentJobs(const std::string& FileName, TLastJobs2& Jobs) {
    // Cleared first, so every false return leaves nine empty jobs.
    Jobs = TLastJobs2();
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FileName);
    } catch (const StmxError&) {
        return false;
    }
    // Nine jobs of ten lines need 90 lines; any lines after those are ignored.
    if (lines.size() < 90) return false;
    // Parsed into a local copy that is assigned only on full success, so a bad job 5 does not
    // leave jobs 1..4 filled in.
    TLastJobs2 jobs;
    for (size_t j = 0; j < 9; ++j) {
        const std::string* l = &lines[j * 10];
        TLastJobs1& job = jobs[j];
        if (!LineInt(l[0], job.Electrodes) || !LineReal(l[1], job.SamplingRate) || !LineReal(l[7], job.FreqRes) ||
            !LineReal(l[8], job.Offset) || !LineInt(l[9], job.DataType))
            return false;
        // File names are taken whole, blanks included, and may be empty.
        job.EEGFile = l[2];
        job.ElectrodeFile = l[3];
        job.MatrixFile = l[4];
        job.CrssFile = l[5];
        job.StmxFile = l[6];
    }
    Jobs = jobs;
    return true;
}

void WriteRecentJobs(const std::string& FileName, const TLastJobs2& Jobs) {
    TTextWriter w(FileName);
    // Each job is written in the order ReadRecentJobs expects: electrodes, sampling rate, five
    // names, frequency resolution, offset, data type.
    for (const TLastJobs1& j : Jobs) {
        w.PutInt(j.Electrodes).EndLine();
        w.Line(SciText23(j.SamplingRate));
        w.Line(j.EEGFile).Line(j.ElectrodeFile).Line(j.MatrixFile).Line(j.CrssFile).Line(j.StmxFile);
        w.Line(SciText23(j.FreqRes)).Line(SciText23(j.Offset));
        w.PutInt(j.DataType).EndLine();
    }
    w.Commit();
}

void WriteDefaultRecentJobs(const std::string& FileName) {
    TTextWriter w(FileName);
    for (int j = 0; j < 9; ++j) {
        w.Line("0").Line("0");
        // Five empty lines stand in for the file names, keeping each default job at ten lines, so
        // ReadRecentJobs accepts the file.
        for (int k = 0; k < 5; ++k) w.EndLine();
        w.Line("0").Line("0").Line("0");
    }
    w.Commit();
}

TLastJobs1 JobOfSession(const TSession& s) {
    TLastJobs1 j;
    j.Electrodes = s.NumElectrodes;
    j.DataType = s.DataType;
    j.SamplingRate = s.SamplingRateHz;
    j.FreqRes = s.FreqResHz;
    j.Offset = s.Offset;
    j.EEGFile = s.EEGFileName;
    j.ElectrodeFile = s.ElectrodeFileName;
    j.MatrixFile = s.TMFileName;
    j.CrssFile = s.CrssFileName;
    j.StmxFile = s.StmxFileName;
    return j;
}

// ---------------------------------------------------------------- dialog

TRecentJobsForm::TRecentJobsForm(TMainTOMIRAForm& main) : QDialog(&main), main_(main) {
    setObjectName("RecentJobsForm");
    setWindowTitle("Recent jobs");
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    bar->setObjectName("MainMenu1");
    auto item = [&](const char* name, const char* caption) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    SaveCurrentJob1 = item("SaveCurrentJob1", "SaveCurrent");
    LoadSelected = item("LoadSelected", "LoadSelected");
    DeleteSelectedJob1 = item("DeleteSelectedJob1", "DeleteSelected");
    ClearAllJobs1 = item("ClearAllJobs1", "ClearAll");
    PromoteSelectedJob1 = item("PromoteSelectedJob1", "PromoteSelected");
    DemoteSelectedJob1 = item("DemoteSelectedJob1", "DemoteSelected");
    Cancel1 = item("Cancel1", "Exit");
    outer->setMenuBar(bar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    RadioGroup1 = new QGroupBox(splitter);
    RadioGroup1->setObjectName("RadioGroup1");
    QFont font = RadioGroup1->font();
    font.setPointSize(16);
    font.setBold(true);
    RadioGroup1->setFont(font);
    QPalette blue = RadioGroup1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    blue.setColor(QPalette::ButtonText, Qt::blue);
    RadioGroup1->setPalette(blue);
    RadioButtons = new QButtonGroup(this);
    auto* radios = new QVBoxLayout(RadioGroup1);
    // Button ids are 1..9, the slot numbers that Selected returns; slot n lives at Jobs[n-1].
    for (int i = 1; i <= 9; ++i) {
        auto* r = new QRadioButton(QString::number(i), RadioGroup1);
        r->setObjectName("Job" + QString::number(i));
        RadioButtons->addButton(r, i);
        radios->addWidget(r);
    }
    // Slot 1 starts checked; Selected still falls back to 1 if checkedId reports -1 (nothing
    // checked).
    RadioButtons->button(1)->setChecked(true);
    auto* fields = new QWidget(splitter);
    auto* layout = new QVBoxLayout(fields);
    MakeSessionFields(fields, layout);
    layout->addStretch(1);
    splitter->addWidget(RadioGroup1);
    splitter->addWidget(fields);
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter);
    resize(640, 560);

    // Connects an action to a member handler through a pointer-to-member, so each connection below
    // fits on one line.
    auto on = [this](QAction* a, void (TRecentJobsForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(SaveCurrentJob1, &TRecentJobsForm::SaveCurrentJob1Click);
    on(LoadSelected, &TRecentJobsForm::LoadSelectedClick);
    on(DeleteSelectedJob1, &TRecentJobsForm::DeleteSelectedJob1Click);
    on(ClearAllJobs1, &TRecentJobsForm::ClearAllJobs1Click);
    on(PromoteSelectedJob1, &TRecentJobsForm::PromoteSelectedJob1Click);
    on(DemoteSelectedJob1, &TRecentJobsForm::DemoteSelectedJob1Click);
    on(Cancel1, &TRecentJobsForm::Cancel1Click);
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    // Called last, because FormShow reads the checked button and writes to the fields, and both
    // must exist by then.
    FormCreate();
}

TRecentJobsForm::~TRecentJobsForm() {
    if (RecentJobsForm == this) RecentJobsForm = nullptr;
}

void TRecentJobsForm::FormCreate() {
    Jobs = TLastJobs2();
    // A missing or empty file is replaced by the nine-job default instead of being read, since it
    // would fail the 90-line check.
    FileName = SysDir + RecentJobsName;
    if (FileExistsNonEmpty(FileName))
        LoadJobs();
    else
        WriteDefaultJobs();
    FormShow();
}

// max maps checkedId's -1 to slot 1, so Jobs[Selected() - 1] stays inside 0..8.
int TRecentJobsForm::Selected() const { return std::max(1, RadioButtons->checkedId()); }

// A slot with no button (outside 1..9) leaves the check unchanged; the fields are redrawn either
// way.
void TRecentJobsForm::Select(int slot) {
    if (QAbstractButton* b = RadioButtons->button(slot)) b->setChecked(true);
    FormShow();
}

void TRecentJobsForm::FormShow() {
    ShowSessionFields(Jobs[static_cast<size_t>(Selected() - 1)]);
}

bool TRecentJobsForm::LoadJobs() {
    // A damaged file gives empty jobs; the next save rewrites it.
    ReadRecentJobs(FileName, Jobs);
    return true;
}

bool TRecentJobsForm::SaveJobs() {
    try {
        WriteRecentJobs(FileName, Jobs);
        return true;
    } catch (const StmxError&) {
        return false;
    }
}

bool TRecentJobsForm::WriteDefaultJobs() {
    try {
        WriteDefaultRecentJobs(FileName);
        return true;
    } catch (const std::exception&) {  // a failure, or a Stop read in its commit
        return false;
    }
}

// The fields are redrawn even when the write fails, because the jobs in memory keep the change
// while the file does not.
void TRecentJobsForm::SaveChangedJobs() {
    try {
        WriteRecentJobs(FileName, Jobs);
    } catch (const std::exception& e) {
        UI().ShowMessageOfKind(JobEndMessageOf(e), JobEndKindOf(e));
    }
    FormShow();
}

void TRecentJobsForm::PushCurrentJob() {
    // Moves slots 0..7 down by one and drops slot 8. The loop runs downward so each job is copied
    // before it is overwritten, and i stops at 1, so the unsigned index never goes below 0.
    for (size_t i = 8; i >= 1; --i) Jobs[i] = Jobs[i - 1];
    Jobs[0] = JobOfSession(main_.Session);
    SaveChangedJobs();
}

void TRecentJobsForm::SaveCurrentJob1Click() {
    const TSession& s = main_.Session;
    // A session with no file names at all is not saved; the numbers alone (electrodes, rate) do
    // not count.
    if (s.EEGFileName.empty() && s.ElectrodeFileName.empty() && s.TMFileName.empty() && s.StmxFileName.empty() &&
        s.CrssFileName.empty()) {
        ShowWarning("No selected files. Nothing much to save!");
        return;
    }
    if (!UI().Confirm("Are you sure you want to save this session")) return;
    PushCurrentJob();
}

void TRecentJobsForm::LoadSelectedClick() {
    if (!UI().Confirm("Are you sure you want to Load this job")) return;
    // Nothing is loaded here: closing with LoadRequested set is how the request is passed on.
    LoadRequested = true;
    close();
}

void TRecentJobsForm::DeleteSelectedJob1Click() {
    if (!UI().Confirm("Are you sure you want to delete this job")) return;
    // Moves the jobs after the selected slot up by one and empties slot 9; for example, deleting
    // slot 3 moves slots 4..9 to 3..8.
    for (size_t i = static_cast<size_t>(Selected() - 1); i < 8; ++i) Jobs[i] = Jobs[i + 1];
    Jobs[8] = TLastJobs1();
    SaveChangedJobs();
}

void TRecentJobsForm::ClearAllJobs1Click() {
    if (!UI().Confirm("Are you sure you want to clear all jobs")) return;
    Jobs = TLastJobs2();
    SaveChangedJobs();
}

void TRecentJobsForm::PromoteSelectedJob1Click() {
    const size_t i = static_cast<size_t>(Selected() - 1);
    // Slot 1 has no slot above it, so promoting it does nothing and writes nothing.
    if (i == 0) return;
    std::swap(Jobs[i], Jobs[i - 1]);
    SaveChangedJobs();
}

void TRecentJobsForm::DemoteSelectedJob1Click() {
    const size_t i = static_cast<size_t>(Selected() - 1);
    // Slot 9 has no slot below it, so demoting it does nothing and writes nothing.
    if (i == 8) return;
    std::swap(Jobs[i], Jobs[i + 1]);
    SaveChangedJobs();
}

// ---------------------------------------------------------------- loading

std::string TRecentJobsForm::JobProblem(const TLastJobs1& job) {
    // Only the files the data type reads are checked. Types 0 and 1 need the electrode and matrix
    // files, plus the EEG file (type 0) or the cross-spectrum file (type 1); types 2 and 3 need
    // only the source-image file. An empty name passes; only a named file that is missing or empty
    // stops the load.
    std::vector<const std::string*> files;
    if (job.DataType == 0 || job.DataType == 1) {
        files = {&job.ElectrodeFile, &job.MatrixFile, job.DataType == 0 ? &job.EEGFile : &job.CrssFile};
    } else {
        files = {&job.StmxFile};
    }
    for (const std::string* f : files)
        if (!f->empty() && !FileExistsNonEmpty(*f)) return "Can't load this job: " + *f + " not found.";
    // The electrode count is checked only when an EEG file will be read; for example, 0 electrodes
    // with no EEG file passes.
    if (job.DataType == 0 && !job.EEGFile.empty() && (job.Electrodes < 1 || job.Electrodes > 1024))
        return "Can't load this job: number of electrodes " + std::to_string(job.Electrodes) + " (must be 1..1024).";
    // Written as !(x > 0), so a NaN rate is refused as well as zero and negative rates.
    if ((job.DataType == 0 || job.DataType == 2) && !(job.SamplingRate > 0))
        return "Can't load this job: sampling rate " + GeneralText(job.SamplingRate, 6) + " (must be > 0).";
    if (job.DataType == 3 && !(job.FreqRes > 0))
        return "Can't load this job: frequency resolution " + GeneralText(job.FreqRes, 6) + " (must be > 0).";
    return std::string();
}

void TRecentJobsForm::LoadSelectedJob() {
    const TLastJobs1 job = Jobs[static_cast<size_t>(Selected() - 1)];
    // Any other data type is dropped without a message, before JobProblem runs and before
    // kLoaderCaptions is indexed with it.
    if (job.DataType < 0 || job.DataType > 3) return;
    const std::string problem = JobProblem(job);
    if (!problem.empty()) {
        ShowWarning(problem);
        return;
    }
    // Types 0 and 1 (EEG) go through the electrode, matrix and EEG path; types 2 and 3 (sTOMIRA)
    // go through the source-image path.
    if (job.DataType <= 1)
        LoadEEGJob(job);
    else
        LoadSourceJob(job);
}

// The steps every loader starts with.
void TRecentJobsForm::StartJob(const TLastJobs1& job) {
    TMainTOMIRAForm& m = main_;
    TSession& s = m.Session;
    // The session is cleared first, so nothing from the previous job survives except what the
    // steps below set.
    m.ClearSession();
    s.DataType = job.DataType;
    m.ShowDataType(job.DataType);
    m.setWindowTitle(kLoaderCaptions[job.DataType]);
    s.FreqResHz = job.FreqRes;
    m.ShowFreqResHz();
    s.Offset = job.Offset;
    m.ShowOffset();
    // Both names are set here so each loader starts with them; LoadEEGJob sets the cross-spectrum
    // name again after its electrode and matrix loads.
    s.CrssFileName = job.CrssFile;
    s.StmxFileName = job.StmxFile;
    if (m.EEGsignals) m.EEGsignals->ResetSignals();
    m.SetNumElectrodes(job.Electrodes);
    s.SamplingRateHz = job.SamplingRate;
    m.ShowSamplingRate();
}

void TRecentJobsForm::LoadEEGJob(const TLastJobs1& job) {
    TMainTOMIRAForm& m = main_;
    TSession& s = m.Session;
    StartJob(job);
    // The electrodes and the matrix as if dropped: the matrix must fit the
    // electrode file.
    if (!job.ElectrodeFile.empty()) m.LoadSessionElectrodes(job.ElectrodeFile, false);
    if (!job.MatrixFile.empty()) m.LoadSessionTransfMatrix(job.MatrixFile);
    // Set again after the electrode and matrix loads, so these names hold whatever those loads did
    // to the session.
    s.CrssFileName = job.CrssFile;
    s.EEGFileName = job.EEGFile;
    if (!m.EEGsignals) return;
    if (job.DataType == 0 && !s.EEGFileName.empty()) m.EEGsignals->LoadEEGFile();
    if (job.DataType == 1 && !s.CrssFileName.empty()) {
        // A cross-spectrum that fails to load leaves no name behind, so the session does not claim
        // a file it does not hold.
        if (!m.EEGsignals->LoadCrssFile()) s.CrssFileName.clear();
    }
}

void TRecentJobsForm::LoadSourceJob(const TLastJobs1& job) {
    TMainTOMIRAForm& m = main_;
    TSession& s = m.Session;
    StartJob(job);
    // Source jobs read only the source-image file; the other names are just recorded in the
    // session.
    s.ElectrodeFileName = job.ElectrodeFile;
    s.TMFileName = job.MatrixFile;
    s.EEGFileName = job.EEGFile;
    if (!s.StmxFileName.empty() && m.EEGsignals) m.EEGsignals->LoadStmxFile();
}
