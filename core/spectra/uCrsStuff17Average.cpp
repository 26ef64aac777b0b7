/*
 * Averages many files of one kind into one output: text matrices, sTOMIRA source-image frame
 * files, cross-spectra files and time-varying cross-spectra files. Each kind follows the same
 * order of calls: Begin, one Add per input, then Write, which always empties the record again.
 * Text sums are kept in extended precision and their rounded sum or mean sits in TextSum. Source
 * images stay open and are summed block by block only when the average is written. Cross-spectra
 * matrices are weighted by each file's own count of EEG files, so the result is a mean over EEG
 * files and not over inputs.
 */
#include "uCrsStuff17Average.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "BesideEvents.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "OutputSet.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "MemoryBudget.h"
#include "VoxelGrid.h"
#include "Progress.h"
#include "uCrsStuff17.h"

namespace {

// Reads the first Rows x Cols numbers of a text file row by row, handing
// each to f(i, j, value) with 0-based indices; events run after each row.
template <typename F>
void ReadTextMatrix(const std::string& fileName, int32_t rows, int32_t cols, TProgress* progress, F&& f) {
    TNumberTextReader in(fileName);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            float v;
            // Earlier values have already reached f when this throws, so a caller writing as it
            // reads must not commit.
            if (!in.Next(v)) throw StmxError("Too few numbers in " + fileName);
            f(i, j, v);
        }
        LetEventsRun(progress);
    }
}

std::string Int(int64_t n) { return std::to_string(n); }

// Callers throw this before Commit, which the message's "nothing written" relies on.
[[noreturn]] void BeyondSingle(const std::string& what) {
    throw StmxError(what + " beyond the single-precision range: nothing written");
}

}  // namespace

// ---------------------------------------------------------------------------
// Text matrices

void BeginTextAverage(TTextAverage& A, int32_t Rows, int32_t Cols) {
    // Calling Begin again discards any average in progress.
    if (Rows < 1 || Cols < 1) throw DimensionError("BeginTextAverage");
    FreeMatrix(A.TextSum);
    AllocMatrix(Rows, Cols, A.TextSum);
    FillMatrix(A.TextSum, 0);
    // Sums is row-major and flat: in a 3 x 4 matrix, element (1, 2) sits at 1 * 4 + 2 = 6.
    A.Sums.assign(static_cast<size_t>(Rows) * static_cast<size_t>(Cols), 0.0L);
    A.AveCount = 0;
    A.Inputs.clear();
}

void AddTextToAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    // Rows of 0 is taken to mean that no Begin has been made.
    if (A.TextSum.Rows == 0) throw DimensionError("AddTextToAverage before BeginTextAverage");
    // Read into a scratch copy so that a short or malformed file leaves the
    // sum as it was.
    TMatrix file;
    AllocMatrix(A.TextSum.Rows, A.TextSum.Cols, file);
    ReadTextMatrix(FileName, file.Rows, file.Cols, Progress,
                   [&](int32_t i, int32_t j, float v) { file.Items[i][j] = v; });
    // Extended-precision sums: finite values near the single-precision limit
    // cannot overflow them, and their mean is again a single.
    const size_t cols = static_cast<size_t>(file.Cols);
    for (int32_t i = 0; i < file.Rows; ++i)
        for (int32_t j = 0; j < file.Cols; ++j) {
            long double& sum = A.Sums[static_cast<size_t>(i) * cols + static_cast<size_t>(j)];
            sum += file.Items[i][j];
            // Until FinishTextAverage runs, TextSum holds the running sum, rounded to single
            // precision after each file.
            A.TextSum.Items[i][j] = static_cast<float>(sum);
        }
    FreeMatrix(file);
    // Every text file counts once, with equal weight.
    A.AveCount += 1;
    A.Inputs.push_back(FileName);
}

void FinishTextAverage(TTextAverage& A) {
    // With no files added, TextSum keeps the zeros from Begin.
    if (A.AveCount < 1) return;
    const size_t cols = static_cast<size_t>(A.TextSum.Cols);
    for (int32_t i = 0; i < A.TextSum.Rows; ++i)
        for (int32_t j = 0; j < A.TextSum.Cols; ++j)
            A.TextSum.Items[i][j] =
                static_cast<float>(A.Sums[static_cast<size_t>(i) * cols + static_cast<size_t>(j)] / A.AveCount);
}

namespace {
// The file minus the mean beside FileName.
std::string MinusAverageName(const std::string& FileName) { return ChangeFileExt(FileName, "-MinusAve.txt"); }
}  // namespace

// Builds the input set on every call; WriteTextAverageSet builds it once for all of its outputs.
void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    TInputFiles inputs(A.Inputs);
    WriteFileMinusAverage(A, FileName, inputs, Progress);
}

// TextSum must already hold the mean (FinishTextAverage), since each value read has it subtracted.
void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName, TInputFiles& Inputs, TProgress* Progress) {
    const std::string outName = MinusAverageName(FileName);
    // The output, e.g. "s01.txt" -> "s01-MinusAve.txt", may overwrite neither an averaged input
    // nor the file it is computed from.
    Inputs.RefuseOutputOver(outName);
    RefuseOutputOverInputs(outName, {FileName});
    const int32_t cols = A.TextSum.Cols;
    TTextWriter out(outName);
    // Only the first Rows x Cols numbers of FileName are read; the rest of the file is ignored.
    ReadTextMatrix(FileName, A.TextSum.Rows, cols, Progress, [&](int32_t i, int32_t j, float v) {
        const float d = v - A.TextSum.Items[i][j];
        // A difference such as 3e38 - (-3e38) overflows to infinity, and the output is refused
        // before Commit.
        if (!std::isfinite(d)) BeyondSingle("The values of " + FileName + " minus the average are");
        out.PutFixed(d);
        // Ends the line after the last column of each row, so the output keeps the matrix shape.
        if (j == cols - 1) out.EndLine();
    });
    out.Commit();
}

void WriteTextAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress) {
    // With no file added or no name, nothing is written, but the record is still emptied below.
    if (A.AveCount >= 1 && !FileName.empty()) {
        RefuseOutputOverInputs(FileName, A.Inputs);
        TTextWriter out(FileName);
        for (int32_t i = 0; i < A.TextSum.Rows; ++i) {
            for (int32_t j = 0; j < A.TextSum.Cols; ++j) out.PutFixed(A.TextSum.Items[i][j]);
            out.EndLine();
            LetEventsRun(Progress);
        }
        out.Commit();
    }
    // Runs in every case, so another average needs a new BeginTextAverage.
    FreeMatrix(A.TextSum);
    A.Sums.clear();
    A.AveCount = 0;
    A.Inputs.clear();
}

void WriteTextAverageSet(TTextAverage& A, const std::string& FileName, bool Minus,
                         const std::vector<std::string>& Inputs, TProgress& Progress) {
    // The mean is taken once, before any output reads TextSum.
    FinishTextAverage(A);
    AsOneResult([&] {
        // Every output name, the minus files first and the average last, is planned before
        // anything is written.
        std::vector<std::string> outputs;
        if (Minus)
            for (const std::string& in : Inputs) outputs.push_back(MinusAverageName(in));
        if (A.AveCount >= 1 && !FileName.empty()) outputs.push_back(FileName);
        PlanResultTargets(outputs);
        // The workers' outputs belong to the result as the job thread's do.
        TOutputSet* result = TOutputSet::Current();
        // Checks for a Stop before each write, so a Stop ends the set between files.
        const auto besideEvents = [&](const std::function<void()>& write) {
            ReadStop(Progress);
            RunBesideEvents(&Progress, [&] {
                const TOutputSetHelper helper(result);
                write();
            });
        };
        if (Minus) {
            // Resolved once for every output, each input on the file system:
            // seconds for thousands of them on a slow one.
            TInputFiles inputs;
            besideEvents([&] {
                for (const std::string& in : A.Inputs) inputs.Add(in);
            });
            // All minus files share one resolved input set.
            for (const std::string& in : Inputs) besideEvents([&] { WriteFileMinusAverage(A, in, inputs); });
        }
        // Written last because WriteTextAverage frees TextSum, which every minus file still needs.
        besideEvents([&] { WriteTextAverage(A, FileName); });
        // A last Stop check after every write, still inside the one result.
        ReadStop(Progress);
    });
}

// ---------------------------------------------------------------------------
// Source images

namespace {
const char* const UnequalStmx = "Can't average sTOMIRA files unequal sizes. Aborting!";

// The refusals of a source-image average, in the order a job reading each
// file whole at its add finds them: a value that is not a number (by file,
// then frame), then a mean beyond single precision (when writing).
enum : int { NotANumberRank, BeyondSingleRank };
}  // namespace

// Clearing Files drops every reader, which closes the inputs.
void BeginStmxAverage(TStmxAverage& A) {
    A.AveCount = 0;
    A.Frames = 0;
    A.Files.clear();
    A.Inputs.clear();
}

// Frames is both input and output: 0 takes this file's count, otherwise the file must have exactly
// that many frames.
std::unique_ptr<TBinaryInput> OpenStmxFrames(const std::string& FileName, int32_t& Frames) {
    auto in = std::make_unique<TBinaryInput>(FileName);
    // Trailing bytes short of a whole frame are not counted here; AddStmxToAverage reports them
    // through its notice.
    const int64_t frames = in->Size() / StmxFrameBytes;
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + FileName);
    if (Frames == 0) Frames = static_cast<int32_t>(frames);
    if (frames != Frames) throw StmxError(UnequalStmx);
    return in;
}

std::string AddStmxToAverage(TStmxAverage& A, const std::string& FileName) {
    // Every input stays open until the average is written, so room is made for one more open file.
    MakeRoomForOpenFiles(A.Files.size() + 1);
    // The first file of a new average sets the frame count that every later file must match.
    if (A.AveCount == 0) A.Frames = 0;
    auto in = OpenStmxFrames(FileName, A.Frames);
    const std::string notice = PartialFrameNotice(FileName, in->Size(), StmxFrameBytes);
    A.Files.push_back(std::move(in));
    A.AveCount += 1;
    A.Inputs.push_back(FileName);
    return notice;
}

void WriteStmxAverage(TStmxAverage& A, const std::string& FileName, const TStreamSteps& Steps) {
    // Resets the record on every exit (written, refused, stopped or with nothing to write),
    // closing all the inputs.
    struct TRelease {
        TStmxAverage& a;
        ~TRelease() { BeginStmxAverage(a); }
    } release{A};
    if (A.AveCount <= 0 || FileName.empty()) return;
    // Every input looked at: seconds for thousands on a slow file system.
    RunBesideEvents(nullptr, [&] { RefuseOutputOverInputs(FileName, A.Inputs); });
    const size_t files = A.Files.size();
    const int32_t frames = A.Frames;
    // Frames are summed in blocks of at most StmxBlockFrames, and sum and frame each hold one
    // block of VoxelCount values per frame.
    const int32_t block = std::min(StmxBlockFrames(), frames);
    std::vector<float> sum(static_cast<size_t>(block) * VoxelCount), frame(sum.size());
    const float n = static_cast<float>(A.AveCount);
    TBinaryWriter out(FileName);
    // One step per frame of each file, so progress spans files times frames.
    TStepSpreader steps(Steps, static_cast<int64_t>(frames) * static_cast<int64_t>(files));
    TFirstRefusal refusal;
    // Refusals rank by file, then by frame. Once file j refuses, only the files before it can
    // still hold an earlier one, so later files are no longer read. The loop ends when file 0
    // refuses.
    size_t readFiles = files;  // the files that may still hold an earlier refusal
    for (int32_t first = 0; first < frames && readFiles > 0; first += block) {
        const int32_t rows = std::min(block, frames - first);
        const size_t values = static_cast<size_t>(rows) * VoxelCount;
        std::fill_n(sum.begin(), values, 0.0f);
        for (size_t j = 0; j < files; ++j) {
            if (j < readFiles) {
                A.Files[j]->ReadFloats(frame.data(), values);
                if (const int32_t r = FirstNonFiniteFrame(frame.data(), rows, VoxelCount); r >= 0) {
                    refusal.Note(NotANumberRank, static_cast<int64_t>(j), NotANumberMessage(A.Inputs[j], first + r + 1));
                    readFiles = j;
                }
                // Once any refusal is noted, nothing will be written, so the sums stop and reading
                // only goes on to find the first refusal.
                if (!refusal.Any()) AddValues(sum.data(), frame.data(), values);
            }
            // Steps are counted for unread files too, so the progress still reaches its end.
            if (!steps.Done(rows)) throw StmxStopped();  // the output in work is discarded
        }
        // With a refusal noted, no block is divided or written.
        if (refusal.Any()) continue;
        // The float sum is divided only after every file has been added: inputs of 1, 2 and 6 give
        // 9 / 3 = 3.
        DivideValuesBy(sum.data(), n, values);
        // Sums of finite values near the single-precision limit overflow.
        if (!AllFiniteValues(sum.data(), values)) {
            // A mean beyond range is noted under the first frame of its block.
            refusal.Note(BeyondSingleRank, first,
                         "The average for " + FileName + " is beyond the single-precision range: nothing written");
            continue;
        }
        out.WriteFloats(sum.data(), values);
    }
    // Throws the noted refusal; Commit is never reached.
    if (refusal.Any()) refusal.Throw();
    if (!steps.Finish()) throw StmxStopped();
    out.Commit();
}

// ---------------------------------------------------------------------------
// Cross-spectra

namespace {

const char* const UnequalCrss = "Can't average Crss files unequal sizes. Aborting!";

// A file's count of EEG files: at least 1, and the running total must stay
// within 32 bits.
void RefuseNumFiles(int32_t numFiles, int32_t total, const std::string& fileName) {
    if (numFiles < 1) throw StmxError("Wrong number of EEG files in cross-spectra file " + fileName);
    // Checked in 64 bits: a total of 2147483000 plus a file of 1000 EEG files would pass INT32_MAX
    // and is refused.
    if (static_cast<int64_t>(total) + numFiles > std::numeric_limits<int32_t>::max())
        throw StmxError("Can't average " + fileName + ": its " + Int(numFiles) +
                        " EEG files would take the total past " + Int(std::numeric_limits<int32_t>::max()));
}

// Freeing and zeroing AveCount makes the next add count as the first file.
void ReleaseCrssAverage(TCrssAverage& A) {
    FreeMatrixArray(A.CrssAcc.Count(), A.CrssAcc);
    FreeMatrix(A.Buffer);
    A.AveCount = 0;
    A.NumBands = 0;
    A.Inputs.clear();
}

// acc += w * buffer, element by element.
void AddWeighted(TMatrix& acc, const TMatrix& buffer, float w) {
    // acc and buffer are taken to have the same size.
    for (int32_t i = 0; i < acc.Rows; ++i) {
        float* a = acc.Items[i];
        const float* b = buffer.Items[i];
        for (int32_t j = 0; j < acc.Cols; ++j) a[j] += w * b[j];
    }
}

// Divides an accumulated matrix by the count and writes its rows; an average
// beyond single precision is refused before anything is committed.
void WriteAveragedMatrix(TBinaryWriter& out, TMatrix& m, float count, const std::string& fileName) {
    // Divides in place, so the sums are lost; the record is released after the write in every
    // case.
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t j = 0; j < m.Cols; ++j) m.Items[i][j] /= count;
    for (int32_t i = 0; i < m.Rows; ++i) {
        // Checked row by row, so earlier rows may already have gone to the writer; the refusal
        // comes before Commit.
        if (!AllFiniteValues(m.Items[i], static_cast<size_t>(m.Cols))) BeyondSingle("The average for " + fileName + " is");
        out.WriteFloats(m.Items[i], static_cast<size_t>(m.Cols));
    }
}

}  // namespace

void BeginCrssAverage(TCrssAverage& A) {
    ReleaseCrssAverage(A);
}

// Reads the header from the start of F and compares each field exactly, reals included.
bool CrssHeaderMatches(const TCrssAverage& A, TBinaryInput& F, int32_t& NumFiles) {
    int32_t ne, ntf, ntf2, nm, bt;
    float sr, f1, f2, fr;
    ReadCrssHeader(F, NumFiles, ne, ntf, ntf2, nm, bt, sr, f1, f2, fr);
    return ne == A.NE && ntf == A.NTF && ntf2 == A.NTF2 && nm == A.NumBands && bt == A.BandType &&
           sr == A.SamplingRate && f1 == A.Freq1 && f2 == A.Freq2 && fr == A.FreqResolution;
}

void AddCrssToAverage(TCrssAverage& A, const std::string& FileName, TProgress* Progress) {
    TBinaryInput in(FileName);
    // The first file sets the shape and the header values that every later file must match.
    if (A.AveCount == 0) {
        int32_t numFiles;
        ReadCrssHeader(in, numFiles, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate, A.Freq1, A.Freq2,
                       A.FreqResolution);
        // The first file must be exactly as long as its header says.
        if (A.NE < 1 || A.NumBands < 1 || in.Size() != CrssFileSize(A.NE, A.NumBands)) {
            A.NumBands = 0;
            throw StmxError("Wrong size of cross-spectra file " + FileName);
        }
        RefuseNumFiles(numFiles, 0, FileName);
        AllocMatrixArray(A.NumBands, A.NE, A.NE, A.CrssAcc);
        for (int32_t k = 1; k <= A.NumBands; ++k) FillMatrix(A.CrssAcc[k], 0);
        AllocMatrix(A.NE, A.NE, A.Buffer);
    }
    int32_t numFiles;
    // The first file's header is read again here, so it always matches itself.
    if (!CrssHeaderMatches(A, in, numFiles)) throw StmxError(UnequalCrss);
    // Same header as the first file, so a size mismatch is a damaged file.
    if (in.Size() != CrssFileSize(A.NE, A.NumBands)) throw StmxError("Wrong size of cross-spectra file " + FileName);
    // Checks this file's count against the running total of EEG files.
    RefuseNumFiles(numFiles, A.AveCount, FileName);
    // Read and check every matrix before adding any, so that a failed read
    // or a bad value leaves the sums of the files before it intact.
    const size_t matrixValues = static_cast<size_t>(A.NE) * static_cast<size_t>(A.NE);
    // One file's whole body is held at once: NumBands x NE x NE floats.
    std::vector<float> body(static_cast<size_t>(A.NumBands) * matrixValues);
    for (int32_t k = 1; k <= A.NumBands; ++k) {
        float* matrix = body.data() + static_cast<size_t>(k - 1) * matrixValues;
        in.ReadFloats(matrix, matrixValues);
        LetEventsRun(Progress);
    }
    for (int32_t k = 1; k <= A.NumBands; ++k)
        if (!AllFiniteValues(body.data() + static_cast<size_t>(k - 1) * matrixValues, matrixValues))
            throw StmxError("A value that is not a number in matrix " + Int(k) + " of " + FileName);
    // A file made from 3 EEG files counts 3 times. With band values 2 (3 files) and 6 (1 file),
    // the mean is (3 * 2 + 1 * 6) / 4 = 3.
    const float w = static_cast<float>(numFiles);
    size_t pos = 0;
    for (int32_t k = 1; k <= A.NumBands; ++k) {
        // Each row of the flat body is copied into Buffer, which AddWeighted then takes.
        for (int32_t i = 0; i < A.NE; ++i, pos += static_cast<size_t>(A.NE))
            std::copy(body.begin() + static_cast<std::ptrdiff_t>(pos),
                      body.begin() + static_cast<std::ptrdiff_t>(pos + static_cast<size_t>(A.NE)), A.Buffer.Items[i]);
        AddWeighted(A.CrssAcc[k], A.Buffer, w);
    }
    // AveCount counts EEG files, not inputs, and becomes the output's NumFiles.
    A.AveCount += numFiles;
    A.Inputs.push_back(FileName);
}

void WriteCrssAverage(TCrssAverage& A, const std::string& FileName, TProgress* Progress) {
    try {
        if (A.AveCount > 0 && !FileName.empty()) {
            RunBesideEvents(nullptr, [&] { RefuseOutputOverInputs(FileName, A.Inputs); });
            TBinaryWriter out(FileName);
            // The header's NumFiles is the total of EEG files across all inputs.
            WriteCrssHeaderAll(out, A.AveCount, A.NE, A.NTF, A.NTF2, A.NumBands, A.BandType, A.SamplingRate,
                               A.Freq1, A.Freq2, A.FreqResolution);
            const float n = static_cast<float>(A.AveCount);
            for (int32_t k = 1; k <= A.NumBands; ++k) {
                WriteAveragedMatrix(out, A.CrssAcc[k], n, FileName);
                LetEventsRun(Progress);
            }
            out.Commit();
        }
    } catch (...) {
        // The record is released on failure as on success, so an average never outlives its write.
        ReleaseCrssAverage(A);
        throw;
    }
    ReleaseCrssAverage(A);
}

// ---------------------------------------------------------------------------
// Time-varying cross-spectra

namespace {

void ReleaseTvCrssAverage(TTvCrssAverage& A) {
    // The grid's sizes are zeroed after freeing it, so a second release frees nothing.
    FreeMatrixGrid(A.Work.TvCrssGrid.N1, A.Work.TvCrssGrid.N2, A.Work.TvCrssGrid);
    A.Work.TvCrssGrid.N1 = A.Work.TvCrssGrid.N2 = 0;
    FreeMatrix(A.Work.TvWinIm);
    A.Work.Bands.NumBands = 0;
    A.AveCount = 0;
    A.Inputs.clear();
}

}  // namespace

void BeginTvCrssAverage(TTvCrssAverage& A) {
    ReleaseTvCrssAverage(A);
}

void AddTvCrssToAverage(TTvCrssAverage& A, const std::string& FileName, TProgress* Progress) {
    TBinaryInput in(FileName);
    int32_t numFiles, ne, ntf, ntf2, nm, bt, wt, ww;
    float sr, f1, f2, fr;
    // Every file's header is read before any check.
    ReadTvCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bt, wt, ww, sr, f1, f2, fr);
    if (A.AveCount == 0) {
        // Only the first file sets the shape, so its size is checked before anything is allocated.
        if (ne < 1 || ntf < 1 || nm < 1 || in.Size() != TvCrssFileSize(ne, ntf, nm))
            throw StmxError("Wrong size of time-varying cross-spectra file " + FileName);
        RefuseNumFiles(numFiles, 0, FileName);
        // The sums of every matrix, and the matrix being read.
        CheckFitsInMemory(TvCrssGridBytes(ntf, nm, ne) + TvCrssGridBytes(1, 1, ne), "Averaging " + FileName + " would");
        A.NE = ne;
        A.NTF = ntf;
        A.NTF2 = ntf2;
        // The band count lives in Work.Bands.NumBands, the record that WriteTvCrssHeader is given.
        A.Work.Bands.NumBands = nm;
        A.BandType = bt;
        A.WindowType = wt;
        A.WindowWidth = ww;
        A.SamplingRate = sr;
        A.Freq1 = f1;
        A.Freq2 = f2;
        A.FreqResolution = fr;
        AllocMatrixGrid(ntf, nm, ne, ne, A.Work.TvCrssGrid);
        AllocMatrix(ne, ne, A.Work.TvWinIm);
    }
    // Every field, reals included, must equal the first file's exactly.
    if (ne != A.NE || ntf != A.NTF || ntf2 != A.NTF2 || nm != A.Work.Bands.NumBands || bt != A.BandType ||
        wt != A.WindowType || ww != A.WindowWidth || sr != A.SamplingRate || f1 != A.Freq1 || f2 != A.Freq2 ||
        fr != A.FreqResolution)
        throw StmxError(UnequalCrss);
    if (in.Size() != TvCrssFileSize(ne, ntf, nm))
        throw StmxError("Wrong size of time-varying cross-spectra file " + FileName);
    // Checks this file's count against the running total of EEG files.
    RefuseNumFiles(numFiles, A.AveCount, FileName);
    const float w = static_cast<float>(numFiles);
    // A read error or a bad value part-way leaves sums no later write may
    // use: the record is emptied and the job ends.
    try {
        // Matrices are added as they are read, unlike AddCrssToAverage, so a failure here can no
        // longer keep the earlier sums.
        for (int32_t t = 1; t <= ntf; ++t)
            for (int32_t k = 1; k <= nm; ++k) {
                for (int32_t i = 0; i < ne; ++i) {
                    in.ReadFloats(A.Work.TvWinIm.Items[i], static_cast<size_t>(ne));
                    if (!AllFiniteValues(A.Work.TvWinIm.Items[i], static_cast<size_t>(ne)))
                        throw StmxError("A value that is not a number in time frame " + Int(t) + ", matrix " +
                                        Int(k) + " of " + FileName);
                }
                // Grid cells are 1-based: time frame t, band k.
                AddWeighted(A.Work.TvCrssGrid(t, k), A.Work.TvWinIm, w);
                LetEventsRun(Progress);
            }
    } catch (...) {
        ReleaseTvCrssAverage(A);
        throw;
    }
    // The total counts EEG files, weighted as for the cross-spectra.
    A.AveCount += numFiles;
    A.Inputs.push_back(FileName);
}

void WriteTvCrssAverage(TTvCrssAverage& A, const std::string& FileName, TProgress* Progress) {
    try {
        if (A.AveCount > 0 && !FileName.empty()) {
            RunBesideEvents(nullptr, [&] { RefuseOutputOverInputs(FileName, A.Inputs); });
            TBinaryWriter out(FileName);
            WriteTvCrssHeader(out, A.Work, A.AveCount, A.NE, A.NTF, A.NTF2, A.BandType, A.WindowType,
                              A.WindowWidth, A.SamplingRate, A.Freq1, A.Freq2, A.FreqResolution);
            const float n = static_cast<float>(A.AveCount);
            // Matrices are written time frame by time frame, every band of a frame in turn.
            for (int32_t t = 1; t <= A.NTF; ++t)
                for (int32_t k = 1; k <= A.Work.Bands.NumBands; ++k) {
                    WriteAveragedMatrix(out, A.Work.TvCrssGrid(t, k), n, FileName);
                    LetEventsRun(Progress);
                }
            out.Commit();
        }
    } catch (...) {
        ReleaseTvCrssAverage(A);
        throw;
    }
    // The record is emptied after every write, so another average needs a new Begin.
    ReleaseTvCrssAverage(A);
}
