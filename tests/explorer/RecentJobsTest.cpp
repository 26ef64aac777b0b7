// The recent-jobs dialog: its file, saving, reordering and loading jobs.
#include <QAction>

#include <filesystem>

#include "ExplorerFixture.h"
#include "LabeledEdit.h"
#include "TextInput.h"
#include "TextNum.h"
#include "WaitFor.h"
#include "uRecentJobs1.h"

namespace {

using RecentJobs = ExplorerFixture;

// Builds the file text a first start writes: nine identical records, each of ten CRLF-terminated
// lines, some "0" and some empty, so 90 lines in all.
std::string DefaultJobsText() {
    std::string job = "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n0\r\n";
    std::string text;
    for (int i = 0; i < 9; ++i) text += job;
    return text;
}

// Fixes the sampling rate at 250 so that the rate check passes unless a case sets it to zero;
// every other field keeps the TLastJobs1 default.
TLastJobs1 Job(int electrodes, const std::string& eeg, int dataType = 0) {
    TLastJobs1 j;
    j.Electrodes = electrodes;
    j.DataType = dataType;
    j.SamplingRate = 250;
    j.EEGFile = eeg;
    return j;
}

// A fresh start must write the default file and leave all nine in-memory jobs equal to a default
// record, with the first slot selected (selection is 1-based).
TEST_F(RecentJobs, FirstStartWritesNineEmptyJobs) {
    Start();
    EXPECT_EQ(ReadWholeFile(File("RecentJob2.info")), DefaultJobsText());
    for (const TLastJobs1& j : RecentJobsForm->Jobs) EXPECT_EQ(j, TLastJobs1());
    EXPECT_EQ(RecentJobsForm->windowTitle(), "Recent jobs");
    EXPECT_EQ(RecentJobsForm->Selected(), 1);
}

// Each case plants a bad file before Start. Loading must show no message and fall back to empty
// jobs, and one confirmed save must then produce a file that ReadRecentJobs accepts again.
TEST_F(RecentJobs, AMalformedFileGivesEmptyJobsAndIsRewrittenAtTheNextSave) {
    // The first case ends after one line; the second keeps the full length but makes the first
    // field non-numeric.
    const std::string cases[] = {
        "19\r\n",                                            // too short
        std::string(DefaultJobsText()).replace(0, 1, "x"),  // not a number
    };
    for (const std::string& text : cases) {
        WriteTextFile(File("RecentJob2.info"), text);
        Start();
        EXPECT_TRUE(ui.messages.empty());
        for (const TLastJobs1& j : RecentJobsForm->Jobs) EXPECT_EQ(j, TLastJobs1());
        S().EEGFileName = "/d/a.txt";
        // Answer queues the "yes" for the confirmation that SaveCurrentJob1Click asks before it
        // writes.
        Answer({true});
        RecentJobsForm->SaveCurrentJob1Click();
        TLastJobs2 read;
        EXPECT_TRUE(ReadRecentJobs(File("RecentJob2.info"), read));
        EXPECT_EQ(read[0].EEGFile, "/d/a.txt");
        // The window is destroyed and cleared so that the next case's Start begins from a new
        // session.
        delete w;
        w = nullptr;
    }
}

TEST_F(RecentJobs, SavedReorderedAndReadBackThroughTheFile) {
    Start();
    TRecentJobsForm& r = *RecentJobsForm;
    // Nothing to save in a fresh session (AutoSaveBase does not count).
    S().AutoSaveBase = "/d/run.bmp";
    // Only AutoSaveBase is set, so the save is refused with a message and the default file stays
    // byte for byte.
    r.SaveCurrentJob1Click();
    EXPECT_EQ(ui.LastMessage(), "No selected files. Nothing much to save!");
    EXPECT_EQ(ReadWholeFile(File("RecentJob2.info")), DefaultJobsText());

    // Ten saves keep the last nine, the newest first.
    for (int i = 1; i <= 10; ++i) {
        // Each pass changes electrodes, rate, EEG file and offset so that every slot can be told
        // apart. After ten saves the first save has dropped out: slot 0 holds save 10 and slot 8
        // holds save 2.
        S().NumElectrodes = i;
        S().SamplingRateHz = 100.5f * i;
        S().EEGFileName = "/d/s" + std::to_string(i) + ".txt";
        S().Offset = -i;
        Answer({true});
        r.SaveCurrentJob1Click();
    }
    EXPECT_EQ(ui.questions.back(), "Are you sure you want to save this session");
    TLastJobs2 read;
    ASSERT_TRUE(ReadRecentJobs(File("RecentJob2.info"), read));
    EXPECT_EQ(read, r.Jobs);
    EXPECT_EQ(read[0].Electrodes, 10);
    EXPECT_EQ(read[8].EEGFile, "/d/s2.txt");
    const std::vector<std::string> lines = ReadTextLines(File("RecentJob2.info"));
    EXPECT_EQ(lines[0], "10");
    EXPECT_EQ(lines[1], SciText23(1005));
    EXPECT_EQ(lines[1], " 1.00500000000000E+0003");
    EXPECT_EQ(lines[2], "/d/s10.txt");
    EXPECT_EQ(lines[8], SciText23(-10));
    EXPECT_EQ(lines[9], "0");

    // Delete job 3: jobs 4..9 move up and job 9 is empty.
    r.Select(3);
    Answer({true});
    // Select is 1-based, so job 3 is the 8-electrode save (the slots hold 10, 9, 8, ..., 2). After
    // the delete they read 10, 9, 7, 6, 5, 4, 3, 2 and then an empty record.
    r.DeleteSelectedJob1Click();
    ASSERT_TRUE(ReadRecentJobs(File("RecentJob2.info"), read));
    EXPECT_EQ(read[2].Electrodes, 7);
    EXPECT_EQ(read[7].Electrodes, 2);
    EXPECT_EQ(read[8], TLastJobs1());
    // Demote job 3 (now s7), promote it back; the selection keeps its slot.
    r.DemoteSelectedJob1Click();
    ASSERT_TRUE(ReadRecentJobs(File("RecentJob2.info"), read));
    EXPECT_EQ(read[3].Electrodes, 7);
    EXPECT_EQ(read[2].Electrodes, 6);
    EXPECT_EQ(r.Selected(), 3);
    EXPECT_EQ(r.NeLab->text(), "6");
    // Promoting job 1 changes nothing and does not rewrite the file.
    std::filesystem::remove(File("RecentJob2.info"));
    r.Select(1);
    r.PromoteSelectedJob1Click();
    r.Select(9);
    r.DemoteSelectedJob1Click();
    EXPECT_FALSE(FileExists(File("RecentJob2.info")));
    // A "No" keeps the jobs.
    Answer({false});
    // A declined clear leaves slot 0 at 10 electrodes; the confirmed clear that follows writes
    // nine default records.
    r.ClearAllJobs1Click();
    EXPECT_EQ(r.Jobs[0].Electrodes, 10);
    Answer({true});
    r.ClearAllJobs1Click();
    ASSERT_TRUE(ReadRecentJobs(File("RecentJob2.info"), read));
    EXPECT_EQ(read, TLastJobs2());
}

TEST_F(RecentJobs, AWriteThatFailsIsShown) {
    Start();
    TRecentJobsForm& r = *RecentJobsForm;
    // The path points into folders that do not exist, so the write fails.
    r.FileName = File("no/such/folder/RecentJob2.info");
    S().EEGFileName = "/d/a.txt";
    Answer({true});
    r.SaveCurrentJob1Click();
    // The message carries the path and the system's error text, yet the new job is still kept in
    // memory in slot 0.
    EXPECT_EQ(ui.LastMessage(), "Can't write " + r.FileName + ": No such file or directory");
    EXPECT_EQ(r.Jobs[0].EEGFile, "/d/a.txt");
}

TEST_F(RecentJobs, AnEegJobLoadsItsFilesThroughTheSessionLoaders) {
    Start();
    WriteSxyz(File("e4.sxyz"), 4);
    WriteSpinv(File("m4.spinv"), 6239, 4);
    WriteEegText(File("eeg.txt"), 30, 4);
    TRecentJobsForm& r = *RecentJobsForm;
    TLastJobs1 job = Job(4, File("eeg.txt"));
    job.ElectrodeFile = File("e4.sxyz");
    job.MatrixFile = File("m4.spinv");
    job.Offset = -100;
    // The job goes into index 1, which Select(2) picks because selection is 1-based.
    r.Jobs[1] = job;
    r.Select(2);
    // The window is switched to source-time first, so the checks show that loading an EEG job puts
    // it back to data type 0 and the EEG time-domain title.
    w->SetDataTypeSourceTime();
    r.LoadSelectedJob();
    EXPECT_EQ(S().DataType, 0);
    EXPECT_TRUE(w->EEGtime1->isChecked());
    EXPECT_EQ(w->windowTitle(), "sTOMIRA explorer (EEG/ERP time domain)");
    EXPECT_EQ(S().EEGFileName, File("eeg.txt"));
    EXPECT_EQ(S().ElectrodeFileName, File("e4.sxyz"));
    EXPECT_EQ(S().TMFileName, File("m4.spinv"));
    // The voxel count and the matrix's 4 columns come from the spinv file written with 6239 voxels
    // and 4 electrodes, so the matrix really went through its loader.
    EXPECT_EQ(S().NumVoxels, 6239);
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Cols, 4);
    // The job's offset and rate appear in the menu item captions.
    EXPECT_EQ(w->Offset1->text(), "Offset(-100)");
    EXPECT_EQ(w->SamplingRatem->text(), "SamplingRateHz(250)");
    EXPECT_EQ(Signals().TotalFrames, 30);
    EXPECT_EQ(Signals().Mark1Frame, 1);
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();

    // Jobs1Click loads only what the dialog chose to load.
    w->SetDataTypeSourceTime();
    // The lambda acts on the dialog once Jobs1Click opens it, confirming and clicking load;
    // Answered checks that it ran.
    TAnswerModal load(&r, [&] {
        Answer({true});
        r.LoadSelectedClick();
    });
    w->Jobs1Click();
    EXPECT_TRUE(load.Answered());
    EXPECT_EQ(S().DataType, 0);
    EXPECT_EQ(S().EEGFileName, File("eeg.txt"));
}

// A matrix written for 5 electrodes meets an electrode file of 4.
TEST_F(RecentJobs, AMatrixForOtherElectrodesIsRefusedAndNotLoaded) {
    Start();
    WriteSxyz(File("e4.sxyz"), 4);
    WriteSpinv(File("m5.spinv"), 6239, 5);
    TLastJobs1 job = Job(4, "");
    job.ElectrodeFile = File("e4.sxyz");
    job.MatrixFile = File("m5.spinv");
    RecentJobsForm->Jobs[0] = job;
    RecentJobsForm->LoadSelectedJob();
    // The load is refused with one message. No matrix name is recorded, the electrode count stays
    // at 4 and the viewer gets no matrix rows.
    EXPECT_EQ(ui.LastMessage(), "Number of electrodes is=5. Your data have=4");
    EXPECT_EQ(S().TMFileName, "");
    EXPECT_EQ(S().NumElectrodes, 4);
    EXPECT_EQ(S().NumVoxels, 6239);
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Rows, 0);
}

TEST_F(RecentJobs, AJobThatCannotLoadLeavesTheSessionAsItWas) {
    Start();
    WriteStmx(File("s.stmx"), 3);
    WriteEegText(File("eeg.txt"), 3, 2);
    TLastJobs1 missing = Job(2, File("gone.txt"));
    TLastJobs1 noElectrodes = Job(0, File("eeg.txt"));
    TLastJobs1 tooMany = Job(1025, File("eeg.txt"));
    TLastJobs1 noRate = Job(2, File("eeg.txt"));
    noRate.SamplingRate = 0;
    TLastJobs1 stmxNoRate = Job(0, "", 2);
    stmxNoRate.StmxFile = File("s.stmx");
    stmxNoRate.SamplingRate = 0;
    TLastJobs1 freqNoRes = Job(0, "", 3);
    freqNoRes.StmxFile = File("s.stmx");
    TLastJobs1 missingMatrix = Job(2, File("eeg.txt"));
    missingMatrix.MatrixFile = File("gone.spinv");
    // Each case is wrong in one way: a missing EEG or matrix file, an electrode count just outside
    // 1..1024 at either end, a zero rate for an EEG job and for a type-2 stmx job, or a zero
    // frequency resolution for a type-3 job.
    struct Case {
        TLastJobs1 job;
        std::string message;
    } cases[] = {
        {missing, "Can't load this job: " + File("gone.txt") + " not found."},
        {missingMatrix, "Can't load this job: " + File("gone.spinv") + " not found."},
        {noElectrodes, "Can't load this job: number of electrodes 0 (must be 1..1024)."},
        {tooMany, "Can't load this job: number of electrodes 1025 (must be 1..1024)."},
        {noRate, "Can't load this job: sampling rate 0 (must be > 0)."},
        {stmxNoRate, "Can't load this job: sampling rate 0 (must be > 0)."},
        {freqNoRes, "Can't load this job: frequency resolution 0 (must be > 0)."},
    };
    // A session with a file loaded, which stays.
    WriteEegText(File("kept.txt"), 5, 3);
    S().NumElectrodes = 3;
    S().SamplingRateHz = 100;
    // A loaded file of 3 electrodes and 5 frames forms the session that every failed load must
    // leave untouched.
    ASSERT_TRUE(w->OpenDataFile(File("kept.txt")));
    for (const Case& c : cases) {
        RecentJobsForm->Jobs[0] = c.job;
        ui.messages.clear();
        RecentJobsForm->LoadSelectedJob();
        // Exactly one message per case: a failing load reports once and stops before it changes
        // anything in the session.
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(S().EEGFileName, File("kept.txt"));
        EXPECT_EQ(S().DataType, 0);
        EXPECT_EQ(Signals().TotalFrames, 5);
    }
}

TEST_F(RecentJobs, ASourceJobRecordsItsOtherFilesAndLoadsItsImages) {
    Start();
    WriteStmx(File("s.stmx"), 3);
    // For a type-3 job only the stmx file is read. The electrode, matrix and EEG paths do not
    // exist and are just recorded in the session.
    TLastJobs1 job = Job(0, "/d/never-read.txt", 3);
    job.FreqRes = 0.5f;
    job.ElectrodeFile = "/d/never-read.sxyz";
    job.MatrixFile = "/d/never-read.spinv";
    job.StmxFile = File("s.stmx");
    RecentJobsForm->Jobs[0] = job;
    RecentJobsForm->LoadSelectedJob();
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_EQ(S().DataType, 3);
    EXPECT_TRUE(w->TOMIRAfreq1->isChecked());
    EXPECT_EQ(w->windowTitle(), "sTOMIRA explorer (sTOMIRA frequecy domain)");
    EXPECT_EQ(S().ElectrodeFileName, "/d/never-read.sxyz");
    EXPECT_EQ(S().TMFileName, "/d/never-read.spinv");
    EXPECT_EQ(S().EEGFileName, "/d/never-read.txt");
    EXPECT_EQ(Signals().TotalFrames, 3);
    EXPECT_EQ(w->FreqResHz1->text(), "FreqResHz(0.5)");
    // No electrodes are loaded into the 3D surface view for this data type.
    EXPECT_TRUE(views.CallsOf("ThreeDsurf1.f3Dsurf.LoadElectrodes").empty());
}

}  // namespace
