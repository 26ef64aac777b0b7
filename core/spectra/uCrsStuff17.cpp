/*
 * Builds frequency band tables, reads EEG recordings given as text or as binary floats, and
 * accumulates per-band cross-spectra of fixed-length epochs into a TCrssWork that is then scaled
 * and written as ".crss" files with a ten-float header. The work space needs its Bands set before
 * AllocCrssWork. It is then zeroed, filled by AddEegFileToCrss, AddBigEegFileToCrss or
 * BigEegFileToCrssPerEpoch, written by WriteCrssFile and released by FreeCrssWork. Each epoch
 * passes through ReadEpoch, which turns frames into per-electrode rows, and then ProcessEpoch,
 * which pads each row to NTF2 with its mean, transforms it with Fft and adds every bin of every
 * band into that band's accumulator. Band edges are stored in Hz and become 1-based bins,
 * BinIndex(f, FreqRes) + 1, wherever they are used.
 */
#include "uCrsStuff17.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "FileNames.h"
#include "MemoryBudget.h"
#include "NumRound.h"
#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uDFT.h"

// ---------------------------------------------------------------------------
// Frequency bands

namespace {

void CheckResolution(float FreqRes) {
    // The negated comparison also refuses a resolution that is not a number, since NaN > 0 is
    // false; isfinite then refuses +infinity.
    if (!(FreqRes > 0) || !std::isfinite(FreqRes)) throw StmxError("Incorrect frequency resolution");
}

// Round(f / FreqRes), refused when it does not fit a band table.
int32_t BinIndex(float f, float FreqRes) {
    int32_t n;
    // The quotient is taken in long double so that f / FreqRes is not rounded to single before
    // rounding to an integer. For example, f = 10 and FreqRes = 0.5 give 20.
    if (!TryRoundToInt32(static_cast<long double>(f) / FreqRes, n) || n > 4 * MaxBandCount ||
        n < -4 * MaxBandCount)
        throw StmxError("Frequency out of range");
    return n;
}

// An edge rounded to the nearest multiple of the resolution (halves to even).
float RoundToResolution(float f, float FreqRes) {
    // With FreqRes 1, the edges 1.5 and 6.5 both round to even bins, becoming 2 and 6; 2.5 would
    // also become 2.
    return static_cast<float>(RoundHalfEvenE(static_cast<long double>(f) / FreqRes) * FreqRes);
}

void SetTable(TBandTable& B, int32_t n) {
    // The count is refused before anything is freed, so a table that is too large leaves B as it
    // was. Any other n frees the old table first, and n < 1 leaves B empty with NumBands 0.
    if (n > MaxBandCount)
        throw StmxError("Too many frequency bands: " + std::to_string(n) + " (at most " +
                        std::to_string(MaxBandCount) + ")");
    FreeBandTable(B);
    if (n < 1) return;
    // Rows are 1-based; column 1 holds a band's low edge and column 2 its high edge.
    AllocMatrix(n, BandCols, B.BandTable);
    B.NumBands = n;
}

void MakeClassical(TBandTable& B, float FreqRes, const float (*edges)[2], int32_t n) {
    CheckResolution(FreqRes);
    SetTable(B, n);
    for (int32_t k = 1; k <= n; ++k) {
        // edges is 0-based, so band k takes its edges from row k - 1.
        B.BandTable[k][1] = RoundToResolution(edges[k - 1][0], FreqRes);
        B.BandTable[k][2] = RoundToResolution(edges[k - 1][1], FreqRes);
    }
}

// Rounds F1 and F2 to the resolution; first and last bin of the range.
void DiscreteRange(float& F1, float& F2, float FreqRes, int32_t& first, int32_t& last) {
    CheckResolution(FreqRes);
    // first and last are 1-based bins, one past the rounded index. F1 and F2 are rewritten to
    // their bins' exact frequencies. Example: F1 = 1.3 with FreqRes 0.5 gives 2.6, which rounds to
    // 3, so first = 4 and F1 = 1.5.
    first = BinIndex(F1, FreqRes) + 1;
    last = BinIndex(F2, FreqRes) + 1;
    F1 = static_cast<float>((static_cast<long double>(first) - 1) * FreqRes);
    F2 = static_cast<float>((static_cast<long double>(last) - 1) * FreqRes);
}

}  // namespace

void MakeClassicalBands1(TBandTable& B, float FreqRes) {
    // The last row spans the whole 1.5 to 30 range, after the seven narrower bands.
    static const float edges[8][2] = {{1.5f, 6},     {6.5f, 8},     {8.5f, 10},    {10.5f, 12},
                                      {12.5f, 18},   {18.5f, 21},   {21.5f, 30},   {1.5f, 30}};
    MakeClassical(B, FreqRes, edges, 8);
}

void MakeClassicalBands2(TBandTable& B, float FreqRes) {
    static const float edges[7][2] = {{1, 3}, {4, 7}, {8, 12}, {13, 18}, {19, 21}, {22, 30}, {1, 30}};
    MakeClassical(B, FreqRes, edges, 7);
}

void MakeDiscreteFreqBands(TBandTable& B, float& F1, float& F2, float& FreqRes) {
    int32_t first, last;
    DiscreteRange(F1, F2, FreqRes, first, last);
    // When F2 rounds below F1, last - first + 1 < 1 and the table is left empty.
    SetTable(B, last - first + 1);
    for (int32_t i = first; i <= last; ++i) {
        const float f = static_cast<float>((static_cast<long double>(i) - 1) * FreqRes);
        // Each band is a single bin: its low and high edges are the same frequency.
        B.BandTable[i - first + 1][1] = f;
        B.BandTable[i - first + 1][2] = f;
    }
}

void MakeSmoothDiscreteFreqBands(TBandTable& B, float& F1, float& F2, float& FreqRes) {
    int32_t first, last;
    DiscreteRange(F1, F2, FreqRes, first, last);
    SetTable(B, last - first + 1);
    for (int32_t i = first; i <= last; ++i) {
        // Each band is a seven-bin window centred on i. It is moved inside the range without
        // changing its width: first up until it starts at first, then down until it ends at last.
        // Example: first = 1, last = 20, i = 2 gives lo = -1, hi = 5, shifted to 1 and 7.
        int32_t lo = i - 3, hi = i + 3;
        while (lo < first) ++lo, ++hi;
        while (hi > last) --lo, --hi;
        B.BandTable[i - first + 1][1] = static_cast<float>((static_cast<long double>(lo) - 1) * FreqRes);
        B.BandTable[i - first + 1][2] = static_cast<float>((static_cast<long double>(hi) - 1) * FreqRes);
    }
}

bool ReadUserBands(TBandTable& B, const std::string& FileName, float MaxFreq) {
    // Any refusal returns false with B left empty. An StmxError from reading or parsing is caught
    // and turned into false as well.
    FreeBandTable(B);
    try {
        std::vector<std::string> lines = ReadTextLines(FileName);
        // The count is the first item of the first line holding anything;
        // the rest of that line is skipped.
        size_t line = 0;
        std::vector<std::string_view> first;
        while (line < lines.size() && (first = SplitBlanks(lines[line])).empty()) ++line;
        if (first.empty()) return false;
        int64_t n;
        // Only a whole count from 1 to MaxBandCount is accepted; anything else ends the read with
        // false.
        if (!ParseInteger(first[0], n) || n < 1 || n > MaxBandCount) return false;
        const size_t need = 2 * static_cast<size_t>(n);
        std::vector<float> edges;
        edges.reserve(need);
        // The 2n edges may be spread over any number of lines after the count line. Items after
        // the 2n-th are ignored.
        for (++line; line < lines.size() && edges.size() < need; ++line)
            for (std::string_view tok : SplitBlanks(lines[line])) {
                if (edges.size() == need) break;
                float x;
                if (!ParseNumber(tok, x)) return false;
                edges.push_back(x);
            }
        if (edges.size() < need) return false;
        bool valid = true;
        for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
            const float low = edges[2 * k], high = edges[2 * k + 1];
            // Each band must satisfy 0 <= low <= high <= MaxFreq. An edge that is not a number
            // fails these comparisons and refuses the whole file.
            valid = valid && low <= high && low >= 0 && high <= MaxFreq;
        }
        if (!valid) return false;
        // The table is made only after every band has passed, so B never holds a partly read file.
        SetTable(B, static_cast<int32_t>(n));
        for (int32_t k = 1; k <= B.NumBands; ++k) {
            B.BandTable[k][1] = edges[2 * static_cast<size_t>(k) - 2];
            B.BandTable[k][2] = edges[2 * static_cast<size_t>(k) - 1];
        }
        return true;
    } catch (const StmxError&) {
        FreeBandTable(B);
        return false;
    }
}

void FreeBandTable(TBandTable& B) {
    FreeMatrix(B.BandTable);
    B.NumBands = 0;
}

void BandBins(const TBandTable& B, int32_t k, float FreqRes, int32_t& Lo, int32_t& Hi) {
    // Example: edges 8 and 12 with FreqRes 0.5 give Lo = 17 and Hi = 25.
    Lo = BinIndex(B.BandTable[k][1], FreqRes) + 1;
    Hi = BinIndex(B.BandTable[k][2], FreqRes) + 1;
}

void CheckBandBins(const TBandTable& B, float FreqRes, int32_t NTF2) {
    CheckResolution(FreqRes);
    // The Rows check ensures the table really holds NumBands rows, not merely a count.
    if (B.NumBands < 1 || B.BandTable.Rows != B.NumBands) throw StmxError("No frequency bands to compute");
    for (int32_t k = 1; k <= B.NumBands; ++k) {
        int32_t lo, hi;
        BandBins(B, k, FreqRes, lo, hi);
        // A band with lo > hi is not refused here; ProcessEpoch's bin loop simply adds nothing for
        // it.
        if (lo <= hi && (lo < 1 || hi > NyquistBin(NTF2)))
            throw StmxError("Frequency band beyond half the sampling rate");
    }
}

// ---------------------------------------------------------------------------
// EEG input

namespace {
// The format is chosen by extension alone: these two extensions are read as binary floats,
// everything else as text.
bool IsBinaryEeg(const std::string& FileName) { return HasExt(FileName, ".eegb") || HasExt(FileName, ".erpb"); }
}  // namespace

TNumberTextScan ScanEegText(const std::string& FileName, int32_t NE, TProgress* Progress) {
    std::vector<float> none;
    // Used when only the count of values is needed; an empty vector and MaxValues 0 are passed to
    // the full scan.
    return ScanEegText(FileName, NE, none, 0, Progress);
}

TNumberTextScan ScanEegText(const std::string& FileName, int32_t NE, std::vector<float>& Values, int64_t MaxValues,
                            TProgress* Progress) {
    TNumberTextScan scan = ScanNumberText(FileName, Values, MaxValues, Progress);
    if (scan.DataAfterStop) {
        // The position is given as a 1-based time frame when NE is known. For example, with NE =
        // 19 and Count = 40, the bad token is in frame 3.
        const std::string where = NE >= 1 ? "time frame " + std::to_string(scan.Count / NE + 1)
                                          : "value " + std::to_string(scan.Count + 1);
        long double x;
        // A token that parses as a long double is a number too large for a single; any other token
        // is not a number at all.
        const bool beyondSingle = ParseNumber(scan.StopToken, x);
        throw StmxError((beyondSingle ? "A value beyond the single-precision range in " : "Not a number in ") +
                        FileName + ", " + where + ": " + scan.StopToken);
    }
    return scan;
}

int64_t CountEegValues(const std::string& FileName, int32_t NE, TProgress* Progress) {
    if (IsBinaryEeg(FileName)) {
        const int64_t size = FileSizeOf(FileName);
        if (size < 0) throw StmxError("Can't open " + FileName);
        // Four bytes per value; one to three trailing bytes are dropped by the division.
        return size / 4;
    }
    return ScanEegText(FileName, NE, Progress).Count;
}

std::string PartialEegFrameNotice(const std::string& FileName, int32_t NE, int64_t Values) {
    if (NE < 1) return std::string();
    const std::string whole = "a whole time frame of " + std::to_string(NE) + " values";
    if (IsBinaryEeg(FileName)) {
        const int64_t size = FileSizeOf(FileName);
        // For binary files the ignored tail is counted in bytes. Example: NE = 19 and 1000 bytes
        // give 1000 mod 76 = 12 bytes.
        return IgnoredTailNotice(FileName, size < 0 ? 0 : size % (4 * static_cast<int64_t>(NE)), "byte", whole);
    }
    return IgnoredTailNotice(FileName, Values % NE, "value", whole);
}

TEegValueReader::TEegValueReader(const std::string& FileName, TProgress* Progress)
    : name_(FileName), progress_(Progress) {
    if (IsBinaryEeg(FileName)) {
        binary_ = std::make_unique<TBinaryInput>(FileName);
    } else {
        text_ = std::make_unique<TNumberTextReader>(FileName);
        text_->SetProgress(Progress);
    }
}

TEegValueReader::~TEegValueReader() = default;

void TEegValueReader::ReadValues(float* Values, int32_t Count) {
    if (binary_) {
        // The binary path reads all Count values in one call, so events run once per call rather
        // than once per value.
        LetEventsRun(progress_);
        if (!binary_->TryReadFloats(Values, static_cast<size_t>(Count)))
            throw StmxError("Too few numbers in " + name_);
        for (int32_t i = 0; i < Count; ++i)
            if (!std::isfinite(Values[i])) throw StmxError("Not a number in " + name_);
        return;
    }
    for (int32_t i = 0; i < Count; ++i)
        if (!text_->Next(Values[i])) throw StmxError("Too few numbers in " + name_);
}

// ---------------------------------------------------------------------------
// ".crss" files

void WriteCrssHeaderAll(TBinaryWriter& F, int32_t NumFiles, int32_t NE, int32_t NTF, int32_t NTF2,
                        int32_t NumMatrices, int32_t BandType, float SamplingRate, float Freq1, float Freq2,
                        float FreqRes) {
    // Integer fields are stored as floats, in the same order that ReadCrssHeader expects.
    const float h[10] = {static_cast<float>(NumFiles), static_cast<float>(NE),          static_cast<float>(NTF),
                         static_cast<float>(NTF2),     static_cast<float>(NumMatrices), static_cast<float>(BandType),
                         SamplingRate,                 Freq1,                           Freq2,
                         FreqRes};
    F.WriteFloats(h, 10);
}

void ReadCrssHeader(TBinaryInput& F, int32_t& NumFiles, int32_t& NE, int32_t& NTF, int32_t& NTF2,
                    int32_t& NumMatrices, int32_t& BandType, float& SamplingRate, float& Freq1, float& Freq2,
                    float& FreqRes) {
    const std::string bad = "Wrong header in cross-spectra file " + F.FileName();
    float h[10];
    // Seeks to the start first, so the header is read correctly wherever the input currently
    // stands.
    F.Seek(0);
    if (!F.TryReadFloats(h, 10)) throw StmxError(bad);
    // Each integer field goes through RoundHeaderField, which is handed the bad message.
    NumFiles = RoundHeaderField(h[0], bad);
    NE = RoundHeaderField(h[1], bad);
    NTF = RoundHeaderField(h[2], bad);
    NTF2 = RoundHeaderField(h[3], bad);
    NumMatrices = RoundHeaderField(h[4], bad);
    BandType = RoundHeaderField(h[5], bad);
    // A rate or frequency that is not a number would pass into every output
    // and make equal headers compare unequal.
    for (int i = 6; i < 10; ++i)
        if (!std::isfinite(h[i])) throw StmxError(bad);
    SamplingRate = h[6];
    Freq1 = h[7];
    Freq2 = h[8];
    FreqRes = h[9];
}

int64_t CrssFileSize(int32_t NE, int32_t NumMatrices) {
    // The size is the header bytes plus NumMatrices matrices of NE x NE values.
    return AnnouncedFileSize(CrssHeaderBytes, {NumMatrices, NE, NE});
}

// ---------------------------------------------------------------------------
// The engine

namespace {

void CheckWork(const TCrssWork& W, int32_t NTF, int32_t NTF2, int32_t NE, float FreqRes) {
    // The epoch rows must hold NTF2 values, and NTF may not exceed them, because each epoch is
    // padded up to NTF2.
    if (W.CrssAcc.Count() != W.Bands.NumBands || W.EpochRe.Rows != NE || W.EpochRe.Cols != NTF2 ||
        W.BinRe.Count != NE || NTF < 1 || NTF > NTF2)
        throw DimensionError("Cross-spectra work space does not match the job");
    CheckBandBins(W.Bands, FreqRes, NTF2);
}

// Reads one epoch (NTF frames of NE values) into EpochRe[a][t]; with AveRef
// each frame loses its mean over the electrodes (summed in single precision).
void ReadEpoch(TCrssWork& W, TEegValueReader& in, int32_t NTF, int32_t NE, bool AveRef, std::vector<float>& frame) {
    // Input frames are time-major, NE values each, while EpochRe is electrode-major: frame t
    // becomes column t of every row.
    for (int32_t t = 0; t < NTF; ++t) {
        in.ReadValues(frame.data(), NE);
        if (AveRef) {
            float sum = 0;
            for (int32_t a = 0; a < NE; ++a) sum += frame[static_cast<size_t>(a)];
            const float mean = sum / static_cast<float>(NE);
            for (int32_t a = 0; a < NE; ++a) frame[static_cast<size_t>(a)] -= mean;
        }
        for (int32_t a = 0; a < NE; ++a) W.EpochRe.Items[a][t] = frame[static_cast<size_t>(a)];
    }
}

// Pads each electrode with its own mean, transforms it and adds the bins of
// every band into the accumulators.
void ProcessEpoch(TProgress& progress, TCrssWork& W, int32_t NTF, int32_t NTF2, int32_t NE, float FreqRes) {
    for (int32_t a = 0; a < NE; ++a) {
        progress.LetEventsRun();
        float* re = W.EpochRe.Items[a];
        float* im = W.EpochIm.Items[a];
        // Padding with the electrode's own mean, summed in long double, is only needed when the
        // epoch is shorter than the transform.
        if (NTF < NTF2) {
            long double sum = 0;
            for (int32_t t = 0; t < NTF; ++t) sum += re[t];
            const float mean = static_cast<float>(sum / NTF);
            for (int32_t t = NTF; t < NTF2; ++t) re[t] = mean;
        }
        // The imaginary part is cleared on every call because Fft works in place on re and im, and
        // the previous epoch's values remain there.
        for (int32_t t = 0; t < NTF2; ++t) im[t] = 0;
        Fft(NTF2, re, im);
    }
    for (int32_t k = 1; k <= W.Bands.NumBands; ++k) {
        int32_t lo, hi;
        BandBins(W.Bands, k, FreqRes, lo, hi);
        for (int32_t b = lo; b <= hi; ++b) {
            progress.LetEventsRun();
            for (int32_t a = 0; a < NE; ++a) {
                // Bin b is 1-based, so its value sits in column b - 1 of the transformed rows.
                W.BinRe.Items[a] = W.EpochRe.Items[a][b - 1];
                W.BinIm.Items[a] = W.EpochIm.Items[a][b - 1];
            }
            AccumulateCrossSpectrum(W.BinRe, W.BinIm, W.CrssAcc[k]);
        }
    }
}

int32_t EpochsInFile(TProgress& progress, const std::string& FileName, int32_t NTF, int32_t NE) {
    TStopAtEvents stops(progress);  // a long text is counted block by block
    // Integer division drops a partial frame and then a partial epoch. Example: 10000 values with
    // NE = 19 and NTF = 256 give 526 frames and 2 epochs.
    const int64_t n = CountEegValues(FileName, NE, &stops) / NE / NTF;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace

void AllocCrssWork(TCrssWork& W, int32_t NE, int32_t NTF2, TProgress* Progress) {
    // The bands must be set before allocation, because one NE x NE accumulator is made per band.
    if (W.Bands.NumBands < 1 || W.Bands.BandTable.Rows != W.Bands.NumBands)
        throw StmxError("No frequency bands to compute");
    if (NE < 1 || !IsPowerOfTwo(NTF2)) throw DimensionError("AllocCrssWork");
    const long double ne = NE;
    // The estimate is four bytes for each accumulator value, plus eight bytes per electrode and
    // bin for the two single-precision epoch matrices. Example: 8 bands, NE = 19 and NTF2 = 256
    // give 11552 + 38912 = 50464 bytes.
    CheckFitsInMemory(4.0L * W.Bands.NumBands * ne * ne + 8.0L * ne * NTF2, "The cross-spectra");
    AllocMatrixArray(W.Bands.NumBands, NE, NE, W.CrssAcc, Progress);
    AllocVector(NE, W.BinRe);
    AllocVector(NE, W.BinIm);
    AllocMatrix(NE, NTF2, W.EpochRe);
    AllocMatrix(NE, NTF2, W.EpochIm);
}

void ZeroCrssAccumulators(TCrssWork& W, TProgress* Progress) { ZeroMatrices(W.CrssAcc.Items, Progress); }

void AddEegFileToCrss(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                      int32_t NE, bool AveRef, float FreqRes) {
    // The accumulators are not zeroed here, so each call adds to earlier files.
    CheckWork(W, NTF, NTF2, NE, FreqRes);
    std::vector<float> frame(static_cast<size_t>(NE));
    {
        TStopAtEvents stops(Progress);
        TEegValueReader in(FileName, &stops);
        ReadEpoch(W, in, NTF, NE, AveRef, frame);
    }
    ProcessEpoch(Progress, W, NTF, NTF2, NE, FreqRes);
}

void AddBigEegFileToCrss(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                         int32_t NE, bool AveRef, float FreqRes, int32_t& NumEpochs) {
    CheckWork(W, NTF, NTF2, NE, FreqRes);
    // The epochs are counted before reading, so only whole epochs are taken. All of them go into
    // the same accumulators.
    NumEpochs = EpochsInFile(Progress, FileName, NTF, NE);
    std::vector<float> frame(static_cast<size_t>(NE));
    // A Stop ends the recording between its blocks and epochs.
    TStopAtEvents stops(Progress);
    TEegValueReader in(FileName, &stops);
    for (int32_t n = 1; n <= NumEpochs; ++n) {
        ReadStop(Progress);
        ReadEpoch(W, in, NTF, NE, AveRef, frame);
        ProcessEpoch(Progress, W, NTF, NTF2, NE, FreqRes);
    }
}

std::string EpochCrssFileName(const std::string& FileName, int32_t n) {
    char num[16];
    // Numbers are padded to three digits: epoch 7 gives the suffix -007.crss.
    std::snprintf(num, sizeof num, "%03d", n);
    return ChangeFileExt(FileName, std::string("-") + num + ".crss");
}

int32_t BigEegFileToCrssPerEpoch(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF,
                                 int32_t NTF2, int32_t NE, bool AveRef, float FreqRes, int32_t BandType,
                                 float SamplingRate, float Freq1, float Freq2) {
    CheckWork(W, NTF, NTF2, NE, FreqRes);
    const int32_t epochs = EpochsInFile(Progress, FileName, NTF, NE);
    std::vector<float> frame(static_cast<size_t>(NE));
    TStopAtEvents stops(Progress);
    TEegValueReader in(FileName, &stops);
    // The epochs of one recording are one result: all of them, or none (a
    // Stop among them leaves none).
    AsOneResult([&] {
        std::vector<std::string> outputs;
        for (int32_t n = 1; n <= epochs; ++n) outputs.push_back(EpochCrssFileName(FileName, n));
        // All output names are planned before any epoch is read or written.
        PlanResultTargets(outputs);
        for (int32_t n = 1; n <= epochs; ++n) {
            ReadStop(Progress);
            // Each epoch is zeroed and written as its own file with NumFiles 1, so no epoch's sums
            // carry into the next.
            ZeroCrssAccumulators(W);
            ReadEpoch(W, in, NTF, NE, AveRef, frame);
            ProcessEpoch(Progress, W, NTF, NTF2, NE, FreqRes);
            WriteCrssFile(Progress, W, EpochCrssFileName(FileName, n), 1, NE, NTF, NTF2, BandType, SamplingRate,
                          Freq1, Freq2, FreqRes);
        }
    });
    return epochs;
}

void WriteCrssHeader(TBinaryWriter& F, const TCrssWork& W, int32_t NumFiles, int32_t NE, int32_t NTF,
                     int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2, float FreqRes) {
    WriteCrssHeaderAll(F, NumFiles, NE, NTF, NTF2, W.Bands.NumBands, BandType, SamplingRate, Freq1, Freq2, FreqRes);
}

void WriteCrssFile(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NumFiles, int32_t NE,
                   int32_t NTF, int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2,
                   float FreqRes) {
    if (NumFiles < 1) throw StmxError("No EEG epochs to write to " + FileName);
    if (W.CrssAcc.Count() != W.Bands.NumBands) throw DimensionError("WriteCrssFile");
    for (const TMatrix& m : W.CrssAcc.Items)
        if (m.Rows != NE || m.Cols != NE) throw DimensionError("WriteCrssFile");
    // The divisor NumFiles·2π·NTF2 is formed in long double and rounded to single once. Example: 1
    // file and NTF2 = 256 give about 1608.5.
    const float d = static_cast<float>(static_cast<long double>(NumFiles) * 2 * std::numbers::pi_v<long double> * NTF2);
    for (TMatrix& m : W.CrssAcc.Items)
        for (int32_t i = 0; i < NE; ++i) {
            Progress.LetEventsRun();
            for (int32_t j = 0; j < NE; ++j) {
                // The scaling is done in place, so W holds the divided values afterwards.
                m.Items[i][j] /= d;
                // An overflow is refused before the output file is opened, so nothing is written.
                if (!std::isfinite(m.Items[i][j]))
                    throw StmxError("The cross-spectra for " + FileName +
                                    " are beyond the single-precision range: nothing written");
            }
        }
    TBinaryWriter out(FileName);
    WriteCrssHeader(out, W, NumFiles, NE, NTF, NTF2, BandType, SamplingRate, Freq1, Freq2, FreqRes);
    for (const TMatrix& m : W.CrssAcc.Items) {
        Progress.LetEventsRun();
        // A Stop between matrices ends the write before Commit.
        ReadStop(Progress);  // the file is left unwritten
        for (int32_t i = 0; i < NE; ++i) out.WriteFloats(m.Items[i], static_cast<size_t>(NE));
    }
    out.Commit();
}

void FreeCrssWork(TCrssWork& W, TProgress* Progress) {
    FreeMatrixArray(W.CrssAcc.Count(), W.CrssAcc, Progress);
    FreeVector(W.BinRe);
    FreeVector(W.BinIm);
    FreeMatrix(W.EpochRe);
    FreeMatrix(W.EpochIm);
    // The band table is freed too, so Bands must be set again before the next AllocCrssWork.
    FreeBandTable(W.Bands);
}
