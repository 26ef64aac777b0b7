/*
 * Builds the supra-threshold voxel list. CollectMaxMinRows keeps the image values that pass the
 * threshold for the mode, then orders them with a 1-based heap sort whose comparison sets the
 * direction. MaxMinLine turns one row into a comma-separated line in the column order of
 * MaxMinHeader. It converts the MNI coordinates to Talairach and reads area, lobe and structure
 * from the nearest atlas voxel.
 */
#include "uMaxMinRows.h"

#include <cmath>

#include "NumRound.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uSliceVolumes.h"
#include "uStructPM06.h"
#include "uTal2MNI2Tal.h"

const std::string MaxMinHeader =
    " X(MNI), Y(MNI), Z(MNI), X(TAL), Y(TAL), Z(TAL), VoxelValue    , Brodmann area, Lobe, Structure";

namespace {

// One heap sort; `before(a, b)`: a precedes b in the heap order (the root
// is the element placed last).
template <class Before>
void HeapSort(std::vector<TMaxMinRow>& rows, Before before) {
    auto at = [&](int32_t i) -> TMaxMinRow& { return rows[static_cast<size_t>(i - 1)]; };
    // Sift-down of element k: the child that precedes the other is chosen, and t moves down while
    // that child precedes it.
    auto sift = [&](int32_t k, int32_t n) {
        const TMaxMinRow t = at(k);
        int32_t i = 2 * k;
        while (i <= n) {
            if (i < n && before(at(i + 1), at(i))) ++i;
            if (!before(at(i), t)) break;
            at(k) = at(i);
            k = i;
            i = 2 * i;
        }
        at(k) = t;
    };
    int32_t n = static_cast<int32_t>(rows.size());
    // The heap is built from the last parent, n / 2, down to the root.
    for (int32_t k = n / 2; k >= 1; --k) sift(k, n);
    while (n > 1) {
        // The root, which precedes all others, goes to the end; e.g. Descending with values 3, 1,
        // 2 places 1 last, then 2, giving 3, 2, 1.
        std::swap(at(1), at(n));
        --n;
        sift(1, n);
    }
}

std::string RightAligned(const std::string& s, size_t width) {
    // Text longer than width is not cut.
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

int32_t Round(float x) {
    // r starts at 0 and is returned whatever TryRoundToInt32 reports.
    int32_t r = 0;
    TryRoundToInt32(x, r);
    return r;
}

}  // namespace

void SortRowsDescending(std::vector<TMaxMinRow>& rows) {
    HeapSort(rows, [](const TMaxMinRow& a, const TMaxMinRow& b) { return a.Value < b.Value; });
}

void SortRowsAscending(std::vector<TMaxMinRow>& rows) {
    HeapSort(rows, [](const TMaxMinRow& a, const TMaxMinRow& b) { return a.Value > b.Value; });
}

void SortRowsByMagnitude(std::vector<TMaxMinRow>& rows) {
    HeapSort(rows, [](const TMaxMinRow& a, const TMaxMinRow& b) { return std::fabs(a.Value) < std::fabs(b.Value); });
}

std::vector<TMaxMinRow> CollectMaxMinRows(const TVector& Image, const TIntMatrix& VoxelCoords, int32_t NumVoxels,
                                          double Threshold, TMaxMinMode Mode) {
    std::vector<TMaxMinRow> rows;
    const long double t = Threshold;
    // The loop stops at the shortest of NumVoxels, Image.Count and VoxelCoords.Rows.
    for (int32_t v = 1; v <= NumVoxels && v <= Image.Count && v <= VoxelCoords.Rows; ++v) {
        const long double a = Image[v];
        const bool take = Mode == TMaxMinMode::Positive   ? a >= t
                          : Mode == TMaxMinMode::Negative ? a <= -t
                                                          : std::fabs(a) >= t;
        if (take)
            rows.push_back({static_cast<float>(VoxelCoords[v][1]), static_cast<float>(VoxelCoords[v][2]),
                            static_cast<float>(VoxelCoords[v][3]), Image[v]});
    }
    // Both sorts by magnitude, largest first, whatever the sign.
    if (Mode == TMaxMinMode::Positive)
        SortRowsDescending(rows);
    else if (Mode == TMaxMinMode::Negative)
        SortRowsAscending(rows);
    else
        SortRowsByMagnitude(rows);
    return rows;
}

std::string MaxMinLine(const TMaxMinRow& row) {
    const int32_t x = Round(row.X), y = Round(row.Y), z = Round(row.Z);
    int32_t tx, ty, tz;
    MniToTal(x, y, z, tx, ty, tz);
    TAtlasHits hits;
    // Only one hit is requested; hits[1] is the nearest atlas voxel.
    FindNearestAtlasVoxels(1, x, y, z, hits);
    const TAtlasHit& h = hits[1];
    // The area label is "Brodmann area " followed by the number.
    const std::string number = h.BrodmannArea.size() > 14 ? h.BrodmannArea.substr(14) : std::string();
    int64_t area = 0;
    if (!ParseInteger(TrimBlanks(number), area))
        throw StmxError("'" + number + "' is not a valid integer value");
    std::string line;
    // The six coordinates are each right-aligned to 7 characters and followed by a comma.
    for (int32_t n : {x, y, z, tx, ty, tz}) line += RightAligned(std::to_string(n), 7) + ",";
    line += " " + RightAligned(TableValueText(row.Value), 14) + ",";
    line += " " + RightAligned(std::to_string(area), 13) + ",";
    line += " " + h.Lobe + ",";
    line += " " + h.Structure;
    return line;
}
