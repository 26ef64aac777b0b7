#include "uListOperands.h"

#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"

namespace {

const char* const kUnequalStmx = "Can't average sTOMIRA files unequal sizes. Aborting!";
const char* const kUnequalCrss = "Can't average Crss files unequal sizes. Aborting!";
constexpr int64_t kStmxFrameBytes = static_cast<int64_t>(VoxelCount) * 4;

// The first Rows x Cols numbers of a text file, row after row.
std::vector<float> ReadTextOperand(const TTextAverage& A, const std::string& fileName) {
    if (A.TextSum.Rows == 0) throw DimensionError("Text operand before BeginTextAverage");
    const size_t n = static_cast<size_t>(A.TextSum.Rows) * static_cast<size_t>(A.TextSum.Cols);
    std::vector<float> values(n);
    TNumberTextReader in(fileName);
    for (float& v : values)
        if (!in.Next(v)) throw StmxError("Too few numbers in " + fileName);
    return values;
}

template <typename F>
void Combine(TMatrix& sum, const std::vector<float>& values, F&& f) {
    size_t k = 0;
    for (int32_t i = 1; i <= sum.Rows; ++i) {
        float* row = sum.Row(i);
        for (int32_t j = 0; j < sum.Cols; ++j, ++k) row[j] = f(row[j], values[k]);
    }
}

// The frames of a source-image file, all read.
std::vector<float> ReadStmxOperand(const TStmxAverage& A, const std::string& fileName) {
    TBinaryInput in(fileName);
    const int64_t frames = in.Size() / kStmxFrameBytes;
    if (frames < 1) throw StmxError("Can't read " + fileName);
    if (frames != A.StmxSum.Rows) throw StmxError(kUnequalStmx);
    std::vector<float> values(static_cast<size_t>(frames) * VoxelCount);
    in.ReadFloats(values.data(), values.size());
    return values;
}

int32_t StmxFrames(const std::string& fileName) {
    const int64_t frames = FileSizeOf(fileName) / kStmxFrameBytes;
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + fileName);
    return static_cast<int32_t>(frames);
}

// The header checks of a cross-spectrum operand and its body; n := its
// number of files.
std::vector<float> ReadCrssOperand(const TCrssAverage& A, const std::string& fileName, int32_t& n) {
    TBinaryInput in(fileName);
    if (!CrssHeaderMatches(A, in, n)) throw StmxError(kUnequalCrss);
    if (in.Size() != CrssFileSize(A.NE, A.NumBands)) throw StmxError("Wrong size of cross-spectra file " + fileName);
    if (n < 1) throw StmxError("Wrong number of EEG files in cross-spectra file " + fileName);
    std::vector<float> body(static_cast<size_t>(A.NumBands) * A.NE * A.NE);
    in.ReadFloats(body.data(), body.size());
    return body;
}

template <typename F>
void CombineCrss(TCrssAverage& A, const std::vector<float>& body, F&& f) {
    size_t k = 0;
    for (int32_t m = 1; m <= A.NumBands; ++m) {
        TMatrix& acc = A.CrssAcc[m];
        for (int32_t i = 1; i <= acc.Rows; ++i) {
            float* row = acc.Row(i);
            for (int32_t j = 0; j < acc.Cols; ++j, ++k) row[j] = f(row[j], body[k]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- texts

void LoadTextOperand(TTextAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadTextOperand(A, FileName);
    Combine(A.TextSum, values, [](float, float b) { return b; });
    A.AveCount = 1;
    A.Inputs.assign(1, FileName);
}

void SubtractTextOperand(TTextAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadTextOperand(A, FileName);
    Combine(A.TextSum, values, [](float a, float b) { return a - b; });
    A.Inputs.push_back(FileName);
}

void MeanTextOperand(TTextAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadTextOperand(A, FileName);
    Combine(A.TextSum, values, [](float a, float b) { return (a + b) / 2; });
    A.Inputs.push_back(FileName);
}

void WriteTextOperand(TTextAverage& A, const std::string& FileName) {
    RefuseOutputOverInputs(FileName, A.Inputs);
    TTextWriter out(FileName);
    for (int32_t i = 1; i <= A.TextSum.Rows; ++i) {
        const float* row = A.TextSum.Row(i);
        for (int32_t j = 0; j < A.TextSum.Cols; ++j) out.PutFixed(row[j]);
        out.EndLine();
    }
    out.Commit();
}

// ---------------------------------------------------------------- source images

void LoadStmxOperand(TStmxAverage& A, const std::string& FileName) {
    if (A.AveCount == 0) {
        FreeMatrix(A.StmxSum);
        AllocMatrix(StmxFrames(FileName), VoxelCount, A.StmxSum);
        FillMatrix(A.StmxSum, 0);
    }
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    A.AveCount += 1;
    Combine(A.StmxSum, values, [](float, float b) { return b; });
    A.Inputs.assign(1, FileName);
}

void SubtractStmxOperand(TStmxAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    Combine(A.StmxSum, values, [](float a, float b) { return a - b; });
    A.Inputs.push_back(FileName);
}

void MeanStmxOperand(TStmxAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    Combine(A.StmxSum, values, [](float a, float b) { return (a + b) / 2; });
    A.Inputs.push_back(FileName);
}

void WriteStmxOperand(TStmxAverage& A, const std::string& FileName) {
    RefuseOutputOverInputs(FileName, A.Inputs);
    TBinaryWriter out(FileName);
    for (int32_t f = 1; f <= A.StmxSum.Rows; ++f) out.WriteFloats(A.StmxSum.Row(f), VoxelCount);
    out.Commit();
}

// ---------------------------------------------------------------- cross-spectra

void LoadCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName) {
    if (A.AveCount == 0) {
        FreeMatrixArray(A.CrssAcc.Count(), A.CrssAcc);
        FreeMatrix(A.Buffer);
        TBinaryInput in(FileName);
        int32_t n;
        ReadCrssHeader(in, n, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate, A.Freq1, A.Freq2,
                       A.FreqResolution);
        if (A.NE < 1 || A.NumBands < 1 || in.Size() != CrssFileSize(A.NE, A.NumBands)) {
            A.NumBands = 0;
            throw StmxError("Wrong size of cross-spectra file " + FileName);
        }
        AllocMatrixArray(A.NumBands, A.NE, A.NE, A.CrssAcc);
        AllocMatrix(A.NE, A.NE, A.Buffer);
    }
    int32_t n;
    const std::vector<float> body = ReadCrssOperand(A, FileName, n);
    const float w = static_cast<float>(n);
    CombineCrss(A, body, [w](float, float b) { return w * b; });
    A.AveCount += n;
    PairFileCount = n;
    A.Inputs.assign(1, FileName);
}

void AddCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName) {
    int32_t n;
    const std::vector<float> body = ReadCrssOperand(A, FileName, n);
    const float w = static_cast<float>(n);
    CombineCrss(A, body, [w](float a, float b) { return a + w * b; });
    A.AveCount += n;
    PairFileCount += n;
    A.Inputs.push_back(FileName);
}

void WriteCrssPairMean(TCrssAverage& A, int32_t PairFileCount, const std::string& FileName) {
    if (PairFileCount < 1) throw DimensionError("WriteCrssPairMean without files");
    RefuseOutputOverInputs(FileName, A.Inputs);
    TBinaryWriter out(FileName);
    WriteCrssHeaderAll(out, PairFileCount, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate, A.Freq1,
                       A.Freq2, A.FreqResolution);
    const float d = static_cast<float>(PairFileCount);
    std::vector<float> row;
    for (int32_t m = 1; m <= A.NumBands; ++m) {
        const TMatrix& acc = A.CrssAcc[m];
        row.resize(static_cast<size_t>(acc.Cols));
        for (int32_t i = 1; i <= acc.Rows; ++i) {
            const float* r = acc.Row(i);
            for (int32_t j = 0; j < acc.Cols; ++j) row[static_cast<size_t>(j)] = r[j] / d;
            out.WriteFloats(row.data(), row.size());
        }
    }
    out.Commit();
}

std::string PairOutputName(const std::string& Ai, const std::string& Bi, const std::string& Operation) {
    return ExtractFilePath(Bi) + ChangeFileExt(ExtractFileName(Ai), "") + Operation + ExtractFileName(Bi);
}
