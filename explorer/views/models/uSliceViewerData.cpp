/*
 * Reads the system voxel list into a count x 3 matrix of MNI coordinates. Before anything is
 * handed back it checks the count against VoxelCount, the number of values, and each coordinate's
 * range. Every failure ends in the same StmxFatalError text naming the file, so a caller cannot
 * tell the causes apart.
 */
#include "uSliceViewerData.h"

#include <string_view>
#include <utility>
#include <vector>

#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "VoxelGrid.h"
#include "uInitDir01.h"

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// The first whitespace-separated token of a line.
std::string_view FirstToken(const std::string& line) {
    std::vector<std::string_view> tokens = SplitBlanks(line);
    // Gives an empty view for a line without tokens, which then fails the integer parse of the
    // count.
    return tokens.empty() ? std::string_view() : TrimBlanks(tokens.front());
}

}  // namespace

int32_t ReadVoxelList(const std::string& FileName, TIntMatrix& VoxelCoords) {
    if (!FileExistsNonEmpty(FileName)) throw StmxFatalError("Can't find system file: " + FileName);
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FileName);
    } catch (const StmxError& e) {
        throw StmxFatalError(e.what());
    }
    auto bad = [&](const std::string& what) {
        // The list is unusable: start-up ends as for a missing list.
        (void)what;
        return StmxFatalError("Can't read system file: " + FileName);
    };
    int64_t count = 0;
    if (lines.empty() || !ParseInteger(FirstToken(lines[0]), count)) throw bad("no voxel count on line 1");
    if (count != VoxelCount) throw bad("it holds " + Int(count) + " voxels; " + Int(VoxelCount) + " required");
    // From line 2 on the numbers follow one another; line breaks are blanks.
    std::vector<std::string_view> tokens;
    // Numbers beyond the 4 x count that are needed are ignored.
    for (size_t i = 1; i < lines.size(); ++i)
        for (std::string_view t : SplitBlanks(lines[i]))
            if (!TrimBlanks(t).empty()) tokens.push_back(TrimBlanks(t));
    if (tokens.size() < static_cast<size_t>(4 * count)) throw bad("too few numbers for " + Int(count) + " voxels");
    // Each voxel's 5 x 5 x 5 block of cells must lie inside the grid.
    constexpr int64_t lo[3] = {-88, -124, -70}, hi[3] = {88, 88, 106};
    TIntMatrix coords;
    AllocIntMatrix(static_cast<int32_t>(count), 3, coords);
    for (int32_t v = 1; v <= count; ++v) {
        for (int c = 1; c <= 3; ++c) {
            int64_t n;
            // Voxel v uses tokens 4(v - 1) to 4(v - 1) + 3; for example, voxel 2 reads x, y and z
            // from tokens 4, 5 and 6 and drops token 7.
            if (!ParseInteger(tokens[static_cast<size_t>(4 * (v - 1) + c - 1)], n))
                throw bad("coordinate " + Int(c) + " of voxel " + Int(v) + " is not an integer");
            if (n < lo[c - 1] || n > hi[c - 1])
                throw bad("voxel " + Int(v) + " lies outside the image grid");
            coords[v][c] = static_cast<int32_t>(n);
        }
        double dropped;
        // The fourth number is only checked to be a number; its value is not kept.
        if (!ParseNumber(tokens[static_cast<size_t>(4 * (v - 1) + 3)], dropped))
            throw bad("number 4 of voxel " + Int(v) + " is not a number");
    }
    // Moved out only after every voxel has passed, so a failure partway leaves the caller's matrix
    // as it was.
    VoxelCoords = std::move(coords);
    return static_cast<int32_t>(count);
}
