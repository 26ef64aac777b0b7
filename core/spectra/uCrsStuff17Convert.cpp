#include "uCrsStuff17Convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "BesideEvents.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "MemoryBudget.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScratchFile.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "StmxBlocks.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uMatToolsDynSingle33.h"
#include "uTmxParallel.h"
#include "uResample001.h"
#include "ufilter1.h"

int64_t TransposeBudgetBytes = int64_t(64) << 20;

namespace {

// Frames of NVox floats that a file holds (whole frames only).
int64_t FramesInFile(const TBinaryInput& in, int32_t nVox) {
    return in.Size() / (static_cast<int64_t>(nVox) * 4);
}

// Lowers an index shared by threads to x, when x is lower.
void LowerTo(std::atomic<int64_t>& index, int64_t x) {
    int64_t seen = index.load();
    while (x < seen && !index.compare_exchange_weak(seen, x)) {
    }
}

enum class TFrameOutcome { Done, ZeroCortexAverage, NotFinite };

// The second pass of the special transformation on one frame (its
// logarithms taken): the time average subtracted from the logarithms or
// divided into the values, then the cortex average likewise. A zero cortex
// average leaves the frame there.
TFrameOutcome FinishSpecialFrame(float* frame, const float* timeAve, bool log, bool timeAverage, bool cortexAverage) {
    if (timeAverage) {
        if (log)
            SubtractValues(frame, timeAve, VoxelCount);
        else
            DivideValues(frame, timeAve, VoxelCount);
    }
    if (cortexAverage) {
        long double sum = 0;
        for (int32_t v = 0; v < VoxelCount; ++v) sum += frame[v];
        const float c = static_cast<float>(sum / VoxelCount);
        if (log)
            SubtractFromValues(frame, c, VoxelCount);
        else if (c == 0)
            return TFrameOutcome::ZeroCortexAverage;
        else
            DivideValuesBy(frame, c, VoxelCount);
    }
    return AllFiniteValues(frame, VoxelCount) ? TFrameOutcome::Done : TFrameOutcome::NotFinite;
}

// Refuses results that are not finite (sums, quotients and differences of
// finite values near the single-precision limit): what names them.
void CheckFiniteResults(const TMatrix& M, const std::string& what) {
    for (int32_t f = 0; f < M.Rows; ++f)
        for (int32_t v = 0; v < M.Cols; ++v)
            if (!std::isfinite(M.Items[f][v]))
                throw StmxError(what + " beyond the single-precision range: nothing written");
}

// Text exports are read back by other programs, which cannot read a NaN or
// an infinity: a damaged input is refused instead.
void PutFiniteSci(TTextWriter& out, float x, const std::string& inFile) {
    if (!std::isfinite(x)) throw StmxError("Not a number in " + inFile);
    out.PutSci(x);
}

// The text the job's thread hands to the output between two event runs: a
// line of source images in frame layout (6239 values) and less than the
// output's buffer, so that a flush of it comes at most once between them.
constexpr size_t kTextPerEventRun = size_t(128) << 10;

// The reading, writing and cutting of files that wait for the disk (seconds
// at times when it is busy) run on a worker beside the job's events
// (RunBesideEvents); `also`, when given, at the same time on another worker
// (the reading of the next piece of a file beside the writing of this one).
// On a single thread (TmxThreadCount) the job's thread does them itself,
// task first, inside its events scope: LetScopeEventsRun() inside them then
// lets its events run between every frame, block and line (on a worker it
// does nothing).
//
// The Format converter and the filter finish the file in work after a Stop
// (their job ends once it is written): their outputs are committed despite
// it (CommitDespiteStop), a Stop then not ending the commit's waits.
void BesideEvents(TProgress& progress, const std::function<void()>& task,
                  const std::function<void()>& also = nullptr) {
    if (TmxThreadCount() > 1) {
        RunBesideEvents(&progress, task, also);
        return;
    }
    progress.LetEventsRun();
    const TEventsScope events(progress);
    task();
    if (also) also();
}

// Where the lines made on all cores are written: on the job's thread, its
// events running every line or kTextPerEventRun bytes of a long one, or a
// batch at a time on a worker beside the events.
enum class TLineWriting { OnJobThread, BesideEvents };

// Lines of text made on all cores: n lines into lines[0..n), line i made by
// Make(i, text) (it appends the numbers, the line end is added), the job's
// events running meanwhile. Make returns false for a line holding a value
// that is not a finite number: the export is refused ("Not a number in " +
// inFile), as it would be at that value when written one after the other.
// A caller writing several series of lines keeps `lines` from one series to
// the next, so that the lines' memory is made once (taken and given back at
// every series, it would pile up in the heaps of the threads making them).
template <typename TMake>
void MakeLinesOnAllCores(TProgress& progress, std::vector<std::string>& lines, int64_t n, TMake&& Make,
                         const std::string& inFile) {
    const TEventsScope events(progress);
    if (lines.size() < static_cast<size_t>(n)) lines.resize(static_cast<size_t>(n));
    std::atomic<bool> finite{true};
    ParallelRanges(n, 1, [&](int64_t i0, int64_t i1) {
        for (int64_t i = i0; i < i1 && finite.load(std::memory_order_relaxed); ++i) {
            std::string& line = lines[static_cast<size_t>(i)];
            line.clear();
            if (!Make(i, line)) finite = false;
            line += "\r\n";
        }
    });
    if (!finite) throw StmxError("Not a number in " + inFile);
}

// Writes lines[0..n) in pieces of at most kTextPerEventRun bytes, so that
// the output's buffer does not grow to a line; the job's events run between
// them when the job's thread writes them (LetScopeEventsRun).
void PutLines(TTextWriter& out, const std::vector<std::string>& lines, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const std::string_view line = lines[static_cast<size_t>(i)];
        for (size_t at = 0; at < line.size(); at += kTextPerEventRun) {
            LetScopeEventsRun();
            out.Put(line.substr(at, kTextPerEventRun));
        }
    }
}

// Lines of text made on all cores (MakeLinesOnAllCores) and written in
// order: Count lines, line i made by Make(i, text), a batch at a time.
template <typename TMake>
void WriteLinesOnAllCores(TTextWriter& out, TProgress& progress, int64_t Count, int64_t Batch, TMake&& Make,
                          const std::string& inFile, std::vector<std::string>& lines,
                          TLineWriting writing = TLineWriting::OnJobThread) {
    for (int64_t first = 0; first < Count; first += Batch) {
        const int64_t n = std::min(Batch, Count - first);
        progress.LetEventsRun();
        MakeLinesOnAllCores(
            progress, lines, n, [&](int64_t i, std::string& line) { return Make(first + i, line); }, inFile);
        if (writing == TLineWriting::BesideEvents) {
            BesideEvents(progress, [&] { PutLines(out, lines, n); });
        } else {
            const TEventsScope events(progress);
            PutLines(out, lines, n);
        }
    }
}

// The bytes of a line of n fields with its line end.
long double EegLineBytes(int64_t n) { return 16.0L * n + 2; }

// The fields of n values, false at one that is not a finite number (room
// kept for the line end).
bool AppendFiniteFields(std::string& line, const float* values, int64_t n, int64_t stride = 1) {
    line.reserve(line.size() + static_cast<size_t>(EegLineBytes(n)));
    for (int64_t k = 0; k < n; ++k) {
        const float x = values[k * stride];
        if (!std::isfinite(x)) return false;
        AppendSciField(line, x);
    }
    return true;
}

std::string At(const std::string& file, int32_t frame, int32_t voxel) {
    return file + " at frame " + std::to_string(frame) + ", voxel " + std::to_string(voxel);
}

std::string ZeroAverageMessage(const std::string& file, int32_t frame, int32_t voxel) {
    return "Can't divide by a zero average in " + At(file, frame, voxel);
}

// Source images are read in blocks of frames (about StmxBlockFrames() frames
// of 6239 values, whatever the values per frame): the engines below hold a
// block and a few per-voxel values, never the file. They refuse what the
// engines reading the file whole refused, with the same message: the
// refusal those found first (TFirstRefusal); a value that is not a number,
// which they looked for before anything else, ends the job when met, since
// the frames are read in order.
int32_t BlockFramesOf(int32_t nVox) {
    const int64_t values = static_cast<int64_t>(StmxBlockFrames()) * VoxelCount;
    return static_cast<int32_t>(std::max<int64_t>(1, values / nVox));
}

// Reads `rows` frames of nVox values into block; a frame holding a value
// that is not a number ends the job (frames numbered from firstFrame + 1).
void ReadCheckedFrames(TBinaryInput& in, std::vector<float>& block, int32_t rows, int32_t nVox, int64_t firstFrame,
                       const std::string& fileName) {
    const size_t values = static_cast<size_t>(rows) * static_cast<size_t>(nVox);
    if (block.size() < values) block.resize(values);
    in.ReadFloats(block.data(), values);
    if (const int32_t r = FirstNonFiniteFrame(block.data(), rows, nVox); r >= 0)
        throw StmxError(NotANumberMessage(fileName, firstFrame + r + 1));
}

enum class TBaselineOp { Subtract, Divide };

std::string BaselineStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                         int32_t FirstBL, int32_t LastBL, TBaselineOp op, TProgress* progress) {
    if (NVox < 1) throw DimensionError("Baseline correction: no voxels");
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    int64_t frames = FramesInFile(in, NVox);
    if (FramesFlag == -1) frames -= 1;
    if (frames < FirstBL || frames < LastBL || FirstBL < 1 || LastBL < FirstBL || frames > INT32_MAX)
        throw StmxFileRefusal("Incorrect values for time frames and baselines: " + InFile);
    const int32_t count = static_cast<int32_t>(frames);
    const int32_t blockFrames = BlockFramesOf(NVox);
    const size_t nVox = static_cast<size_t>(NVox);
    std::vector<float> block;

    // The baseline frames first: the per-voxel sums in extended precision,
    // frame after frame as a whole-file pass adds them.
    std::vector<long double> sums(nVox, 0.0L);
    in.Seek(static_cast<int64_t>(FirstBL - 1) * NVox * 4);
    for (int32_t f = FirstBL - 1; f < LastBL;) {
        const int32_t rows = std::min(blockFrames, LastBL - f);
        const size_t values = static_cast<size_t>(rows) * nVox;
        if (block.size() < values) block.resize(values);
        in.ReadFloats(block.data(), values);
        for (int32_t r = 0; r < rows; ++r) {
            const float* frame = block.data() + static_cast<size_t>(r) * nVox;
            for (size_t v = 0; v < nVox; ++v) sums[v] += frame[v];
        }
        f += rows;
        LetEventsRun(progress);
    }
    // Ranks of the refusals after a value that is not a number.
    enum : int { ZeroMeanRank, BeyondSingleRank };
    TFirstRefusal refusal;
    const long double n = LastBL - FirstBL + 1;
    std::vector<float> mean(nVox);
    for (size_t v = 0; v < nVox; ++v) {
        mean[v] = static_cast<float>(sums[v] / n);
        if (op == TBaselineOp::Divide && mean[v] == 0)
            refusal.Note(ZeroMeanRank, 0, ZeroAverageMessage(InFile, FirstBL, static_cast<int32_t>(v) + 1));
    }

    // Then every frame, corrected and written block by block.
    in.Seek(0);
    TBinaryWriter out(OutFile);
    for (int32_t f = 0; f < count;) {
        const int32_t rows = std::min(blockFrames, count - f);
        const size_t values = static_cast<size_t>(rows) * nVox;
        ReadCheckedFrames(in, block, rows, NVox, f, InFile);
        f += rows;
        LetEventsRun(progress);
        if (refusal.Any()) continue;  // read on only for a value that is not a number
        for (int32_t r = 0; r < rows; ++r) {
            float* frame = block.data() + static_cast<size_t>(r) * nVox;
            if (op == TBaselineOp::Subtract)
                SubtractValues(frame, mean.data(), nVox);
            else
                DivideValues(frame, mean.data(), nVox);
        }
        if (!AllFiniteValues(block.data(), values)) {
            refusal.Note(BeyondSingleRank, 0,
                         "The baseline-corrected images of " + InFile +
                             " are beyond the single-precision range: nothing written");
            continue;
        }
        out.WriteFloats(block.data(), values);
    }
    if (refusal.Any()) refusal.Throw();
    out.Commit();
    return PartialFrameNotice(InFile, in.Size(), static_cast<int64_t>(NVox) * 4);
}

}  // namespace

void BaselineCorrectErp(const std::string& InFile, const std::string& OutFile, int32_t NE, int32_t NTF,
                        int32_t FirstBL, int32_t LastBL, TProgress* Progress) {
    if (NE < 1 || NTF < 1) throw DimensionError("BaselineCorrectErp");
    if (FirstBL < 1 || LastBL < FirstBL || LastBL > NTF)
        throw StmxFileRefusal("Incorrect values for time frames and baselines: " + InFile);
    RefuseOutputOverInputs(OutFile, {InFile});
    TMatrix M;
    AllocMatrix(NTF, NE, M);
    {
        TNumberTextReader in(InFile);
        for (int32_t t = 0; t < NTF; ++t) {
            for (int32_t e = 0; e < NE; ++e)
                if (!in.Next(M.Items[t][e])) throw StmxError("Too few numbers in " + InFile);
            LetEventsRun(Progress);
        }
    }
    std::vector<float> m(static_cast<size_t>(NE));
    for (int32_t e = 0; e < NE; ++e) {
        // Extended precision: finite values near the single-precision limit
        // cannot overflow the sum, and the mean is again a single.
        long double s = 0;
        for (int32_t t = FirstBL - 1; t < LastBL; ++t) s += M.Items[t][e];
        if (LastBL > FirstBL) s /= LastBL - FirstBL + 1;
        m[static_cast<size_t>(e)] = static_cast<float>(s);
    }
    for (int32_t t = 0; t < NTF; ++t)
        for (int32_t e = 0; e < NE; ++e) M.Items[t][e] -= m[static_cast<size_t>(e)];
    CheckFiniteResults(M, "The baseline-corrected values of " + InFile + " are");
    TTextWriter out(OutFile);
    for (int32_t t = 0; t < NTF; ++t) {
        for (int32_t e = 0; e < NE; ++e) out.PutFixed(M.Items[t][e]);
        out.EndLine();
        LetEventsRun(Progress);
    }
    out.Commit();
    FreeMatrix(M);
}

std::string BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                                 int32_t FramesFlag, int32_t FirstBL, int32_t LastBL, TProgress* Progress) {
    return BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Subtract, Progress);
}

std::string BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                               int32_t FramesFlag, int32_t FirstBL, int32_t LastBL, TProgress* Progress) {
    return BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Divide, Progress);
}

std::string TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf,
                                 bool DivTimeAve, bool DivCrtxAve, bool DivTimeCrtxAve, TProgress* Progress) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frames64 = FramesInFile(in, VoxelCount);
    if (frames64 < 1 || frames64 > INT32_MAX) throw StmxError("Can't read " + InFile);
    const int32_t frames = static_cast<int32_t>(frames64);
    const bool timeAverage = DivTimeAve || DivTimeCrtxAve, cortexAverage = DivCrtxAve || DivTimeCrtxAve;
    const int32_t blockFrames = BlockFramesOf(VoxelCount);
    std::vector<float> block;
    // The refusals after a value that is not a number, in the order of the
    // steps of the whole-file transformation.
    enum : int { LogRank, TimeZeroRank, CortexZeroRank, BeyondSingleRank };
    TFirstRefusal refusal;
    // A block on all cores, each thread a range of voxels: the logarithms in
    // place (log), the first value <= 0 (frame-major order) noted, and each
    // voxel's values added to its sum frame after frame (sums, when given).
    // Each value and sum is the same whichever thread takes it.
    auto transformBlock = [&](int32_t first, int32_t rows, bool log, long double* sums) {
        const int64_t none = static_cast<int64_t>(rows) * VoxelCount;
        std::atomic<int64_t> firstBad{none};
        ParallelRanges(VoxelCount, 256, [&](int64_t v0, int64_t v1) {
            int64_t bad = none;
            for (int32_t r = 0; r < rows; ++r) {
                float* frame = block.data() + static_cast<size_t>(r) * VoxelCount;
                for (int64_t v = v0; v < v1; ++v) {
                    if (log) {
                        const float x = frame[v];
                        if (!(x > 0))
                            bad = std::min(bad, static_cast<int64_t>(r) * VoxelCount + v);
                        else
                            frame[v] = LogAsExtended(x);
                    }
                    if (sums) sums[v] += frame[v];
                }
            }
            LowerTo(firstBad, bad);
        });
        const int64_t bad = firstBad.load();
        if (bad == none) return;
        const int64_t at = static_cast<int64_t>(first) * VoxelCount + bad;
        if (refusal.Before(LogRank, at))
            refusal.Note(LogRank, at,
                         "Can't take the logarithm of a value <= 0 in " +
                             At(InFile, static_cast<int32_t>(at / VoxelCount) + 1,
                                static_cast<int32_t>(at % VoxelCount) + 1));
    };

    // The time average of each voxel needs a pass over all frames first.
    std::vector<float> timeAve;
    if (timeAverage) {
        std::vector<long double> sums(VoxelCount, 0.0L);
        for (int32_t f = 0; f < frames;) {
            const int32_t rows = std::min(blockFrames, frames - f);
            ReadCheckedFrames(in, block, rows, VoxelCount, f, InFile);
            transformBlock(f, rows, LogTransf, sums.data());
            f += rows;
            LetEventsRun(Progress);
        }
        if (refusal.Any()) refusal.Throw();
        timeAve.resize(VoxelCount);
        for (int32_t v = 0; v < VoxelCount; ++v) {
            const float a = static_cast<float>(sums[static_cast<size_t>(v)] / frames);
            if (!LogTransf && a == 0) throw StmxError(ZeroAverageMessage(InFile, 1, v + 1));
            timeAve[static_cast<size_t>(v)] = a;
        }
        in.Seek(0);
    }

    TBinaryWriter out(OutFile);
    for (int32_t f = 0; f < frames;) {
        const int32_t rows = std::min(blockFrames, frames - f);
        const size_t values = static_cast<size_t>(rows) * VoxelCount;
        // A second pass meets no value the first did not check.
        ReadCheckedFrames(in, block, rows, VoxelCount, f, InFile);
        if (LogTransf) transformBlock(f, rows, true, nullptr);
        const int32_t first = f;
        f += rows;
        LetEventsRun(Progress);
        // After a refusal only a value that is not a number or a logarithm
        // (looked for above) can come before it, but after the results'
        // refusal a zero cortex average can.
        if (refusal.Any() && refusal.Rank != BeyondSingleRank) continue;
        // The frames of the block on all cores, each on its own; the first
        // frame of a zero cortex average is noted.
        std::atomic<int64_t> firstZero{rows};
        std::atomic<bool> allFinite{true};
        ParallelRanges(rows, 4, [&](int64_t r0, int64_t r1) {
            for (int64_t r = r0; r < r1; ++r) {
                float* frame = block.data() + static_cast<size_t>(r) * VoxelCount;
                switch (FinishSpecialFrame(frame, timeAve.data(), LogTransf, timeAverage, cortexAverage)) {
                    case TFrameOutcome::ZeroCortexAverage:
                        LowerTo(firstZero, r);
                        break;
                    case TFrameOutcome::NotFinite:
                        allFinite = false;
                        break;
                    case TFrameOutcome::Done:
                        break;
                }
            }
        });
        if (const int64_t r = firstZero.load(); r < rows)
            refusal.Note(CortexZeroRank, first + r, ZeroAverageMessage(InFile, static_cast<int32_t>(first + r) + 1, 1));
        if (refusal.Any()) continue;
        if (!allFinite.load()) {
            refusal.Note(BeyondSingleRank, 0,
                         "The transformed images of " + InFile +
                             " are beyond the single-precision range: nothing written");
            continue;
        }
        out.WriteFloats(block.data(), values);
    }
    if (refusal.Any()) refusal.Throw();
    out.Commit();
    return PartialFrameNotice(InFile, in.Size(), StmxFrameBytes);
}

namespace {

// The frames whose numbers the text import reads (and writes) on a worker
// in one piece of work between the job's events.
constexpr int64_t kFramesPerPiece = 8;

}  // namespace

std::string ImportStmxText(TProgress& Progress, const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    // One pass: whole frames are written as they are read, the output made
    // at the first one. As a count of the numbers before the reading, every
    // token must be a number; one beyond the single-precision range fails
    // only within the whole frames (the values after them are ignored).
    TNumberTextReader in(InFile);
    std::unique_ptr<TBinaryWriter> out;
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    size_t filled = 0;
    int64_t count = 0;
    int64_t beyondAt = -1;  // the first number beyond the single-precision range
    std::string beyond;
    bool frameDue = false;  // a whole frame waits for the output to be made
    bool ended = false;
    // The text is read and the frames written on a worker beside the job's
    // events (both wait for the disk), the numbers of a few frames at a
    // time; the output is made on the job's thread, whose result set it
    // joins.
    const auto piece = [&] {
        if (frameDue) {
            out->WriteFloats(frame.data(), frame.size());
            filled = 0;
            frameDue = false;
        }
        std::string_view token;
        for (int64_t k = 0; k < kFramesPerPiece * VoxelCount; ++k) {
            if (!in.NextToken(token)) {
                ended = true;
                return;
            }
            float x = 0;
            if (!ParseNumber(token, x)) {
                double d;
                if (!ParseNumber(token, d))
                    throw StmxError("Not a number in " + InFile + ": " + std::string(token.substr(0, 40)));
                if (beyondAt < 0) {
                    beyondAt = count;
                    beyond = std::string(token.substr(0, 40));
                }
            }
            ++count;
            if (beyondAt >= 0) continue;  // nothing more is written
            frame[filled++] = x;
            if (filled == frame.size()) {
                if (!out) {
                    frameDue = true;
                    return;
                }
                LetScopeEventsRun();
                out->WriteFloats(frame.data(), frame.size());
                filled = 0;
            }
        }
    };
    while (!ended) {
        BesideEvents(Progress, piece);
        if (frameDue) out = std::make_unique<TBinaryWriter>(OutFile);
    }
    const int64_t frames = count / VoxelCount;
    if (frames < 1) throw StmxError("Too few numbers in " + InFile);
    if (beyondAt >= 0 && beyondAt < frames * VoxelCount) throw StmxError("Not a number in " + InFile + ": " + beyond);
    out->CommitDespiteStop();
    return IgnoredTailNotice(InFile, count % VoxelCount, "value",
                             "a whole frame of " + std::to_string(VoxelCount) + " values");
}

std::string ExportStmxText(TProgress& Progress, const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1) throw StmxError("Can't read " + InFile);
    // A line per frame, 64 frames at a time, made on all cores. The image is
    // read and the text written on workers beside the job's events (both
    // wait for the disk, seconds at times when it is busy): the frames of a
    // batch are read while the lines of the batch before are written.
    constexpr int64_t batch = 64;
    const size_t batchValues = static_cast<size_t>(std::min(batch, frames)) * VoxelCount;
    // Not cleared: their pages are made as the frames are read into them.
    std::unique_ptr<float[]> reading(new float[batchValues]), made(new float[batchValues]);
    const auto read = [&](float* values, int64_t first) {
        const int64_t n = std::min(batch, frames - first);
        for (int64_t i = 0; i < n; ++i) {
            LetScopeEventsRun();
            in.ReadFloats(values + static_cast<size_t>(i) * VoxelCount, VoxelCount);
        }
    };
    TTextWriter out(OutFile);
    std::vector<std::string> lines;
    BesideEvents(Progress, [&] { read(reading.get(), 0); });
    for (int64_t first = 0; first < frames; first += batch) {
        const int64_t n = std::min(batch, frames - first), next = first + batch;
        std::swap(reading, made);
        const float* values = made.get();
        MakeLinesOnAllCores(
            Progress, lines, n,
            [&](int64_t i, std::string& line) {
                return AppendFiniteFields(line, values + static_cast<size_t>(i) * VoxelCount, VoxelCount);
            },
            InFile);
        std::function<void()> readNext;
        if (next < frames) readNext = [&] { read(reading.get(), next); };
        BesideEvents(Progress, [&] { PutLines(out, lines, n); }, readNext);
    }
    out.CommitDespiteStop();
    return PartialFrameNotice(InFile, in.Size(), static_cast<int64_t>(VoxelCount) * 4);
}

namespace {

// The transposed export writes its work file and reads it back in pieces
// of at most this many bytes (at least a voxel's values of a frame in a
// write).
int64_t WorkPieceBytes() { return std::clamp<int64_t>(TransposeBudgetBytes / 64, 4, int64_t(1) << 20); }

// The transposed export's blocks of voxels laid out in its work file, the
// first block last: the block of the n voxels from v0 (0-based) ends where
// the blocks of the voxels before v0 begin, so that the file is cut short
// after each block is read back. Its values go frame after frame (n per
// frame), as the block's lines are made from them.
struct TVoxelBlockLayout {
    int64_t Frames;
    int32_t PerBlock;
    int32_t VoxelsFrom(int32_t v0) const { return std::min(PerBlock, VoxelCount - v0); }
    int64_t Offset(int32_t v0, int64_t frame) const {
        const int32_t n = VoxelsFrom(v0);
        return (static_cast<int64_t>(VoxelCount - v0 - n) * Frames + frame * n) * 4;
    }
};

// Reads the input once, a stretch of frames at a time (half the budget), and
// writes each block's part of the stretch to the work file, on a worker
// beside the job's events: the reading and the writing wait for the disk,
// seconds at times when it is busy.
void WriteVoxelBlocks(TProgress& progress, TBinaryInput& in, TScratchFile& work, const TVoxelBlockLayout& layout) {
    const int64_t frames = layout.Frames;
    const int64_t stretch = std::clamp<int64_t>(TransposeBudgetBytes / 2 / (int64_t(VoxelCount) * 4), 1, frames);
    // Not cleared: its pages are made as the frames are read into them.
    const std::unique_ptr<float[]> chunk(new float[static_cast<size_t>(stretch) * VoxelCount]);
    std::vector<float> rows;  // a block's values of a few frames, one write
    for (int64_t f0 = 0; f0 < frames; f0 += stretch) {
        const int64_t m = std::min(stretch, frames - f0);
        progress.LetEventsRun();
        BesideEvents(progress, [&] {
            in.ReadFloats(chunk.get(), static_cast<size_t>(m) * VoxelCount);
            for (int32_t v0 = 0; v0 < VoxelCount; v0 += layout.PerBlock) {
                const int32_t n = layout.VoxelsFrom(v0);
                const int64_t perWrite = std::clamp<int64_t>(WorkPieceBytes() / (int64_t(n) * 4), 1, m);
                if (rows.size() < static_cast<size_t>(perWrite * n)) rows.resize(static_cast<size_t>(perWrite * n));
                for (int64_t r0 = 0; r0 < m; r0 += perWrite) {
                    const int64_t k = std::min(perWrite, m - r0);
                    for (int64_t r = 0; r < k; ++r)
                        std::memcpy(rows.data() + static_cast<size_t>(r * n),
                                    chunk.get() + static_cast<size_t>(r0 + r) * VoxelCount + v0,
                                    static_cast<size_t>(n) * 4);
                    work.WriteAt(rows.data(), static_cast<size_t>(k * n) * 4, layout.Offset(v0, f0 + r0));
                }
            }
        });
    }
}

// Cuts the work file at `at` (when not negative): the blocks after it, read
// back already, are dropped from memory without being written and their
// room on the disk is given back. A file that cannot be cut stays whole
// until it is removed.
void CutWorkFile(const TScratchFile& work, int64_t at) {
    if (at >= 0 && ::ftruncate(work.Descriptor(), at) != 0) return;
}

// Reads the block from v0 back from the work file, in pieces on all cores,
// and cuts the file at cutAt (where the block read before it begins) beside
// them, the job's events running meanwhile.
void ReadVoxelBlock(TProgress& progress, const TScratchFile& work, const TVoxelBlockLayout& layout, int32_t v0,
                    float* block, int64_t cutAt) {
    const int64_t offset = layout.Offset(v0, 0);
    const int64_t bytes = int64_t(layout.VoxelsFrom(v0)) * layout.Frames * 4;
    const int64_t piece = WorkPieceBytes();
    const int64_t pieces = (bytes + piece - 1) / piece;
    progress.LetEventsRun();
    const TEventsScope events(progress);
    // Items 0..pieces-1 are the pieces, item `pieces` the cut.
    ParallelRanges(pieces + 1, 1, [&](int64_t p0, int64_t p1) {
        for (int64_t p = p0; p < p1; ++p) {
            if (p == pieces) {
                CutWorkFile(work, cutAt);
                continue;
            }
            const int64_t at = p * piece;
            work.ReadAt(reinterpret_cast<char*>(block) + at, static_cast<size_t>(std::min(piece, bytes - at)),
                        offset + at);
        }
    });
}

// Takes the work file's room on the disk at once, so that a disk too small
// for it fails before the input is read. File systems that cannot reserve
// room get it as the file is written.
void ReserveWorkFile(TScratchFile& work, int64_t bytes) { work.Reserve(bytes); }

}  // namespace

std::string ExportStmxTextTransposed(TProgress& Progress, const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + InFile);
    // A block of voxels at a time: the block's values of every frame, then
    // its lines made on all cores, a few at a time; the memory does not grow
    // with the file beyond the text of a few voxels' lines.
    const TVoxelBlockLayout layout{
        frames, static_cast<int32_t>(std::clamp<int64_t>(TransposeBudgetBytes / (frames * 4), 1, VoxelCount))};
    const int64_t linesAtOnce = std::clamp<int64_t>(TransposeBudgetBytes / (frames * 16), 1, 32);
    TTextWriter out(OutFile);
    // Several blocks come from a work file beside the output, which the one
    // reading of the input fills with them; a single block is the input.
    std::optional<TScratchFile> work;
    if (layout.PerBlock < VoxelCount) {
        work.emplace(OutFile);
        BesideEvents(Progress, [&] { ReserveWorkFile(*work, frames * VoxelCount * 4); });
        // Read back in pieces of its blocks, nothing ahead of them: what the
        // system reads ahead may be dropped again, when memory is short,
        // before it is read.
        ::posix_fadvise(work->Descriptor(), 0, 0, POSIX_FADV_RANDOM);
        WriteVoxelBlocks(Progress, in, *work, layout);
    }
    // Not cleared: its pages (tens of megabytes, slow to make on a busy
    // machine) are made as the first block is read into them, between the
    // job's events.
    const std::unique_ptr<float[]> block(new float[static_cast<size_t>(layout.PerBlock) * static_cast<size_t>(frames)]);
    std::vector<std::string> lines;  // of every block
    for (int32_t v0 = 0; v0 < VoxelCount; v0 += layout.PerBlock) {
        const int32_t n = layout.VoxelsFrom(v0);
        if (work) {
            const int64_t cutAt = v0 > 0 ? layout.Offset(v0 - layout.PerBlock, 0) : -1;
            ReadVoxelBlock(Progress, *work, layout, v0, block.get(), cutAt);
        } else {
            BesideEvents(Progress, [&] {
                for (int64_t f = 0; f < frames; ++f) {
                    LetScopeEventsRun();
                    in.ReadFloats(block.get() + static_cast<size_t>(f) * VoxelCount, VoxelCount);
                }
            });
        }
        WriteLinesOnAllCores(
            out, Progress, n, linesAtOnce,
            [&](int64_t v, std::string& line) { return AppendFiniteFields(line, block.get() + v, frames, n); },
            InFile, lines, TLineWriting::BesideEvents);
    }
    if (work) BesideEvents(Progress, [&] { CutWorkFile(*work, 0); });  // the last block
    work.reset();
    out.CommitDespiteStop();
    return PartialFrameNotice(InFile, in.Size(), int64_t(VoxelCount) * 4);
}

namespace {

// The progress of a reader on a worker beside the job's events
// (BesideEvents): its event runs are the scope's, which run the job's
// events where the job's thread reads itself (on one thread) and do nothing
// on a worker, where the job's progress must not be used.
class TScopeEventsProgress : public TProgress {
public:
    void StartProgress(int, int, bool, bool, bool) override {}
    void StepProgress() override {}
    void EndProgress() override {}
    bool Stopped() const override { return false; }
    void SetCaption(const std::string&) override {}
    void LetEventsRun() override { LetScopeEventsRun(); }
};

// The values of an EEG/ERP file that the filter job reads on a worker in one
// piece of work between the job's events (a few megabytes of text).
constexpr int64_t kEegValuesPerPiece = int64_t(1) << 18;
// The lines of time frames the filter job makes at a time.
constexpr int64_t kEegLinesAtOnce = 1024;

}  // namespace

TFilterJobMemory FilterJobMemory(int32_t NE, int32_t NKeep, int32_t NTF, bool DoFilter, bool DoResample, int32_t NewNTF,
                                 long double Room) {
    // The kept values (and a row pointer per time frame); the resampled ones
    // with the spline's knots and each of its workers' channel, or the
    // filter's twiddles and each worker's two vectors; the reading's pieces
    // (a frame, the text reader's block); the lines of text made on all
    // cores and the output's buffers; each worker's own stack and heap. The
    // workers are as many as fit beside the rest.
    const auto matrixBytes = [NKeep](int32_t rows) { return (4.0L * NKeep + sizeof(float*)) * rows; };
    const long double linesBytes = kEegLinesAtOnce * (EegLineBytes(NKeep) + sizeof(std::string)) +
                                   static_cast<long double>(TextWriterBufferBytes);
    const long double readingBytes = 4.0L * NE + static_cast<long double>(TextReaderBlockBytes);
    TFilterJobMemory m;
    m.Bytes = matrixBytes(NTF) + linesBytes + readingBytes;
    if (DoResample) {
        m.Bytes += matrixBytes(NewNTF) + ResampleSharedBytes(NTF);
        m.Workers = ResampleWorkers(NTF, NKeep, Room - m.Bytes);
        m.Bytes += m.Workers * (ResampleWorkerBytes(NTF) + ThreadOwnBytes);
    } else if (DoFilter) {
        m.Bytes += FilterSharedBytes(NTF);
        m.Workers = FilterWorkers(NTF, NKeep, Room - m.Bytes);
        m.Bytes += m.Workers * (FilterWorkerBytes(NTF) + ThreadOwnBytes);
    }
    return m;
}

std::string FilterResampleEeg(TProgress& Progress, const std::string& InFile, const std::string& OutFile, int32_t NE,
                              float SamplingRate, float Low, float High, const std::vector<bool>& Exclude,
                              bool DoFilter, float NewSamplingRate, int32_t NewNTF, bool DoResample) {
    if (NE < 1 || Exclude.size() != static_cast<size_t>(NE)) throw DimensionError("FilterResampleEeg");
    RefuseOutputOverInputs(OutFile, {InFile});
    // The page's settings, checked before the file is read.
    if (DoResample) {
        if (NewNTF < 1)
            throw StmxError("Can't resample " + InFile + " to " + std::to_string(NewNTF) +
                            " time frames: at least 1 is needed");
        if (!(SamplingRate > 0) || !(NewSamplingRate > 0) || !std::isfinite(SamplingRate) ||
            !std::isfinite(NewSamplingRate))
            throw StmxError("Can't resample " + InFile + ": the sampling rates must be positive numbers");
    } else if (DoFilter && (!(SamplingRate > 0) || !std::isfinite(SamplingRate))) {
        throw StmxError("Can't filter " + InFile + ": the sampling rate must be a positive number");
    }
    int32_t nKeep = 0;
    for (bool x : Exclude)
        if (!x) ++nKeep;
    if (nKeep == 0) throw StmxError("No electrodes left in " + InFile);
    // The text is counted, then read, on a worker beside the job's events
    // (both wait for the disk, seconds at times when it is busy): the count
    // in one piece, the reading a few megabytes at a time.
    TScopeEventsProgress scopeEvents;
    int64_t values = 0;
    BesideEvents(Progress, [&] { values = CountEegValues(InFile, NE, &scopeEvents); });
    const int64_t ntf64 = values / NE;
    if (ntf64 < 1) throw StmxError("Too few numbers in " + InFile);
    if (ntf64 > INT32_MAX) throw StmxError("Can't read " + InFile);
    const int32_t ntf = static_cast<int32_t>(ntf64);
    // The job's peak, checked before anything is read, with the cores it
    // takes.
    const TFilterJobMemory memory = FilterJobMemory(NE, nKeep, ntf, DoFilter, DoResample, NewNTF,
                                                    static_cast<long double>(AllowedMemoryBytes()));
    CheckFitsInMemory(memory.Bytes, (DoResample ? "Resampling " : "Filtering ") + InFile + " would");
    const int workers = memory.Workers;

    TMatrix data;
    AllocMatrix(ntf, nKeep, data);
    {
        std::optional<TEegValueReader> in;  // opened on the worker too
        std::vector<float> frame(static_cast<size_t>(NE));
        const int32_t framesPerPiece = static_cast<int32_t>(std::max<int64_t>(1, kEegValuesPerPiece / NE));
        for (int32_t t0 = 0; t0 < ntf; t0 += framesPerPiece) {
            BesideEvents(Progress, [&] {
                if (!in) in.emplace(InFile, &scopeEvents);
                for (int32_t t = t0; t < std::min(ntf, t0 + framesPerPiece); ++t) {
                    in->ReadValues(frame.data(), NE);
                    int32_t c = 0;
                    for (int32_t e = 0; e < NE; ++e)
                        if (!Exclude[static_cast<size_t>(e)]) data.Items[t][c++] = frame[static_cast<size_t>(e)];
                }
            });
        }
    }

    // The last piece may have ended a wait's interval after the events last
    // ran: they run again before the values are worked on.
    Progress.LetEventsRun();

    TMatrix resampled;
    const TMatrix* result = &data;
    if (DoResample) {
        AllocMatrix(NewNTF, nKeep, resampled);
        ResampleSignals(ntf, NewNTF, nKeep, SamplingRate, NewSamplingRate, data, resampled, &Progress, workers);
        result = &resampled;
    } else if (DoFilter) {
        float fs = SamplingRate, lo = Low, hi = High;
        FilterEegMatrix(data, data.Cols, fs, lo, hi, &Progress, workers);
    }
    // Transforms and splines of finite values near the single-precision
    // limit overflow.
    CheckFiniteResults(*result, std::string(DoResample ? "The resampled" : DoFilter ? "The filtered" : "The") +
                                    " values of " + InFile + " are");
    // The values are finite: every line is made. The text is written on a
    // worker beside the job's events, a batch of lines at a time.
    TTextWriter out(OutFile);
    std::vector<std::string> lines;
    WriteLinesOnAllCores(
        out, Progress, result->Rows, kEegLinesAtOnce,
        [&](int64_t t, std::string& line) { return AppendFiniteFields(line, result->Items[t], result->Cols); }, InFile,
        lines, TLineWriting::BesideEvents);
    out.EndLine();
    out.CommitDespiteStop();
    return PartialEegFrameNotice(InFile, NE, values);
}

namespace {

constexpr int64_t OldCrsHeaderBytes = 57;

// The rows of rowBytes of the input that the cross-spectra conversions read
// and write in one piece of work between the job's events: about a megabyte.
int64_t RowsPerPiece(int64_t rowBytes) { return std::max<int64_t>(1, (int64_t(1) << 20) / rowBytes); }

int32_t LittleInt32(const unsigned char* p) {
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

double LittleDouble(const unsigned char* p) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

}  // namespace

void ConvertOldCrs(TProgress& Progress, const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    const int64_t size = FileSizeOf(InFile);
    if (size < 0) throw StmxError("Can't open " + InFile);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(InFile.c_str(), "rb"), &std::fclose);
    if (!f) throw StmxError("Can't open " + InFile);
    unsigned char h[OldCrsHeaderBytes];
    const std::string bad = "Wrong header in old cross-spectra file " + InFile;
    if (std::fread(h, 1, sizeof h, f.get()) != sizeof h) throw StmxError(bad);
    const int32_t numFiles = LittleInt32(h + 0);
    const int32_t ne = LittleInt32(h + 4);
    const int32_t ntf = LittleInt32(h + 8);
    const int32_t nm = LittleInt32(h + 20);
    const double sr = LittleDouble(h + 24), f1 = LittleDouble(h + 32), f2 = LittleDouble(h + 40),
                 fr = LittleDouble(h + 48);
    const bool isBands = h[56] != 0;
    if (numFiles < 1 || ne < 1 || ntf < 1 || nm < 1) throw StmxError(bad);
    for (double x : {sr, f1, f2, fr})
        if (!std::isfinite(static_cast<float>(x))) throw StmxError(bad);
    const long double need = OldCrsHeaderBytes + 8.0L * ne * ne * nm;
    if (static_cast<long double>(size) != need) throw StmxError("Wrong size of old cross-spectra file " + InFile);
    const int32_t bandType = !isBands ? DiscreteFreqs : (nm == 8 ? Classical1 : Classical2);

    TBinaryWriter out(OutFile);
    WriteCrssHeaderAll(out, numFiles, ne, ntf, ntf, nm, bandType, static_cast<float>(sr), static_cast<float>(f1),
                       static_cast<float>(f2), static_cast<float>(fr));
    std::vector<unsigned char> row(static_cast<size_t>(ne) * 8);
    std::vector<float> values(static_cast<size_t>(ne));
    // The rows are read and written on a worker beside the job's events,
    // about a megabyte of the input at a time.
    const int64_t rows = static_cast<int64_t>(nm) * ne, rowsPerPiece = RowsPerPiece(int64_t(ne) * 8);
    for (int64_t r0 = 0; r0 < rows; r0 += rowsPerPiece) {
        BesideEvents(Progress, [&] {
            for (int64_t r = r0; r < std::min(rows, r0 + rowsPerPiece); ++r) {
                LetScopeEventsRun();
                if (std::fread(row.data(), 1, row.size(), f.get()) != row.size())
                    throw StmxError("Can't read " + InFile);
                for (int32_t j = 0; j < ne; ++j) {
                    const double x = LittleDouble(row.data() + 8 * j);
                    values[static_cast<size_t>(j)] = static_cast<float>(x);
                    if (!std::isfinite(values[static_cast<size_t>(j)]))
                        throw StmxError((std::isfinite(x) ? "A value beyond the single-precision range in matrix "
                                                          : "A value that is not a number in matrix ") +
                                        std::to_string(r / ne + 1) + " of " + InFile);
                }
                out.WriteFloats(values.data(), values.size());
            }
        });
    }
    out.CommitDespiteStop();
}

void ExportCrssText(TProgress& Progress, const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bt;
    float sr, f1, f2, fr;
    ReadCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bt, sr, f1, f2, fr);
    if (ne < 1 || nm < 1 || in.Size() != CrssFileSize(ne, nm))
        throw StmxError("Wrong size of cross-spectra file " + InFile);
    TTextWriter out(OutFile);
    WriteCrssTextHeader(out, OutFile, numFiles, ne, ntf, ntf2, nm, bt, sr, f1, f2, fr);
    std::vector<float> row(static_cast<size_t>(ne));
    // Per matrix an empty line and its rows, read and written on a worker
    // beside the job's events, about a megabyte of the input at a time.
    const int64_t rows = static_cast<int64_t>(nm) * ne, rowsPerPiece = RowsPerPiece(int64_t(ne) * 4);
    for (int64_t r0 = 0; r0 < rows; r0 += rowsPerPiece) {
        BesideEvents(Progress, [&] {
            for (int64_t r = r0; r < std::min(rows, r0 + rowsPerPiece); ++r) {
                LetScopeEventsRun();
                if (r % ne == 0) out.EndLine();
                in.ReadFloats(row.data(), row.size());
                for (float x : row) PutFiniteSci(out, x, InFile);
                out.EndLine();
            }
        });
    }
    out.CommitDespiteStop();
}

void WriteCrssTextHeader(TTextWriter& Out, const std::string& TextName, int32_t NumFiles, int32_t NE, int32_t NTF,
                         int32_t NTF2, int32_t NumMatrices, int32_t BandType, float SamplingRate, float Freq1,
                         float Freq2, float FreqRes) {
    Out.PutInt(NewTextFormatCode).Line(" = Ignore first line (new format code)");
    Out.Put("File name: ").Line(TextName);
    Out.PutInt(1).Line(" = Number of time frames in Time X Frequency decomposition");
    Out.PutInt(NumFiles).Line(" = Number of EEG files");
    Out.PutInt(NE).Line(" = Number Electrodes");
    Out.PutInt(NTF).Line(" = Number of time frames in EEG files");
    Out.PutInt(NTF2).Line(" = Number of time frames in EEG files power of 2");
    Out.PutInt(NumMatrices).Line(" = Number of matrices");
    Out.PutInt(BandType).Line(
        " = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)");
    Out.Put(SciText15(SamplingRate)).Line(" = Sampling rate Hz");
    Out.Put(SciText15(Freq1)).Line(" = Freq1 Hz");
    Out.Put(SciText15(Freq2)).Line(" = Freq2 Hz");
    Out.Put(SciText15(FreqRes)).Line(" = Frequency resolution Hz");
}
