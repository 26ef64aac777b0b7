// The EEG/ERP to source-image engine as it was before its rewrite (block
// conversion with a four-frame kernel, the text scanned before it is read),
// kept as the reference that the tests and the benchmarks compare the
// product's engine with. Not part of any program.
#include "OldEngines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <immintrin.h>

#include "BinaryInput.h"
#include "FileNames.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "SingleRounding.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uCrsStuff17.h"

namespace OldEngine {

void RowAbsSums(const TMatrix& A, std::vector<double>& Sums);

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// ---------------------------------------------------------------------------
// Block conversion. The frames are read and converted in blocks of up to
// kFrameBlock, so that each matrix row, once in cache, serves every frame of
// the block; the rows are shared out among a few worker threads. Every value
// depends only on its own row and frame and is computed with the same double
// sums, bound and fallback as FrameProduct, so the output does not depend on
// the block size or the number of workers.

constexpr int32_t kFrameBlock = 64;  // at most 64: frame sets are 64-bit masks
constexpr int32_t kRowChunk = 48;  // rows a worker takes at a time; a multiple of 3 (whole voxels)
constexpr unsigned kMaxWorkers = 8;

// The double sum of one row and one frame in exactly the order of
// DoubleRowSums: eight running sums of every eighth term, the two halves
// added lane by lane, then (s0 + s1) + (s2 + s3), then the tail in order.
inline double RowSumScalar(const double* a, const double* x, int32_t n) {
    double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (int l = 0; l < 4; ++l) {
            s0[l] += a[k + l] * x[k + l];
            s1[l] += a[k + 4 + l] * x[k + 4 + l];
        }
    double s[4];
    for (int l = 0; l < 4; ++l) s[l] = s0[l] + s1[l];
    double sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; k < n; ++k) sum += a[k] * x[k];
    return sum;
}

// sums[i*m + f] := double sum of row i (given in double) and frame f
// (x + f*n), in the order above.
void BlockRowSumsGeneric(const double* rowsD, int32_t nRows, const double* x, int32_t m, int32_t n, double* sums) {
    for (int32_t i = 0; i < nRows; ++i)
        for (int32_t f = 0; f < m; ++f)
            sums[i * m + f] = RowSumScalar(rowsD + static_cast<size_t>(i) * n, x + static_cast<size_t>(f) * n, n);
}

// The same four frames at a time with AVX2. A float times a float is exact in
// double, so the fused multiply-add gives the very sums of multiply-then-add.
__attribute__((target("avx2,fma")))
void BlockRowSumsAvx2(const double* rowsD, int32_t nRows, const double* x, int32_t m, int32_t n, double* sums) {
    const int32_t n8 = n - n % 8;
    for (int32_t i = 0; i < nRows; ++i) {
        const double* a = rowsD + static_cast<size_t>(i) * n;
        int32_t f = 0;
        for (; f + 4 <= m; f += 4) {
            const double* x0 = x + static_cast<size_t>(f) * n;
            const double* x1 = x0 + n;
            const double* x2 = x1 + n;
            const double* x3 = x2 + n;
            __m256d p0 = _mm256_setzero_pd(), p1 = p0, p2 = p0, p3 = p0;
            __m256d q0 = p0, q1 = p0, q2 = p0, q3 = p0;
            for (int32_t k = 0; k < n8; k += 8) {
                const __m256d a0 = _mm256_loadu_pd(a + k), a1 = _mm256_loadu_pd(a + k + 4);
                p0 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x0 + k), p0);
                q0 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x0 + k + 4), q0);
                p1 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x1 + k), p1);
                q1 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x1 + k + 4), q1);
                p2 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x2 + k), p2);
                q2 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x2 + k + 4), q2);
                p3 = _mm256_fmadd_pd(a0, _mm256_loadu_pd(x3 + k), p3);
                q3 = _mm256_fmadd_pd(a1, _mm256_loadu_pd(x3 + k + 4), q3);
            }
            const __m256d s0 = _mm256_add_pd(p0, q0), s1 = _mm256_add_pd(p1, q1);
            const __m256d s2 = _mm256_add_pd(p2, q2), s3 = _mm256_add_pd(p3, q3);
            // t = (s0[0]+s0[1], s1[0]+s1[1], s0[2]+s0[3], s1[2]+s1[3]), u likewise
            // for s2, s3; the two 128-bit halves added give (s[0]+s[1]) + (s[2]+s[3])
            // of each frame.
            const __m256d t = _mm256_hadd_pd(s0, s1), u = _mm256_hadd_pd(s2, s3);
            const __m256d r = _mm256_add_pd(_mm256_permute2f128_pd(t, u, 0x20), _mm256_permute2f128_pd(t, u, 0x31));
            double out[4];
            _mm256_storeu_pd(out, r);
            const double* xs[4] = {x0, x1, x2, x3};
            for (int q = 0; q < 4; ++q) {
                double sum = out[q];
                for (int32_t k = n8; k < n; ++k) sum += a[k] * xs[q][k];
                sums[i * m + f + q] = sum;
            }
        }
        for (; f < m; ++f) sums[i * m + f] = RowSumScalar(a, x + static_cast<size_t>(f) * n, n);
    }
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
    // Returns when the started job has ended on every worker.
    void Wait() {
        std::unique_lock<std::mutex> lock(mu_);
        done_.wait(lock, [this] { return busy_ == 0; });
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

unsigned WorkerCount() {
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw, 1u, kMaxWorkers);
}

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
        OldEngine::RowAbsSums(a_, rowAbs_);
        const size_t w = workers_.Count();
        for (TBuffer& b : buffers_) {
            b.frames.resize(static_cast<size_t>(kFrameBlock) * n_);
            b.xd.resize(b.frames.size());
            b.rel.resize(kFrameBlock);
            b.out.resize(static_cast<size_t>(kFrameBlock) * FrameFloats());
            b.badCurrent.resize(w * kFrameBlock);
            b.badPower.resize(w * kFrameBlock);
        }
        errors_.resize(w);
        scratch_.resize(w);
        for (TScratch& s : scratch_) {
            s.rowsD.resize(static_cast<size_t>(kRowChunk) * n_);
            s.sums.resize(static_cast<size_t>(kRowChunk) * kFrameBlock);
            s.j.resize(static_cast<size_t>(kRowChunk) * kFrameBlock);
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
        for (int32_t f = 0; f < m; ++f) {
            const float* x = Frame(b, f);
            double* xd = buf.xd.data() + static_cast<size_t>(f) * n_;
            double xmax = 0;
            for (int32_t k = 0; k < n_; ++k) {
                xd[k] = x[k];
                xmax = std::max(xmax, std::fabs(xd[k]));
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
    void Wait() {
        workers_.Wait();
        for (const std::exception_ptr& e : errors_)
            if (e) std::rethrow_exception(e);
    }

private:
    struct TBuffer {
        std::vector<float> frames, out;
        std::vector<double> xd, rel;
        std::vector<unsigned char> badCurrent, badPower;  // per worker and frame
    };
    struct TScratch {
        std::vector<double> rowsD, sums;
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
        const bool avx2 = HaveAvx2Fma();
        for (;;) {
            const int64_t next = nextChunk_.fetch_add(kRowChunk, std::memory_order_relaxed);
            if (next >= rows_) break;
            const int32_t i0 = static_cast<int32_t>(next);
            const int32_t mr = std::min(kRowChunk, rows_ - i0);
            for (int32_t i = 0; i < mr; ++i) {
                const float* row = a_.Items[i0 + i];
                double* d = s.rowsD.data() + static_cast<size_t>(i) * n_;
                for (int32_t k = 0; k < n_; ++k) d[k] = row[k];
            }
            if (avx2)
                BlockRowSumsAvx2(s.rowsD.data(), mr, buf.xd.data(), m, n_, s.sums.data());
            else
                BlockRowSumsGeneric(s.rowsD.data(), mr, buf.xd.data(), m, n_, s.sums.data());
            // The rounding to single as in FrameProduct; j[f*kRowChunk + i].
            float y[kFrameBlock];
            for (int32_t i = 0; i < mr; ++i) {
                const double* sums = s.sums.data() + static_cast<size_t>(i) * m;
                const double rowAbs = rowAbs_[static_cast<size_t>(i0 + i)];
                uint64_t undecided = avx2 ? DecideRowAvx2(sums, buf.rel.data(), rowAbs, m, y)
                                          : DecideRowGeneric(sums, buf.rel.data(), rowAbs, m, y);
                for (; undecided != 0; undecided &= undecided - 1) {
                    const int f = __builtin_ctzll(undecided);
                    y[f] = static_cast<float>(DotProduct(n_, a_.Items[i0 + i], Frame(b, f)));
                }
                for (int32_t f = 0; f < m; ++f) {
                    if (!std::isfinite(y[f])) badJ[f] = 1;
                    s.j[static_cast<size_t>(f) * kRowChunk + i] = y[f];
                }
            }
            for (int32_t i = 0; i < mr; ++i)
                CurrentVector.Items[i0 + i] = s.j[static_cast<size_t>(m - 1) * kRowChunk + i];
            const int32_t v0 = i0 / 3;
            for (int32_t f = 0; f < m; ++f) {
                const float* j = s.j.data() + static_cast<size_t>(f) * kRowChunk;
                float* out = buf.out.data() + static_cast<size_t>(f) * FrameFloats();
                if (three_) {
                    for (int c = 0; c < 3; ++c) {
                        float* block = out + static_cast<size_t>(c) * nv_ + v0;
                        for (int32_t v = 0; v < mr / 3; ++v) block[v] = j[3 * v + c];
                    }
                } else {
                    // Squared length: each partial sum rounded to single, in
                    // the order x, y, z.
                    for (int32_t v = 0; v < mr / 3; ++v) {
                        const float p = AddSquare(AddSquare(AddSquare(0.0f, j[3 * v]), j[3 * v + 1]), j[3 * v + 2]);
                        if (!std::isfinite(p)) badP[f] = 1;
                        out[v0 + v] = p;
                    }
                }
            }
        }
    }

    const TMatrix& a_;
    const int32_t n_, rows_, nv_;
    const bool three_;
    std::vector<double> rowAbs_;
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
    if (TransfRows == 0 || EegFrameVector.Count == 0)
        throw StmxError("No transformation matrix loaded");
    if (SameFilePath(outFile, eegFile) || (!TransfFileName.empty() && SameFilePath(outFile, TransfFileName)))
        throw StmxError("The output " + outFile + " would replace an input file");
    const int32_t ne = TransfNumElectrodes;
    const int32_t nv = TransfNumVoxels;

    // The numbers are counted as they are read below (single precision); a
    // token that ends them with data after it is refused.
    const TNumberTextScan scan = ScanEegText(eegFile, ne);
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

    TNumberTextReader in(eegFile);
    float skip;
    for (int64_t k = (first - 1) * ne; k > 0; --k)
        if (!in.Next(skip)) throw StmxError("Too few numbers in " + eegFile);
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
                    for (int32_t e = 0; e < ne; ++e)
                        if (!in.Next(x[e])) throw StmxError("Too few numbers in " + eegFile);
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
            if (cur.m > 0) block.Wait();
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

TEegConversion Eeg2Stmx(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                        int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, false);
}

TEegConversion Eeg2Stmx3(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                         int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, true);
}

}  // namespace OldEngine
