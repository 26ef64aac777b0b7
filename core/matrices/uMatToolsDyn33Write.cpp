// The transformation-matrix writer of unit uMatToolsDyn33: extended-precision
// matrices are narrowed to float32 only here, when they are written.
#include <atomic>
#include <cmath>
#include <vector>

#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uMatToolsDyn33Write.h"
#include "uTmxParallel.h"

bool WriteTransfMatrix(const std::string& FileName, const TMatrixE& T, std::string* Why) {
    if (T.Rows <= 0 || T.Cols <= 0 || T.Rows % 3 != 0)
        throw DimensionError("Transformation matrix for " + FileName + " is not 3*voxels x electrodes");
    // The values as stored, converted on all cores. A value that does not
    // fit a float32 would be stored as an infinity and a NaN would poison
    // every image computed from the file: refuse both before anything is
    // written.
    const size_t cols = static_cast<size_t>(T.Cols);
    std::vector<float> values(static_cast<size_t>(T.Rows) * cols);
    std::atomic<bool> finite{true};
    ParallelRanges(T.Rows, 256, [&](int64_t i0, int64_t i1) {
        for (int64_t i = i0; i < i1; ++i) {
            const long double* src = T.Items[i];
            float* dst = values.data() + static_cast<size_t>(i) * cols;
            for (size_t j = 0; j < cols; ++j) {
                dst[j] = static_cast<float>(src[j]);
                if (!std::isfinite(dst[j])) finite = false;
            }
        }
    });
    if (!finite)
        throw StmxError("Can't write " + FileName +
                        ": the transformation matrix holds a value that is not a number or beyond "
                        "single precision");
    try {
        TBinaryWriter out(FileName);
        const float header[2] = {static_cast<float>(T.Rows / 3), static_cast<float>(T.Cols)};
        out.WriteFloats(header, 2);
        out.WriteFloats(values.data(), values.size());
        out.Commit();
    } catch (const StmxError& e) {
        if (Why) *Why = e.what();
        return false;  // could not create, write or rename: nothing is left behind
    }
    return true;
}
