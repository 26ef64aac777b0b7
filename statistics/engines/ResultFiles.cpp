/*
 * Chooses the output names for a run and writes its result files: the statistic maps as text or
 * binary floats, the largest-magnitude value per block, the FDR probability maps and the
 * thresholds table. ChooseRunNames takes a suffix list, such as those built by StatResultSuffixes
 * or RegressionResultSuffixes, and finds one number under which none of those files exists yet;
 * the writers then build every name from that TRunNames. Text goes through TTextWriter and binary
 * through TBinaryWriter, each committed after its last value, and long loops let the program's
 * events run between lines or blocks. When FdrOn is set, the global FdrP1Tailed and FdrP2Tailed
 * vectors are written and then freed.
 */
#include "ResultFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uFDR01.h"
#include "uInitDir01.h"
#include "uMatToolsDynSingle33Stats.h"

std::string TRunNames::Name(const std::string& suffix) const { return ChangeFileExt(Base, Number + suffix); }

TRunNames ChooseRunNames(const std::string& base, const std::vector<std::string>& suffixes) {
    TRunNames names{base, ""};
    // Tries the plain name first, then 1, 2, and so on with no upper bound; one number serves
    // every suffix, so a run's files share it. A name counts as taken when FileSizeOf reports a
    // size of 0 or more.
    for (int64_t i = 1;; ++i) {
        bool free = true;
        for (const std::string& s : suffixes)
            if (FileSizeOf(names.Name(s)) >= 0) {
                free = false;
                break;
            }
        if (free) return names;
        names.Number = std::to_string(i);
    }
}

std::string UniqueOutputName(const std::string& base, const std::string& suffix) {
    return ChooseRunNames(base, {suffix}).Name(suffix);
}

namespace {
std::vector<std::string> FdrSuffixes(const std::string& ext) {
    // With FDR off the lists name no p maps, just as the writers then skip them.
    if (!FdrOn) return {};
    return {"-p1tailed" + ext, "-p2tailed" + ext};
}
const char* const kTable = "-Thresholds&ExtremePs.txt";
const char* const kMaxStat = "-MaxStatistics.txt";
}  // namespace

std::vector<std::string> StatResultSuffixes(TResultKind kind) {
    const std::string ext = kind == TResultKind::Erp ? ".txt" : ".stmx";
    // The order is the per-block maxima, the main map, the two FDR maps when on, and the table;
    // Erp results use text maps and the rest binary .stmx.
    std::vector<std::string> s = {kMaxStat, ext};
    for (auto& f : FdrSuffixes(ext)) s.push_back(f);
    s.push_back(kTable);
    return s;
}

std::string RegressionTail(int32_t k, const std::string& ext) {
    std::string digits = std::to_string(k);
    // Pads to two digits: k = 3 gives "IndVar03.txt", while k = 12 gives "IndVar12.txt".
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return "IndVar" + digits + ext;
}

std::vector<std::string> RegressionResultSuffixes(const std::string& ext, int32_t IndVarIndex, int32_t K) {
    std::vector<std::string> s;
    // IndVarIndex 0 stands for every variable 1..K and any other value for that variable alone,
    // the same choice WriteErpRegressionResults makes with CorrCoeff.Rows as K.
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? K : IndVarIndex;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ext);
        for (const char* map : {"-CorrCoeff-", "-Intercept-", "-Slope-", "-StandDev-"}) s.push_back(map + tail);
        if (FdrOn) {
            s.push_back("-p1tailed-" + tail);
            s.push_back("-p2tailed-" + tail);
        }
    }
    s.push_back(kTable);
    return s;
}

std::vector<std::string> TestSetupSuffixes() { return {".TestSetup", "-TestSetup.txt"}; }

bool CanWriteOutput(const std::string& name, bool mustBeNew, std::string& reason) {
    // The name check runs first and gives its own reason. Only if it passes is a real output file
    // opened and discarded, which catches failures the check alone does not.
    if (!(mustBeNew ? CanCreateNewFile(name, &reason) : CanCreateFile(name, &reason))) return false;
    try {
        TSafeOutputFile probe(name);
        probe.Discard();
    } catch (const StmxError& e) {
        const std::string head = "Can't write " + name + ": ", message = e.what();
        // The writer's message loses its "Can't write name: " head so that reason holds only the
        // cause; a message of any other form leaves reason empty.
        reason = message.rfind(head, 0) == 0 ? message.substr(head.size()) : "";
        return false;
    }
    return true;
}

std::string FixField(long double x, int w, int d) {
    char buf[400];
    // Fixed notation with d decimals, after narrowing to double; the 400-byte buffer holds any
    // double written this way with the few decimals used here.
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::fixed, d);
    return LabelField(std::string(buf, res.ptr), w);
}

std::string LabelField(const std::string& text, int w) {
    // Right-aligns in w columns; longer text is kept whole, so a wide value pushes the rest of its
    // line right instead of being cut.
    if (static_cast<int>(text.size()) >= w) return text;
    return std::string(static_cast<size_t>(w) - text.size(), ' ') + text;
}

void WriteThresholdsTable(const std::string& name, TThresholdTable variant, const TRandResult& r,
                          const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    const bool isR = variant == TThresholdTable::R || variant == TThresholdTable::CrssR;
    const std::string v = isR ? "r" : "t";
    TTextWriter out(name);
    // Nineteen spaces match the width of each row label, and each heading takes 11 columns: the
    // space plus the 10-wide field of every value below it.
    out.Put(std::string(19, ' '));
    for (const std::string& head : {v + "(0.01)", v + "(0.05)", v + "(0.10)", std::string("ExtremeP")})
        out.Put(LabelField(head, 11));
    out.EndLine();
    auto row = [&](const char* label, float a, float b, float c, float p) {
        out.Put(label);
        out.Put(" " + FixField(a, 10, 3)).Put(" " + FixField(b, 10, 3)).Put(" " + FixField(c, 10, 3));
        out.Put(" " + FixField(p, 10, 5)).EndLine();
    };
    // The two-tailed variant keeps only the absolute-value row, while the cross variants keep all
    // three rows but drop the exceedence section.
    if (variant != TThresholdTable::TwoTailed) {
        row(isR ? "One-Tailed  (r>0): " : "One-Tailed  (A>B): ", r.ThrMax01, r.ThrMax05, r.ThrMax10, r.ExtremePMax);
        row(isR ? "One-Tailed  (r<0): " : "One-Tailed  (A<B): ", r.ThrMin01, r.ThrMin05, r.ThrMin10, r.ExtremePMin);
    }
    row(isR ? "Two-Tailed (r<>0): " : "Two-Tailed (A<>B): ", r.ThrAbs01, r.ThrAbs05, r.ThrAbs10, r.ExtremePAbs);
    if (variant != TThresholdTable::CrssT && variant != TThresholdTable::CrssR) {
        out.EndLine().Line("-------------------").EndLine().Line("Exceedence proportion tests:").EndLine();
        for (const char* head : {"Thrsh(1Tailed>0)", "Prob(1Tailed>0)", "Thrsh(1Tailed<0)", "Prob(1Tailed<0)",
                                 "Thrsh(2Tailed)", "Prob(2Tailed)"})
            out.Put(LabelField(head, 20));
        out.EndLine();
        // Each level gets one line: the threshold and probability for the positive, negative and
        // absolute rows in turn, each in a 20-wide field with 6 decimals.
        for (int32_t i = 1; i <= ExcThresholds.Cols; ++i) {
            for (int row3 = 1; row3 <= 3; ++row3)
                out.Put(FixField(ExcThresholds[row3][i], 20, 6)).Put(FixField(ExcProbs[row3][i], 20, 6));
            out.EndLine();
        }
        out.EndLine();
    }
    out.Commit();
}

namespace {

// The value of largest magnitude of n values, with its sign (a tie gives the
// minimum).
float LargestMagnitude(const float* x, int64_t n) {
    // Starting at plus or minus 1e-20, an empty block returns 1e-20 and a block of zeros returns
    // 0. For example, {-3, 2} gives max 2 and min -3, and -3 is returned because |2| is not above
    // |-3|.
    float max = -1e-20f, min = 1e-20f;
    for (int64_t j = 0; j < n; ++j) {
        if (!(max > x[j])) max = x[j];
        if (min >= x[j]) min = x[j];
    }
    return std::fabs(max) > std::fabs(min) ? max : min;
}

void WriteLines(const std::string& name, int64_t L, int32_t B, const float* values, TProgress* events) {
    TTextWriter out(name);
    std::string line;
    // values is read row-major, B per line, so line l holds values[l B] to values[l B + B - 1];
    // events run once per line.
    for (int64_t l = 0; l < L; ++l) {
        LetEventsRun(events);
        line.clear();
        for (int32_t e = 0; e < B; ++e) AppendSciField(line, values[l * B + e]);
        out.Put(line).EndLine();
    }
    out.Commit();
}

void CheckBlock(int32_t B) {
    // Every writer divides or multiplies by the block length, so a length below 1 is refused
    // before any file is opened.
    if (B < 1) throw DimensionError("Block length below 1");
}

}  // namespace

void WriteMaxStatistics(const TRunNames& names, int32_t B, const TVector& Stat) {
    CheckBlock(B);
    TTextWriter out(names.Name(kMaxStat));
    // Only whole blocks are written: Count = 1000 with B = 64 gives 15 lines and leaves the last
    // 40 values out.
    for (int64_t b = 0; b < Stat.Count / B; ++b) {
        LetEventsRun(names.Events);
        out.Put(SciText15(LargestMagnitude(Stat.Items + b * B, B))).EndLine();
    }
    out.Commit();
}

void WriteStatTextMatrix(const std::string& name, int32_t B, const TVector& Stat, TProgress* events) {
    CheckBlock(B);
    WriteLines(name, Stat.Count / B, B, Stat.Items, events);
}

void WriteStatTextRow(const std::string& name, int32_t L, int32_t B, const TMatrix& M, int32_t k, TProgress* events) {
    CheckBlock(B);
    // The product L B is formed in 64 bits so it cannot overflow before it is compared with the
    // row length; k is 1-based.
    if (k < 1 || k > M.Rows || static_cast<int64_t>(L) * B > M.Cols)
        throw DimensionError("Matrix dimensions do not agree: WriteStatTextRow");
    WriteLines(name, L, B, M.Row(k), events);
}

void WriteStatTextSlice(const std::string& name, int32_t L, int32_t B, const TVector& V, int32_t j,
                        TProgress* events) {
    CheckBlock(B);
    const int64_t size = static_cast<int64_t>(L) * B;
    // Slice j is 0-based and covers values j L B up to (j + 1) L B - 1; for example, L = 10, B =
    // 64 and j = 2 start at value 1280.
    if (j < 0 || (j + 1) * size > V.Count) throw DimensionError("Matrix dimensions do not agree: WriteStatTextSlice");
    WriteLines(name, L, B, V.Items + j * size, events);
}

void WriteFloatBlocks(TBinaryWriter& out, const float* values, int64_t count, TProgress* events) {
    // 2^18 floats at 4 bytes each; the last chunk takes whatever remains, so count need not be a
    // multiple of it.
    constexpr int64_t Block = 1 << 18;  // 1 MB
    for (int64_t i = 0; i < count; i += Block) {
        LetEventsRun(events);
        out.WriteFloats(values + i, static_cast<size_t>(std::min(Block, count - i)));
    }
}

void WriteFloatFile(const std::string& name, const float* values, int64_t count, TProgress* events) {
    TBinaryWriter out(name);
    WriteFloatBlocks(out, values, count, events);
    out.Commit();
}

void WriteErpResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                     const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    WriteMaxStatistics(names, Ne, Stat);
    WriteStatTextMatrix(names.Name(".txt"), Ne, Stat, names.Events);
    if (FdrOn) {
        WriteStatTextMatrix(names.Name("-p1tailed.txt"), Ne, FdrP1Tailed, names.Events);
        WriteStatTextMatrix(names.Name("-p2tailed.txt"), Ne, FdrP2Tailed, names.Events);
        // The global FDR vectors are freed right after they are written, so each call uses them
        // up.
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::T, r, ExcThresholds, ExcProbs);
}

void WriteStmxResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    WriteMaxStatistics(names, Ne, Stat);
    // Same files as the Erp writer, except that the statistic goes out as one binary float file
    // instead of text lines.
    WriteFloatFile(names.Name(".stmx"), Stat.Items, Stat.Count, names.Events);
    if (FdrOn) {
        WriteFloatFile(names.Name("-p1tailed.stmx"), FdrP1Tailed.Items, FdrP1Tailed.Count, names.Events);
        WriteFloatFile(names.Name("-p2tailed.stmx"), FdrP2Tailed.Items, FdrP2Tailed.Count, names.Events);
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::T, r, ExcThresholds, ExcProbs);
}

void WriteStmx3Reduced(const std::string& name, int32_t Nvox, int32_t Rows, TMatrix& Work, const TVector& V,
                       int32_t Frames, TProgress* events) {
    // Each frame reads three rows, so 3 Frames must fit within Rows; rows beyond 3 Frames are
    // copied but never reduced.
    if (Nvox < 1 || Work.Cols < Nvox || Work.Rows < Rows || static_cast<int64_t>(Rows) * Nvox > V.Count ||
        Frames * 3 > Rows)
        throw DimensionError("Matrix dimensions do not agree: WriteStmx3Reduced");
    for (int32_t i = 1; i <= Rows; ++i)
        std::copy(V.Items + static_cast<int64_t>(i - 1) * Nvox, V.Items + static_cast<int64_t>(i) * Nvox, Work.Row(i));
    // Frame f overwrites row f in place while it reads rows 3f-2..3f. This works because, for f of
    // 2 or more, row f was already read by an earlier frame, and for f = 1 each voxel reads all
    // three rows before it writes.
    for (int32_t f = 1; f <= Frames; ++f) {
        LetEventsRun(events);
        for (int32_t v = 0; v < Nvox; ++v) {
            // Starting from 0 loses nothing, since every magnitude is at least 0.
            float m = 0;
            for (int c = 1; c <= 3; ++c) {
                const float x = std::fabs(Work.Row(3 * f - 3 + c)[v]);
                if (!(m >= x)) m = x;
            }
            Work.Row(f)[v] = m;
        }
    }
    TBinaryWriter out(name);
    // Only the reduced rows 1..Frames are written, Nvox floats each, so the file holds Frames x
    // Nvox values.
    for (int32_t f = 1; f <= Frames; ++f) WriteFloatBlocks(out, Work.Row(f), Nvox, events);
    out.Commit();
}

void WriteMaxStatisticsRows(const TRunNames& names, int32_t Frames, int32_t Nvox, const TMatrix& Work) {
    // Must run after WriteStmx3Reduced on the same Work, whose first Frames rows then hold the
    // reduced maps.
    if (Frames > Work.Rows || Nvox > Work.Cols) throw DimensionError("Matrix dimensions do not agree: MaxStatistics");
    TTextWriter out(names.Name(kMaxStat));
    for (int32_t f = 1; f <= Frames; ++f) {
        LetEventsRun(names.Events);
        out.Put(SciText15(LargestMagnitude(Work.Row(f), Nvox))).EndLine();
    }
    out.Commit();
}

void WriteStmx3Results(const TRunNames& names, bool RandMissing, int32_t Nvox, const TVector& Stat,
                       const TRandResult& r, TMatrix& Work, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    if (Nvox < 1) throw DimensionError("Block length below 1");
    // Rows counts whole rows of Nvox values in Stat, and Frames counts whole triples of rows:
    // Count = 10 Nvox gives 10 rows and 3 frames, leaving the tenth row unused.
    const int32_t Rows = Stat.Count / Nvox, Frames = Rows / 3;
    WriteStmx3Reduced(names.Name(".stmx"), Nvox, Rows, Work, Stat, Frames, names.Events);
    if (FdrOn) {
        // The maps get their own work space: the reduced statistic stays in Work.
        TMatrix fdrWork;
        // At least one row is allocated, even when Stat holds fewer than Nvox values.
        AllocMatrix(std::max(Rows, 1), Nvox, fdrWork);
        WriteStmx3Reduced(names.Name("-p1tailed.stmx"), Nvox, Rows, fdrWork, FdrP1Tailed, Frames, names.Events);
        WriteStmx3Reduced(names.Name("-p2tailed.stmx"), Nvox, Rows, fdrWork, FdrP2Tailed, Frames, names.Events);
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    WriteMaxStatisticsRows(names, Frames, Nvox, Work);
    // Only the two-tailed row of the table is written, since the reduced map holds magnitudes.
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::TwoTailed, r, ExcThresholds, ExcProbs);
}

void WriteErpRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Ne,
                               const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                               const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                               const TMatrix& ExcProbs) {
    CheckBlock(Ne);
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? CorrCoeff.Rows : IndVarIndex;
    // L counts whole lines of Ne values in each row of CorrCoeff; any trailing values beyond L Ne
    // are not written.
    const int32_t L = CorrCoeff.Cols / Ne;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ".txt");
        WriteStatTextRow(names.Name("-CorrCoeff-" + tail), L, Ne, CorrCoeff, k, names.Events);
        WriteStatTextRow(names.Name("-Intercept-" + tail), L, Ne, Intercept, k, names.Events);
        WriteStatTextRow(names.Name("-Slope-" + tail), L, Ne, Slope, k, names.Events);
        WriteStatTextRow(names.Name("-StandDev-" + tail), L, Ne, StandDev, k, names.Events);
        if (FdrOn) {
            // FDR slices are numbered from the first written variable, so the FDR vectors hold one
            // slice of L Ne values per written variable, in order.
            WriteStatTextSlice(names.Name("-p1tailed-" + tail), L, Ne, FdrP1Tailed, k - first, names.Events);
            WriteStatTextSlice(names.Name("-p2tailed-" + tail), L, Ne, FdrP2Tailed, k - first, names.Events);
        }
    }
    if (FdrOn) {
        // Freed only after the loop, because every written variable reads its own slice of these
        // vectors.
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::R, r, ExcThresholds, ExcProbs);
}
