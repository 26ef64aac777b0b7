// Transformation matrices: ".spinv" through the loads of the EEG and the
// cross-spectra engines (and one conversion with the loaded matrix), and
// the ".ROIspinv" reader, whose checked and unchecked forms must agree.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "BinaryInput.h"
#include "FuzzTargetList.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uEEG2Tmx15.h"
#include "uROI01.h"

namespace {

// A ".crss" of ne electrodes and two matrices: the identity, then ones.
std::string SmallCrss(int32_t ne) {
    std::vector<float> v = {1, static_cast<float>(ne), 16, 16, 2, 3, 64, 4, 8, 4};
    for (int k = 0; k < 2; ++k)
        for (int32_t i = 0; i < ne; ++i)
            for (int32_t j = 0; j < ne; ++j) v.push_back(k == 1 || i == j ? 1.0f : 0.0f);
    return FloatBytes(v);
}

}  // namespace

void FuzzSpinv(TFuzzInput& In) {
    const uint8_t engines = In.Byte();  // 1 EEG load, 2 cross-spectra load, 4 unchecked reader
    In.WriteInput("m.spinv", In.FileBytes(512 * 1024));
    const std::string file = In.File("m.spinv");
    // Small tables keep the cross-spectra load fast; the images are equal.
    QuadFormBudgetBytes = 4 << 20;
    if (engines & 1) {
        In.Step([&] {
            LoadEegTransfMatrix(file);
            if (TransfNumElectrodes <= 64) {
                std::string frame;
                for (int32_t e = 0; e < TransfNumElectrodes; ++e) frame += "1.5 ";
                In.WriteInput("one.txt", frame);
                THeadlessProgress progress;
                bool stopped = false;
                Eeg2Stmx(progress, In.File("one.txt"), In.File("one.stmx"), 0, 0, stopped);
            }
        });
        FreeEegTransfMatrix();
    }
    if (engines & 2) {
        In.Step([&] {
            LoadCrssTransfMatrix(file);
            if (TransfNumElectrodes <= 32 && static_cast<int64_t>(TransfRows) * TransfNumElectrodes <= 1 << 16) {
                In.WriteInput("s.crss", SmallCrss(TransfNumElectrodes));
                THeadlessProgress progress;
                bool stopped = false;
                Crss2Stmx(progress, In.File("s.crss"), In.File("s.stmx"), stopped);
            }
        });
        FreeCrssTransfMatrix();
    }
    if (engines & 4) {
        TMatrix m;
        if (ReadTransfMatrix(file, m) && m.Rows % 3 != 0) throw std::logic_error("ReadTransfMatrix: rows not 3N");
    }
}

void FuzzRoiSpinv(TFuzzInput& In) {
    const std::string bytes = In.FileBytes(256 * 1024);
    In.WriteInput("r.ROIspinv", bytes);
    const std::string file = In.File("r.ROIspinv");
    TMatrix unchecked, checked;
    const bool read = ReadTransfMatrix(file, unchecked);
    bool ok = false;
    In.Step([&] {
        ReadTransfMatrixChecked(file, checked);
        ok = true;
    });
    // With whole header counts, the checked reader takes exactly the files
    // of the plain one (which rounds the counts) that hold finite numbers
    // only, with the same values.
    float header[2] = {0.5f, 0.5f};
    if (bytes.size() >= 8) std::memcpy(header, bytes.data(), 8);
    if (std::nearbyint(header[0]) != header[0] || std::nearbyint(header[1]) != header[1]) return;
    bool finite = read;
    for (int32_t i = 0; read && i < unchecked.Rows; ++i)
        for (int32_t j = 0; j < unchecked.Cols; ++j) finite = finite && std::isfinite(unchecked.Items[i][j]);
    if (ok != finite) throw std::logic_error("ReadTransfMatrixChecked and ReadTransfMatrix disagree");
    if (ok) {
        if (checked.Rows != unchecked.Rows || checked.Cols != unchecked.Cols)
            throw std::logic_error("ReadTransfMatrixChecked and ReadTransfMatrix read other sizes");
        for (int32_t i = 0; i < checked.Rows; ++i)
            if (std::memcmp(checked.Items[i], unchecked.Items[i], sizeof(float) * static_cast<size_t>(checked.Cols)))
                throw std::logic_error("ReadTransfMatrixChecked and ReadTransfMatrix read other values");
        // Written back, the matrix is the file again.
        if (!WriteTransfMatrixSingle(In.File("w.ROIspinv"), checked))
            throw std::logic_error("a matrix read can't be written back");
        TBinaryInput a(file), b(In.File("w.ROIspinv"));
        if (a.Size() != b.Size()) throw std::logic_error("a matrix written back has another size");
    }
}

TFuzzSeeds SeedsSpinv(const std::string&) {
    std::vector<float> small = {2, 3};
    for (int i = 0; i < 18; ++i) small.push_back(0.1f * static_cast<float>(i - 9));
    std::vector<float> pattern;
    for (int i = 0; i < 7; ++i) pattern.push_back(0.01f * static_cast<float>(i));
    // 6239 voxels x 2 electrodes: the header, then a repeated pattern.
    const std::string header = FloatBytes({6239, 2});
    return {
        {"small-2x3", std::string{7} + RawFile(FloatBytes(small))},
        {"voxels-6239x2-stretched", std::string{7} + StretchedBytes(8 + 74868 * 2, header + FloatBytes(pattern))},
        {"header-overflow", std::string{7} + RawFile(std::string("\x00\x00\x00\x4E\xFF\xFF\xFF\x4E", 8))},
    };
}

TFuzzSeeds SeedsRoiSpinv(const std::string&) {
    std::vector<float> roi = {3, 4};
    for (int i = 0; i < 36; ++i) roi.push_back(0.25f * static_cast<float>(i % 5));
    std::vector<float> withNan = roi;
    withNan[10] = std::nanf("");
    return {
        {"rois-3x4", RawFile(FloatBytes(roi))},
        {"rois-3x4-nan", RawFile(FloatBytes(withNan))},
        {"fractional-count", RawFile(FloatBytes({2.5f, 1}))},
    };
}
