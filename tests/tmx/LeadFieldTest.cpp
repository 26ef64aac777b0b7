// The lead field interpolated to the user's electrodes (MakeLeadField).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Progress.h"
#include "SynthSystem.h"
#include "ThreadScope.h"
#include "uElectrodeFiles.h"
#include "uMakeLeadField1.h"
#include "uTmxParallel.h"

namespace {

// One 60-electrode system is built once for the whole suite; tests needing another template make
// their own TSynthSystem rather than change this one.
class LeadField : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sys_ = new TSynthSystem(60); }
    static void TearDownTestSuite() {
        delete sys_;
        sys_ = nullptr;
    }
    static TSynthSystem* sys_;
};
TSynthSystem* LeadField::sys_ = nullptr;

// Largest column sum relative to the largest element of K.
long double MaxAbsColumnSum(const TMatrixE& K) {
    // scale is the largest |element| over the whole matrix, not per column: columns (1, −1) and
    // (3, −2.5) have sums 0 and 0.5, scale 3, result about 0.167.
    long double worst = 0, scale = 0;
    for (int c = 1; c <= K.Cols; ++c) {
        long double s = 0;
        for (int i = 1; i <= K.Rows; ++i) {
            s += K[i][c];
            scale = std::max(scale, std::fabs(K[i][c]));
        }
        worst = std::max(worst, std::fabs(s));
    }
    return worst / scale;
}

}  // namespace

TEST_F(LeadField, ElectrodeInATemplateDirectionGetsThatTemplateRowWhateverItsRadius) {
    TSysDirScope scope(sys_->Dir());
    // The 1-based template rows are given out of order, so row p of K must follow rows[p − 1], not
    // the template's order.
    const std::vector<int> rows = {5, 1, 17, 40, 33, 60, 2};
    // Radius 1.25 times and 0.8 times the template's: only directions count.
    for (double scale : {1.25, 0.8}) {
        const std::string f = sys_->WriteTemplateSubset("subset.sxyz", rows, scale);
        THeadlessProgress progress;
        TMatrixE K;
        MakeLeadField(progress, f, K);
        ASSERT_EQ(K.Rows, static_cast<int>(rows.size()));
        ASSERT_EQ(K.Cols, 18717);
        // The template's rows, re-referenced to the average of these rows.
        long double worst = 0;
        // Every seventh of the 18717 columns is checked (1, 8, 15, …); the mean is taken over the
        // chosen template rows only, matching an average reference over K's own rows.
        for (int c = 1; c <= 18717; c += 7) {
            long double mean = 0;
            for (int r : rows) mean += sys_->Lead[static_cast<size_t>(r - 1) * 18717 + (c - 1)];
            mean /= rows.size();
            for (size_t p = 0; p < rows.size(); ++p) {
                const long double expect = sys_->Lead[static_cast<size_t>(rows[p] - 1) * 18717 + (c - 1)] - mean;
                worst = std::max(worst, std::fabs(K[static_cast<int>(p + 1)][c] - expect));
            }
        }
        EXPECT_LT(worst, 1e-9L) << "scale " << scale;
    }
}

TEST_F(LeadField, ColumnsSumToZeroAndAConstantTemplateColumnVanishes) {
    TSynthSystem sys(40);
    // Index 4 is column 5 in K's 1-based numbering; every template row gets the same 2.5 there,
    // and the file is rewritten so MakeLeadField reads the change.
    for (int e = 0; e < 40; ++e) sys.Lead[static_cast<size_t>(e) * 18717 + 4] = 2.5f;  // column 5
    sys.RewriteLeadField();
    TSysDirScope scope(sys.Dir());
    const std::string f = sys.WriteUserElectrodes("u19.sxyz", 19);
    THeadlessProgress progress;
    TMatrixE K;
    MakeLeadField(progress, f, K);
    ASSERT_EQ(K.Rows, 19);
    // With weights summing to one, as WeightsInterpolateAndSumToOne expects, every interpolated
    // row holds 2.5 in column 5, and subtracting the column mean 2.5 leaves zero.
    EXPECT_LT(MaxAbsColumnSum(K), 1e-15L);
    for (int i = 1; i <= 19; ++i) EXPECT_LT(std::fabs(K[i][5]), 1e-15L * 2.5L);
    // A smooth field stays smooth: interpolated rows are not zero.
    EXPECT_GT(std::fabs(K[1][1]) + std::fabs(K[1][2]) + std::fabs(K[1][3]), 1e-6L);
}

TEST_F(LeadField, WeightsInterpolateAndSumToOne) {
    // Each row of W evaluates the spline through the template values: it
    // sums to 1, and a template direction gives the unit vector.
    TMatrixE T, U, W;
    // T holds the template positions, one electrode per row; U holds two target points.
    AllocMatrixE(static_cast<int>(sys_->Template.size()), 3, T);
    for (int i = 1; i <= T.Rows; ++i) {
        T[i][1] = sys_->Template[i - 1].x;
        T[i][2] = sys_->Template[i - 1].y;
        T[i][3] = sys_->Template[i - 1].z;
    }
    const auto c = sys_->Centroid();
    AllocMatrixE(2, 3, U);
    // Twice as far from the centroid as electrode 9 but in its direction, so the weights must be 1
    // for electrode 9 and 0 for the rest.
    U[1][1] = c[0] + 2 * (T[9][1] - c[0]);  // template electrode 9's direction
    U[1][2] = c[1] + 2 * (T[9][2] - c[1]);
    U[1][3] = c[2] + 2 * (T[9][3] - c[2]);
    U[2][1] = c[0] + 10;  // somewhere between electrodes
    U[2][2] = c[1] + 20;
    U[2][3] = c[2] + 80;
    THeadlessProgress progress;
    // W gets one row per point of U and one column per template electrode.
    MakeInterpolationWeights(progress, T, U, W);
    for (int p = 1; p <= 2; ++p) {
        long double s = 0;
        for (int e = 1; e <= W.Cols; ++e) s += W[p][e];
        EXPECT_NEAR(static_cast<double>(s), 1.0, 1e-12);
    }
    for (int e = 1; e <= W.Cols; ++e) EXPECT_NEAR(static_cast<double>(W[1][e]), e == 9 ? 1.0 : 0.0, 1e-10);
}

TEST_F(LeadField, ProgressRunsThreeCaptionedPhasesWithoutStopAndIsClosed) {
    TSysDirScope scope(sys_->Dir());
    const std::string f = sys_->WriteUserElectrodes("u5.sxyz", 5);
    THeadlessProgress progress;
    TMatrixE K;
    MakeLeadField(progress, f, K);
    // The empty last caption is the progress cleared at the end of the job; Max and Steps equal
    // the 18717 columns of K.
    EXPECT_EQ(progress.captions, (std::vector<std::string>{"Constructing interpolation I...",
                                                            "Constructing interpolation II...",
                                                            "Interpolating...", ""}));
    EXPECT_FALSE(progress.ShowStop);
    EXPECT_FALSE(progress.ShowAbort);
    EXPECT_EQ(progress.Max, 18717);
    EXPECT_EQ(progress.Steps, 18717);
    EXPECT_FALSE(progress.Shown);
}

TEST_F(LeadField, ResultIsIdenticalWithOneThreadOrMany) {
    TSysDirScope scope(sys_->Dir());
    const std::string f = sys_->WriteUserElectrodes("u9.sxyz", 9);
    THeadlessProgress progress;
    TMatrixE K1, K8;
    SetTmxThreadCount(1);
    MakeLeadField(progress, f, K1);
    SetTmxThreadCount(8);
    MakeLeadField(progress, f, K8);
    // The count is set back to 0 so the tests that follow don't keep 8 threads.
    SetTmxThreadCount(0);
    bool same = true;
    for (int i = 1; i <= K1.Rows; ++i)
        for (int c = 1; c <= K1.Cols; ++c) same = same && K1[i][c] == K8[i][c];
    EXPECT_TRUE(same);
}

TEST_F(LeadField, InterpolatedValuesAreTheAscendingSumsOfTheWeightsTimesTheTemplate) {
    // Every element is Σ_e W[i][e]·L[e][c] summed in ascending e in long
    // double, then re-referenced: the same bits with one thread or many.
    TSysDirScope scope(sys_->Dir());
    const std::string f = sys_->WriteUserElectrodes("u11.sxyz", 11);
    THeadlessProgress progress;
    TMatrixE T, U, W, expect;
    // T comes from the system's template electrode file and U from the user file, so expect is
    // built from the same inputs as K.
    ReadElectrodesE(sys_->File(LeadFieldElectrodesFile), T);
    ReadElectrodesE(f, U);
    MakeInterpolationWeights(progress, T, U, W);
    const int n1 = T.Rows;
    AllocMatrixE(U.Rows, 18717, expect);
    for (int i = 1; i <= U.Rows; ++i)
        for (int c = 1; c <= 18717; ++c) {
            long double s = 0;
            for (int e = 1; e <= n1; ++e)
                s += W[i][e] * static_cast<long double>(sys_->Lead[static_cast<size_t>(e - 1) * 18717 + (c - 1)]);
            expect[i][c] = s;
        }
    CenterColumnsE(expect);
    // Both thread settings are compared with the one serial reference.
    for (int threads : {1, 0}) {
        TThreadScope threadCount(threads);
        TMatrixE K;
        MakeLeadField(progress, f, K);
        ASSERT_EQ(K.Rows, U.Rows);
        int differing = 0;
        for (int i = 1; i <= K.Rows; ++i)
            for (int c = 1; c <= K.Cols; ++c) differing += std::memcmp(&K[i][c], &expect[i][c], 10) != 0;
        EXPECT_EQ(differing, 0) << "threads " << threads;
    }
}

TEST_F(LeadField, BadInputsEndTheJobWithAMessageAndNoResult) {
    TSysDirScope scope(sys_->Dir());
    const std::string good = sys_->WriteUserElectrodes("good.sxyz", 6);
    // Only two electrodes, written by hand in the count-then-lines layout.
    WriteTextFile(sys_->File("two.sxyz"), "2\r\n 1 2 80 A\r\n 3 4 80 B\r\n");
    const auto c0 = sys_->Centroid();
    // The offsets (3, 4, 50), (6, 8, 100) and (4.5, 6, 75) are 1, 2 and 1.5 times one vector: all
    // three electrodes share one direction from the centroid, get the same row, and the average
    // reference turns it to zero.
    WriteElectrodeFile(sys_->File("oneway.sxyz"), {{c0[0] + 3, c0[1] + 4, c0[2] + 50},
                                                   {c0[0] + 6, c0[1] + 8, c0[2] + 100},
                                                   {c0[0] + 4.5, c0[1] + 6, c0[2] + 75}});
    struct Case {
        std::string file, expect;
    };
    // An empty expected message means only the exception type is checked.
    const std::vector<Case> cases = {
        {sys_->File("two.sxyz"), "At least 3 electrodes are needed: " + sys_->File("two.sxyz")},
        {sys_->File("missing.sxyz"), ""},
        {sys_->File("oneway.sxyz"), "The electrodes give a zero lead field: " + sys_->File("oneway.sxyz")},
    };
    for (const auto& c : cases) {
        THeadlessProgress progress;
        TMatrixE K;
        try {
            MakeLeadField(progress, c.file, K);
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const StmxError& e) {
            if (!c.expect.empty()) {
                EXPECT_EQ(std::string(e.what()), c.expect);
            }
        }
        // After any failure K stays unallocated and the progress is not left shown.
        EXPECT_EQ(K.Rows, 0);
        EXPECT_FALSE(progress.Shown);
    }

    // A short template lead field: named in the message, no progress left.
    TSynthSystem shortSys(30);
    // One float fewer than 30 × 18717 leaves the lead field file short.
    shortSys.Lead.resize(shortSys.Lead.size() - 1);
    shortSys.RewriteLeadField();
    {
        TSysDirScope s2(shortSys.Dir());
        THeadlessProgress progress;
        TMatrixE K;
        try {
            MakeLeadField(progress, good, K);
            ADD_FAILURE() << "short lead field accepted";
        } catch (const StmxError& e) {
            EXPECT_EQ(std::string(e.what()), "Can't read " + shortSys.File("AllExesIn1.res"));
        }
        EXPECT_EQ(K.Rows, 0);
        EXPECT_FALSE(progress.Shown);
    }
    // A non-finite value in the template lead field is refused.
    TSynthSystem nanSys(30);
    // Index 12345 lies in the first template row, column 12346.
    nanSys.Lead[12345] = std::nanf("");
    nanSys.RewriteLeadField();
    {
        TSysDirScope s3(nanSys.Dir());
        THeadlessProgress progress;
        TMatrixE K;
        EXPECT_THROW(MakeLeadField(progress, good, K), StmxError);
        EXPECT_EQ(K.Rows, 0);
        EXPECT_FALSE(progress.Shown);
    }
}
