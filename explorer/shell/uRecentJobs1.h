#pragma once
// The "Recent jobs" dialog: up to nine saved explorer sessions (data type,
// session numbers, file names) kept in "RecentJob2.info" in the system
// folder; the user saves the current session as job 1, reorders or deletes
// jobs, and loads one back.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "uSessionFields.h"

class QAction;
class QButtonGroup;
class QRadioButton;
class QGroupBox;
class TMainTOMIRAForm;
struct TSession;

// One job: what it keeps of a session.
struct TLastJobs1 {
    int32_t Electrodes = 0;
    int32_t DataType = 0;
    float SamplingRate = 0;
    float FreqRes = 0;
    float Offset = 0;
    std::string EEGFile, ElectrodeFile, MatrixFile, CrssFile, StmxFile;
    bool operator==(const TLastJobs1&) const = default;
};
// Jobs 1..9 at 0..8; job 1 is the most recent.
using TLastJobs2 = std::array<TLastJobs1, 9>;

inline const std::string RecentJobsName = "RecentJob2.info";

// The jobs file: per job ten lines (electrodes, sampling rate, EEG/ERP,
// electrode, matrix, cross-spectrum and source-image files, frequency
// resolution, offset, data type); integers plain, reals in the 23-character
// form, names as they are. Reading takes each number from the start of its
// line; a file that is not of this form gives nine empty jobs and false.
bool ReadRecentJobs(const std::string& FileName, TLastJobs2& Jobs);
// Throws StmxError("Can't write " + FileName + ": " + the system's reason) when
// the file cannot be written.
void WriteRecentJobs(const std::string& FileName, const TLastJobs2& Jobs);
// The file of nine empty jobs: "0", "0", five empty lines, "0", "0", "0".
void WriteDefaultRecentJobs(const std::string& FileName);
// The job of a session.
TLastJobs1 JobOfSession(const TSession& s);

// The fields (NeLab ... DataTypeLab) come from TSessionFields.
class TRecentJobsForm : public QDialog, public TSessionFields {
    Q_OBJECT
public:
    explicit TRecentJobsForm(TMainTOMIRAForm& main);
    ~TRecentJobsForm() override;

    void FormCreate();
    // The selected job shown in the fields.
    void FormShow();
    void RadioGroup1Click() { FormShow(); }
    bool LoadJobs();
    bool SaveJobs();
    bool WriteDefaultJobs();
    void PushCurrentJob();
    void SaveCurrentJob1Click();
    void LoadSelectedClick();
    void Cancel1Click() { close(); }
    void DeleteSelectedJob1Click();
    void ClearAllJobs1Click();
    void PromoteSelectedJob1Click();
    void DemoteSelectedJob1Click();
    // Loads the selected job into the session, when every file it reads
    // exists and its numbers fit its data type (else a message, nothing
    // changed).
    void LoadSelectedJob();
    // What keeps a job from loading ("" when nothing).
    static std::string JobProblem(const TLastJobs1& job);

    // The selected slot, 1..9.
    int Selected() const;
    void Select(int slot);

    TLastJobs2 Jobs;
    std::string FileName;  // SysDir + "RecentJob2.info"
    bool LoadRequested = false;

    QGroupBox* RadioGroup1;
    QButtonGroup* RadioButtons;
    QAction *SaveCurrentJob1, *LoadSelected, *DeleteSelectedJob1, *ClearAllJobs1, *PromoteSelectedJob1,
        *DemoteSelectedJob1, *Cancel1;

private:
    TMainTOMIRAForm& main_;
    // Writes the jobs after a user's change; a failure is shown with its reason.
    void SaveChangedJobs();
    void LoadEEGJob(const TLastJobs1& job);
    void LoadSourceJob(const TLastJobs1& job);
    void StartJob(const TLastJobs1& job);
};

extern TRecentJobsForm* RecentJobsForm;
