#include "uEEG2Tmx15.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <immintrin.h>

#include "BinaryInput.h"
#include "FileNames.h"
#include "MemoryBudget.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "SingleRounding.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "TileProducts.h"
#include "uCrsStuff17.h"
#include "uTmxParallel.h"

int32_t TransfNumVoxels = 0;
int32_t TransfNumElectrodes = 0;
int32_t TransfRows = 0;
TMatrix TransfMatrix;
TVector EegFrameVector;
TVector CurrentVector;
TVector ComponentVector;
std::string TransfFileName;

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// A header count: a whole number of at least 1 that fits 32 bits.
bool WholeCount(float stored, int32_t& n) {
    if (!TryRoundToInt32(stored, n)) return false;
    return n >= 1 && static_cast<long double>(n) == static_cast<long double>(stored);
}

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// Per row: the double sum of the exact products a[k]*x[k] (a float times a
// float is exact in double).
__attribute__((target_clones("avx2", "default")))
void DoubleRowSums(const float* const* rows, int32_t nRows, const double* x, int32_t n, double* sums) {
    for (int32_t i = 0; i < nRows; ++i) {
        const float* a = rows[i];
        V4d s0 = {0, 0, 0, 0}, s1 = s0;
        int32_t k = 0;
        for (; k + 8 <= n; k += 8) {
            V4f a0, a1;
            V4d x0, x1;
            std::memcpy(&a0, a + k, sizeof a0);
            std::memcpy(&a1, a + k + 4, sizeof a1);
            std::memcpy(&x0, x + k, sizeof x0);
            std::memcpy(&x1, x + k + 4, sizeof x1);
            s0 += __builtin_convertvector(a0, V4d) * x0;
            s1 += __builtin_convertvector(a1, V4d) * x1;
        }
        V4d s = s0 + s1;
        double sum = (s[0] + s[1]) + (s[2] + s[3]);
        for (; k < n; ++k) sum += static_cast<double>(a[k]) * x[k];
        sums[i] = sum;
    }
}

// ---------------------------------------------------------------------------
// Block conversion. The frames are read and converted in blocks of up to
// kFrameBlock: the matrix rows (a contiguous double copy made at the load)
// times the frames of the block are register-tiled double products on all
// cores (TileProductAdd). Every value depends only on its own row and frame
// and is decided with the bound of FrameProduct (the order of its double
// additions does not matter: every product of two singles is exact in
// double), with the same fallback, so the output does not depend on the
// block size, the tiles or the number of workers.

constexpr int32_t kFrameBlock = 64;  // at most 64: frame sets are 64-bit masks
constexpr int32_t kRowChunk = 48;  // rows a worker takes at a time; a multiple of 3 (whole voxels) and of 6 (tiles)
constexpr int32_t kVoxelChunk = kRowChunk / 3;

// The loaded matrix in double, row after row, and the sums of the
// magnitudes of its rows (the bound of every frame product); made by
// LoadEegTransfMatrix, released with the matrix.
std::vector<double> TransfDouble;
std::vector<double> TransfRowAbs;

// Numbers of an EEG text kept from its one reading pass: up to this many
// (1 GB, and at most an eighth of the memory this program may still take);
// a longer text is read again frame by frame after its count.
int64_t MaxKeptValues() {
    return std::min<int64_t>(int64_t(1) << 28, AllowedMemoryBytes() / 32);
}

bool HaveAvx2Fma() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}

// y[f] := the single rounding of the double row sum sums[f] where the bound
// rowAbs*rel[f] proves it equals the rounding of the extended sum (as in
// FrameProduct); returns the frames (bit f) where it does not.
uint64_t DecideRowGeneric(const double* sums, const double* rel, double rowAbs, int32_t m, float* y) {
    uint64_t undecided = 0;
    for (int32_t f = 0; f < m; ++f) {
        if (!DecidedSingle(sums[f], rowAbs * rel[f], y[f])) undecided |= uint64_t{1} << f;
    }
    return undecided;
}

// The same four frames at a time, with the same operations.
__attribute__((target("avx2")))
uint64_t DecideRowAvx2(const double* sums, const double* rel, double rowAbs, int32_t m, float* y) {
    uint64_t undecided = 0;
    const __m256d ra = _mm256_set1_pd(rowAbs);
    const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    int32_t f = 0;
    for (; f + 4 <= m; f += 4) {
        const __m256d bound = _mm256_mul_pd(ra, _mm256_loadu_pd(rel + f));
        const __m256d sum = _mm256_loadu_pd(sums + f);
        const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(sum, bound));
        const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(sum, bound));
        const __m256d finite = _mm256_cmp_pd(_mm256_and_pd(bound, absMask), inf, _CMP_LT_OQ);
        const int ok = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & _mm256_movemask_pd(finite);
        _mm_storeu_ps(y + f, lo);
        undecided |= static_cast<uint64_t>(~ok & 0xF) << f;
    }
    if (f < m) undecided |= DecideRowGeneric(sums + f, rel + f, rowAbs, m - f, y + f) << f;
    return undecided;
}

// p + q*q rounded to single, with the sum taken in extended precision. The
// square of a single is exact in double and in extended; the two sums then
// round to the same single unless the double sum lies exactly on a midpoint
// between two singles (where the extended sum may lie off it) or outside the
// normal single range; there the extended sum is taken.
inline float AddSquare(float p, float q) {
    const double d = static_cast<double>(p) + static_cast<double>(q) * q;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // A midpoint has its 25th significant bit set and all below it clear.
    const bool midpoint = (bits & 0x1FFFFFFFu) == 0x10000000u;
    if (d >= 0x1p-126 && d < 0x1.fffffep127 && !midpoint) return static_cast<float>(d);
    const long double e = static_cast<long double>(p) + static_cast<long double>(q) * q;
    return static_cast<float>(e);
}

// out[v] := AddSquare(AddSquare(AddSquare(0, x[v]), y[v]), z[v]) for v < n:
// the squared length of voxel v's current, each partial sum rounded to
// single in the order x, y, z. False when one of them is not finite.
bool SquaredLengthsPlain(const float* x, const float* y, const float* z, int32_t n, float* out) {
    bool finite = true;
    for (int32_t v = 0; v < n; ++v) {
        out[v] = AddSquare(AddSquare(AddSquare(0.0f, x[v]), y[v]), z[v]);
        if (!std::isfinite(out[v])) finite = false;
    }
    return finite;
}

// The same eight voxels at a time: the double sums of AddSquare in vectors,
// the voxels where one of them needs the extended sum again one by one.
__attribute__((target("avx512f,avx512dq,avx512vl"))) bool SquaredLengths512(const float* x, const float* y, const float* z,
                                                                   int32_t n, float* out) {
    const __m512d lowest = _mm512_set1_pd(0x1p-126), highest = _mm512_set1_pd(0x1.fffffep127);
    const __m512i lowBits = _mm512_set1_epi64(0x1FFFFFFF), midBits = _mm512_set1_epi64(0x10000000);
    const __m512d infinity = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    bool finite = true;
    for (int32_t v = 0; v < n; v += 8) {
        const __mmask8 lanes = n - v >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - v)) - 1);
        __m512d p = _mm512_setzero_pd();
        __mmask8 plain = lanes;
        for (const float* c : {x, y, z}) {
            const __m512d q = _mm512_maskz_cvtps_pd(0xFF, _mm256_maskz_loadu_ps(lanes, c + v));
            const __m512d d = _mm512_fmadd_pd(q, q, p);  // q*q is exact: one rounding, as p + q*q
            const __mmask8 inRange = _mm512_cmp_pd_mask(d, lowest, _CMP_GE_OQ) & _mm512_cmp_pd_mask(d, highest, _CMP_LT_OQ);
            const __mmask8 zero = _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_EQ_OQ);
            const __mmask8 midpoint =
                _mm512_cmpeq_epi64_mask(_mm512_and_si512(_mm512_castpd_si512(d), lowBits), midBits);
            plain &= static_cast<__mmask8>((inRange | zero) & ~midpoint);
            p = _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, d));
        }
        _mm256_mask_storeu_ps(out + v, lanes, _mm512_maskz_cvtpd_ps(0xFF, p));
        // p holds singles: finite where its magnitude is below infinity.
        const __mmask8 finiteLanes = _mm512_cmp_pd_mask(_mm512_abs_pd(p), infinity, _CMP_LT_OQ);
        if ((plain & ~finiteLanes) != 0) finite = false;
        for (unsigned rest = lanes & ~plain; rest != 0; rest &= rest - 1) {
            const int32_t w = v + __builtin_ctz(rest);
            const float value = AddSquare(AddSquare(AddSquare(0.0f, x[w]), y[w]), z[w]);
            out[w] = value;
            if (!std::isfinite(value)) finite = false;
        }
    }
    return finite;
}

bool SquaredLengths(const float* x, const float* y, const float* z, int32_t n, float* out) {
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512vl");
    return avx512 && ForcedTileCode() == TTileCode::Widest ? SquaredLengths512(x, y, z, n, out)
                                                            : SquaredLengthsPlain(x, y, z, n, out);
}

// A few threads that run one job for every worker index in the background
// while the calling thread reads and writes; kept for one engine call so that
// blocks do not pay for thread starts. Without threads the job runs at Start.
class TBlockWorkers {
public:
    explicit TBlockWorkers(unsigned count) {
        for (unsigned w = 0; w < count; ++w) {
            try {
                threads_.emplace_back([this, w] { Loop(w); });
            } catch (const std::system_error&) {
                break;  // fewer threads do the same work
            }
        }
    }
    ~TBlockWorkers() {
        Wait();
        {
            std::lock_guard<std::mutex> lock(mu_);
            quit_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    TBlockWorkers(const TBlockWorkers&) = delete;
    TBlockWorkers& operator=(const TBlockWorkers&) = delete;

    unsigned Count() const { return std::max(1u, static_cast<unsigned>(threads_.size())); }

    // Starts job(w) for w = 0..Count()-1; one job at a time.
    void Start(std::function<void(unsigned)> job) {
        if (threads_.empty()) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            job_ = std::move(job);
            busy_ = static_cast<unsigned>(threads_.size());
            ++generation_;
        }
        start_.notify_all();
    }
    // Returns when the started job has ended on every worker; meanwhile,
    // when given, letEventsRun is called every few milliseconds (the job's
    // events run while its thread waits).
    void Wait(const std::function<void()>& letEventsRun = {}) {
        std::unique_lock<std::mutex> lock(mu_);
        while (!done_.wait_for(lock, std::chrono::milliseconds(10), [this] { return busy_ == 0; }))
            if (letEventsRun) {
                lock.unlock();
                letEventsRun();
                lock.lock();
            }
    }

private:
    void Loop(unsigned w) {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mu_);
                start_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
            }
            job_(w);  // not changed before every worker has ended it
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (--busy_ == 0) done_.notify_all();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mu_;
    std::condition_variable start_, done_;
    std::function<void(unsigned)> job_;
    unsigned busy_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

unsigned WorkerCount() { return static_cast<unsigned>(std::clamp(TmxThreadCount(), 1, 256)); }

// Blocks of frames through the matrix: J of every row and frame, then the
// frame outputs in file layout (".stmx": N powers per frame; ".stmx3": the x,
// y and z blocks per frame). Marks frames whose currents or powers are not
// finite, and leaves the last frame's J in CurrentVector. Two buffers: the
// caller reads one block while the workers convert the other, and writes a
// converted block while the workers convert the next.
class TBlockConverter {
public:
    TBlockConverter(const TMatrix& a, int32_t nv, bool threeComponents)
        : a_(a), n_(a.Cols), rows_(a.Rows), nv_(nv), three_(threeComponents), workers_(WorkerCount()) {
        if (TransfDouble.size() != static_cast<size_t>(rows_) * n_ || TransfRowAbs.size() != static_cast<size_t>(rows_))
            throw StmxError("No transformation matrix loaded");
        const size_t w = workers_.Count();
        for (TBuffer& b : buffers_) {
            b.frames.resize(static_cast<size_t>(kFrameBlock) * n_);
            b.xT = AllocAlignedDoubles(static_cast<size_t>(n_) * kFrameBlock);
            b.rel.resize(kFrameBlock);
            b.out.resize(static_cast<size_t>(kFrameBlock) * FrameFloats());
            b.badCurrent.resize(w * kFrameBlock);
            b.badPower.resize(w * kFrameBlock);
        }
        errors_.resize(w);
        scratch_.resize(w);
        for (TScratch& s : scratch_) {
            s.sums = AllocAlignedDoubles(static_cast<size_t>(kRowChunk) * kFrameBlock);
            s.j.resize(static_cast<size_t>(3) * kFrameBlock * kVoxelChunk);
        }
    }
    ~TBlockConverter() { workers_.Wait(); }

    // Frame j (0-based in the block) of buffer b, to fill with NE values.
    float* Frame(int b, int32_t j) { return buffers_[b].frames.data() + static_cast<size_t>(j) * n_; }
    // Output of frame j after the conversion: FrameFloats() values.
    const float* Output(int b, int32_t j) const {
        return buffers_[b].out.data() + static_cast<size_t>(j) * FrameFloats();
    }
    size_t FrameFloats() const { return static_cast<size_t>(nv_) * (three_ ? 3 : 1); }
    bool BadCurrents(int b, int32_t f) const { return AnyWorker(buffers_[b].badCurrent, f); }
    bool BadPowers(int b, int32_t f) const { return AnyWorker(buffers_[b].badPower, f); }

    // Starts converting frames 0..m-1 of buffer b; Wait ends it.
    void Start(int b, int32_t m) {
        TBuffer& buf = buffers_[b];
        buf.cols = RoundUp8(m);
        double* xT = buf.xT.get();
        std::fill(xT, xT + static_cast<size_t>(n_) * buf.cols, 0.0);
        for (int32_t f = 0; f < m; ++f) {
            const float* x = Frame(b, f);
            double xmax = 0;
            for (int32_t k = 0; k < n_; ++k) {
                const double v = x[k];
                xT[static_cast<size_t>(k) * buf.cols + f] = v;
                xmax = std::max(xmax, std::fabs(v));
            }
            // The bound of FrameProduct (see there).
            buf.rel[static_cast<size_t>(f)] = DoubleSumRelBound(n_) * xmax;
        }
        std::fill(buf.badCurrent.begin(), buf.badCurrent.end(), 0);
        std::fill(buf.badPower.begin(), buf.badPower.end(), 0);
        std::fill(errors_.begin(), errors_.end(), nullptr);
        nextChunk_.store(0, std::memory_order_relaxed);
        workers_.Start([this, b, m](unsigned w) {
            try {
                Work(w, b, m);
            } catch (...) {
                errors_[w] = std::current_exception();
            }
        });
    }
    // Waits without reporting the workers' failures (the job fails already).
    void Drain() { workers_.Wait(); }
    // Waits for the block with the job's events running.
    void Wait(TProgress& progress) {
        workers_.Wait([&progress] { progress.LetEventsRun(); });
        for (const std::exception_ptr& e : errors_)
            if (e) std::rethrow_exception(e);
    }

private:
    struct TBuffer {
        std::vector<float> frames, out;
        TAlignedDoubles xT;  // NE x cols: the frames of the block side by side
        int32_t cols = 0;
        std::vector<double> rel;
        std::vector<unsigned char> badCurrent, badPower;  // per worker and frame
    };
    struct TScratch {
        TAlignedDoubles sums;  // kRowChunk x cols
        std::vector<float> j;
    };

    bool AnyWorker(const std::vector<unsigned char>& flags, int32_t f) const {
        for (size_t w = 0; w < workers_.Count(); ++w)
            if (flags[w * kFrameBlock + static_cast<size_t>(f)]) return true;
        return false;
    }

    void Work(unsigned w, int b, int32_t m) {
        TBuffer& buf = buffers_[b];
        TScratch& s = scratch_[w];
        unsigned char* badJ = buf.badCurrent.data() + static_cast<size_t>(w) * kFrameBlock;
        unsigned char* badP = buf.badPower.data() + static_cast<size_t>(w) * kFrameBlock;
        const bool avx2 = HaveAvx2Fma() && ForcedTileCode() != TTileCode::Plain;
        const int32_t cols = buf.cols;
        for (;;) {
            const int64_t next = nextChunk_.fetch_add(kRowChunk, std::memory_order_relaxed);
            if (next >= rows_) break;
            const int32_t i0 = static_cast<int32_t>(next);
            const int32_t mr = std::min(kRowChunk, rows_ - i0);
            double* sums = s.sums.get();
            std::fill(sums, sums + static_cast<size_t>(mr) * cols, 0.0);
            TileProductAdd(mr, cols, n_, TransfDouble.data() + static_cast<size_t>(i0) * n_, static_cast<size_t>(n_),
                           buf.xT.get(), static_cast<size_t>(cols), sums, static_cast<size_t>(cols));
            // The rounding to single as in FrameProduct; j[f*kRowChunk + i].
            float y[kFrameBlock];
            for (int32_t i = 0; i < mr; ++i) {
                const double* rowSums = sums + static_cast<size_t>(i) * cols;
                const double rowAbs = TransfRowAbs[static_cast<size_t>(i0 + i)];
                uint64_t undecided = avx2 ? DecideRowAvx2(rowSums, buf.rel.data(), rowAbs, m, y)
                                          : DecideRowGeneric(rowSums, buf.rel.data(), rowAbs, m, y);
                for (; undecided != 0; undecided &= undecided - 1) {
                    const int f = __builtin_ctzll(undecided);
                    y[f] = static_cast<float>(DotProduct(n_, a_.Items[i0 + i], Frame(b, f)));
                }
                // j[(c*kFrameBlock + f)*kVoxelChunk + v]: component c of voxel v.
                float* jc = s.j.data() + (static_cast<size_t>(i % 3) * kFrameBlock) * kVoxelChunk + i / 3;
                for (int32_t f = 0; f < m; ++f) {
                    if (!std::isfinite(y[f])) badJ[f] = 1;
                    jc[static_cast<size_t>(f) * kVoxelChunk] = y[f];
                    if (f == m - 1) CurrentVector.Items[i0 + i] = y[f];
                }
            }
            const int32_t v0 = i0 / 3, nv = mr / 3;
            auto plane = [&](int c, int32_t f) {
                return s.j.data() + (static_cast<size_t>(c) * kFrameBlock + static_cast<size_t>(f)) * kVoxelChunk;
            };
            for (int32_t f = 0; f < m; ++f) {
                float* out = buf.out.data() + static_cast<size_t>(f) * FrameFloats();
                if (three_) {
                    for (int c = 0; c < 3; ++c) std::copy(plane(c, f), plane(c, f) + nv, out + static_cast<size_t>(c) * nv_ + v0);
                } else if (!SquaredLengths(plane(0, f), plane(1, f), plane(2, f), nv, out + v0)) {
                    badP[f] = 1;
                }
            }
        }
    }

    const TMatrix& a_;
    const int32_t n_, rows_, nv_;
    const bool three_;
    TBuffer buffers_[2];
    std::vector<TScratch> scratch_;
    std::vector<std::exception_ptr> errors_;
    std::atomic<int64_t> nextChunk_{0};
    TBlockWorkers workers_;  // last: its threads end before the buffers go
};

TEegConversion ConvertEeg(TProgress& progress, const std::string& eegFile, const std::string& outFile,
                          int64_t firstTF, int64_t lastTF, bool& stopped, bool threeComponents) {
    stopped = false;
    TEegConversion result;
    // A matrix loaded for cross-spectra (or none) has no EEG work vectors.
    if (TransfRows == 0 || TransfMatrix.Rows != TransfRows || TransfMatrix.Cols != TransfNumElectrodes ||
        EegFrameVector.Count != TransfNumElectrodes || CurrentVector.Count != TransfRows ||
        ComponentVector.Count != TransfNumVoxels)
        throw StmxError("No transformation matrix loaded");
    if (SameFilePath(outFile, eegFile) || (!TransfFileName.empty() && SameFilePath(outFile, TransfFileName)))
        throw StmxRefusal("The output " + outFile + " would replace an input file");
    const int32_t ne = TransfNumElectrodes;
    const int32_t nv = TransfNumVoxels;

    // One pass over the text counts its numbers (single precision) and keeps
    // them when they fit the memory; a token that ends them with data after
    // it is refused.
    std::vector<float> kept;
    TNumberTextScan scan;
    try {
        // A Stop ends a long text's reading between its blocks.
        TStopAtEvents stops(progress);
        scan = ScanEegText(eegFile, ne, kept, MaxKeptValues(), &stops);
    } catch (const StmxStopped&) {
        FreeEegTransfMatrix();
        stopped = true;
        return result;
    }
    const bool allKept = static_cast<int64_t>(kept.size()) == scan.Count;
    result.NumbersInFile = scan.Count;
    // Lines that all hold another count than NE are another layout (63
    // columns for a 64-electrode matrix, electrodes as lines): reading NE
    // numbers per frame would give meaningless images. One line alone shows
    // no layout (it may hold several frames, or too few numbers for one).
    if (scan.Lines >= 2 && scan.ValuesPerLine > 0 && scan.ValuesPerLine != ne) {
        result.Notice = eegFile + " has " + Int(scan.ValuesPerLine) + " values per line; the transformation matrix has " +
                        Int(ne) + " electrodes";
        return result;
    }
    const int64_t frames = result.NumbersInFile / ne;
    int64_t first = firstTF, last = lastTF;
    if (firstTF == 0) {
        first = 1;
        last = frames;
    }
    if (frames == 0) {
        result.Notice = eegFile + " holds no whole time frame of " + Int(ne) + " values";
        return result;
    }
    if (first < 1 || last < first) {
        result.Notice = "No time frames " + Int(firstTF) + " to " + Int(lastTF) + " in " + eegFile;
        return result;
    }
    if (first > frames) {
        result.Notice = "Time frame " + Int(first) + " is beyond the " + Int(frames) + " time frames of " + eegFile;
        return result;
    }
    if (last > frames) last = frames;
    if (last > std::numeric_limits<int>::max())
        throw StmxError("Too many time frames in " + eegFile);

    // The frames come from the numbers kept, or, for a text too long to keep,
    // from a second reading.
    std::unique_ptr<TNumberTextReader> in;
    if (!allKept) {
        in = std::make_unique<TNumberTextReader>(eegFile);
        in->SetProgress(&progress);
        float skip;
        for (int64_t k = (first - 1) * ne; k > 0; --k)
            if (!in->Next(skip)) throw StmxError("Too few numbers in " + eegFile);
    }
    TBinaryWriter out(outFile);
    TBlockConverter block(TransfMatrix, nv, threeComponents);

    progress.StartProgress(static_cast<int>(first), static_cast<int>(last), true, true, true);
    try {
        // A block read: its frames, and what ended the reading early. One
        // progress step per frame as it is read; a Stop, or a failure to
        // read, takes effect once the frames read before it are checked and
        // written, as frame by frame.
        struct TRead {
            int buffer = 0;
            int32_t m = 0;
            int64_t first = 0;
            bool stop = false;
            std::exception_ptr error;
            bool Ended() const { return stop || error; }
        };
        auto readBlock = [&](int buffer, int64_t from) {
            TRead r;
            r.buffer = buffer;
            r.first = from;
            while (r.m < kFrameBlock && from + r.m <= last) {
                try {
                    progress.StepProgress();
                    if (progress.Stopped()) {
                        r.stop = true;
                        break;
                    }
                    float* x = block.Frame(buffer, r.m);
                    if (allKept) {
                        const float* src = kept.data() + static_cast<size_t>(from + r.m - 1) * ne;
                        std::copy(src, src + ne, x);
                    } else {
                        for (int32_t e = 0; e < ne; ++e)
                            if (!in->Next(x[e])) throw StmxError("Too few numbers in " + eegFile);
                    }
                } catch (...) {
                    r.error = std::current_exception();
                    break;
                }
                ++r.m;
            }
            return r;
        };
        // Checks and writes a converted block in frame order; the first bad
        // frame ends the job.
        auto writeBlock = [&](const TRead& r) {
            for (int32_t j = 0; j < r.m; ++j) {
                if (block.BadCurrents(r.buffer, j))
                    throw StmxError("Time frame " + Int(r.first + j) + " of " + eegFile +
                                    " gives currents beyond the single-precision range");
                if (!threeComponents && block.BadPowers(r.buffer, j))
                    throw StmxError("Time frame " + Int(r.first + j) + " of " + eegFile +
                                    " gives powers beyond the single-precision range");
                out.WriteFloats(block.Output(r.buffer, j), block.FrameFloats());
                ++result.FramesWritten;
            }
            if (r.m > 0) {
                // The unit's vectors hold the last frame converted.
                std::copy(block.Frame(r.buffer, r.m - 1), block.Frame(r.buffer, r.m - 1) + ne, EegFrameVector.Items);
                const float* lastOut = block.Output(r.buffer, r.m - 1) + (threeComponents ? 2 * static_cast<size_t>(nv) : 0);
                std::copy(lastOut, lastOut + nv, ComponentVector.Items);
            }
        };

        // Block k+1 is read and converted while block k is written.
        int64_t f = first;
        TRead prev;
        bool havePrev = false;
        for (;;) {
            TRead cur;
            bool haveCur = false;
            if (!(havePrev && prev.Ended()) && f <= last) {
                cur = readBlock(havePrev ? 1 - prev.buffer : 0, f);
                haveCur = true;
                f += cur.m;
                if (cur.m > 0) block.Start(cur.buffer, cur.m);
            }
            if (havePrev) {
                try {
                    writeBlock(prev);
                } catch (...) {
                    block.Drain();  // no worker may run on after the job
                    throw;
                }
                if (prev.error) std::rethrow_exception(prev.error);
                if (prev.stop) {
                    FreeEegTransfMatrix();
                    out.Discard();
                    progress.EndProgress();
                    stopped = true;
                    return result;
                }
            }
            if (!haveCur) break;
            if (cur.m > 0) block.Wait(progress);
            prev = cur;
            havePrev = true;
        }
        out.Commit();
    } catch (...) {
        // The window closes and frees its owner whatever went wrong.
        progress.EndProgress();
        throw;
    }
    result.Written = true;
    result.Notice = IgnoredTailNotice(eegFile, result.NumbersInFile % ne, "value",
                                      "a whole time frame of " + Int(ne) + " values");
    return result;
}

}  // namespace

void RowAbsSums(const TMatrix& A, std::vector<double>& Sums) {
    Sums.assign(static_cast<size_t>(A.Rows), 0.0);
    for (int32_t i = 0; i < A.Rows; ++i) {
        double s = 0;
        for (int32_t k = 0; k < A.Cols; ++k) s += std::fabs(static_cast<double>(A.Items[i][k]));
        Sums[static_cast<size_t>(i)] = s;
    }
}

void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X, const std::vector<double>& RowAbs) {
    if (A.Cols != X.Count || (Y.Count != 0 && Y.Count != A.Rows) || RowAbs.size() != static_cast<size_t>(A.Rows))
        throw DimensionError("Matrix dimensions do not agree: FrameProduct");
    if (Y.Count == 0) AllocVector(A.Rows, Y);
    const int32_t n = A.Cols;
    std::vector<double> xd(X.Items, X.Items + n);
    double xmax = 0;
    for (double v : xd) xmax = std::max(xmax, std::fabs(v));
    // Σ|a_k x_k| <= Σ|a_k| * max|x_k|: the row's bound is RowAbs * rel.
    const double rel = DoubleSumRelBound(n) * xmax;
    constexpr int32_t kBlock = 256;
    double sums[kBlock];
    for (int32_t i0 = 0; i0 < A.Rows; i0 += kBlock) {
        const int32_t m = std::min(kBlock, A.Rows - i0);
        DoubleRowSums(A.Items + i0, m, xd.data(), n, sums);
        for (int32_t i = 0; i < m; ++i) {
            float y;
            if (!DecidedSingle(sums[i], RowAbs[static_cast<size_t>(i0 + i)] * rel, y))
                y = static_cast<float>(DotProduct(n, A.Items[i0 + i], X.Items));
            Y.Items[i0 + i] = y;
        }
    }
}

void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X) {
    std::vector<double> rowAbs;
    RowAbsSums(A, rowAbs);
    FrameProduct(Y, A, X, rowAbs);
}

void ReadTransfMatrixChecked(const std::string& FileName, TMatrix& M, TProgress* Progress) {
    TBinaryInput in(FileName);
    float header[2] = {0, 0};
    if (in.Size() < 8) throw StmxError("Transformation matrix " + FileName + " is too short");
    in.ReadFloats(header, 2);
    int32_t nv, ne;
    if (!WholeCount(header[0], nv) || !WholeCount(header[1], ne))
        throw StmxError("Transformation matrix " + FileName +
                        " has a bad header: the voxel and electrode counts must be whole numbers of at least 1");
    const int64_t rows = 3 * static_cast<int64_t>(nv);
    if (rows > std::numeric_limits<int32_t>::max() || in.Size() != AnnouncedFileSize(8, {rows, ne}))
        throw StmxError("Transformation matrix " + FileName + " has " + Int(in.Size()) + " bytes; its header (" +
                        Int(nv) + " voxels, " + Int(ne) + " electrodes) needs " + AnnouncedFileSizeText(8, {rows, ne}));
    TMatrix m;
    AllocMatrix(static_cast<int32_t>(rows), ne, m);
    for (int32_t i = 0; i < m.Rows; ++i) {
        LetEventsRun(Progress);
        in.ReadFloats(m.Items[i], static_cast<size_t>(ne));
        for (int32_t j = 0; j < ne; ++j)
            if (!std::isfinite(m.Items[i][j]))
                throw StmxError("Transformation matrix " + FileName + " holds a value that is not a number");
    }
    M = std::move(m);
}

void ReadUnitTransfMatrix(const std::string& FileName) {
    TMatrix m;
    ReadTransfMatrixChecked(FileName, m);
    TransfNumVoxels = m.Rows / 3;
    TransfNumElectrodes = m.Cols;
    TransfRows = m.Rows;
    TransfMatrix = std::move(m);
    TransfFileName = FileName;
}

void LoadEegTransfMatrix(const std::string& FileName) {
    FreeEegTransfMatrix();  // both halves: nothing of an earlier load stays
    ReadUnitTransfMatrix(FileName);
    if (TransfNumVoxels != VoxelCount) {
        const int32_t found = TransfNumVoxels;
        FreeEegTransfMatrix();
        throw StmxError("Transformation matrix " + FileName + " is for " + Int(found) + " voxels; " +
                        Int(VoxelCount) + " are required");
    }
    AllocVector(TransfNumElectrodes, EegFrameVector);
    AllocVector(TransfRows, CurrentVector);
    AllocVector(TransfNumVoxels, ComponentVector);
    const int32_t ne = TransfNumElectrodes;
    TransfDouble.resize(static_cast<size_t>(TransfRows) * ne);
    for (int32_t i = 0; i < TransfRows; ++i)
        std::copy(TransfMatrix.Items[i], TransfMatrix.Items[i] + ne, TransfDouble.begin() + static_cast<ptrdiff_t>(i) * ne);
    RowAbsSums(TransfMatrix, TransfRowAbs);
}

void FreeEegTransfMatrix() {
    // The cross-spectra half shares the matrix and the counts: its work
    // matrix goes with them, so no engine finds a state of two loads.
    FreeVector(ComponentVector);
    FreeVector(CurrentVector);
    FreeVector(EegFrameVector);
    FreeMatrix(CrssMatrix);
    FreeMatrix(TransfMatrix);
    TransfNumVoxels = TransfNumElectrodes = TransfRows = 0;
    TransfFileName.clear();
    TransfDouble.clear();
    TransfDouble.shrink_to_fit();
    TransfRowAbs.clear();
    TransfRowAbs.shrink_to_fit();
}

int64_t CountNumbers(const std::string& FileName, TProgress* Progress) {
    return ScanNumberText(FileName, Progress).Count;
}

int64_t TransfStateBytes() {
    auto bytes = [](const auto& m) { return static_cast<int64_t>(sizeof(float)) * m.Rows * m.Cols; };
    return bytes(TransfMatrix) + bytes(CrssMatrix) +
           static_cast<int64_t>(sizeof(float)) * (EegFrameVector.Count + CurrentVector.Count + ComponentVector.Count) +
           static_cast<int64_t>(sizeof(double)) * static_cast<int64_t>(TransfDouble.size() + TransfRowAbs.size());
}

TEegConversion Eeg2Stmx(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                        int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, false);
}

TEegConversion Eeg2Stmx3(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                         int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, true);
}
