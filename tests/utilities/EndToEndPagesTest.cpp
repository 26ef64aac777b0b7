// The road through the data pages on the generated system folder, driven as a
// user drives them: electrode names -> coordinates (page 0) -> matrix (page 3)
// -> a simulated dipole's EEG to source images (page 4) -> baseline
// correction (page 8) -> average (page 7) -> text export (page 10) -> ROIs at
// the dipole and far away (page 11) -> ROI activity (page 14), whose largest
// ROI is the dipole's; then the electrode pictures (page 2).
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "Colours.h"
#include "JpegDecode.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "TextNum.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "fStmx2Roi1.h"
#include "uAveragerPage.h"
#include "uBaselinePage.h"
#include "uConverterPage.h"
#include "uEegToStmxPage.h"
#include "uElectrodeFiles.h"
#include "uElectrodePages.h"
#include "uMakeLeadField1.h"
#include "uPageControl.h"
#include "uROI01.h"
#include "uRoiPages.h"
#include "uTmxPage.h"
#include "uViewEl1.h"
#include "UtilsFixture.h"

namespace {
constexpr int NV = 6239;
constexpr int NT = 20;         // frames per trial
constexpr int BaselineEnd = 5;  // frames 1..5 hold noise only
constexpr int PeakFrame = 13;

// The 1-based voxel of the largest value of frame f (1-based) of a source-image file.
int MaxVoxel(const std::vector<float>& stmx, int f) {
    auto first = stmx.begin() + static_cast<long>(f - 1) * NV;
    return static_cast<int>(std::max_element(first, first + NV) - first) + 1;
}

// Frames 6..20 carry the dipole with a half-sine time course.
long double Amplitude(int t) {
    return t <= BaselineEnd ? 0.0L : std::sin(3.14159265358979L * (t - BaselineEnd) / (NT - BaselineEnd + 1));
}

// The ROI number of each voxel (1-based) from a "-ROI.csv".
std::vector<int> RoiOfEachVoxel(const std::string& csv) {
    const std::vector<std::string> lines = ReadTextLines(csv);
    std::vector<int> roi(NV + 1, -1);
    for (int v = 1; v <= NV && v + 2 < static_cast<int>(lines.size()); ++v)
        roi[v] = std::stoi(lines[static_cast<size_t>(v + 2)].substr(lines[static_cast<size_t>(v + 2)].rfind(',') + 1));
    return roi;
}
}  // namespace

// The window starts on the generated system folder (template volume, voxel
// table) as the program does.
struct GeneratedSysWindowFixture : UtilsWindowFixture {
    std::string sys = GeneratedSysDir();
    void SetUp() override {
        if (sys.empty()) GTEST_SKIP() << "no generated system folder";
        SysDir = sys;
        InitUtilitiesUnits();
        UtilsWindowFixture::SetUp();
    }
    // Shows the data folder once the list holds all its entries.
    void ShowData() {
        const auto n = std::distance(std::filesystem::directory_iterator(install->Data()),
                                     std::filesystem::directory_iterator());
        Browse(install->Data(), static_cast<int>(n));
    }
    void OpenPage(int index) {
        w->PageControl1->SetCurrentIndex(index);
        ui.messages.clear();
    }
};

TEST_F(GeneratedSysWindowFixture, DipoleRoadFromElectrodeNamesToRoiActivityAndPictures) {
    // ---- page 0: electrode names (old and new 10/20 names, any case) to coordinates.
    const std::vector<std::string> listed = {"Fp1", "fp2", "F7", "F3", "Fz", "F4", "F8", "T3", "C3", "Cz",
                                             "C4",  "T4",  "T5", "P3", "Pz", "P4", "T6", "O1", "O2"};
    const int NE = static_cast<int>(listed.size());
    {
        std::string text;
        for (const auto& n : listed) text += n + "\r\n";
        WriteTextFile(Data("names.txt"), text);
    }
    OpenPage(0);
    TElectrNamesPage* names = w->ElectrNamesPage;
    ShowData();
    Select({"names.txt"});
    names->FNElctrdLst->DropFrom(w->ShellListView1);
    ASSERT_EQ(names->FNElctrdCoord1->text().toStdString(), Data("names.sxyz"));
    names->GoElctrdLst->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    {
        // Each name's line of the 10/5 template, byte for byte, in list order.
        std::vector<std::string> expected = {std::to_string(NE)};
        const auto templ = ReadElectrodeLines(sys + LeadFieldElectrodesFile, 0, INT32_MAX);
        for (std::string n : listed) {
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string alias = n == "T3" ? "T7/T3" : n == "T4" ? "T8/T4" : n == "T5" ? "P7/T5"
                                    : n == "T6" ? "P8/T6" : n;
            auto line = std::find_if(templ.begin(), templ.end(), [&](const TElectrodeLine& l) {
                std::string name = ElectrodeName(l);
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return name == alias;
            });
            ASSERT_NE(line, templ.end()) << alias;
            expected.push_back(line->Line);
        }
        EXPECT_EQ(ReadTextLines(Data("names.sxyz")), expected);
    }

    // ---- page 3: the standardized matrix of these electrodes.
    OpenPage(3);
    TTmxPage* tmx = w->TmxPage;
    ShowData();
    Select({"names.sxyz"});
    tmx->FNElctrdCoord2->DropFrom(w->ShellListView1);
    ASSERT_EQ(tmx->FNtm2->text().toStdString(), Data("names.spinv"));
    ASSERT_TRUE(tmx->sTmxButt->isChecked());
    ASSERT_TRUE(tmx->NoRegChk->isChecked());
    tmx->Button1->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("names.spinv")});
    EXPECT_EQ(std::filesystem::file_size(Data("names.spinv")), 8u + 74868u * static_cast<unsigned>(NE));

    // ---- the EEG of one dipole, two trials of different strength with noise.
    TMatrixE K;
    THeadlessProgress quiet;
    MakeLeadField(quiet, Data("names.sxyz"), K);
    ASSERT_EQ(K.Rows, NE);
    const int dipole = 3100;
    int far = 1;  // the voxel farthest from the dipole
    {
        auto dist2 = [](int a, int b) {
            long double s = 0;
            for (int c = 1; c <= 3; ++c) s += std::pow(static_cast<long double>(VoxelXyz[a][c]) - VoxelXyz[b][c], 2);
            return s;
        };
        for (int v = 1; v <= NV; ++v)
            if (dist2(v, dipole) > dist2(far, dipole)) far = v;
    }
    const long double d[3] = {0.48L, -0.36L, 0.80L};
    std::vector<long double> scalp(static_cast<size_t>(NE));
    long double peak = 0;
    for (int e = 1; e <= NE; ++e) {
        scalp[static_cast<size_t>(e - 1)] =
            K[e][3 * dipole - 2] * d[0] + K[e][3 * dipole - 1] * d[1] + K[e][3 * dipole] * d[2];
        peak = std::max(peak, std::fabs(scalp[static_cast<size_t>(e - 1)]));
    }
    std::mt19937 noise(13);
    for (const auto& [file, strength] : {std::pair{"trial1.txt", 1.0L}, std::pair{"trial2.txt", 0.7L}}) {
        TTextWriter eeg(Data(file));
        for (int t = 1; t <= NT; ++t) {
            for (int e = 0; e < NE; ++e)
                eeg.PutSci(strength * Amplitude(t) * scalp[static_cast<size_t>(e)] +
                           0.02L * peak * (static_cast<long double>(noise()) / 4294967296.0L - 0.5L));
            eeg.EndLine();
        }
        eeg.Commit();
    }

    // ---- page 4: both trials to source images with the matrix.
    OpenPage(4);
    TEegToStmxPage* eegPage = w->EegPage;
    ShowData();
    Select({"trial1.txt", "trial2.txt"});
    eegPage->EEGlstBox->DropFrom(w->ShellListView1);
    Select({"names.spinv"});
    eegPage->FNtm3->DropFrom(w->ShellListView1);
    ASSERT_EQ(eegPage->EEGlstBox->LinesStd(), (std::vector<std::string>{Data("trial1.txt"), Data("trial2.txt")}));
    ASSERT_EQ(eegPage->FNtm3->text().toStdString(), Data("names.spinv"));
    eegPage->ConvertAllTFs->click();
    eegPage->GoButt3->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> trial[2];
    for (int k = 0; k < 2; ++k) {
        trial[k] = ReadFloatFile(Data("trial" + std::to_string(k + 1) + ".stmx"));
        ASSERT_EQ(trial[k].size(), static_cast<size_t>(NT) * NV);
        EXPECT_EQ(MaxVoxel(trial[k], PeakFrame), dipole);
    }

    // ---- page 8: baseline subtraction over the noise frames.
    OpenPage(8);
    TBaselinePage* blPage = w->BaselinePage;
    blPage->StmxTime7chk->click();
    EXPECT_EQ(blPage->FileLst7Box->MaskText(), "*.stmx");
    blPage->BeginBLtxt->NumEdit->setText("1");
    blPage->EndBLtxt->NumEdit->setText(QString::number(BaselineEnd));
    // From the tree: the folder's files of the mask, the two trials' images.
    ShowData();
    blPage->FileLst7Box->DropFrom(w->ShellTreeView1);
    ASSERT_EQ(blPage->FileLst7Box->LinesStd(), (std::vector<std::string>{Data("trial1.stmx"), Data("trial2.stmx")}));
    blPage->GoButt7->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> blc[2];
    for (int k = 0; k < 2; ++k) {
        blc[k] = ReadFloatFile(Data("trial" + std::to_string(k + 1) + "-BLC.stmx"));
        ASSERT_EQ(blc[k].size(), trial[k].size());
        for (int v : {1, dipole, far}) {
            long double base = 0;
            for (int t = 1; t <= BaselineEnd; ++t) base += trial[k][static_cast<size_t>((t - 1) * NV + v - 1)];
            base /= BaselineEnd;
            for (int t : {1, PeakFrame, NT}) {
                const size_t i = static_cast<size_t>((t - 1) * NV + v - 1);
                EXPECT_NEAR(blc[k][i], trial[k][i] - base, 1e-5 * (std::fabs(trial[k][i]) + std::fabs(base)) + 1e-30)
                    << "trial " << k + 1 << " voxel " << v << " frame " << t;
            }
        }
        EXPECT_EQ(MaxVoxel(blc[k], PeakFrame), dipole);
    }

    // ---- page 7: the two corrected trials averaged into ave.stmx.
    OpenPage(7);
    TAveragerPage* avePage = w->AveragerPage;
    avePage->FileTypeStmx->click();
    ShowData();
    Select({"trial1-BLC.stmx", "trial2-BLC.stmx"});
    avePage->FileLst6Box->DropFrom(w->ShellListView1);
    ASSERT_EQ(avePage->FileLst6Box->LinesStd().size(), 2u);
    avePage->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave")));
    avePage->GoButt6->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    const std::vector<float> ave = ReadFloatFile(Data("ave.stmx"));
    ASSERT_EQ(ave.size(), blc[0].size());
    for (size_t i = 0; i < ave.size(); i += 97)
        ASSERT_NEAR(ave[i], (blc[0][i] + blc[1][i]) / 2, 1e-6 * (std::fabs(blc[0][i]) + std::fabs(blc[1][i])) + 1e-30)
            << i;
    // Where the dipole is strong, the average's maximum is at it (weak frames may peak beside it).
    for (int t = BaselineEnd + 1; t <= NT; ++t)
        if (Amplitude(t) >= 0.7L) {
            EXPECT_EQ(MaxVoxel(ave, t), dipole) << "frame " << t;
        }

    // ---- page 10: the average exported as text, one line per frame.
    OpenPage(10);
    TConverterPage* convPage = w->ConverterPage;
    convPage->StmxInputBinary->click();
    ASSERT_TRUE(convPage->TFxVoxChk->isChecked());
    ShowData();
    Select({"ave.stmx"});
    convPage->FileLst9Box->DropFrom(w->ShellListView1);
    convPage->GoButt9->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    {
        const std::vector<std::string> lines = ReadTextLines(Data("ave-stmx.txt"));
        EXPECT_EQ(lines.size(), static_cast<size_t>(NT));
        const std::vector<double> text = ReadAllNumbers(Data("ave-stmx.txt"));
        ASSERT_EQ(text.size(), ave.size());
        for (size_t i = 0; i < ave.size(); ++i)
            ASSERT_NEAR(text[i], ave[i], 1e-6 * std::fabs(ave[i]) + 1e-30) << i;
    }

    // ---- page 11: ROIs of 10 mm around a seed at the dipole and one far away, with the matrix.
    {
        std::string seeds = "2\r\n";
        for (const auto& [v, name] : {std::pair{dipole, "Dipole"}, std::pair{far, "Far"}})
            seeds += SciText15(VoxelXyz[v][1]) + " " + SciText15(VoxelXyz[v][2]) + " " + SciText15(VoxelXyz[v][3]) +
                     " " + name + "\r\n";
        WriteTextFile(Data("seeds.txt"), seeds);
    }
    OpenPage(11);
    TRoiMaker1Page* roiPage = w->RoiMaker1Page;
    ShowData();
    Select({"seeds.txt"});
    roiPage->FnRoiSeedsTxt->DropFrom(w->ShellListView1);
    ASSERT_EQ(roiPage->FnRoiOut1Txt->text().toStdString(), Data("seeds."));
    Select({"names.spinv"});
    roiPage->FnTMroiTxt->DropFrom(w->ShellListView1);
    ASSERT_EQ(roiPage->FnTMroiTxt->text().toStdString(), Data("names.spinv"));
    roiPage->RadiusButt->click();
    ASSERT_TRUE(roiPage->RadiusRoi1txt->isVisibleTo(roiPage));
    roiPage->RadiusRoi1txt->setText("10");
    roiPage->GoButt10->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    const std::vector<int> roiOf = RoiOfEachVoxel(Data("seeds-ROI.csv"));
    EXPECT_EQ(roiOf[static_cast<size_t>(dipole)], 1);
    EXPECT_EQ(roiOf[static_cast<size_t>(far)], 2);
    size_t members[3] = {0, 0, 0};
    for (int v = 1; v <= NV; ++v) {
        ASSERT_TRUE(roiOf[static_cast<size_t>(v)] >= 0 && roiOf[static_cast<size_t>(v)] <= 2) << v;
        ++members[roiOf[static_cast<size_t>(v)]];
    }
    EXPECT_GT(members[1], 1u);
    EXPECT_GT(members[2], 1u);
    EXPECT_EQ(ReadTextLines(Data("seeds-ROIcentroids.txt")).front(), "2");
    EXPECT_EQ(std::filesystem::file_size(Data("seeds-ROI.stmx")), 3u * NV * 4);  // two ROIs and the centroid marks
    EXPECT_EQ(std::filesystem::file_size(Data("seeds.ROIspinv")), 8u + 4u * 3 * 2 * static_cast<unsigned>(NE));

    // ---- page 14: ROI activity of the average; the dipole's ROI is the largest.
    OpenPage(14);
    TfStmx2Roi3* roiText = w->fStmx2Roi31;
    ShowData();
    Select({"ave.stmx"});
    roiText->EEGlstBox->DropFrom(w->ShellListView1);
    Select({"seeds-ROI.csv"});
    roiText->UserRoiFn->DropFrom(w->ShellListView1);
    ASSERT_EQ(roiText->UserRoiFn->text().toStdString(), Data("seeds-ROI.csv"));
    roiText->GoButt3->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    {
        const std::vector<std::string> lines = ReadTextLines(Data("ave-sTmxRoi.txt"));
        ASSERT_EQ(lines.size(), static_cast<size_t>(NT));
        const std::vector<double> activity = ReadAllNumbers(Data("ave-sTmxRoi.txt"));
        ASSERT_EQ(activity.size(), 2u * NT);
        for (int t = BaselineEnd + 1; t <= NT; ++t)
            EXPECT_GT(activity[static_cast<size_t>(2 * (t - 1))], activity[static_cast<size_t>(2 * (t - 1) + 1)])
                << "frame " << t;
        // Each value is its ROI's mean over the average's frame.
        for (int r = 1; r <= 2; ++r) {
            long double sum = 0;
            for (int v = 1; v <= NV; ++v)
                if (roiOf[static_cast<size_t>(v)] == r) sum += ave[static_cast<size_t>((PeakFrame - 1) * NV + v - 1)];
            const long double mean = sum / static_cast<long double>(members[r]);
            EXPECT_NEAR(activity[static_cast<size_t>(2 * (PeakFrame - 1) + r - 1)], mean, 1e-5 * std::fabs(mean))
                << "ROI " << r;
        }
    }

    // ---- page 2: the electrodes of page 0 shown and saved as pictures.
    OpenPage(0);
    names->ViewElPage1->click();
    EXPECT_EQ(w->PageControl1->CurrentIndex(), 2);
    TElectrViewerPage* viewer = w->ElectrViewerPage;
    ASSERT_EQ(viewer->FnEcView->text().toStdString(), Data("names.sxyz"));
    ASSERT_EQ(viewer->EviewerLst->count(), NE);
    EXPECT_EQ(viewer->EviewerLst->item(7)->text().toStdString(), "008: T7/T3");
    std::filesystem::create_directories(Data("pictures"));
    ui.folderAnswers.push_back({true, Data("pictures")});
    viewer->SaveEviewer->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished saving electrode images"});
    EXPECT_EQ(w->TreeFolder(), Data("pictures"));
    const auto electrodes = ReadElectrodeLines(Data("names.sxyz"), 0, INT32_MAX);
    ASSERT_EQ(static_cast<int>(electrodes.size()), NE);
    for (int e = 1; e <= NE; ++e) {
        const TElectrodeLine& el = electrodes[static_cast<size_t>(e - 1)];
        const std::string file = Data("pictures/") + ElectrodeImageName(e, ElectrodeName(el));
        SCOPED_TRACE(file);
        ASSERT_TRUE(FileExists(file));
        const TDecodedJpeg jpeg = DecodeJpeg(file);
        EXPECT_EQ(jpeg.Width, ViewerWidth);
        EXPECT_EQ(jpeg.Height, ViewerHeight);
        EXPECT_EQ(jpeg.Components, 3);
        // The marker on the axial slice: column i - 1, row 217 - j.
        const int i = std::clamp(static_cast<int>(std::nearbyint(el.X + 91)), 3, 179);
        const int j = std::clamp(static_cast<int>(std::nearbyint(el.Y + 127)), 3, 215);
        EXPECT_TRUE(Near(jpeg.Pixel(i - 1, 217 - j), qRgb(255, 0, 255))) << std::hex << jpeg.Pixel(i - 1, 217 - j);
    }
    EXPECT_TRUE(FileExists(Data("pictures/008-T7-T3.jpg")));
    EXPECT_TRUE(w->isEnabled());
}
