/*
 * Parses electrode text files: a count on the first non-blank line, then that many non-blank
 * lines, each starting with three coordinates, with the rest of the line kept as name text.
 * ReadElectrodeLines does the parsing, ElectrodeName trims the kept text, and ReadElectrodesE
 * copies the coordinates into an n x 3 matrix. Every failure goes through Refuse, which throws
 * StmxError naming the file and the reason.
 */
#include "uElectrodeFiles.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"

namespace {

// Blanks, tabs and the other control characters separate numbers.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The next token of Line from Pos on; Pos is left just after it. False at
// the end of the line.
bool NextToken(const std::string& Line, size_t& Pos, std::string_view& Token) {
    while (Pos < Line.size() && IsSeparator(Line[Pos])) ++Pos;
    // Pos is then at the end of the line, so later calls also return false.
    if (Pos >= Line.size()) return false;
    const size_t start = Pos;
    while (Pos < Line.size() && !IsSeparator(Line[Pos])) ++Pos;
    // The view points into Line and is valid only while Line stays unchanged.
    Token = std::string_view(Line).substr(start, Pos - start);
    return true;
}

// An empty line is blank as well.
bool IsBlankLine(const std::string& Line) {
    for (char c : Line)
        if (!IsSeparator(c)) return false;
    return true;
}

[[noreturn]] void Refuse(const std::string& FileName, const std::string& Why) {
    throw StmxError("Can't read electrodes from " + FileName + ": " + Why);
}

}  // namespace

std::vector<TElectrodeLine> ReadElectrodeLines(const std::string& FileName) {
    // The default range requires at least one electrode.
    return ReadElectrodeLines(FileName, 1, INT32_MAX);
}

std::vector<TElectrodeLine> ReadElectrodeLines(const std::string& FileName, int32_t MinCount, int32_t MaxCount) {
    const std::vector<std::string> fileLines = ReadTextLines(FileName);
    size_t next = 0;
    // The next line without its end (LF or CR LF); false at the end of the file.
    auto readLine = [&](std::string& line) {
        if (next >= fileLines.size()) return false;
        line = fileLines[next++];
        return true;
    };
    std::string line;
    // lineNo counts every file line read, skipped blank ones included, so messages give the file's
    // own line numbers.
    int32_t lineNo = 0;
    // The count: the first token of the first non-blank line.
    bool haveLine = false;
    while (readLine(line)) {
        ++lineNo;
        if (!IsBlankLine(line)) {
            haveLine = true;
            break;
        }
    }
    size_t pos = 0;
    std::string_view token;
    int64_t count = 0;
    if (!haveLine || !NextToken(line, pos, token) || !ParseInteger(token, count))
        Refuse(FileName, "no electrode count on line " + std::to_string(lineNo == 0 ? 1 : lineNo));
    // A count of 0 is refused here unless MinCount is 0, as it is for the templates.
    if (count < MinCount || count > MaxCount) Refuse(FileName, "electrode count " + std::to_string(count));
    std::vector<TElectrodeLine> lines;
    // Blank lines do not count as electrodes, and reading stops once count lines are taken, so
    // later lines are ignored.
    while (static_cast<int64_t>(lines.size()) < count && readLine(line)) {
        ++lineNo;
        if (IsBlankLine(line)) continue;
        TElectrodeLine e;
        long double* xyz[3] = {&e.X, &e.Y, &e.Z};
        pos = 0;
        for (long double* v : xyz) {
            if (!NextToken(line, pos, token) || !ParseNumber(token, *v))
                Refuse(FileName, "line " + std::to_string(lineNo) + " does not start with three numbers");
            // Extended precision reads "1e4000"; no computation with it stays finite.
            if (std::fabs(*v) > std::numeric_limits<double>::max())
                Refuse(FileName, "line " + std::to_string(lineNo) + " holds a coordinate beyond the double-precision range");
        }
        // Rest begins right after the third number, separator included: "1 2 3 Fz" gives Rest "
        // Fz", which ElectrodeName trims to "Fz".
        e.Rest = line.substr(pos);
        e.Line = line;
        e.LineNumber = lineNo;
        lines.push_back(std::move(e));
    }
    // The file ended early; for example, count 32 with 30 data lines reports "32 electrodes
    // announced, 30 found".
    if (static_cast<int64_t>(lines.size()) < count)
        Refuse(FileName, std::to_string(count) + " electrodes announced, " + std::to_string(lines.size()) + " found");
    return lines;
}

std::string ElectrodeName(const TElectrodeLine& Line) {
    std::string_view s = Line.Rest;
    while (!s.empty() && IsSeparator(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSeparator(s.back())) s.remove_suffix(1);
    return std::string(s);
}

void ReadElectrodesE(const std::string& FileName, TMatrixE& M) {
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(FileName);
    const int32_t n = static_cast<int32_t>(lines.size());
    // One row per electrode, holding X, Y and Z; the name text is not kept.
    AllocMatrixE(n, 3, M);
    for (int32_t i = 0; i < n; ++i) {
        M.Items[i][0] = lines[static_cast<size_t>(i)].X;
        M.Items[i][1] = lines[static_cast<size_t>(i)].Y;
        M.Items[i][2] = lines[static_cast<size_t>(i)].Z;
    }
}
