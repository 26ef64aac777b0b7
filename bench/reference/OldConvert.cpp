// The format conversions, the EEG filter and the number formatting as they
// were before their speed rewrite: text numbers written through the general
// routine (std::to_chars of the long double value), ".stmx" text read in two
// passes, the transposed export from the whole file in memory, the filter
// one column after another with the FFT's twiddle recurrence.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include "BinaryInput.h"
#include "FileNames.h"
#include "MemoryBudget.h"
#include "OldEngines.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uDFT.h"
#include "uResample001.h"
#include "uTvCrsStuff31.h"

namespace {

// Writes one value as a space followed by the text OldEngine::SciText15 gives for it. Every value
// on a line is therefore preceded by a space, so the text lines start with a space.
void PutSci(TTextWriter& out, long double x) { out.Put(" ").Put(OldEngine::SciText15(x)); }

// Refuses infinities and NaNs before writing, so the text never holds a token for them. The float
// is widened to long double on its way to PutSci.
void PutFiniteSci(TTextWriter& out, float x, const std::string& inFile) {
    if (!std::isfinite(x)) throw StmxError("Not a number in " + inFile);
    PutSci(out, x);
}

// Counts the whole frames of nVox four-byte floats; the division drops a trailing partial frame,
// e.g. 10000 bytes with nVox 1000 give 2 frames and 2000 bytes left over. The product is taken in
// 64 bits so nVox*4 cannot overflow int32.
int64_t FramesInFile(const TBinaryInput& in, int32_t nVox) { return in.Size() / (static_cast<int64_t>(nVox) * 4); }

// Checks every cell before anything is opened for writing, so a result that left the
// single-precision range produces no output file at all.
void CheckFiniteResults(const TMatrix& M, const std::string& what) {
    for (int32_t f = 0; f < M.Rows; ++f)
        for (int32_t v = 0; v < M.Cols; ++v)
            if (!std::isfinite(M.Items[f][v]))
                throw StmxError(what + " beyond the single-precision range: nothing written");
}

// In-place radix-2 FFT: a bit-reversal permutation, then butterfly stages. j is the 1-based
// reversed partner of i; for N=8 the loop swaps only 0-based 1↔4 and 3↔6 (001↔100, 011↔110). Any
// other length is refused before anything is touched.
void OldFft(int32_t N, float* Re, float* Im) {
    if (!IsPowerOfTwo(N)) throw DimensionError("FFT length must be a power of two");
    int32_t j = 1;
    for (int32_t i = 1; i <= N - 1; ++i) {
        if (i < j) {
            std::swap(Re[i - 1], Re[j - 1]);
            std::swap(Im[i - 1], Im[j - 1]);
        }
        int32_t k = N / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    // Stages of span le = 2, 4, …, N. The twiddle u starts at 1 and is multiplied by w =
    // exp(-iπ/le2) after each jj instead of being recomputed with cos and sin. Butterflies are
    // computed in long double and rounded to float on every store.
    for (int32_t le = 2; le <= N; le *= 2) {
        const int32_t le2 = le / 2;
        const long double angle = std::numbers::pi_v<long double> / le2;
        const long double wr = std::cos(angle), wi = -std::sin(angle);
        long double ur = 1, ui = 0;
        for (int32_t jj = 0; jj < le2; ++jj) {
            for (int32_t i = jj; i < N; i += le) {
                const int32_t ip = i + le2;
                const long double tr = Re[ip] * ur - Im[ip] * ui;
                const long double ti = Re[ip] * ui + Im[ip] * ur;
                const long double xr = Re[i], xi = Im[i];
                Re[ip] = static_cast<float>(xr - tr);
                Im[ip] = static_cast<float>(xi - ti);
                Re[i] = static_cast<float>(xr + tr);
                Im[i] = static_cast<float>(xi + ti);
            }
            // Complex product u := u·w; nr holds the new real part so ui is computed from the old
            // ur.
            const long double nr = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = nr;
        }
    }
}

// Inverse transform by conjugation: it scales by 1/n and conjugates, runs the forward FFT, then
// conjugates again. The division is done in long double before the transform. The length must be a
// power of two, as OldFft checks.
void OldInverseFft(TVector& Re, TVector& Im) {
    const int32_t n = Re.Count;
    for (int32_t i = 0; i < n; ++i) {
        Re.Items[i] = static_cast<float>(static_cast<long double>(Re.Items[i]) / n);
        Im.Items[i] = static_cast<float>(-static_cast<long double>(Im.Items[i]) / n);
    }
    OldFft(n, Re.Items, Im.Items);
    for (int32_t i = 0; i < n; ++i) Im.Items[i] = -Im.Items[i];
}

}  // namespace

namespace OldEngine {

// V holds N samples, padded up to N2 with their mean rather than zero, so the padding stays at the
// signal's level. The subscript operator is used 1-based here, as FilterEegMatrix's loops from 1
// to n show. Bin b then pairs with its mirror N2+2-b, e.g. with N2=8, bins 2..4 pair with 8..6,
// and both of a pair are always zeroed together.
void BandPassFilter(int32_t N, int32_t N2, TVector& V, float fs, float Low, float High) {
    if (N < 1 || N > N2 || V.Count != N2 || !IsPowerOfTwo(N2)) throw DimensionError("BandPassFilter");
    long double sum = 0;
    for (int32_t i = 0; i < N; ++i) sum += V.Items[i];
    const float mean = static_cast<float>(sum / N);
    for (int32_t i = N; i < N2; ++i) V.Items[i] = mean;
    TVector im;
    AllocVector(N2, im);
    FillVector(im, 0);
    OldFft(N2, V.Items, im.Items);
    const int32_t lo = BinOfFreq(N2, Low, fs);
    const int32_t hi = BinOfFreq(N2, High, fs);
    const int32_t nyq = NyquistBin(N2);
    auto zero = [&](int32_t b) {
        V[b] = 0;
        im[b] = 0;
    };
    // Bin 1 (the mean) is zeroed only when the low cut is above it.
    if (lo > 1) zero(1);
    for (int32_t b = 2; b <= std::min(lo - 1, N2); ++b) {
        zero(b);
        zero(N2 + 2 - b);
    }
    // The Nyquist bin is handled on its own, outside the paired loop that stops at nyq-1.
    if (hi < nyq) zero(nyq);
    // The lower limit of 2 keeps a high cut at or below bin 1 from zeroing the mean bin.
    for (int32_t b = std::max(hi + 1, 2); b <= nyq - 1; ++b) {
        zero(b);
        zero(N2 + 2 - b);
    }
    // Only the real part is kept; the caller reads back just the first N samples.
    OldInverseFft(V, im);
    FreeVector(im);
}

// fs, Low and High are taken by reference and clamped in place: a negative Low becomes 0, and a
// High above the Nyquist frequency of the padded length is lowered to it. With n=1000 the padded
// length n2 is 1024. Each column is copied into v (1-based), filtered and copied back. v is reused
// across columns, so every call rewrites its padding.
void FilterEegMatrix(TMatrix& M, float& fs, float& Low, float& High) {
    const int32_t n = M.Rows;
    if (n < 1) return;
    const int32_t n2 = NextPowerOfTwo(n);
    if (Low < 0) Low = 0;
    const float nyquist = NyquistFreq(n2, fs);
    if (nyquist < High) High = nyquist;
    TVector v;
    AllocVector(n2, v);
    for (int32_t c = 1; c <= M.Cols; ++c) {
        for (int32_t t = 1; t <= n; ++t) v[t] = M[t][c];
        BandPassFilter(n, n2, v, fs, Low, High);
        for (int32_t t = 1; t <= n; ++t) M[t][c] = v[t];
    }
    FreeVector(v);
}

// Two passes: the numbers are counted first to fix the frame count, then exactly frames*VoxelCount
// of them are read again. The count%VoxelCount numbers left over are only reported in the returned
// notice.
std::string ImportStmxText(const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    const int64_t count = OldEngine::CountNumbersInFile(InFile);
    const int64_t frames = count / VoxelCount;
    if (frames < 1) throw StmxError("Too few numbers in " + InFile);
    OldEngine::TNumberTextReader in(InFile);
    TBinaryWriter out(OutFile);
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    for (int64_t f = 0; f < frames; ++f) {
        for (auto& x : frame)
            if (!in.Next(x)) throw StmxError("Too few numbers in " + InFile);
        out.WriteFloats(frame.data(), frame.size());
    }
    out.Commit();
    return IgnoredTailNotice(InFile, count % VoxelCount, "value",
                             "a whole frame of " + std::to_string(VoxelCount) + " values");
}

// Each frame becomes one text line of VoxelCount values; bytes after the last whole frame are
// reported, not written.
std::string ExportStmxText(const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1) throw StmxError("Can't read " + InFile);
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    TTextWriter out(OutFile);
    for (int64_t f = 0; f < frames; ++f) {
        in.ReadFloats(frame.data(), frame.size());
        for (float x : frame) PutFiniteSci(out, x, InFile);
        out.EndLine();
    }
    out.Commit();
    return PartialFrameNotice(InFile, in.Size(), static_cast<int64_t>(VoxelCount) * 4);
}

// The whole file is loaded as a frames × VoxelCount matrix inside the inner scope, so the input is
// closed before the output opens. Frame counts above INT32_MAX are refused because AllocMatrix
// takes int32 rows. The output then has one line per voxel holding all its frames.
std::string ExportStmxTextTransposed(const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TMatrix M;
    std::string notice;
    {
        TBinaryInput in(InFile);
        const int64_t frames = FramesInFile(in, VoxelCount);
        if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + InFile);
        AllocMatrix(static_cast<int32_t>(frames), VoxelCount, M);
        for (int32_t f = 0; f < M.Rows; ++f) in.ReadFloats(M.Items[f], static_cast<size_t>(VoxelCount));
        // The notice is taken while the input is still open, from its size.
        notice = PartialFrameNotice(InFile, in.Size(), static_cast<int64_t>(VoxelCount) * 4);
    }
    TTextWriter out(OutFile);
    for (int32_t v = 0; v < VoxelCount; ++v) {
        for (int32_t f = 0; f < M.Rows; ++f) PutFiniteSci(out, M.Items[f][v], InFile);
        out.EndLine();
    }
    out.Commit();
    FreeMatrix(M);
    return notice;
}

std::string FilterResampleEeg(const std::string& InFile, const std::string& OutFile, int32_t NE, float SamplingRate,
                              float Low, float High, const std::vector<bool>& Exclude, bool DoFilter,
                              float NewSamplingRate, int32_t NewNTF, bool DoResample) {
    // Resampling and filtering exclude each other: when DoResample is set, filtering is skipped
    // and only the sampling rates are checked.
    if (NE < 1 || Exclude.size() != static_cast<size_t>(NE)) throw DimensionError("FilterResampleEeg");
    RefuseOutputOverInputs(OutFile, {InFile});
    if (DoResample) {
        if (NewNTF < 1)
            throw StmxError("Can't resample " + InFile + " to " + std::to_string(NewNTF) +
                            " time frames: at least 1 is needed");
        if (!(SamplingRate > 0) || !(NewSamplingRate > 0) || !std::isfinite(SamplingRate) ||
            !std::isfinite(NewSamplingRate))
            throw StmxError("Can't resample " + InFile + ": the sampling rates must be positive numbers");
    } else if (DoFilter && (!(SamplingRate > 0) || !std::isfinite(SamplingRate))) {
        throw StmxError("Can't filter " + InFile + ": the sampling rate must be a positive number");
    }
    // nKeep counts the electrodes not excluded; the data matrix holds only those columns, in
    // electrode order.
    int32_t nKeep = 0;
    for (bool x : Exclude)
        if (!x) ++nKeep;
    if (nKeep == 0) throw StmxError("No electrodes left in " + InFile);
    // Text read with the numbers as they were read then.
    const bool binary = HasExt(InFile, ".eegb") || HasExt(InFile, ".erpb");
    const int64_t values = binary ? CountEegValues(InFile, NE) : OldEngine::ScanTextCount(InFile);
    // Whole frames only: e.g. 1030 values with NE=64 give 16 frames, and the 6 left over are
    // reported by PartialEegFrameNotice.
    const int64_t ntf64 = values / NE;
    if (ntf64 < 1) throw StmxError("Too few numbers in " + InFile);
    if (ntf64 > INT32_MAX) throw StmxError("Can't read " + InFile);
    const int32_t ntf = static_cast<int32_t>(ntf64);
    // The byte count is formed in long double so ntf*nKeep*4 cannot overflow before the memory
    // check.
    CheckFitsInMemory(static_cast<long double>(ntf) * nKeep * 4, "Filtering " + InFile + " would");
    TMatrix data;
    AllocMatrix(ntf, nKeep, data);
    {
        // Exactly one reader is created; a non-null in selects the binary path inside the loop.
        std::unique_ptr<TEegValueReader> in;
        std::unique_ptr<OldEngine::TNumberTextReader> text;
        if (binary)
            in = std::make_unique<TEegValueReader>(InFile);
        else
            text = std::make_unique<OldEngine::TNumberTextReader>(InFile);
        std::vector<float> frame(static_cast<size_t>(NE));
        for (int32_t t = 0; t < ntf; ++t) {
            if (in) {
                in->ReadValues(frame.data(), NE);
            } else {
                for (float& x : frame)
                    if (!text->Next(x)) throw StmxError("Too few numbers in " + InFile);
            }
            // c advances only on kept electrodes, packing them into the first nKeep columns.
            int32_t c = 0;
            for (int32_t e = 0; e < NE; ++e)
                if (!Exclude[static_cast<size_t>(e)]) data.Items[t][c++] = frame[static_cast<size_t>(e)];
        }
    }
    TMatrix resampled;
    const TMatrix* result = &data;
    if (DoResample) {
        CheckFitsInMemory(static_cast<long double>(NewNTF) * nKeep * 4, "Resampling " + InFile + " would");
        AllocMatrix(NewNTF, nKeep, resampled);
        ResampleSignals(ntf, NewNTF, nKeep, SamplingRate, NewSamplingRate, data, resampled);
        result = &resampled;
    } else if (DoFilter) {
        // Copies, because FilterEegMatrix may clamp the rate and band limits it is given.
        float fs = SamplingRate, lo = Low, hi = High;
        OldEngine::FilterEegMatrix(data, fs, lo, hi);
    }
    // The prefix names the step that ran, e.g. "The filtered values of X are beyond the
    // single-precision range: nothing written".
    CheckFiniteResults(*result, std::string(DoResample ? "The resampled"
                                            : DoFilter ? "The filtered"
                                                       : "The") +
                                    " values of " + InFile + " are");
    TTextWriter out(OutFile);
    for (int32_t t = 0; t < result->Rows; ++t) {
        for (int32_t c = 0; c < result->Cols; ++c) PutSci(out, result->Items[t][c]);
        out.EndLine();
    }
    // The text ends with one more empty line after the last frame.
    out.EndLine();
    out.Commit();
    return PartialEegFrameNotice(InFile, NE, values);
}

void ExportCrssText(const std::string& InFile, const std::string& OutFile) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bt;
    float sr, f1, f2, fr;
    ReadCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bt, sr, f1, f2, fr);
    // The size must match CrssFileSize exactly; a shorter or a longer file is refused.
    if (ne < 1 || nm < 1 || in.Size() != CrssFileSize(ne, nm))
        throw StmxError("Wrong size of cross-spectra file " + InFile);
    TTextWriter out(OutFile);
    out.PutInt(6661999).Line(" = Ignore first line (new format code)");
    out.Put("File name: ").Line(OutFile);
    out.PutInt(1).Line(" = Number of time frames in Time X Frequency decomposition");
    out.PutInt(numFiles).Line(" = Number of EEG files");
    out.PutInt(ne).Line(" = Number Electrodes");
    out.PutInt(ntf).Line(" = Number of time frames in EEG files");
    out.PutInt(ntf2).Line(" = Number of time frames in EEG files power of 2");
    out.PutInt(nm).Line(" = Number of matrices");
    out.PutInt(bt).Line(
        " = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)");
    out.Put(OldEngine::SciText15(sr)).Line(" = Sampling rate Hz");
    out.Put(OldEngine::SciText15(f1)).Line(" = Freq1 Hz");
    out.Put(OldEngine::SciText15(f2)).Line(" = Freq2 Hz");
    out.Put(OldEngine::SciText15(fr)).Line(" = Frequency resolution Hz");
    std::vector<float> row(static_cast<size_t>(ne));
    // Each of the nm matrices is preceded by an empty line and written as ne lines of ne values.
    for (int32_t k = 0; k < nm; ++k) {
        out.EndLine();
        for (int32_t i = 0; i < ne; ++i) {
            in.ReadFloats(row.data(), row.size());
            for (float x : row) PutFiniteSci(out, x, InFile);
            out.EndLine();
        }
    }
    out.Commit();
}

// OutputType picks both the first line and the layout: 0 writes full matrices, 1 and 2 the
// diagonals, 3 and 4 the mean of the diagonal. Types 2 and 4 take natural logarithms.
void ExportTvCrssText(const std::string& InFile, const std::string& OutFile, int32_t OutputType) {
    static const char* const firstLines[5] = {
        "0 : Full time-varying cross-spectra (Time*Freq*Matrix[NE*NE])",
        "1 : Time-varying spectra (Time*Freq*Vector[NE])",
        "2 : Time-varying log-spectra (Time*Freq*Vector[NE])",
        "3 : Time-varying global field power (Time*Freq*Scalar)",
        "4 : Time-varying log- global field power (Time*Freq*Scalar)",
    };
    static const char* const intNames[8] = {
        " = Number of EEG files",
        " = Number Electrodes",
        " = Number of time frames in EEG files",
        " = Number of time frames in EEG files power of 2",
        " = Number of matrices",
        " = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)",
        (" = Window type (00-Gaussian:Continuous; 01-Gaussian:Truncated; 02-Hann; 03-Blackman; 04-Bartlett-Hann; "
         "05-Hamming)"),
        " = Window width (time frames)",
    };
    static const char* const realNames[4] = {" = Sampling rate Hz", " = Freq1 Hz", " = Freq2 Hz",
                                             " = Frequency resolution Hz"};
    // The type is checked before anything is read, since it also indexes firstLines.
    if (OutputType < 0 || OutputType > 4) throw StmxError("Incorrect output type");
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    int32_t ints[8];
    float reals[4];
    ReadTvCrssHeader(in, ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], ints[6], ints[7], reals[0], reals[1],
                     reals[2], reals[3]);
    const int32_t ne = ints[1], ntf = ints[2], nm = ints[4];
    // Every one of ne, ntf and nm must be at least 1, and the file size must equal TvCrssFileSize
    // exactly.
    if (ne < 1 || ntf < 1 || nm < 1 || in.Size() != TvCrssFileSize(ne, ntf, nm))
        throw StmxError("Wrong size of time-varying cross-spectra file " + InFile);
    const bool logs = OutputType == 2 || OutputType == 4;
    // A value that is not above zero, NaN included, is refused rather than written as a logarithm.
    auto logOf = [&](long double v) {
        if (!(v > 0)) throw StmxError("Can't take the logarithm of a value <= 0 in " + InFile);
        return std::log(v);
    };
    TTextWriter out(OutFile);
    out.Line(firstLines[OutputType]);
    for (int i = 0; i < 8; ++i) out.PutInt(ints[i]).Put(intNames[i]).EndLine();
    for (int i = 0; i < 4; ++i) out.Put(OldEngine::SciText15(reals[i])).Put(realNames[i]).EndLine();
    out.EndLine();
    // Holds one ne×ne matrix in row-major order; diag(a) is m[a*ne + a].
    std::vector<float> m(static_cast<size_t>(ne) * static_cast<size_t>(ne));
    // The read order, nm matrices after each other for each time frame, follows the file layout;
    // every value of a matrix is checked before any of it is written.
    for (int32_t t = 1; t <= ntf; ++t) {
        for (int32_t k = 1; k <= nm; ++k) {
            in.ReadFloats(m.data(), m.size());
            for (float v : m)
                if (!std::isfinite(v)) throw StmxError("Not a number in " + InFile);
            auto diag = [&](int32_t a) { return m[static_cast<size_t>(a) * static_cast<size_t>(ne) + a]; };
            // Types 0 to 2 end a line per matrix, and type 0 adds an empty line after each matrix.
            // Types 3 and 4 put one value per matrix, so a time frame's nm values share one line,
            // ended at the frame's EndLine. E.g. a diagonal of 1, 2, 3, 6 gives the mean 3, and
            // type 4 writes ln 3.
            switch (OutputType) {
                case 0:
                    for (int32_t i = 0; i < ne; ++i) {
                        for (int32_t j = 0; j < ne; ++j)
                            PutSci(out, m[static_cast<size_t>(i) * static_cast<size_t>(ne) + j]);
                        out.EndLine();
                    }
                    out.EndLine();
                    break;
                case 1:
                case 2:
                    for (int32_t a = 0; a < ne; ++a) PutSci(out, logs ? logOf(diag(a)) : diag(a));
                    out.EndLine();
                    break;
                default: {
                    long double sum = 0;
                    for (int32_t a = 0; a < ne; ++a) sum += diag(a);
                    const long double mean = sum / ne;
                    PutSci(out, logs ? logOf(mean) : mean);
                    break;
                }
            }
        }
        out.EndLine();
    }
    out.Commit();
}

}  // namespace OldEngine
