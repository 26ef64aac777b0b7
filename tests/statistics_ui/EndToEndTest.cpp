// The main road through the statistics window on the generated system
// folder: ten simulated subjects whose condition A holds a dipole, turned
// into source images by the core with a matrix made from the system data,
// the wizard walked page by page, the lists filled by drops from the folder
// tree, and a paired test of 1000 randomisations whose statistic peaks at the
// dipole.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "SafeOutput.h"
#include "SnpmFixture.h"
#include "uEEG2Tmx15.h"
#include "uMakeLeadField1.h"
#include "uMatToolsDyn33.h"
#include "uROI01.h"
#include "uTMs05.h"

namespace {

struct EndToEnd : SnpmWindowFixture {
    void Next(int expectedPage) {
        w->NextButtClick();
        ASSERT_EQ(w->CurrentPage(), expectedPage) << ui.LastMessage();
    }
};

TEST_F(EndToEnd, PairedTestOfSimulatedSubjectsFindsTheDipole) {
    const std::string sys = GeneratedSysDir();
    if (sys.empty()) GTEST_SKIP() << "no generated system folder";
    TSysDirScope sysDir(sys);
    LoadVoxelTable();
    THeadlessProgress quiet;

    // A standardized matrix for the template's 21 electrodes, and their lead
    // field for the simulation.
    const std::string electrodes = sys + "QuibMNI-21-electrodes.sxyz";
    const std::vector<std::string> matrices = ComputeStandardizedInverse(
        electrodes, Data("m.spinv"), quiet, 0, 0, /*NoRegularization*/ true, false, false, false, false);
    ASSERT_EQ(matrices, std::vector<std::string>{Data("m.spinv")});
    TMatrixE K;
    MakeLeadField(quiet, electrodes, K);
    ASSERT_EQ(K.Rows, 21);

    // Ten subjects, three frames: condition A has a dipole at voxel 3100 in
    // frames 2 and 3; both conditions carry noise from independent sources at
    // every voxel, which the standardized matrix shows with one variance
    // everywhere.
    const int dipole = 3100, NE = 21, frames = 3, sources = 3 * VoxelCount;
    const long double moment[3] = {0.48L, -0.36L, 0.80L};
    std::vector<long double> signal(NE);
    long double power = 0, spread = 0;
    for (int e = 1; e <= NE; ++e) {
        for (int c = 0; c < 3; ++c) signal[static_cast<size_t>(e - 1)] += K[e][3 * dipole - 2 + c] * moment[c];
        power += signal[static_cast<size_t>(e - 1)] * signal[static_cast<size_t>(e - 1)];
        for (int j = 1; j <= sources; ++j) spread += K[e][j] * K[e][j];
    }
    // Electrode noise of a twentieth of the signal's RMS.
    const double sigma = 0.05 * std::sqrt(static_cast<double>(power / spread));
    std::mt19937 rng(20240521);
    std::normal_distribution<double> source(0, sigma), gain(1, 0.02);
    std::vector<double> xi(static_cast<size_t>(sources));
    for (const char* folder : {"erp", "A", "B", "out"}) std::filesystem::create_directories(Data(folder));
    LoadEegTransfMatrix(Data("m.spinv"));
    for (int s = 1; s <= 10; ++s)
        for (const char* condition : {"A", "B"}) {
            const std::string name = std::string("subj") + (s < 10 ? "0" : "") + std::to_string(s) + condition;
            const double a = condition[0] == 'A' ? gain(rng) : 0;
            {
                TTextWriter erp(Data("erp/" + name + ".txt"));
                for (int f = 1; f <= frames; ++f) {
                    for (double& x : xi) x = source(rng);
                    for (int e = 1; e <= NE; ++e) {
                        long double v = f > 1 ? a * signal[static_cast<size_t>(e - 1)] : 0;
                        for (int j = 1; j <= sources; ++j) v += K[e][j] * xi[static_cast<size_t>(j - 1)];
                        erp.PutSci(v);
                    }
                    erp.EndLine();
                }
                erp.Commit();
            }
            bool stopped = false;
            const TEegConversion done = Eeg2Stmx(quiet, Data("erp/" + name + ".txt"),
                                                 Data(std::string(condition) + "/" + name + ".stmx"), 0, 0, stopped);
            ASSERT_TRUE(done.Written) << done.Notice;
        }
    FreeEegTransfMatrix();

    // The wizard, page by page.
    TStmxSnpmForm::Select(w->Stmx);
    Next(3);  // no data info for source images
    TStmxSnpmForm::Select(w->NoNorm);
    Next(4);
    TStmxSnpmForm::Select(w->Paired1);
    Next(5);
    TStmxSnpmForm::Select(w->NoBaseLC);
    Next(7);
    TFilesPage* files = w->TabFiles1;
    files->SetFilterIndex(4);  // *.stmx
    for (const auto& [folder, memo] : {std::pair{"A", w->MemoA}, std::pair{"B", w->MemoB}}) {
        ASSERT_TRUE(files->SetTreePath(QString::fromStdString(install->Data() + folder)));
        ASSERT_TRUE(WaitForList(files, 10));
        files->MemoDragDrop(memo, w->ShellTreeView1);
    }
    const std::vector<std::string> a = Lines(w->MemoA), b = Lines(w->MemoB);
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 10u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], Data("A/subj" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "A.stmx"));
        EXPECT_EQ(b[i], Data("B/subj" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "B.stmx"));
    }
    Next(9);
    TStmxSnpmForm::Select(w->AllTFs);
    Next(12);
    // Ten subjects: the variance smoothed over all voxels, so that the
    // statistic follows the mean difference (the inverse's image of the
    // dipole is broad, and ten variances would decide the peak within it).
    TStmxSnpmForm::Select(w->TTest);
    w->TTestClick();
    w->SmoothVarTxt->setText("1");
    TStmxSnpmForm::Select(w->YesRand2);
    w->NoRand2Click();
    w->Nrand2->setText("1000");
    w->SaveFN2->setText(QString::fromStdString(Data("out/paired")));
    Next(13);
    EXPECT_EQ(w->Work.Nrand, 1000);
    EXPECT_EQ(w->Work.SmoothVar, 1.0f);

    w->PerformTests1Click();
    ASSERT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));

    // The statistic peaks within 10 mm of the dipole's voxel.
    const std::vector<float> stat = ReadFloatFile(Data("out/paired.stmx"));
    ASSERT_EQ(stat.size(), static_cast<size_t>(frames) * VoxelCount);
    const size_t peak = static_cast<size_t>(std::max_element(stat.begin(), stat.end()) - stat.begin());
    const int voxel = static_cast<int>(peak % VoxelCount) + 1;
    EXPECT_GT(peak, static_cast<size_t>(VoxelCount));  // not in the frame without the dipole
    double d2 = 0;
    for (int c = 1; c <= 3; ++c) d2 += std::pow(VoxelXyz[voxel][c] - VoxelXyz[dipole][c], 2);
    EXPECT_LE(std::sqrt(d2), 10.0) << "peak at voxel " << voxel;

    // ExtremePMax on the one-tailed A > B row.
    const std::string table = ReadWholeFile(Data("out/paired-Thresholds&ExtremePs.txt"));
    const size_t row = table.find("One-Tailed  (A>B): ");
    ASSERT_NE(row, std::string::npos);
    std::istringstream fields(table.substr(row + 19, table.find('\r', row) - row - 19));
    double thr01, thr05, thr10, pMax;
    ASSERT_TRUE(fields >> thr01 >> thr05 >> thr10 >> pMax);
    EXPECT_LE(pMax, 0.05);
    EXPECT_LT(thr05, stat[peak]);

    const std::vector<std::string> outputs = {"paired.stmx", "paired-MaxStatistics.txt",
                                              "paired-Thresholds&ExtremePs.txt", "paired.TestSetup",
                                              "paired-TestSetup.txt"};
    for (const std::string& name : outputs) EXPECT_TRUE(FileExists(Data("out/" + name))) << name;
    const std::string maxStat = ReadWholeFile(Data("out/paired-MaxStatistics.txt"));
    EXPECT_EQ(std::count(maxStat.begin(), maxStat.end(), '\n'), 3);

    // Again: every file of the run carries the number 1.
    w->PerformTests1Click();
    ASSERT_TRUE(ui.messages.empty()) << ui.LastMessage();
    for (std::string name : outputs) {
        name.insert(6, "1");
        EXPECT_TRUE(FileExists(Data("out/" + name))) << name;
    }
    EXPECT_EQ(ReadFloatFile(Data("out/paired1.stmx")), stat);
    size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Data("out"))) ++count;
    EXPECT_EQ(count, 10u);
}

}  // namespace
