// The spectral road through the pages on the generated system folder: a
// simulated dipole's EEG epochs to cross-spectra (page 5) and their source
// images (page 6), to time-varying cross-spectra (page 16), their picture
// (page 17) and their source images (page 18); then three single-voxel ROIs
// and the connectivity of three simulated sources (page 15).
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "BinaryInput.h"
#include "FileNames.h"
#include "LabeledEdit.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "fTVcrss2Stmx1.h"
#include "uCrsFrame1.h"
#include "uCrsFrame3.h"
#include "uCrsFrame5.h"
#include "uCrssToStmxPage.h"
#include "uMakeLeadField1.h"
#include "uPageKit.h"
#include "uROI01.h"
#include "uRoiMakers.h"
#include "uTmxPage.h"
#include "uViewTvCrssFrame01.h"
#include "UtilsFixture.h"

namespace {
constexpr int Frames = 128;    // per epoch, at 128 Hz: 1 Hz resolution
constexpr double Rate = 128;

struct TSource {
    int Voxel;
    long double Dir[3];
};

// Potentials of unit moments of the sources at the electrodes.
std::vector<std::vector<double>> SourceMaps(const TMatrixE& K, const std::vector<TSource>& sources) {
    std::vector<std::vector<double>> maps;
    for (const TSource& s : sources) {
        std::vector<double> m;
        for (int e = 1; e <= K.Rows; ++e) {
            const int v = s.Voxel;
            m.push_back(static_cast<double>(K[e][3 * v - 2] * s.Dir[0] + K[e][3 * v - 1] * s.Dir[1] +
                                            K[e][3 * v] * s.Dir[2]));
        }
        maps.push_back(m);
    }
    return maps;
}

// One epoch: the sources' time courses through their maps plus sensor noise.
void WriteEpoch(const std::string& file, const std::vector<std::vector<double>>& maps,
                const std::vector<std::vector<double>>& courses, std::mt19937& rng, double sensorNoise) {
    std::normal_distribution<double> noise(0, sensorNoise);
    TTextWriter w(file);
    const size_t ne = maps[0].size();
    for (int t = 0; t < Frames; ++t) {
        for (size_t e = 0; e < ne; ++e) {
            double x = noise(rng);
            for (size_t s = 0; s < maps.size(); ++s) x += maps[s][e] * courses[s][static_cast<size_t>(t)];
            w.PutSci(x);
        }
        w.EndLine();
    }
    w.Commit();
}

double MapScale(const std::vector<std::vector<double>>& maps) {
    double m = 0;
    for (const auto& map : maps)
        for (double x : map) m = std::max(m, std::fabs(x));
    return m;
}

int MaxVoxel(const std::vector<float>& images, size_t image) {
    auto first = images.begin() + static_cast<long>(image * 6239);
    return static_cast<int>(std::max_element(first, first + 6239) - first) + 1;
}

void SetNumbers(TCrsFrameBase* f, const std::string& ne) {
    f->NEtxt4->NumEdit->setText(QString::fromStdString(ne));
    f->NTFsTxt->NumEdit->setText(QString::number(Frames));
    f->SampRateTxt->NumEdit->setText(QString::number(Rate));
    f->ClassicalB2->click();  // resolution 1 Hz; the alpha band (8-12 Hz) is band 3
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}
}  // namespace

TEST_F(UtilsWindowFixture, SpectraAndConnectivityOfSimulatedSources) {
    const std::string sys = GeneratedSysDir();
    if (sys.empty()) GTEST_SKIP() << "no generated system folder";
    SysDir = sys;
    InitUtilitiesUnits();

    // A standardized matrix for the 71 template electrodes (page 3).
    std::filesystem::copy_file(sys + "QuibMNI-71-electrodes.sxyz", Data("subj.sxyz"));
    Browse(install->Data(), 1);
    Select({"subj.sxyz"});
    w->TmxPage->FNElctrdCoord2->DropFrom(w->ShellListView1);
    w->TmxPage->Button1Click();
    ASSERT_EQ(ui.LastMessage(), "Finished\n" + Data("subj.spinv"));
    TMatrixE K;
    THeadlessProgress quiet;
    MakeLeadField(quiet, Data("subj.sxyz"), K);
    const std::string ne = std::to_string(K.Rows);
    std::mt19937 rng(20261214);
    std::normal_distribution<double> gauss(0, 1);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);

    // ---- A 10 Hz dipole in eight epochs.
    const TSource dipole = {3100, {0.48L, -0.36L, 0.80L}};
    const auto dipoleMap = SourceMaps(K, {dipole});
    std::filesystem::create_directories(Data("alpha"));
    std::vector<std::string> epochs;
    for (int i = 1; i <= 8; ++i) {
        std::vector<double> course(Frames);
        const double p = phase(rng);
        for (int t = 0; t < Frames; ++t) course[static_cast<size_t>(t)] = std::sin(2 * M_PI * 10 * t / Rate + p);
        epochs.push_back(Data("alpha/e" + std::to_string(i) + ".txt"));
        WriteEpoch(epochs.back(), dipoleMap, {course}, rng, 1e-3 * MapScale(dipoleMap));
    }

    // Page 5: all epochs to one cross-spectrum; page 6: its source images.
    TCrsFr1* p5 = w->CrsFr11;
    p5->EEGlst4Box->Memo->setPlainText(QString::fromStdString(Lines(epochs)));
    SetNumbers(p5, ne);
    p5->SaveF4->SetSaveFileName(QString::fromStdString(Data("alpha.crss")));
    ui.messages.clear();
    p5->GoButt4->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    TCrssToStmxPage* p6 = w->CrssPage;
    p6->CrsLst5Box->Memo->setPlainText(QString::fromStdString(Data("alpha.crss")));
    p6->FNtm5->setText(QString::fromStdString(Data("subj.spinv")));
    ui.messages.clear();
    p6->GoButt5->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> crssImages = ReadFloatFile(Data("alpha.stmx"));
    ASSERT_EQ(crssImages.size(), 7u * 6239);
    EXPECT_EQ(MaxVoxel(crssImages, 2), dipole.Voxel);

    // Page 16: time-varying cross-spectra; page 17 shows the alpha band
    // strongest; page 18: the alpha band's images over time.
    TCrsFr5* p16 = w->CrsFr51;
    p16->EEGlst4Box->Memo->setPlainText(QString::fromStdString(Lines(epochs)));
    SetNumbers(p16, ne);
    p16->TWidth->setText("32");
    p16->SaveF4->SetSaveFileName(QString::fromStdString(Data("alphatv.tvcrss")));
    ui.messages.clear();
    p16->GoButt4->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    TViewTvCrss* p17 = w->ViewTvCrss1;
    p17->InFnTvCr->setText(QString::fromStdString(Data("alphatv.tvcrss")));
    ASSERT_TRUE(p17->LoadTvCrssView());
    EXPECT_FALSE(p17->Image1->pixmap().isNull());
    ASSERT_EQ(p17->GfpMatrix.Rows, 7);
    // Mid-epoch the alpha band outweighs every other narrow band (band 7 spans them all).
    for (int k : {1, 2, 4, 5, 6}) EXPECT_GT(p17->GfpMatrix[3][64], 4 * p17->GfpMatrix[k][64]) << k;
    TTVcrss2Stmx3* p18 = w->TVcrss2Stmx31;
    p18->CrsLst5Box->Memo->setPlainText(QString::fromStdString(Data("alphatv.tvcrss")));
    p18->FNtm5->setText(QString::fromStdString(Data("subj.spinv")));
    p18->FreqChk->click();
    p18->TFtxt->setText("3");
    ui.messages.clear();
    p18->GoButt5->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> tvImages = ReadFloatFile(Data("alphatv.stmx"));
    ASSERT_EQ(tvImages.size(), static_cast<size_t>(Frames) * 6239);
    EXPECT_EQ(MaxVoxel(tvImages, 63), dipole.Voxel);

    // ---- Three distant sources: the second a delayed copy of the first
    // plus noise, the third independent; single-voxel ROIs at them.
    const std::vector<TSource> sources = {{812, {0.48L, -0.36L, 0.80L}},
                                          {3100, {-0.60L, 0.64L, 0.48L}},
                                          {5507, {0.36L, 0.80L, -0.48L}}};
    {
        TTextWriter seeds(Data("seeds.txt"));
        seeds.Line("3");
        for (const TSource& s : sources)
            seeds.Line(std::to_string(static_cast<int>(VoxelXyz[s.Voxel][1])) + " " +
                       std::to_string(static_cast<int>(VoxelXyz[s.Voxel][2])) + " " +
                       std::to_string(static_cast<int>(VoxelXyz[s.Voxel][3])));
        seeds.Commit();
    }
    MakeRoisSingleVoxel(IdleProgress(), Data("seeds.txt"), Data("subj.spinv"), Data("three.txt"));
    ASSERT_TRUE(FileExists(Data("three.ROIspinv")));
    const auto maps = SourceMaps(K, sources);
    const int delay = 3;
    std::filesystem::create_directories(Data("conn"));
    std::vector<std::string> connEpochs;
    for (int i = 1; i <= 80; ++i) {
        std::vector<double> first(Frames + delay), second(Frames), third(Frames);
        for (double& x : first) x = gauss(rng);
        for (int t = 0; t < Frames; ++t) {
            second[static_cast<size_t>(t)] = first[static_cast<size_t>(t)] + 0.5 * gauss(rng);
            third[static_cast<size_t>(t)] = gauss(rng);
        }
        std::vector<double> firstNow(first.begin() + delay, first.end());
        connEpochs.push_back(Data("conn/e" + std::to_string(i) + ".txt"));
        WriteEpoch(connEpochs.back(), maps, {firstNow, second, third}, rng, 0.2 * MapScale(maps));
    }

    // Page 15: the lagged linear dependence of the three ROIs.
    TCrsFr3* p15 = w->CrsFr31;
    p15->EEGlst4Box->Memo->setPlainText(QString::fromStdString(Lines(connEpochs)));
    SetNumbers(p15, ne);
    p15->RoiTmFn1->setText(QString::fromStdString(Data("three.ROIspinv")));
    p15->SaveF4->SetSaveFileName(QString::fromStdString(Data("conn.crss")));
    p15->ConnLst->SetChecked(16, true);
    ui.messages.clear();
    p15->GoButt4->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<std::string> lines = ReadTextLines(Data("conn-ROIlinLaggedDep.txt"));
    ASSERT_EQ(lines.size(), 13u + 7 * 4);
    // The delay of 3 frames (23 ms) is a quarter period at about 11 Hz: in
    // the theta, alpha and beta1 bands the coupled pair's lagged dependence
    // stands well above the other pairs', whose ROIs only see the coupled
    // sources through the inverse's blur.
    for (int b = 2; b <= 4; ++b) {
        auto cell = [&](int r, int c) {
            const std::string& line = lines[static_cast<size_t>(14 + 4 * (b - 1) + r)];
            return std::stod(std::string(SplitBlanks(line)[static_cast<size_t>(c)]));
        };
        const double coupled = cell(0, 1), others = std::max(cell(0, 2), cell(1, 2));
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_GT(coupled, 0.1);
        EXPECT_GT(coupled, 3 * others);
    }
}
