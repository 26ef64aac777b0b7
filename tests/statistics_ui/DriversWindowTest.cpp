// The drivers run from the window: the choices they take from its controls,
// one number for the results and the set-up files, a stop while the second
// subject is read, and residual images that cannot be written.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "SnpmFixture.h"
#include "TextNum.h"
#include "uSnpmRun.h"

namespace {

using DriversWindow = SnpmWindowFixture;

TEST(DriverEntries, EveryNameOfTheTableIsBuilt) {
    // Every name returned by DriverNames must give an entry.
    for (const std::string& name : DriverNames()) EXPECT_TRUE(DriverEntry(name)) << name;
}

TEST_F(DriversWindow, ResultsAndSetUpShareOneNumberRunAfterRun) {
    ErpPairedSetUp(4);
    ASSERT_TRUE(ToLastPage());
    // After this set-up, the last page holds 2 electrodes and 3 frames.
    EXPECT_EQ(w->Work.Ne, 2);
    EXPECT_EQ(w->Work.Nt, 3);
    // Each run takes the next free number, "" then 1 then 2, and the results and the set-up files
    // all share it. This set-up writes no thresholds file.
    for (const std::string number : {"", "1", "2"}) {
        SCOPED_TRACE(number);
        w->PerformTests1Click();
        EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
        EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
        for (const char* suffix : {".txt", "-MaxStatistics.txt", ".TestSetup", "-TestSetup.txt"})
            EXPECT_TRUE(FileExists(Data("res" + number + suffix))) << suffix;
        EXPECT_FALSE(FileExists(Data("res" + number + "-Thresholds&ExtremePs.txt")));
    }
    // A set-up file taken by hand pushes the whole run to the next number.
    WriteTextFile(Data("res3-TestSetup.txt"), "x");
    w->PerformTests1Click();
    EXPECT_FALSE(FileExists(Data("res3.txt")));
    EXPECT_TRUE(FileExists(Data("res4.txt")));
    EXPECT_TRUE(FileExists(Data("res4.TestSetup")));
    EXPECT_EQ(ReadWholeFile(Data("res4.txt")), ReadWholeFile(Data("res.txt")));
}

TEST_F(DriversWindow, StopWhileTheSecondSubjectIsRead) {
    ErpPairedSetUp(4);
    ASSERT_TRUE(ToLastPage());
    const std::vector<std::string> before = DataFolder();
    // The stop comes during the second subject's read. By then the two set-up files have been
    // written, while no result file has been.
    progress.StopAtStep(2);
    w->PerformTests1Click();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    std::vector<std::string> expected = before;
    expected.push_back("res-TestSetup.txt");
    expected.push_back("res.TestSetup");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DataFolder(), expected);
    const TTestWork& k = w->Work;
    // The stopped run releases all its data matrices and vectors, but ExcThresholds keeps its 3
    // rows.
    EXPECT_EQ(k.MatA.Rows + k.MatB.Rows + k.MatData.Rows + k.BaseA.Count + k.BaseB.Count + k.StatVec.Count, 0);
    EXPECT_EQ(k.ExcThresholds.Rows, 3);
    // After the stop, the progress display is hidden and the window is enabled again.
    EXPECT_FALSE(progress.Shown);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(DriversWindow, ChoicesComeFromTheControls) {
    ErpPairedSetUp(4);
    SetLines(w->MemoA2, {"x2"});
    SetLines(w->MemoB2, {"y2", "z2"});
    TStmxSnpmForm::Select(w->AveRef);
    TStmxSnpmForm::Select(w->SubjectNorm);
    TStmxSnpmForm::Select(w->AllTFsInWindow);
    TStmxSnpmForm::Select(w->LogTrans);
    TStmxSnpmForm::Select(w->SqrTransIndVar);
    TStmxSnpmForm::Select(w->OutPutResStand);
    TStmxSnpmForm::Select(w->UseAllIndVar);
    TStmxSnpmForm::Select(w->YesRand1);
    w->SaveFN1->setText("reg");
    // GatherTestChoices reads only the controls. TTestOnLogs stays false even with LogTrans
    // selected. NoRand2 and SaveFN2 keep the set-up's defaults: true and Data("res").
    TTestChoices c = GatherTestChoices(*w);
    EXPECT_EQ(c.ListA.size(), 4u);
    EXPECT_EQ(c.ListA2, std::vector<std::string>{"x2"});
    EXPECT_EQ(c.ListB2, (std::vector<std::string>{"y2", "z2"}));
    EXPECT_EQ(c.Prep.Reference, TReference::AveRef);
    EXPECT_EQ(c.Prep.Normalisation, TNormalisation::SubjectNorm);
    EXPECT_EQ(c.Prep.TimeFrames, TTimeFrameOption::AllTFsInWindow);
    EXPECT_FALSE(c.Prep.TTestOnLogs);
    EXPECT_EQ(c.DataTransform, TTransform::Log);
    EXPECT_EQ(c.IndVarTransform, TTransform::Sqr);
    EXPECT_TRUE(c.ResidualsStandardized);
    EXPECT_FALSE(c.ResidualsRaw);
    EXPECT_TRUE(c.UseAllIndVar);
    EXPECT_FALSE(c.NoRand1);
    EXPECT_TRUE(c.NoRand2);
    EXPECT_EQ(c.SaveFN1, "reg");
    EXPECT_EQ(c.SaveFN2, Data("res"));

    // A side's baseline needs all four: the choice, its box shown, "Not
    // needed" unchecked, a start value.
    TStmxSnpmForm::Select(w->UseBaseLC);
    w->A1TFstartBL->setText("1");
    w->B1TFstartBL->setText("2");
    TStmxSnpmForm::SetShown(w->GroupBoxA1TFsBL, true);
    TStmxSnpmForm::SetShown(w->GroupBoxB1TFsBL, true);
    c = GatherTestChoices(*w);
    EXPECT_TRUE(c.Prep.BaselineA && c.Prep.BaselineB);
    const std::vector<std::function<void()>> breaks = {
        [&] { TStmxSnpmForm::Select(w->NoBaseLC); },
        [&] { TStmxSnpmForm::SetShown(w->GroupBoxA1TFsBL, false); },
        [&] { w->BLANotNeeded->setChecked(true); },
        [&] { w->A1TFstartBL->setText(""); },
    };
    // Each break alone must turn side A's baseline off. All four conditions are then restored, so
    // the next break is tested on its own.
    for (size_t i = 0; i < breaks.size(); ++i) {
        SCOPED_TRACE(i);
        breaks[i]();
        EXPECT_FALSE(GatherTestChoices(*w).Prep.BaselineA);
        TStmxSnpmForm::Select(w->UseBaseLC);
        TStmxSnpmForm::SetShown(w->GroupBoxA1TFsBL, true);
        w->BLANotNeeded->setChecked(false);
        w->A1TFstartBL->setText("1");
        EXPECT_TRUE(GatherTestChoices(*w).Prep.BaselineA);
    }
    // The hidden B box of a single-group design turns the B side off.
    TStmxSnpmForm::SetShown(w->GroupBoxB1TFsBL, false);
    EXPECT_FALSE(GatherTestChoices(*w).Prep.BaselineB);
}

TEST_F(DriversWindow, AResidualImageThatCannotBeWrittenRefusesTheRunBeforeReading) {
    // A .stmx regression of 3 subjects on one variable with raw residuals;
    // the residual of subject 2 is blocked by a folder of its name.
    std::vector<std::string> a;
    for (int s = 1; s <= 3; ++s) {
        std::vector<float> v(6239);
        // Each subject gets values distinct from the others.
        for (int x = 0; x < 6239; ++x) v[static_cast<size_t>(x)] = static_cast<float>(s * (x % 7) + x * 0.001 + s * s);
        WriteFloatFile(Data("s" + std::to_string(s) + ".stmx"), v);
        a.push_back(Data("s" + std::to_string(s) + ".stmx"));
    }
    WriteTextFile(Data("iv.txt"), "1\r\n2\r\n4\r\n");
    // A folder takes the name the run would give subject 2's raw residual image, so that file
    // cannot be written.
    std::filesystem::create_directory(Data("s2-RawRes-1.stmx"));
    TStmxSnpmForm::Select(w->Stmx);
    TStmxSnpmForm::Select(w->NoNorm);
    TStmxSnpmForm::Select(w->Regression);
    TStmxSnpmForm::Select(w->NoBaseLC);
    SetLines(w->MemoA, a);
    SetLines(w->MemoB, {Data("iv.txt")});
    TStmxSnpmForm::Select(w->AllTFs);
    TStmxSnpmForm::Select(w->NoTrans);
    TStmxSnpmForm::Select(w->NoTransIndVar);
    w->NumIndVar->setText("1");
    TStmxSnpmForm::Select(w->Use1IndVar);
    w->Use1IndVarClick();
    w->WhatIndVar->setText("1");
    TStmxSnpmForm::Select(w->NoRand1);
    TStmxSnpmForm::Select(w->OutPutResRaw);
    w->SaveFN1->setText(QString::fromStdString(Data("reg")));
    ASSERT_TRUE(ToLastPage());
    const std::vector<std::string> before = DataFolder();
    // The real button is clicked here, not the handler called directly.
    w->PerformTests1->click();
    // The run is refused with one message before the progress display starts, and no result or
    // set-up file appears.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't write " + Data("s2-RawRes-1.stmx") + ": Is a directory"});
    EXPECT_EQ(progress.Starts, 0) << "nothing is read";
    EXPECT_EQ(DataFolder(), before) << "no results, no set-up";
}

}  // namespace
