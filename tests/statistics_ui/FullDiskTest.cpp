// A results folder that fills up during "Perform tests": whichever file of
// the run cannot be written (a result or a set-up file), the files the run
// had written are removed and the message names the file, the system's reason
// and that they went.
#include <QPushButton>

#include <filesystem>

#include "SmallMounts.h"
#include "SnpmFixture.h"

namespace {

struct FullDisk : SnpmWindowFixture {
    // The names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FullDisk, TheFilesOfTheRunGoWhenOneCannotBeWritten) {
    // An ERP paired test without randomisation writes two results and two
    // set-up files, a page each.
    ErpPairedSetUp(4);
    ASSERT_TRUE(ToLastPage()) << ui.LastMessage();
    struct TCase {
        int freePages;
        const char* failing;
    };
    for (const TCase& k : {TCase{1, "res.txt"}, TCase{2, "res.TestSetup"}, TCase{3, "res-TestSetup.txt"}}) {
        SCOPED_TRACE(k.failing);
        TSmallTmpfs disk(64 << 10);
        if (!disk.Ready()) GTEST_SKIP() << disk.Why();
        disk.LeaveFree(k.freePages * 4096);
        w->SaveFN2->setText(QString::fromStdString(disk.File("res")));
        ui.messages.clear();
        w->PerformTests1->click();
        const std::string name = disk.File(k.failing), removed = "\r\nThe files this test had written were removed.";
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& m = ui.messages[0];
        // The reason the system gave, not only which file failed.
        EXPECT_EQ(m, "Can't write " + name + ": No space left on device" + removed);
        EXPECT_EQ(Names(disk.Path()), std::vector<std::string>{"filler"});
        EXPECT_FALSE(TStmxSnpmForm::Shown(w->FinishP1));
        EXPECT_TRUE(w->isEnabled());
    }
}

}  // namespace
