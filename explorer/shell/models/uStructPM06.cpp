/*
 * Loads the voxel atlas from the system CSV table into the global AtlasTable and answers
 * nearest-label queries against it. LoadAtlasTable parses every line into a local vector first and
 * moves the rows into AtlasTable only after all of them pass. A parse error therefore leaves the
 * table as it was. Both finders go through NearestVoxel, which scans all VoxelCount entries
 * linearly, comparing squared distances from the point with x mirrored to -|x|. It skips rows
 * whose area is "*" and, for the multi-hit search, areas already reported. The finders read
 * whatever AtlasTable holds, so LoadAtlasTable must have filled it first.
 */
#include "uStructPM06.h"

#include <cmath>
#include <limits>
#include <vector>

#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uInitDir01.h"
#include "uROI01.h"

// Indexed 1..VoxelCount; entry 0 is never written or read, and NearestVoxel uses index 0 to mean
// "no voxel".
std::array<TAtlasVoxel, VoxelCount + 1> AtlasTable;

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// Rows marked "*" stay in the table and take part in no search result.
bool IsEligible(const TAtlasVoxel& v) { return v.BrodmannArea != "*"; }

// Squared distance from (x, y, z), summed exactly and rounded to single.
float SquaredDistance(const TAtlasVoxel& v, int32_t x, int32_t y, int32_t z) {
    const long double dx = static_cast<long double>(x) - v.X, dy = static_cast<long double>(y) - v.Y,
                      dz = static_cast<long double>(z) - v.Z;
    return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

// The nearest eligible voxel whose area differs from `taken`; 0 when none.
int32_t NearestVoxel(int32_t x, int32_t y, int32_t z, const std::vector<std::string>& taken) {
    // Mirroring makes x = 30 and x = -30 the same query: both compare the point (-30, y, z)
    // against the table.
    const int32_t mx = -std::abs(x);
    // Any distance below 2^31 replaces this start, so a voxel at a squared distance of 2^31 or
    // more can never be chosen.
    float best = 2147483648.0f;  // 2^31
    int32_t found = 0;
    for (int32_t i = 1; i <= VoxelCount; ++i) {
        const TAtlasVoxel& v = AtlasTable[static_cast<size_t>(i)];
        const float d = SquaredDistance(v, mx, y, z);
        if (!(best > d) || !IsEligible(v)) continue;
        bool repeated = false;
        // Whole label texts are compared; one equal entry in `taken` excludes the voxel.
        for (const std::string& t : taken)
            if (v.BrodmannArea == t) repeated = true;
        if (repeated) continue;
        best = d;
        found = i;
    }
    return found;
}

}  // namespace

void LoadAtlasTable() {
    const std::string path = SysDir + VoxelTableName;
    // The lines are 0-based and the table 1-based, hence `lines[i - 1]` for table row i.
    const std::vector<std::string> lines = ReadVoxelTableLines();
    // Rows are built aside so that a throw on any line leaves AtlasTable untouched.
    std::vector<TAtlasVoxel> rows(static_cast<size_t>(VoxelCount) + 1);
    for (int32_t i = 1; i <= VoxelCount; ++i) {
        const std::string& line = lines[static_cast<size_t>(i - 1)];
        auto bad = [&](const std::string& what) { return VoxelTableFieldError(path, i, what); };
        // Six fields: five commas within the trimmed line.
        const std::string_view trimmed = TrimBlanks(line);
        // Counting commas only checks for at least five; a line with more fields passes, and
        // fields past the sixth are ignored.
        size_t commas = 0;
        for (char c : trimmed) commas += c == ',';
        if (commas < 5) throw bad("fewer than six fields");
        TAtlasVoxel& v = rows[static_cast<size_t>(i)];
        int32_t* xyz[3] = {&v.X, &v.Y, &v.Z};
        for (int c = 1; c <= 3; ++c) {
            int64_t n;
            // Parsed as 64 bits and range-checked before narrowing to int32. A value outside
            // ±100000 gets the same "is not an integer" message as text that does not parse.
            if (!ParseInteger(TrimBlanks(CsvField(c, line)), n) || n < -100000 || n > 100000)
                throw bad("coordinate " + Int(c) + " is not an integer");
            *xyz[c - 1] = static_cast<int32_t>(n);
        }
        // Labels longer than AtlasLabelLength (40) characters are cut; shorter ones are kept
        // whole.
        v.Lobe = CsvField(4, line).substr(0, AtlasLabelLength);
        v.Structure = CsvField(5, line).substr(0, AtlasLabelLength);
        v.BrodmannArea = CsvField(6, line).substr(0, AtlasLabelLength);
    }
    // Reached only when every line parsed, so the swap-in happens all at once.
    for (int32_t i = 1; i <= VoxelCount; ++i) AtlasTable[static_cast<size_t>(i)] = std::move(rows[static_cast<size_t>(i)]);
}

void FindNearestAtlasVoxel(int32_t X, int32_t Y, int32_t Z, float& Dist, std::string& BrodmannArea,
                           std::string& Structure, std::string& Lobe) {
    // An empty exclusion list makes this the plain nearest eligible voxel.
    const int32_t i = NearestVoxel(X, Y, Z, {});
    if (i == 0) {
        Dist = 0;
        BrodmannArea.clear();
        Structure.clear();
        Lobe.clear();
        return;
    }
    const TAtlasVoxel& v = AtlasTable[static_cast<size_t>(i)];
    // Recomputed with the same mirrored x as the search. Example: query (10, 0, 0) against voxel
    // (-7, 4, 0) gives dx = -3 and dy = -4, so 25, and Dist 5.
    Dist = std::sqrt(SquaredDistance(v, -std::abs(X), Y, Z));
    BrodmannArea = v.BrodmannArea;
    Structure = v.Structure;
    Lobe = v.Lobe;
}

void FindNearestAtlasVoxels(int32_t N, int32_t X, int32_t Y, int32_t Z, TAtlasHits& Hits) {
    // N = 0 becomes 1 and N = 15 becomes 10; Hits entries past n are left as they were.
    const int32_t n = N < 1 ? 1 : (N > 10 ? 10 : N);
    std::vector<std::string> taken;
    // Each round excludes the areas already reported, so every candidate set is a subset of the
    // previous one. The distances therefore never decrease from hit to hit.
    for (int32_t k = 1; k <= n; ++k) {
        TAtlasHit& hit = Hits[static_cast<size_t>(k)];
        const int32_t i = NearestVoxel(X, Y, Z, taken);
        // Once no eligible voxel is left, `taken` stops growing, so every later round also finds
        // none and clears its hit.
        if (i == 0) {
            hit = TAtlasHit();
            continue;
        }
        const TAtlasVoxel& v = AtlasTable[static_cast<size_t>(i)];
        hit.Dist = std::sqrt(SquaredDistance(v, -std::abs(X), Y, Z));
        hit.Lobe = v.Lobe;
        hit.Structure = v.Structure;
        hit.BrodmannArea = v.BrodmannArea;
        taken.push_back(v.BrodmannArea);
    }
}
