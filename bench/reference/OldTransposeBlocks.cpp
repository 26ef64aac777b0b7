// The transposed text export as it was before its work file: the values of
// a block of voxels over every frame (TransposeBudgetBytes) read from the
// input, a stretch of each frame, block after block; the input read once
// per block. Its lines are made and written as the export makes them now.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "OldEngines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Convert.h"
#include "uTmxParallel.h"

namespace {

constexpr size_t kTextPerEventRun = size_t(128) << 10;

// Lines v0..v0+n-1 of the block (frame-major, n values per frame), made on
// all cores a batch at a time and written in order.
void WriteBlockLines(TTextWriter& out, TProgress& progress, const float* block, int32_t n, int64_t frames,
                     int64_t batch, const std::string& inFile) {
    const TEventsScope events(progress);
    std::vector<std::string> lines(static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(batch, n))));
    for (int64_t first = 0; first < n; first += batch) {
        const int64_t count = std::min<int64_t>(batch, n - first);
        std::atomic<bool> finite{true};
        ParallelRanges(count, 1, [&](int64_t i0, int64_t i1) {
            for (int64_t i = i0; i < i1 && finite.load(std::memory_order_relaxed); ++i) {
                std::string& line = lines[static_cast<size_t>(i)];
                line.clear();
                line.reserve(16 * static_cast<size_t>(frames) + 2);
                for (int64_t f = 0; f < frames; ++f) {
                    const float x = block[f * n + first + i];
                    if (!std::isfinite(x)) {
                        finite = false;
                        break;
                    }
                    AppendSciField(line, x);
                }
                line += "\r\n";
            }
        });
        if (!finite) throw StmxError("Not a number in " + inFile);
        for (int64_t i = 0; i < count; ++i) {
            const std::string_view line = lines[static_cast<size_t>(i)];
            for (size_t at = 0; at < line.size(); at += kTextPerEventRun) {
                progress.LetEventsRun();
                out.Put(line.substr(at, kTextPerEventRun));
            }
        }
    }
}

}  // namespace

namespace OldEngine {

std::string ExportStmxTextTransposedByBlocks(TProgress& Progress, const std::string& InFile,
                                             const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frameBytes = static_cast<int64_t>(VoxelCount) * 4;
    const int64_t frames = in.Size() / frameBytes;
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + InFile);
    const int32_t perBlock =
        static_cast<int32_t>(std::clamp<int64_t>(TransposeBudgetBytes / (frames * 4), 1, VoxelCount));
    const int64_t linesAtOnce = std::clamp<int64_t>(TransposeBudgetBytes / (frames * 16), 1, 32);
    const std::unique_ptr<float[]> block(new float[static_cast<size_t>(perBlock) * static_cast<size_t>(frames)]);
    TTextWriter out(OutFile);
    for (int32_t v0 = 0; v0 < VoxelCount; v0 += perBlock) {
        const int32_t n = std::min(perBlock, VoxelCount - v0);
        for (int64_t f = 0; f < frames; ++f) {
            Progress.LetEventsRun();
            in.Seek(f * frameBytes + static_cast<int64_t>(v0) * 4);
            in.ReadFloats(block.get() + static_cast<size_t>(f) * static_cast<size_t>(n), static_cast<size_t>(n));
        }
        WriteBlockLines(out, Progress, block.get(), n, frames, linesAtOnce, InFile);
    }
    out.Commit();
    return PartialFrameNotice(InFile, in.Size(), frameBytes);
}

}  // namespace OldEngine
