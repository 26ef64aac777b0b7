// The plain source-image text export (a line per frame) as it was before its
// reading and writing went to a worker: the frames read and the text written
// on the job's thread, the job's events run between the frames and every
// 128 kB of text; the lines made on all cores, 64 frames at a time, as now.
#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "uTmxParallel.h"

std::string OldEngine::ExportStmxTextOnJobThread(TProgress& Progress, const std::string& InFile,
                                                 const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frames = in.Size() / (int64_t(VoxelCount) * 4);
    if (frames < 1) throw StmxError("Can't read " + InFile);
    constexpr int64_t batch = 64;
    constexpr size_t textPerEventRun = size_t(128) << 10;
    std::vector<float> values(static_cast<size_t>(std::min(batch, frames)) * VoxelCount);
    std::vector<std::string> lines(static_cast<size_t>(std::min(batch, frames)));
    TTextWriter out(OutFile);
    const TEventsScope events(Progress);
    for (int64_t first = 0; first < frames; first += batch) {
        const int64_t n = std::min(batch, frames - first);
        for (int64_t i = 0; i < n; ++i) {
            Progress.LetEventsRun();
            in.ReadFloats(values.data() + static_cast<size_t>(i) * VoxelCount, VoxelCount);
        }
        Progress.LetEventsRun();
        std::atomic<bool> finite{true};
        ParallelRanges(n, 1, [&](int64_t i0, int64_t i1) {
            for (int64_t i = i0; i < i1 && finite.load(std::memory_order_relaxed); ++i) {
                std::string& line = lines[static_cast<size_t>(i)];
                line.clear();
                const float* v = values.data() + static_cast<size_t>(i) * VoxelCount;
                for (int32_t k = 0; k < VoxelCount; ++k) {
                    if (!std::isfinite(v[k])) {
                        finite = false;
                        break;
                    }
                    AppendSciField(line, v[k]);
                }
                line += "\r\n";
            }
        });
        if (!finite) throw StmxError("Not a number in " + InFile);
        for (int64_t i = 0; i < n; ++i) {
            const std::string_view line = lines[static_cast<size_t>(i)];
            for (size_t at = 0; at < line.size(); at += textPerEventRun) {
                Progress.LetEventsRun();
                out.Put(line.substr(at, textPerEventRun));
            }
        }
    }
    out.Commit();
    return PartialFrameNotice(InFile, in.Size(), int64_t(VoxelCount) * 4);
}
