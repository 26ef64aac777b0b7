// Both routes on the generated system folder: a 19-electrode file of the
// 10/20 template becomes a standardized and an exact matrix that localise
// every unit dipole, and the image of a simulated dipole peaks at its voxel.
#include <gtest/gtest.h>

#include <cmath>

#include "BinaryInput.h"
#include "Progress.h"
#include "SynthSystem.h"
#include "TextInput.h"
#include "TextNum.h"
#include "eTmxFrame037Engine.h"
#include "uEEG2Tmx15.h"
#include "uElectrodeFiles.h"
#include "uMakeLeadField1.h"
#include "uTMs05.h"

namespace {

class SystemData : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ = GeneratedSysDir();
        if (sys_.empty()) GTEST_SKIP() << "generated system folder not made";
        scope_ = std::make_unique<TSysDirScope>(sys_);
        // The 19 electrodes of the 10/20 system: the 21-electrode template
        // without Fpz and Oz, lines copied as the electrode maker does.
        const auto lines = ReadElectrodeLines(sys_ + "QuibMNI-21-electrodes.sxyz");
        std::string text = "19\r\n";
        for (const auto& l : lines) {
            const std::string name = ElectrodeName(l);
            if (name == "Fpz" || name == "Oz") continue;
            names_.push_back(name);
            text += l.Line + "\r\n";
        }
        ASSERT_EQ(names_.size(), 19u);
        electrodes_ = dir_.File("subj19.sxyz");
        WriteTextFile(electrodes_, text);
    }
    void TearDown() override { scope_.reset(); }

    // Row of each electrode in the 316-electrode template (by name).
    std::vector<int> TemplateRows() const {
        const auto lines = ReadElectrodeLines(sys_ + "QuibMNI-316-electrodes.sxyz");
        std::vector<int> rows;
        for (const auto& n : names_)
            for (size_t i = 0; i < lines.size(); ++i)
                if (ElectrodeName(lines[i]) == n) rows.push_back(static_cast<int>(i + 1));
        return rows;
    }

    // The standardized matrix "<name>.spinv" without regularisation and the
    // exact matrix written beside it; returns both file names.
    std::vector<std::string> MakeBothMatrices(const std::string& name) {
        THeadlessProgress progress;
        const std::string out = dir_.File(name + ".spinv");
        ComputeStandardizedInverse(electrodes_, out, progress, 0, 1, true, false, false, false, false);
        TExactInputs in;
        in.ElectrodeFileName = electrodes_;
        in.OutputFileName = out;
        struct : TExactView {
            void ShowSettings(int, long double, int, int, long double) override {}
            void ShowIteration(int) override {}
            void ShowConvergence(long double) override {}
            void ProcessMessages() override {}
        } view;
        return {out, ComputeExactTransfMatrixJob(in, progress, view).OutputFileName};
    }

    std::string sys_, electrodes_;
    std::vector<std::string> names_;
    TTempDir dir_;
    std::unique_ptr<TSysDirScope> scope_;
};

// The source image of one scalp frame with a written matrix, as the EEG
// engine forms it: J = T·φ summed in extended precision and rounded to
// single, then per voxel the squares of the three components added in
// single precision.
std::vector<float> SourceImage(const TTmxFile& F, const std::vector<float>& phi) {
    std::vector<float> image(static_cast<size_t>(F.Voxels));
    for (int v = 0; v < F.Voxels; ++v) {
        float p = 0;
        for (int c = 0; c < 3; ++c) {
            long double j = 0;
            for (int e = 0; e < F.Electrodes; ++e)
                j += static_cast<long double>(F.T[static_cast<size_t>(3 * v + c) * F.Electrodes + e]) * phi[e];
            const float jf = static_cast<float>(j);
            p = p + jf * jf;
        }
        image[static_cast<size_t>(v)] = p;
    }
    return image;
}

}  // namespace

TEST_F(SystemData, BothMatricesLocaliseEveryUnitDipole) {
    THeadlessProgress progress;
    TMatrixE K;
    MakeLeadField(progress, electrodes_, K);
    for (const std::string& f : MakeBothMatrices("subj19")) {
        EXPECT_EQ(FileSizeOf(f), 8 + 74868 * 19);
        int firstBad = -1;
        EXPECT_EQ(CountMislocalised(ReadTmxFile(f), K, 1e-5, firstBad), 0) << f << ", first column " << firstBad;
    }
}

TEST_F(SystemData, SimulatedDipoleImagePeaksAtItsVoxel) {
    // The scalp potentials of a dipole at voxel v: the template lead field's
    // rows of these electrodes (they are template electrodes), for an
    // oblique moment.
    const std::vector<int> rows = TemplateRows();
    ASSERT_EQ(rows.size(), 19u);
    const std::vector<float> lead = ReadFloatFile(sys_ + "AllExesIn1.res");
    for (const std::string& f : MakeBothMatrices("sim")) {
        const TTmxFile F = ReadTmxFile(f);
        for (int v : {1, 1234, 3000, 5555, 6239}) {
            std::vector<float> phi;
            for (int e : rows) {
                const float* col = &lead[static_cast<size_t>(e - 1) * 18717 + 3 * (v - 1)];
                phi.push_back(0.6f * col[0] - 0.3f * col[1] + 0.74f * col[2]);
            }
            const std::vector<float> image = SourceImage(F, phi);
            const float top = *std::max_element(image.begin(), image.end());
            EXPECT_GE(image[static_cast<size_t>(v - 1)], top * (1 - 1e-5f)) << f << " voxel " << v;
        }
    }
}

TEST_F(SystemData, EegOfSimulatedDipolesBecomesSourceImagesPeakingAtTheirVoxels) {
    // End to end: electrode file -> standardized and exact matrices -> an EEG
    // text of simulated dipoles (one frame each) -> ".stmx" through the EEG engine.
    const std::vector<int> rows = TemplateRows();
    ASSERT_EQ(rows.size(), 19u);
    const std::vector<float> lead = ReadFloatFile(sys_ + "AllExesIn1.res");
    const int voxels[] = {7, 2100, 3333, 4800, 6200};
    std::string eeg;
    for (int v : voxels) {
        for (int e : rows) {
            const float* col = &lead[static_cast<size_t>(e - 1) * 18717 + 3 * (v - 1)];
            eeg += SciField(0.2f * col[0] + 0.9f * col[1] - 0.4f * col[2]);
        }
        eeg += "\r\n";
    }
    const std::string eegFile = dir_.File("dipoles.txt");
    WriteTextFile(eegFile, eeg);

    THeadlessProgress progress;
    for (const std::string& matrix : MakeBothMatrices("e2e")) {
        LoadEegTransfMatrix(matrix);
        const std::string stmx = dir_.File("dipoles.stmx");
        bool stopped = false;
        const TEegConversion c = Eeg2Stmx(progress, eegFile, stmx, 1, 5, stopped);
        FreeEegTransfMatrix();
        ASSERT_TRUE(c.Written) << matrix;
        const std::vector<float> images = ReadFloatFile(stmx);
        ASSERT_EQ(images.size(), 5u * 6239u);
        for (int f = 0; f < 5; ++f) {
            const auto first = images.begin() + f * 6239;
            const auto top = std::max_element(first, first + 6239);
            EXPECT_EQ(top - first + 1, voxels[f]) << matrix << " frame " << f + 1;
        }
    }
}
