/*
 * Reads time-varying spectral text files into statistics matrices and writes the statistics
 * computed from them back out as text. One header parser, ReadHeader, serves two callers:
 * CheckTvCrssTextFile takes the header of the first List A file, and each ReadTvCrssText call
 * checks its own header against that one. It then fills a matrix the caller has already sized to
 * the first header's Rows x Cols. An unreadable header ends in a "Can't read" error, and a wrong
 * or differing type ends in its own message. The writers name their files from TRunNames suffixes
 * and add the thresholds table unless RandMissing is set.
 */
#include "TvCrssTexts.h"

#include <limits>

#include "ConnTexts.h"
#include "Progress.h"
#include "StatTextReader.h"
#include "StmxErrors.h"
#include "uFDR01.h"

namespace {

// Marked noreturn so that callers such as CheckTvCrssTextFile need no return statement after
// calling it.
[[noreturn]] void CantRead(const std::string& name) { throw StmxError("Can't read " + name + "\r\nAborting"); }

// Unreadable means a header that failed to parse or is out of range. WrongType means a type other
// than 2 or 4, which each caller reports with its own message.
enum class THeaderRead { Ok, Unreadable, WrongType };

// Lines 1 to 13; the sizes of type 2 and 4 files.
THeaderRead ReadHeader(TStatTextReader& in, TTvCrssTextHeader& h) {
    // The values are read as 64-bit so that out-of-range sizes can be rejected before they are
    // narrowed to the 32-bit header fields.
    int64_t type = 0, ne = 0, t = 0, m = 0;
    if (!in.Opened() || !in.HeaderInteger(type)) return THeaderRead::Unreadable;
    if (type != 2 && type != 4) return THeaderRead::WrongType;
    in.NextLine();  // line 2
    if (!in.HeaderInteger(ne) || !in.HeaderInteger(t)) return THeaderRead::Unreadable;
    in.NextLine();  // line 5
    if (!in.HeaderInteger(m)) return THeaderRead::Unreadable;
    // Skips the remaining header lines so that the reader stands before the data when the function
    // returns Ok.
    for (int line = 7; line <= 13; ++line) in.NextLine();
    // Every size is capped at the int32 maximum, so the casts below keep their values.
    constexpr int64_t big = std::numeric_limits<int32_t>::max();
    if (ne < 1 || t < 1 || m < 1 || ne > big || t > big || m > big) return THeaderRead::Unreadable;
    h.Type = static_cast<int32_t>(type);
    h.NE = static_cast<int32_t>(ne);
    h.T = static_cast<int32_t>(t);
    h.M = static_cast<int32_t>(m);
    // For example, type 2 with T = 100, M = 5 and NE = 19 gives 500 rows of 19 values, and type 4
    // with T = 100 and M = 5 gives 100 rows of 5. Each factor is at most the cap, so rows * cols
    // cannot overflow in 64 bits.
    const int64_t rows = type == 2 ? t * m : t, cols = type == 2 ? ne : m;
    // This check keeps the matrix row count and total size within int32 limits. The header fields
    // are already filled even when Unreadable is returned here.
    if (rows > big || rows * cols > big) return THeaderRead::Unreadable;
    return THeaderRead::Ok;
}

}  // namespace

TTvCrssTextHeader CheckTvCrssTextFile(const std::string& Name) {
    TStatTextReader in(Name);
    TTvCrssTextHeader h;
    switch (ReadHeader(in, h)) {
        case THeaderRead::Ok:
            return h;
        case THeaderRead::WrongType:
            throw StmxError("These are not allowed time-varying cross-spectral text files.");
        case THeaderRead::Unreadable:
            break;
    }
    // Reached only when the header is Unreadable.
    CantRead(Name);
}

bool ReadTvCrssText(const std::string& Name, TMatrix& Mat, const TTvCrssTextHeader& first, TProgress* events) {
    TStatTextReader in(Name, events);
    TTvCrssTextHeader h;
    switch (ReadHeader(in, h)) {
        case THeaderRead::Ok:
            break;
        case THeaderRead::WrongType:
            // The first file's type was 2 or 4, so a file of any other type cannot match it.
            throw StmxError(MismatchMessage(Name));
        case THeaderRead::Unreadable:
            // False ends up as a "Can't read" error through ReadTvCrssTextFile.
            return false;
    }
    if (h.Type != first.Type || h.NE != first.NE || h.T != first.T || h.M != first.M)
        throw StmxError(MismatchMessage(Name));
    // Mat must already have the first header's shape; this function does not resize it.
    if (Mat.Rows != first.Rows() || Mat.Cols != first.Cols())
        throw DimensionError("Matrix dimensions do not agree: time-varying spectra");
    // Rows are indexed from 1 through Mat.Row. The columns are then addressed from 0 through the
    // row pointer.
    for (int32_t r = 1; r <= Mat.Rows; ++r) {
        LetEventsRun(events);
        float* row = Mat.Row(r);
        for (int32_t c = 0; c < Mat.Cols; ++c)
            if (!in.Number(row[c])) return false;
        // Skips whatever follows the Cols numbers on the line, so each matrix row starts on a
        // fresh text line.
        in.NextLine();
    }
    return true;
}

void ReadTvCrssTextFile(const std::string& Name, TMatrix& Mat, const TTvCrssTextHeader& first,
                        TProgress* events) {
    if (!ReadTvCrssText(Name, Mat, first, events)) CantRead(Name);
}

void WriteTvCrssResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                        const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    WriteStatTextMatrix(names.Name(".txt"), Ne, Stat, names.Events);
    if (!RandMissing)
        WriteThresholdsTable(names.Name("-Thresholds&ExtremePs.txt"), TThresholdTable::T, r, ExcThresholds, ExcProbs);
}

void WriteTvCrssRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Ne,
                                  const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                                  const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                                  const TMatrix& ExcProbs) {
    // Guards the division by Ne that follows.
    if (Ne < 1) throw DimensionError("Block length below 1");
    // IndVarIndex 0 writes every row of CorrCoeff; for example, 3 rows give files for k = 1, 2 and
    // 3. Any other value writes only that one row.
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? CorrCoeff.Rows : IndVarIndex;
    // Integer division gives the line count; for example, 190 columns with Ne = 19 give 10 lines
    // of 19 values.
    const int32_t L = CorrCoeff.Cols / Ne;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ".txt");
        WriteStatTextRow(names.Name("-CorrCoeff-" + tail), L, Ne, CorrCoeff, k, names.Events);
        WriteStatTextRow(names.Name("-Intercept-" + tail), L, Ne, Intercept, k, names.Events);
        WriteStatTextRow(names.Name("-Slope-" + tail), L, Ne, Slope, k, names.Events);
        WriteStatTextRow(names.Name("-StandDev-" + tail), L, Ne, StandDev, k, names.Events);
    }
    // The FDR maps are released here once the writing is done, as the writers own their release.
    if (FdrOn) {
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing)
        WriteThresholdsTable(names.Name("-Thresholds&ExtremePs.txt"), TThresholdTable::R, r, ExcThresholds, ExcProbs);
}
