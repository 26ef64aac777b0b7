// How the statistics program's jobs end: a run or a set-up save whose
// files a Stop removed says so and never shows "Finished!"; every end
// message carries its kind.
#include <QPushButton>

#include <filesystem>
#include <functional>

#include "SnpmFixture.h"
#include "StopInCommit.h"

namespace {

struct SnpmJobEnds : SnpmWindowFixture {
    void SetUp() override {
        SnpmWindowFixture::SetUp();
        ErpPairedSetUp(4);
        ASSERT_TRUE(ToLastPage()) << ui.LastMessage();
        inputs = DataFolder();
    }
    void Run() { w->PerformTests1->click(); }
    void SaveSetup() {
        ui.saveFileAnswers.push_back({true, Data("mine.txt")});
        w->Save1Click();
    }
    std::vector<std::string> inputs;
};

// The run writes its results and set-up files, the save its two set-up
// files, each as one result: a Stop clicked while their commit waits for
// another program's lock removes them all, and the job ends saying it was
// stopped and wrote nothing (a warning); "Finished!" does not show.
TEST_F(SnpmJobEnds, AJobStoppedInItsCommitSaysSoWritesNothingAndIsNotFinished) {
    struct Case {
        const char* what;
        std::function<void(SnpmJobEnds&)> run;
    };
    const std::vector<Case> cases = {
        {"the run", [](SnpmJobEnds& f) { f.Run(); }},
        {"the set-up save", [](SnpmJobEnds& f) { f.SaveSetup(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        ui.kinds.clear();
        {
            const TStopInCommit stop(install->Data(), ui, &progress);
            c.run(*this);
            EXPECT_EQ(stop.Stops(), 1);
        }
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedInCommitMessage});
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
        EXPECT_FALSE(TStmxSnpmForm::Shown(w->FinishP1));
        EXPECT_EQ(DataFolder(), inputs);
        EXPECT_TRUE(w->isEnabled());
    }
    // Not stopped, the run finishes.
    ui.messages.clear();
    Run();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    EXPECT_GT(DataFolder().size(), inputs.size());
}

// A refusal of what the user gave is a warning, a run that fails an error.
TEST_F(SnpmJobEnds, RefusalsWarnAndFailuresAreErrors) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string message;  // its start
        TMessageKind kind;
    };
    const std::vector<Case> cases = {
        {"a listed file gone", [&] { std::filesystem::remove(Data("a2.txt")); }, "Encountered bad file in List A",
         TMessageKind::Warning},
        {"a listed file that is no ERP text", [&] { WriteTextFile(Data("a2.txt"), "1 2 x\n"); }, "",
         TMessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErpPairedSetUp(4);
        c.change();
        ui.messages.clear();
        ui.kinds.clear();
        Run();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].starts_with(c.message)) << ui.messages[0];
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{c.kind});
    }
    // A page check refuses an entry.
    ui.messages.clear();
    ui.kinds.clear();
    w->SaveFN2->setText("");
    EXPECT_FALSE(w->CheckPage(12));
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
}

}  // namespace
