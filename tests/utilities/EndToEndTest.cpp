// The main road through the pages on the generated system folder: electrode
// file -> standardized and exact matrices -> a simulated EEG -> source images
// whose maxima lie at the simulated dipoles.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <filesystem>

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "eTmxFrame037.h"
#include "uEegToStmxPage.h"
#include "uMakeLeadField1.h"
#include "uTmxPage.h"
#include "UtilsFixture.h"

namespace {
// The voxel of the largest value of each frame (1-based voxels).
std::vector<int> FrameMaxima(const std::vector<float>& stmx) {
    std::vector<int> maxima;
    for (size_t f = 0; f + 6239 <= stmx.size(); f += 6239)
        maxima.push_back(static_cast<int>(std::max_element(stmx.begin() + static_cast<long>(f),
                                                           stmx.begin() + static_cast<long>(f + 6239)) -
                                          (stmx.begin() + static_cast<long>(f))) +
                         1);
    return maxima;
}
}  // namespace

TEST_F(UtilsWindowFixture, ElectrodesToMatricesToSourceImages) {
    const std::string sys = GeneratedSysDir();
    if (sys.empty()) GTEST_SKIP() << "no generated system folder";
    SysDir = sys;
    InitUtilitiesUnits();

    // Electrode file: the 10/20 template set.
    std::filesystem::copy_file(sys + "QuibMNI-21-electrodes.sxyz", Data("subj.sxyz"));
    Browse(install->Data(), 1);
    Select({"subj.sxyz"});
    TTmxPage* tmx = w->TmxPage;
    tmx->FNElctrdCoord2->DropFrom(w->ShellListView1);
    ASSERT_EQ(tmx->FNtm2->text().toStdString(), Data("subj.spinv"));

    // Standardized matrix, no regularisation.
    tmx->Button1Click();
    ASSERT_EQ(ui.LastMessage(), "Finished\n" + Data("subj.spinv"));
    EXPECT_EQ(FileSizeOf(Data("subj.spinv")), 8 + 74868 * 21);

    // Exact matrix from the same names: only the "-eTOMIRA" name is written.
    tmx->eTmxButt->click();
    tmx->Button1Click();
    ASSERT_EQ(ui.LastMessage(), "Finished\n" + Data("subj-eTOMIRA.spinv"));
    EXPECT_EQ(FileSizeOf(Data("subj-eTOMIRA.spinv")), 8 + 74868 * 21);
    EXPECT_EQ(tmx->eTmx0371->NVlab->text(), "6239");
    EXPECT_FALSE(tmx->Panel8->isVisibleTo(tmx));
    EXPECT_TRUE(w->isEnabled());

    // A simulated EEG: one dipole per time frame, potentials from the lead
    // field of the same electrodes.
    TMatrixE K;
    THeadlessProgress quiet;
    MakeLeadField(quiet, Data("subj.sxyz"), K);
    ASSERT_EQ(K.Rows, 21);
    const std::vector<int> dipoles = {812, 3100, 5507};
    const long double d[3] = {0.48L, -0.36L, 0.80L};
    {
        TTextWriter eeg(Data("eeg.txt"));
        for (int v : dipoles) {
            for (int e = 1; e <= K.Rows; ++e)
                eeg.PutSci(K[e][3 * v - 2] * d[0] + K[e][3 * v - 1] * d[1] + K[e][3 * v] * d[2]);
            eeg.EndLine();
        }
        eeg.Commit();
    }

    TEegToStmxPage* page = w->EegPage;
    page->EEGlstBox->Memo->setPlainText(QString::fromStdString(Data("eeg.txt")));
    page->ConvertAllTFs->click();
    for (const char* matrix : {"subj.spinv", "subj-eTOMIRA.spinv"}) {
        SCOPED_TRACE(matrix);
        page->FNtm3->setText(QString::fromStdString(Data(matrix)));
        ui.messages.clear();
        page->GoButt3->click();
        ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
        std::vector<float> images = ReadFloatFile(Data("eeg.stmx"));
        ASSERT_EQ(images.size(), dipoles.size() * 6239);
        EXPECT_EQ(FrameMaxima(images), dipoles);
    }
}
