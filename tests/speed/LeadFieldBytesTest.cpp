// The lead field of the user's electrodes on the generated system folder:
// the rewritten routine gives every byte of the routine it replaced, with one
// thread and with all, for small to template-sized electrode sets, and ends
// the same bad electrode files with the same message.
#include <gtest/gtest.h>

#include <cstring>

#include "OldLeadField.h"
#include "SpeedFixtures.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"

using namespace speed_test;

namespace {

class LeadFieldBytes : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ = GeneratedSysDir();
        if (sys_.empty()) GTEST_SKIP() << "generated system folder not made";
        scope_ = std::make_unique<TSysDirScope>(sys_);
        lines_ = ReadElectrodeLines(sys_ + LeadFieldElectrodesFile);
    }
    void TearDown() override { scope_.reset(); }

    // ne template electrodes spread over the cap (file order kept).
    std::string Subset(int ne) const {
        std::string text = std::to_string(ne) + "\r\n";
        for (int i = 0; i < ne; ++i) text += lines_[static_cast<size_t>(i) * lines_.size() / ne].Line + "\r\n";
        const std::string name = dir_.File("u" + std::to_string(ne) + ".sxyz");
        WriteTextFile(name, text);
        return name;
    }

    std::string sys_;
    std::unique_ptr<TSysDirScope> scope_;
    std::vector<TElectrodeLine> lines_;
    TTempDir dir_;
};

// The ten bytes of every element (the padding of a long double is not part
// of its value).
int DifferingElements(const TMatrixE& A, const TMatrixE& B) {
    int n = 0;
    for (int i = 1; i <= A.Rows; ++i)
        for (int c = 1; c <= A.Cols; ++c) n += std::memcmp(&A.Row(i)[c - 1], &B.Row(i)[c - 1], 10) != 0;
    return n;
}

}  // namespace

TEST_F(LeadFieldBytes, SameBytesAsBeforeForManySizesAndThreadCounts) {
    for (int ne : {3, 7, 19, 64, 127, 128}) {
        const std::string file = Subset(ne);
        THeadlessProgress progress;
        TMatrixE old;
        OldEngine::MakeLeadField(progress, file, old);
        for (int threads : ThreadCounts()) {
            TThreadScope scope(threads);
            TMatrixE now;
            MakeLeadField(progress, file, now);
            ASSERT_EQ(now.Rows, old.Rows);
            ASSERT_EQ(now.Cols, old.Cols);
            EXPECT_EQ(DifferingElements(old, now), 0) << ne << " electrodes, threads " << threads;
        }
    }
}

TEST_F(LeadFieldBytes, SameMessagesForBadElectrodeFiles) {
    // Too few electrodes, no file, an unreadable line.
    const std::string two = dir_.File("two.sxyz");
    WriteTextFile(two, "2\r\n 1 2 80 A\r\n 3 4 80 B\r\n");
    const std::string bad = dir_.File("bad.sxyz");
    WriteTextFile(bad, "4\r\n 1 2 80 A\r\n 3 4 80 B\r\n 3 x 80 C\r\n 5 6 70 D\r\n");
    for (const std::string& file : {two, dir_.File("missing.sxyz"), bad}) {
        std::string oldError, nowError;
        THeadlessProgress progress;
        TMatrixE old, now;
        try {
            OldEngine::MakeLeadField(progress, file, old);
        } catch (const StmxError& e) {
            oldError = e.what();
        }
        try {
            MakeLeadField(progress, file, now);
        } catch (const StmxError& e) {
            nowError = e.what();
        }
        EXPECT_FALSE(nowError.empty()) << file;
        EXPECT_EQ(oldError, nowError) << file;
        EXPECT_EQ(now.Rows, 0) << file;
    }
}
