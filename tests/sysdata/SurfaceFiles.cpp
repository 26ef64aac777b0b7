/*
 * Reads a viewer mesh or shading file strictly and reports the first layout fault as text instead
 * of throwing. ReadMeshFile splits the raw bytes on LF, strips one CR per line and clears CrLf
 * when a line lacks it, then checks the "N M" count line, the exact line total and each vertex and
 * face line in turn. Any fault puts the file name and reason in Error and empties Mesh.
 * ReadShadingFile takes every number in the file and keeps the values only when the first is a
 * whole count matching the rest.
 */
#include "SurfaceFiles.h"

#include "TestFiles.h"
#include "TextInput.h"
#include "TextNum.h"

TMeshFile ReadMeshFile(const std::string& fileName) {
    TMeshFile f;
    const std::string raw = ReadWholeFile(fileName);
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop stops at the end of the data, so a final LF adds no empty line: "a\r\nb\r\n" gives
    // two lines, while a trailing blank line gives a third, empty one.
    while (start < raw.size()) {
        size_t end = raw.find('\n', start);
        if (end == std::string::npos) {
            f.CrLf = false;
            end = raw.size();
        }
        std::string line = raw.substr(start, end - start);
        // An empty line has no CR to drop, so it too clears CrLf.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        else f.CrLf = false;
        lines.push_back(line);
        start = end + 1;
    }
    // Returns a copy of f; vertices already read are discarded.
    auto fail = [&](const std::string& why) {
        f.Error = fileName + ": " + why;
        f.Mesh = {};
        return f;
    };
    if (lines.size() < 2) return fail("no count line");
    const auto counts = SplitBlanks(lines[1]);
    int64_t n = 0, m = 0;
    if (counts.size() != 2 || !ParseInteger(counts[0], n) || !ParseInteger(counts[1], m) || n < 0 || m < 0)
        return fail("line 2 is not \"N M\" alone");
    // Exact: for N = 3 and M = 1 the file must hold six lines, no more and no fewer.
    if (lines.size() != size_t(2 + n + m)) return fail("line count is not 2 + N + M");
    for (int64_t i = 0; i < n; ++i) {
        const auto t = SplitBlanks(lines[2 + i]);
        TVec3 p;
        if (t.size() != 3 || !ParseNumber(t[0], p.x) || !ParseNumber(t[1], p.y) || !ParseNumber(t[2], p.z))
            return fail("vertex line " + std::to_string(i + 3));
        f.Mesh.V.push_back(p);
    }
    for (int64_t i = 0; i < m; ++i) {
        const auto t = SplitBlanks(lines[2 + n + i]);
        std::array<int, 3> face{};
        // The loop runs only for exactly three fields; the check below rejects other counts with
        // the same message. Line numbers are 1-based: title 1, counts 2, vertices 3 to N + 2.
        for (int k = 0; k < 3 && t.size() == 3; ++k) {
            int64_t v = -1;
            // Indices are 0-based, so N vertices allow 0 to N − 1.
            if (!ParseInteger(t[k], v) || v < 0 || v >= n) return fail("face line " + std::to_string(n + i + 3));
            face[k] = static_cast<int>(v);
        }
        if (t.size() != 3) return fail("face line " + std::to_string(n + i + 3));
        f.Mesh.F.push_back(face);
    }
    return f;
}

std::vector<double> ReadShadingFile(const std::string& fileName, std::string& error) {
    error.clear();
    std::vector<double> all;
    try {
        all = ReadAllNumbers(fileName);
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
    // The first number must be a whole, non-negative count equal to the number of values after it:
    // "3 1 2 3" passes, "3 1 2" and "2.5 1 2" fail.
    if (all.empty() || all[0] != static_cast<int64_t>(all[0]) || all[0] < 0 || all.size() != size_t(all[0]) + 1) {
        error = fileName + ": not a count and as many values";
        return {};
    }
    return std::vector<double>(all.begin() + 1, all.end());
}
