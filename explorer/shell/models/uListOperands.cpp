/*
 * Pairwise operations on text, source-image and cross-spectrum files: each Load replaces the
 * accumulator with a file, each Subtract, Mean or Add folds a further file into it, and each Write
 * puts the result to disk. Text and cross-spectrum files are read whole into a flat vector and
 * then merged into the record's matrices by Combine or CombineCrss with a per-element lambda.
 * Source images are only opened when loaded and are combined block by block in WriteStmxOperand.
 * Inputs lists the pair's files so that the writes can refuse an output that would overwrite one
 * of them.
 */
#include "uListOperands.h"

#include <algorithm>
#include <vector>

#include "BesideEvents.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"

namespace {

const char* const kUnequalCrss = "Can't average Crss files unequal sizes. Aborting!";

// The first Rows x Cols numbers of a text file, row after row.
std::vector<float> ReadTextOperand(const TTextAverage& A, const std::string& fileName, TProgress* progress) {
    // A Rows value of 0 means no sum matrix has been sized for this operation yet.
    if (A.TextSum.Rows == 0) throw DimensionError("Text operand before BeginTextAverage");
    const size_t cols = static_cast<size_t>(A.TextSum.Cols);
    std::vector<float> values(static_cast<size_t>(A.TextSum.Rows) * cols);
    TNumberTextReader in(fileName);
    for (size_t k = 0; k < values.size(); ++k) {
        if (!in.Next(values[k])) throw StmxError("Too few numbers in " + fileName);
        // Events run once per row: with 3 columns they run after values 3, 6, 9 and so on.
        if ((k + 1) % cols == 0) LetEventsRun(progress);
    }
    return values;
}

template <typename F>
void Combine(TMatrix& sum, const std::vector<float>& values, F&& f) {
    size_t k = 0;
    // Rows are 1-based while Row(i) is indexed from 0; k walks the values in the same row-major
    // order that ReadTextOperand filled them.
    for (int32_t i = 1; i <= sum.Rows; ++i) {
        float* row = sum.Row(i);
        for (int32_t j = 0; j < sum.Cols; ++j, ++k) row[j] = f(row[j], values[k]);
    }
}

// A source-image operand opened: its frame count must be the operation's.
std::unique_ptr<TBinaryInput> OpenStmxOperand(TStmxOperands& P, const std::string& fileName) {
    // Frames is cleared only while no file has been loaded in the operation, so a count left over
    // from an earlier operation is not passed with its first file.
    if (P.Count == 0) P.Frames = 0;
    return OpenStmxFrames(fileName, P.Frames);
}

// The header checks of a cross-spectrum operand and its body; n := its
// number of files.
std::vector<float> ReadCrssOperand(const TCrssAverage& A, const std::string& fileName, int32_t& n,
                                   TProgress* progress) {
    TBinaryInput in(fileName);
    // The header is checked against the record before the size, so a file with another layout gets
    // the unequal-sizes message rather than the size message.
    if (!CrssHeaderMatches(A, in, n)) throw StmxError(kUnequalCrss);
    if (in.Size() != CrssFileSize(A.NE, A.NumBands)) throw StmxError("Wrong size of cross-spectra file " + fileName);
    if (n < 1) throw StmxError("Wrong number of EEG files in cross-spectra file " + fileName);
    const size_t matrixValues = static_cast<size_t>(A.NE) * static_cast<size_t>(A.NE);
    std::vector<float> body(static_cast<size_t>(A.NumBands) * matrixValues);
    for (int32_t m = 0; m < A.NumBands; ++m) {
        // Bands are read one matrix at a time so that events can run between them.
        in.ReadFloats(body.data() + static_cast<size_t>(m) * matrixValues, matrixValues);
        LetEventsRun(progress);
    }
    return body;
}

template <typename F>
void CombineCrss(TCrssAverage& A, const std::vector<float>& body, F&& f) {
    // k runs on across bands, which matches the band-major, row-major order of the body.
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

void LoadTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    const std::vector<float> values = ReadTextOperand(A, FileName, Progress);
    // The lambda ignores the old value, so the load replaces the whole sum.
    Combine(A.TextSum, values, [](float, float b) { return b; });
    A.AveCount = 1;
    // Inputs restarts with this file; later operands append to it, and the write checks all of
    // them.
    A.Inputs.assign(1, FileName);
}

void SubtractTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    const std::vector<float> values = ReadTextOperand(A, FileName, Progress);
    Combine(A.TextSum, values, [](float a, float b) { return a - b; });
    A.Inputs.push_back(FileName);
}

void MeanTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    const std::vector<float> values = ReadTextOperand(A, FileName, Progress);
    Combine(A.TextSum, values, [](float a, float b) { return (a + b) / 2; });
    A.Inputs.push_back(FileName);
}

void WriteTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    RunBesideEvents(nullptr, [&] { RefuseOutputOverInputs(FileName, A.Inputs); });  // a look at every input
    TTextWriter out(FileName);
    for (int32_t i = 1; i <= A.TextSum.Rows; ++i) {
        const float* row = A.TextSum.Row(i);
        for (int32_t j = 0; j < A.TextSum.Cols; ++j) out.PutFixed(row[j]);
        out.EndLine();
        LetEventsRun(Progress);
    }
    out.Commit();
}

// ---------------------------------------------------------------- source images

void BeginStmxOperands(TStmxOperands& P) { P = TStmxOperands(); }

void LoadStmxOperand(TStmxOperands& P, const std::string& FileName) {
    // The files of a previous pair are closed before the new first file is opened.
    P.A.reset();
    P.B.reset();
    P.Op = TStmxOperands::TOp::None;
    P.A = OpenStmxOperand(P, FileName);
    P.Count += 1;
}

void SubtractStmxOperand(TStmxOperands& P, const std::string& FileName) {
    P.B = OpenStmxOperand(P, FileName);
    P.Op = TStmxOperands::TOp::Subtract;
}

void MeanStmxOperand(TStmxOperands& P, const std::string& FileName) {
    P.B = OpenStmxOperand(P, FileName);
    P.Op = TStmxOperands::TOp::Mean;
}

void WriteStmxOperand(TStmxOperands& P, const std::string& FileName, TProgress* Progress) {
    // The guard's destructor closes both files and clears Op on every exit, including a throw from
    // a read, from the Stop check or from the writer.
    struct TClose {
        TStmxOperands& p;
        ~TClose() {
            p.A.reset();
            p.B.reset();
            p.Op = TStmxOperands::TOp::None;
        }
    } close{P};
    if (!P.A || !P.B || P.Op == TStmxOperands::TOp::None) throw DimensionError("WriteStmxOperand without a pair");
    RefuseOutputOverInputs(FileName, {P.A->FileName(), P.B->FileName()});
    // For Frames 250 and a block of 100, the loop reads 100, then 100, then 50 frames from each
    // file.
    const int32_t block = std::min(StmxBlockFrames(), P.Frames);
    std::vector<float> a(static_cast<size_t>(block) * VoxelCount), b(a.size());
    const bool subtract = P.Op == TStmxOperands::TOp::Subtract;
    TBinaryWriter out(FileName);
    for (int32_t first = 0; first < P.Frames; first += block) {
        const size_t values = static_cast<size_t>(std::min(block, P.Frames - first)) * VoxelCount;
        P.A->ReadFloats(a.data(), values);
        LetEventsRun(Progress);
        P.B->ReadFloats(b.data(), values);
        LetEventsRun(Progress);
        ReadStop(Progress);  // the file in work is left unwritten
        if (subtract)
            SubtractValues(a.data(), b.data(), values);
        else
            MeanOfValues(a.data(), b.data(), values);
        // The result overwrites the A buffer, which is then written.
        out.WriteFloats(a.data(), values);
    }
    out.Commit();
}

// ---------------------------------------------------------------- cross-spectra

void LoadCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName, TProgress* Progress) {
    // An AveCount of 0 marks the operation's first file: its header fixes NE and NumBands, and the
    // band matrices are reallocated to match.
    if (A.AveCount == 0) {
        FreeMatrixArray(A.CrssAcc.Count(), A.CrssAcc);
        FreeMatrix(A.Buffer);
        TBinaryInput in(FileName);
        int32_t n;
        ReadCrssHeader(in, n, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate, A.Freq1, A.Freq2,
                       A.FreqResolution);
        if (A.NE < 1 || A.NumBands < 1 || in.Size() != CrssFileSize(A.NE, A.NumBands)) {
            // NumBands is zeroed so that loops over the bands do nothing while the matrices stay
            // freed.
            A.NumBands = 0;
            throw StmxError("Wrong size of cross-spectra file " + FileName);
        }
        AllocMatrixArray(A.NumBands, A.NE, A.NE, A.CrssAcc);
        AllocMatrix(A.NE, A.NE, A.Buffer);
    }
    int32_t n;
    // The first file is read again through ReadCrssOperand, and its header check passes against
    // its own values.
    const std::vector<float> body = ReadCrssOperand(A, FileName, n, Progress);
    const float w = static_cast<float>(n);
    // Each file is weighted by its file count: loading n 3 and then adding n 5 gives 3F1 + 5F2
    // with PairFileCount 8, and the write divides by 8.
    CombineCrss(A, body, [w](float, float b) { return w * b; });
    A.AveCount += n;
    PairFileCount = n;
    A.Inputs.assign(1, FileName);
}

void AddCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName, TProgress* Progress) {
    int32_t n;
    const std::vector<float> body = ReadCrssOperand(A, FileName, n, Progress);
    const float w = static_cast<float>(n);
    CombineCrss(A, body, [w](float a, float b) { return a + w * b; });
    A.AveCount += n;
    PairFileCount += n;
    A.Inputs.push_back(FileName);
}

void WriteCrssPairMean(TCrssAverage& A, int32_t PairFileCount, const std::string& FileName, TProgress* Progress) {
    if (PairFileCount < 1) throw DimensionError("WriteCrssPairMean without files");
    RunBesideEvents(nullptr, [&] { RefuseOutputOverInputs(FileName, A.Inputs); });  // a look at every input
    TBinaryWriter out(FileName);
    WriteCrssHeaderAll(out, PairFileCount, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate, A.Freq1,
                       A.Freq2, A.FreqResolution);
    // The division is done row by row into a scratch vector, which leaves the accumulator
    // unchanged.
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
        LetEventsRun(Progress);
    }
    out.Commit();
}

std::string PairOutputName(const std::string& Ai, const std::string& Bi, const std::string& Operation) {
    // For Ai a.txt, Bi b.txt in folder D and Operation -Minus-, the result is a-Minus-b.txt in D.
    return ExtractFilePath(Bi) + ChangeFileExt(ExtractFileName(Ai), "") + Operation + ExtractFileName(Bi);
}
