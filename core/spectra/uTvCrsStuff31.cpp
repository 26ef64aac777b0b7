#include "uTvCrsStuff31.h"

#include <malloc.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "FileNames.h"
#include "MemoryBudget.h"
#include "NumRound.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uDFT.h"
#include "uTmxParallel.h"

namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;
}

void TaperWindow(int32_t WinType, int32_t Center, int32_t N, int32_t Width, TVector& W) {
    if (WinType < 0 || WinType > 5) return;
    if (Width < 1) throw StmxError("Incorrect window width");
    if (N < 0 || W.Count < N) throw DimensionError("TaperWindow");
    const long double width = Width;
    const long double h = width / 2;
    const long double sigma = 0.4L * h;
    for (int32_t i = 1; i <= N; ++i) {
        const long double d = static_cast<long double>(i) - Center;
        const long double x = d + h;
        const bool inside = std::fabs(d) <= h;
        long double w = 0;
        switch (WinType) {
            case GaussianContinuousWindow:
            case GaussianTruncatedWindow:
                if (inside || WinType == GaussianContinuousWindow) {
                    const long double g = std::exp(-0.5L * (d / sigma) * (d / sigma));
                    w = g <= 1e-21L ? 0 : g;
                }
                break;
            case HannWindow:
                if (inside) w = 0.5L * (1 - std::cos(2 * Pi * x / width));
                break;
            case BlackmanWindow:
                if (inside) w = 0.42L - 0.5L * std::cos(2 * Pi * x / width) + 0.08L * std::cos(4 * Pi * x / width);
                break;
            case BartlettHannWindow:
                if (inside) w = 0.62L - 0.48L * std::fabs(x / width - 0.5L) - 0.38L * std::cos(2 * Pi * x / width);
                break;
            case HammingWindow:
                if (inside) w = 0.53836L - 0.46164L * std::cos(2 * Pi * x / width);
                break;
        }
        W[i] = static_cast<float>(w);
    }
}

int64_t TvCrssMatrixOffset(int32_t NE, int32_t NumMatrices, int32_t t, int32_t k) {
    if (t < 1 || k < 1 || k > NumMatrices) return INT64_MAX;
    const int64_t before = (static_cast<int64_t>(t) - 1) * NumMatrices + (k - 1);  // matrices before (t, k)
    return AnnouncedFileSize(TvCrssHeaderBytes, {before, NE, NE});
}

int64_t TvCrssFileSize(int32_t NE, int32_t NTF, int32_t NumMatrices) {
    return AnnouncedFileSize(TvCrssHeaderBytes, {NTF, NumMatrices, NE, NE});
}

long double TvCrssGridBytes(int32_t NTF, int32_t NumBands, int32_t NE) {
    const long double ne = NE;
    // Each grid matrix: NE rows of NE floats, one row pointer and the
    // allocator's bookkeeping per row.
    const long double perMatrix = ne * (4 * ne + 8 + 16) + sizeof(TMatrix);
    return static_cast<long double>(NTF) * NumBands * perMatrix;
}

long double TvCrssWorkBytes(int32_t NTF, int32_t NE, int32_t NTF2, int32_t NumBands) {
    const long double ne = NE;
    // The padded epoch, and per thread at most: a transform, the bins of
    // every electrode and a row of products.
    const long double perThread = 8.0L * NTF2 + 8 * ne * (NTF2 / 2 + 1) + 16 * ne;
    return TvCrssGridBytes(NTF, NumBands, NE) + 4 * ne * NTF2 + TmxThreadCount() * perThread;
}

void AllocTvCrssWork(TTvCrssWork& W, int32_t NTF, int32_t NE, int32_t NTF2, TProgress* Progress) {
    if (W.Bands.NumBands < 1 || W.Bands.BandTable.Rows != W.Bands.NumBands)
        throw StmxError("No frequency bands to compute");
    if (NTF < 1 || NE < 1 || !IsPowerOfTwo(NTF2) || NTF > NTF2) throw DimensionError("AllocTvCrssWork");
    CheckFitsInMemory(TvCrssWorkBytes(NTF, NE, NTF2, W.Bands.NumBands), "The time-varying cross-spectra");
    AllocMatrixGrid(NTF, W.Bands.NumBands, NE, NE, W.TvCrssGrid, Progress);
    AllocMatrix(NE, NTF2, W.TvEpoch);
}

void ZeroTvCrssAccumulators(TTvCrssWork& W, TProgress* Progress) { ZeroMatrices(W.TvCrssGrid.Items, Progress); }

namespace {

// The bins the bands take: from First to Last (1-based), and for each bin
// the bands (0-based) that contain it, bin First + i having
// Bands[Start[i] .. Start[i + 1]).
struct TBinBands {
    int32_t First = 1, Last = 0;
    std::vector<int32_t> Start, Bands;
};

TBinBands BinBandsOf(const TBandTable& Table, float FreqRes) {
    std::vector<int32_t> lo(static_cast<size_t>(Table.NumBands)), hi(lo.size());
    TBinBands r;
    r.First = INT32_MAX;
    r.Last = 0;
    for (int32_t k = 0; k < Table.NumBands; ++k) {
        BandBins(Table, k + 1, FreqRes, lo[static_cast<size_t>(k)], hi[static_cast<size_t>(k)]);
        if (lo[static_cast<size_t>(k)] > hi[static_cast<size_t>(k)]) continue;  // no bin: the band stays zero
        r.First = std::min(r.First, lo[static_cast<size_t>(k)]);
        r.Last = std::max(r.Last, hi[static_cast<size_t>(k)]);
    }
    if (r.Last == 0) r.First = 1;
    for (int32_t b = r.First; b <= r.Last; ++b) {
        r.Start.push_back(static_cast<int32_t>(r.Bands.size()));
        for (int32_t k = 0; k < Table.NumBands; ++k)
            if (lo[static_cast<size_t>(k)] <= b && b <= hi[static_cast<size_t>(k)]) r.Bands.push_back(k);
    }
    r.Start.push_back(static_cast<int32_t>(r.Bands.size()));
    return r;
}

// What one thread needs for a time frame.
struct TFrameScratch {
    std::vector<float> Re, Im;        // NTF2: one electrode's windowed signal, then its transform
    std::vector<float> BinRe, BinIm;  // the transforms at the bins First..Last, bin after bin (NE each)
    std::vector<double> P1, P2;       // NE: the two terms each element of a row adds for one bin
    TFrameScratch(int32_t NE, int32_t NTF2, int32_t Bins)
        : Re(static_cast<size_t>(NTF2)), Im(Re.size()), BinRe(static_cast<size_t>(Bins) * static_cast<size_t>(NE)),
          BinIm(BinRe.size()), P1(static_cast<size_t>(NE)), P2(P1.size()) {}
};

// P1[c] := A * X[c] and P2[c] := B * Y[c] for c in [C0, C1), in double: a
// product of two singles is exact there, so these are the very values the
// extended-precision products give.
inline void Products(double* P1, double* P2, const float* X, const float* Y, double A, double B, int32_t C0,
                     int32_t C1) {
    int32_t c = C0;
#ifdef __SSE2__
    const __m128d a = _mm_set1_pd(A), b = _mm_set1_pd(B);
    for (; c + 4 <= C1; c += 4) {
        const __m128 x = _mm_loadu_ps(X + c), y = _mm_loadu_ps(Y + c);
        _mm_storeu_pd(P1 + c, _mm_mul_pd(a, _mm_cvtps_pd(x)));
        _mm_storeu_pd(P1 + c + 2, _mm_mul_pd(a, _mm_cvtps_pd(_mm_movehl_ps(x, x))));
        _mm_storeu_pd(P2 + c, _mm_mul_pd(b, _mm_cvtps_pd(y)));
        _mm_storeu_pd(P2 + c + 2, _mm_mul_pd(b, _mm_cvtps_pd(_mm_movehl_ps(y, y))));
    }
#endif
    for (; c < C1; ++c) {
        P1[c] = A * X[c];
        P2[c] = B * Y[c];
    }
}

// S[c] := single(S[c] + P1[c] + P2[c]) for c = 0..N-1, the two additions in
// extended precision.
void AddTerms(float* S, const double* P1, const double* P2, int32_t N) {
    for (int32_t c = 0; c < N; ++c)
        S[c] = static_cast<float>(static_cast<long double>(S[c]) + P1[c] + P2[c]);
}

// Adds the spectra of time frame t (1-based) of the padded epoch into the
// frame's matrices. Window[s] is the taper's value at sample s (0-based).
//
// Each element gets, bin by bin in ascending order, exactly the operations
// of AccumulateCrossSpectrum (P + re_i re_j + im_i im_j above the diagonal,
// Q - re_i im_j + re_j im_i below it, both rounded to single after each
// bin): the products of two singles are exact in double, so they are made
// two at a time in double for a whole row, and the row of every band that
// contains the bin takes them, while it stays in cache, bin after bin.
void AddTimeFrame(TTvCrssWork& W, int32_t t, const TBinBands& BB, const float* Window, const TFftTwiddles& Twiddles,
                  int32_t NE, int32_t NTF2, TFrameScratch& S) {
    const int32_t bins = BB.Last - BB.First + 1;
    const size_t ne = static_cast<size_t>(NE);
    float* re = S.Re.data();
    float* im = S.Im.data();
    for (int32_t a = 0; a < NE; ++a) {
        const float* x = W.TvEpoch.Items[a];
        for (int32_t s = 0; s < NTF2; ++s) {
            re[s] = x[s] * Window[s];
            im[s] = 0;
        }
        Fft(NTF2, re, im, Twiddles);
        for (int32_t i = 0; i < bins; ++i) {
            S.BinRe[static_cast<size_t>(i) * ne + static_cast<size_t>(a)] = re[BB.First - 1 + i];
            S.BinIm[static_cast<size_t>(i) * ne + static_cast<size_t>(a)] = im[BB.First - 1 + i];
        }
    }
    TMatrix* frame = &W.TvCrssGrid(t, 1);
    double* p1 = S.P1.data();
    double* p2 = S.P2.data();
    for (int32_t r = 0; r < NE; ++r) {
        for (int32_t i = 0; i < bins; ++i) {
            const int32_t b0 = BB.Start[static_cast<size_t>(i)], b1 = BB.Start[static_cast<size_t>(i) + 1];
            if (b0 == b1) continue;
            const float* xr = S.BinRe.data() + static_cast<size_t>(i) * ne;
            const float* xi = S.BinIm.data() + static_cast<size_t>(i) * ne;
            const double rr = xr[r], ri = xi[r];
            // Below the diagonal row r holds Q of the pairs (c, r).
            Products(p1, p2, xr, xi, -ri, rr, 0, r);
            Products(p1, p2, xr, xi, rr, ri, r, NE);
            for (int32_t b = b0; b < b1; ++b)
                AddTerms(frame[BB.Bands[static_cast<size_t>(b)]].Items[r], p1, p2, NE);
        }
    }
}

}  // namespace

void AddEegFileToTvCrss(TProgress& Progress, TTvCrssWork& W, const std::string& FileName, int32_t WinType,
                        int32_t WinWidth, int32_t NTF, int32_t NTF2, int32_t NE, bool AveRef, float FreqRes) {
    if (W.TvCrssGrid.N1 != NTF || W.TvCrssGrid.N2 != W.Bands.NumBands || W.TvEpoch.Rows != NE ||
        W.TvEpoch.Cols != NTF2 || NTF < 1 || NTF > NTF2)
        throw DimensionError("Time-varying cross-spectra work space does not match the job");
    for (const TMatrix& m : W.TvCrssGrid.Items)
        if (m.Rows != NE || m.Cols != NE)
            throw DimensionError("Time-varying cross-spectra work space does not match the job");
    if (WinType < 0 || WinType > 5) throw StmxError("Incorrect window type");
    if (WinWidth < 1) throw StmxError("Incorrect window width");
    CheckBandBins(W.Bands, FreqRes, NTF2);

    // The epoch, re-referenced per frame in extended precision; a Stop is
    // read between the blocks of the text and before the sums.
    {
        TStopAtEvents stops(Progress);
        TEegValueReader in(FileName, &stops);
        std::vector<float> frame(static_cast<size_t>(NE));
        for (int32_t t = 0; t < NTF; ++t) {
            in.ReadValues(frame.data(), NE);
            if (AveRef) {
                long double sum = 0;
                for (float v : frame) sum += v;
                const long double mean = sum / NE;
                for (float& v : frame) v = static_cast<float>(v - mean);
            }
            for (int32_t a = 0; a < NE; ++a) W.TvEpoch.Items[a][t] = frame[static_cast<size_t>(a)];
        }
    }
    for (int32_t a = 0; a < NE; ++a) {
        float* x = W.TvEpoch.Items[a];
        long double sum = 0;
        for (int32_t t = 0; t < NTF; ++t) sum += x[t];
        const float mean = static_cast<float>(sum / NTF);
        for (int32_t t = NTF; t < NTF2; ++t) x[t] = mean;
    }

    const TBinBands bb = BinBandsOf(W.Bands, FreqRes);
    if (bb.Last < bb.First) return;  // no band has a bin
    // The taper of frame t depends on the distance to t alone: one taper
    // centred in 2 NTF2 samples holds them all, frame t's starting at
    // NTF2 + 1 - t.
    TVector tapers;
    AllocVector(2 * NTF2, tapers);
    TaperWindow(WinType, NTF2 + 1, 2 * NTF2, WinWidth, tapers);
    TFftTwiddles twiddles;
    MakeFftTwiddles(NTF2, twiddles);

    // The time frames are independent: each thread takes whole frames (all
    // of a frame's sums stay on one thread, in their order), so the grid is
    // the same whatever the number of threads. The job's events run while
    // the threads work, and between frames where this thread takes some.
    ReadStop(Progress);
    TEventsScope events(Progress);
    LetScopeEventsRun();
    ParallelRanges(NTF, 1, [&](int64_t t0, int64_t t1) {
        TFrameScratch scratch(NE, NTF2, bb.Last - bb.First + 1);
        for (int64_t t = t0; t < t1; ++t) {
            LetScopeEventsRun();
            AddTimeFrame(W, static_cast<int32_t>(t) + 1, bb, tapers.Items + (NTF2 - t), twiddles, NE, NTF2, scratch);
        }
    });
}

void WriteTvCrssHeader(TBinaryWriter& F, const TTvCrssWork& W, int32_t NumFiles, int32_t NE, int32_t NTF,
                       int32_t NTF2, int32_t BandType, int32_t WinType, int32_t WinWidth, float SamplingRate,
                       float Freq1, float Freq2, float FreqRes) {
    const float h[12] = {static_cast<float>(NumFiles),
                         static_cast<float>(NE),
                         static_cast<float>(NTF),
                         static_cast<float>(NTF2),
                         static_cast<float>(W.Bands.NumBands),
                         static_cast<float>(BandType),
                         static_cast<float>(WinType),
                         static_cast<float>(WinWidth),
                         SamplingRate,
                         Freq1,
                         Freq2,
                         FreqRes};
    F.WriteFloats(h, 12);
}

void WriteTvCrssFile(TProgress& Progress, TTvCrssWork& W, const std::string& FileName, int32_t NumFiles, int32_t NE,
                     int32_t NTF, int32_t NTF2, int32_t BandType, int32_t WinType, int32_t WinWidth, float SamplingRate,
                     float Freq1, float Freq2, float FreqRes) {
    if (NumFiles < 1) throw StmxError("No EEG epochs to write to " + FileName);
    if (W.TvCrssGrid.N1 != NTF || W.TvCrssGrid.N2 != W.Bands.NumBands) throw DimensionError("WriteTvCrssFile");
    for (const TMatrix& m : W.TvCrssGrid.Items)
        if (m.Rows != NE || m.Cols != NE) throw DimensionError("WriteTvCrssFile");
    const float d = static_cast<float>(static_cast<long double>(NumFiles) * 2 * Pi * NTF2);
    for (TMatrix& m : W.TvCrssGrid.Items) {
        Progress.LetEventsRun();
        ReadStop(Progress);
        for (int32_t i = 0; i < NE; ++i)
            for (int32_t j = 0; j < NE; ++j) {
                m.Items[i][j] /= d;
                if (!std::isfinite(m.Items[i][j]))
                    throw StmxError("The cross-spectra for " + FileName +
                                    " are beyond the single-precision range: nothing written");
            }
    }
    TBinaryWriter out(FileName);
    WriteTvCrssHeader(out, W, NumFiles, NE, NTF, NTF2, BandType, WinType, WinWidth, SamplingRate, Freq1, Freq2,
                      FreqRes);
    // The grid is row-major in (t, k): file order.
    for (const TMatrix& m : W.TvCrssGrid.Items) {
        Progress.LetEventsRun();
        ReadStop(Progress);  // the output in work is not written
        for (int32_t i = 0; i < NE; ++i) out.WriteFloats(m.Items[i], static_cast<size_t>(NE));
    }
    out.Commit();
}

void ReadTvCrssHeader(TBinaryInput& F, int32_t& NumFiles, int32_t& NE, int32_t& NTF, int32_t& NTF2,
                      int32_t& NumMatrices, int32_t& BandType, int32_t& WinType, int32_t& WinWidth,
                      float& SamplingRate, float& Freq1, float& Freq2, float& FreqRes) {
    const std::string bad = "Wrong header in time-varying cross-spectra file " + F.FileName();
    float h[12];
    F.Seek(0);
    if (!F.TryReadFloats(h, 12)) throw StmxError(bad);
    NumFiles = RoundHeaderField(h[0], bad);
    NE = RoundHeaderField(h[1], bad);
    NTF = RoundHeaderField(h[2], bad);
    NTF2 = RoundHeaderField(h[3], bad);
    NumMatrices = RoundHeaderField(h[4], bad);
    BandType = RoundHeaderField(h[5], bad);
    WinType = RoundHeaderField(h[6], bad);
    WinWidth = RoundHeaderField(h[7], bad);
    for (int i = 8; i < 12; ++i)
        if (!std::isfinite(h[i])) throw StmxError(bad);
    SamplingRate = h[8];
    Freq1 = h[9];
    Freq2 = h[10];
    FreqRes = h[11];
}

void FreeTvCrssWork(TTvCrssWork& W, int32_t NTF, TProgress* Progress) {
    FreeMatrixGrid(NTF, W.Bands.NumBands, W.TvCrssGrid, Progress);
    FreeMatrix(W.TvEpoch);
    FreeMatrix(W.TvWinIm);
    FreeBandTable(W.Bands);
    // The grid's matrices lie among the program's smaller blocks, which keep
    // the freed space from the system: hand its pages back.
    ::malloc_trim(0);
}

void ExportTvCrssText(TProgress& Progress, const std::string& InFile, const std::string& OutFile, int32_t OutputType) {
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
    if (OutputType < 0 || OutputType > 4) throw StmxError("Incorrect output type");
    RefuseOutputOverInputs(OutFile, {InFile});

    TBinaryInput in(InFile);
    int32_t ints[8];
    float reals[4];
    ReadTvCrssHeader(in, ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], ints[6], ints[7], reals[0], reals[1],
                     reals[2], reals[3]);
    const int32_t ne = ints[1], ntf = ints[2], nm = ints[4];
    if (ne < 1 || ntf < 1 || nm < 1 || in.Size() != TvCrssFileSize(ne, ntf, nm))
        throw StmxError("Wrong size of time-varying cross-spectra file " + InFile);

    const bool logs = OutputType == 2 || OutputType == 4;
    auto logOf = [&](long double v) {
        if (!(v > 0)) throw StmxError("Can't take the logarithm of a value <= 0 in " + InFile);
        return std::log(v);
    };
    TTextWriter out(OutFile);
    out.Line(firstLines[OutputType]);
    for (int i = 0; i < 8; ++i) out.PutInt(ints[i]).Put(intNames[i]).EndLine();
    for (int i = 0; i < 4; ++i) out.Put(SciText15(reals[i])).Put(realNames[i]).EndLine();
    out.EndLine();

    std::vector<float> m(static_cast<size_t>(ne) * static_cast<size_t>(ne));
    for (int32_t t = 1; t <= ntf; ++t) {
        for (int32_t k = 1; k <= nm; ++k) {
            Progress.LetEventsRun();
            in.ReadFloats(m.data(), m.size());
            for (float v : m)
                if (!std::isfinite(v)) throw StmxError("Not a number in " + InFile);
            auto diag = [&](int32_t a) { return m[static_cast<size_t>(a) * static_cast<size_t>(ne) + a]; };
            switch (OutputType) {
                case 0:
                    for (int32_t i = 0; i < ne; ++i) {
                        for (int32_t j = 0; j < ne; ++j)
                            out.PutSci(m[static_cast<size_t>(i) * static_cast<size_t>(ne) + j]);
                        out.EndLine();
                    }
                    out.EndLine();
                    break;
                case 1:
                case 2:
                    for (int32_t a = 0; a < ne; ++a) out.PutSci(logs ? logOf(diag(a)) : diag(a));
                    out.EndLine();
                    break;
                default: {
                    long double sum = 0;
                    for (int32_t a = 0; a < ne; ++a) sum += diag(a);
                    const long double mean = sum / ne;
                    out.PutSci(logs ? logOf(mean) : mean);
                    break;
                }
            }
        }
        // Types 0 to 2 close each time frame with an empty line; types 3
        // and 4 write one line per time frame.
        out.EndLine();
    }
    out.CommitDespiteStop();  // the Format converter finishes its file in work after a Stop
}
