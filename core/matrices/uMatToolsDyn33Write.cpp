// The transformation-matrix writer of unit uMatToolsDyn33: extended-precision
// matrices are narrowed to float32 only here, when they are written.
#include <cmath>
#include <vector>

#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uMatToolsDyn33Write.h"

bool WriteTransfMatrix(const std::string& FileName, const TMatrixE& T) {
    if (T.Rows <= 0 || T.Cols <= 0 || T.Rows % 3 != 0)
        throw DimensionError("Transformation matrix for " + FileName + " is not 3*voxels x electrodes");
    // A value that does not fit a float32 would be stored as an infinity and
    // a NaN would poison every image computed from the file: refuse both
    // before anything is written.
    for (int32_t i = 0; i < T.Rows; ++i) {
        const long double* row = T.Items[i];
        for (int32_t j = 0; j < T.Cols; ++j)
            if (!std::isfinite(static_cast<float>(row[j])))
                throw StmxError("Can't write " + FileName +
                                ": the transformation matrix holds a value that is not a number or beyond "
                                "single precision");
    }
    try {
        TBinaryWriter out(FileName);
        const float header[2] = {static_cast<float>(T.Rows / 3), static_cast<float>(T.Cols)};
        out.WriteFloats(header, 2);
        std::vector<float> row(static_cast<size_t>(T.Cols));
        for (int32_t i = 0; i < T.Rows; ++i) {
            const long double* src = T.Items[i];
            for (int32_t j = 0; j < T.Cols; ++j) row[static_cast<size_t>(j)] = static_cast<float>(src[j]);
            out.WriteFloats(row.data(), row.size());
        }
        out.Commit();
    } catch (const StmxError&) {
        return false;  // could not create, write or rename: nothing is left behind
    }
    return true;
}
