#include "uTmxParallel.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "BesideEvents.h"
#include "Progress.h"

namespace {
std::atomic<int> threadOverride{0};
std::atomic<bool> plainKernel{false};

bool PlainTmxKernel() { return plainKernel.load(std::memory_order_relaxed); }

// One tile of C = A·Bᵀ: rows i..i+NI-1, columns j..j+NJ-1 (0-based), n
// terms from the rows given (each from its first term of the block) added
// to the sums held in C (started from zero in the first block). Each
// element keeps one sum in ascending k; the sums of a tile are independent,
// which hides the latency of the x87 adds, and a sum parked in C between k
// blocks is stored in full extended precision, so the result is that of one
// uninterrupted loop.
template <int NI, int NJ>
inline void TilePlain(long double (&s)[NI][NJ], const long double* const (&ar)[NI], const long double* const (&br)[NJ],
                      int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        long double x[NI], y[NJ];
        for (int a = 0; a < NI; ++a) x[a] = ar[a][k];
        for (int b = 0; b < NJ; ++b) y[b] = br[b][k];
        for (int a = 0; a < NI; ++a)
            for (int b = 0; b < NJ; ++b) s[a][b] += x[a] * y[b];
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && __LDBL_MANT_DIG__ == 64
#define STOMIRA_X87_TILE 1
// The 2 x 2 tile with its four sums held in x87 registers for the whole
// loop: per k the four operands are loaded once, each product is rounded to
// extended and added to its sum, exactly the operations of TilePlain (which
// the compiler cannot schedule without parking one sum on the stack).
//
// A's operands come as pairs of doubles (hi, lo) with hi + lo the long
// double value exactly (TTmxOperand): loading hi and adding lo rebuilds the
// value in a register, two short loads where an 80-bit load is slow. B's
// come as they are, one 80-bit load each: the rebuild adds would compete
// with the sums for the x87 adder. The sums start from zero or from C and
// end in C: out holds the addresses of C[i][j], C[i][j+1], C[i+1][j],
// C[i+1][j+1].
inline void Tile22(long double* const (&out)[4], bool fromZero, const double* a0, const double* a1,
                   const long double* b0, const long double* b1, int64_t n) {
    int64_t zero = fromZero ? 1 : 0;  // then a scratch register
    long double* const* o = out;
    asm volatile(
        "test %[zero], %[zero]\n\t"
        "jz 2f\n\t"
        "fldz\n\tfldz\n\tfldz\n\tfldz\n\t"
        "jmp 3f\n\t"
        "2:\n\t"
        "mov 24(%[o]), %[zero]\n\t"
        "fldt (%[zero])\n\t"
        "mov 16(%[o]), %[zero]\n\t"
        "fldt (%[zero])\n\t"
        "mov 8(%[o]), %[zero]\n\t"
        "fldt (%[zero])\n\t"
        "mov (%[o]), %[zero]\n\t"
        "fldt (%[zero])\n\t"   // s00 s01 s10 s11
        "3:\n\t"
        "test %[n], %[n]\n\t"
        "jle 4f\n\t"
        "1:\n\t"
        "fldl (%[a0])\n\t"
        "faddl 8(%[a0])\n\t"       // x0 s00 s01 s10 s11
        "fldl (%[a1])\n\t"
        "faddl 8(%[a1])\n\t"       // x1 x0 s00 s01 s10 s11
        "fldt (%[b0])\n\t"         // y0 x1 x0 s00 s01 s10 s11
        "fld %%st(0)\n\t"          // y0 y0 x1 x0 s00 s01 s10 s11
        "fmul %%st(3), %%st\n\t"   // x0y0 y0 x1 x0 s00 s01 s10 s11
        "faddp %%st, %%st(4)\n\t"  // y0 x1 x0 s00' s01 s10 s11
        "fmul %%st(1), %%st\n\t"   // x1y0 x1 x0 s00 s01 s10 s11
        "faddp %%st, %%st(5)\n\t"  // x1 x0 s00 s01 s10' s11
        "fldt (%[b1])\n\t"         // y1 x1 x0 s00 s01 s10 s11
        "fmul %%st, %%st(1)\n\t"   // y1 x1y1 x0 s00 s01 s10 s11
        "fmulp %%st, %%st(2)\n\t"  // x1y1 x0y1 s00 s01 s10 s11
        "faddp %%st, %%st(5)\n\t"  // x0y1 s00 s01 s10 s11'
        "faddp %%st, %%st(2)\n\t"  // s00 s01' s10 s11
        "add $16, %[a0]\n\t"
        "add $16, %[a1]\n\t"
        "add $16, %[b0]\n\t"
        "add $16, %[b1]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "4:\n\t"
        "mov (%[o]), %[zero]\n\t"
        "fstpt (%[zero])\n\t"
        "mov 8(%[o]), %[zero]\n\t"
        "fstpt (%[zero])\n\t"
        "mov 16(%[o]), %[zero]\n\t"
        "fstpt (%[zero])\n\t"
        "mov 24(%[o]), %[zero]\n\t"
        "fstpt (%[zero])\n\t"
        : [a0] "+r"(a0), [a1] "+r"(a1), [b0] "+r"(b0), [b1] "+r"(b1), [n] "+r"(n), [zero] "+r"(zero)
        : [o] "r"(o)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
#endif

// What the tiles read: A, its split rows when the x87 kernel runs, and B's
// rows: B[j][k] is BRows[j][k - BFirst] (B's own rows, or rows made for the
// block of terms that starts at BFirst).
struct TOperands {
    const TMatrixE& A;
    const long double* const* BRows;
    int32_t BFirst = 0;
    const TTmxOperand* SA = nullptr;
};

template <int NI, int NJ>
inline void Tile(TMatrixE& C, const TOperands& op, int32_t i, int32_t j, int32_t k0, int32_t k1, bool lowerCorner) {
    const long double* br[NJ];
    for (int b = 0; b < NJ; ++b) br[b] = op.BRows[j + b] + (k0 - op.BFirst);
#ifdef STOMIRA_X87_TILE
    if constexpr (NI == 2 && NJ == 2) {
        if (op.SA) {
            // The element below the diagonal of an upper-triangle tile is
            // summed into a spare place and dropped.
            long double spare = 0;
            long double* const out[4] = {&C.Items[i][j], &C.Items[i][j + 1],
                                         lowerCorner || j >= i + 1 ? &C.Items[i + 1][j] : &spare,
                                         &C.Items[i + 1][j + 1]};
            Tile22(out, k0 == 0, op.SA->Row(i) + 2 * k0, op.SA->Row(i + 1) + 2 * k0, br[0], br[1], k1 - k0);
            return;
        }
    }
#endif
    long double s[NI][NJ];
    for (int a = 0; a < NI; ++a)
        for (int b = 0; b < NJ; ++b) s[a][b] = (k0 == 0) ? 0.0L : C.Items[i + a][j + b];
    const long double* ar[NI];
    for (int a = 0; a < NI; ++a) ar[a] = op.A.Items[i + a] + k0;
    TilePlain<NI, NJ>(s, ar, br, k1 - k0);
    for (int a = 0; a < NI; ++a)
        for (int b = 0; b < NJ; ++b)
            if (lowerCorner || j + b >= i + a) C.Items[i + a][j + b] = s[a][b];
}

// The tile of the right shape at (i, j): two rows and two columns where the
// ranges leave them.
inline void TileAt(TMatrixE& C, const TOperands& op, int32_t i, int32_t j, bool twoRows, bool twoCols, int32_t k0,
                   int32_t k1, bool lowerCorner) {
    if (twoRows && twoCols) Tile<2, 2>(C, op, i, j, k0, k1, lowerCorner);
    else if (twoRows) Tile<2, 1>(C, op, i, j, k0, k1, lowerCorner);
    else if (twoCols) Tile<1, 2>(C, op, i, j, k0, k1, lowerCorner);
    else Tile<1, 1>(C, op, i, j, k0, k1, lowerCorner);
}

// Rows [i0, i1) of C = A·Bᵀ (0-based; i0 even), all columns or, with
// upperOnly, the columns j >= i. The inner length is cut into blocks: each
// block of B's rows (up to 256 terms of every row) is read while all the
// rows of the range pass it, the sums parked in C between blocks.
void DotRows(TMatrixE& C, const TOperands& op, int32_t i0, int32_t i1, bool upperOnly) {
    const int32_t n = op.A.Cols, m = C.Cols;
    constexpr int32_t kBlock = 256, jBlock = 16;
    for (int32_t k0 = 0; k0 < n || k0 == 0; k0 += kBlock) {
        const int32_t k1 = std::min(n, k0 + kBlock);
        for (int32_t jb = upperOnly ? (i0 & ~1) : 0; jb < m; jb += jBlock) {
            const int32_t je = std::min(m, jb + jBlock);
            for (int32_t i = i0; i < i1; i += 2) {
                const bool twoRows = i + 1 < i1;
                int32_t j = jb;
                if (upperOnly) {
                    if (je <= i) continue;
                    j = std::max(jb, i);  // i is even, so is j
                }
                for (; j < je; j += 2) TileAt(C, op, i, j, twoRows, j + 1 < je, k0, k1, !upperOnly);
            }
        }
        if (n == 0) break;
    }
}

// A's split rows for the x87 kernel: pa when prepared from A, else own
// (split here); none when the kernel does not run or A cannot be split.
const TTmxOperand* SplitLeftOperand(const TMatrixE& A, const TTmxOperand* pa, TTmxOperand& own) {
#ifdef STOMIRA_X87_TILE
    if (PlainTmxKernel() || A.Cols == 0) return nullptr;
    if (!pa || !pa->Matches(A)) {
        own.Prepare(A);
        pa = &own;
    }
    return pa->Ready() ? pa : nullptr;
#else
    (void)A;
    (void)pa;
    (void)own;
    return nullptr;
#endif
}

// B's rows for one stretch of terms: B[j][k] is Rows[j][k - First].
struct TStretchRows {
    const long double* const* Rows;
    int32_t First;
};

// C = A·Bᵀ (upperOnly: the columns j >= i) for a long inner length. The
// terms are taken a stretch at a time (some 8 MB of both operands, which
// the shared cache holds while all threads pass it); within a stretch the
// blocks of 8 x 8 elements of C are handed out in turn, so that a core that
// runs slowly (a busy machine) takes fewer. Rows(s0, s1) gives B's rows for the
// stretch [s0, s1). Each element's sum is parked in C between blocks of
// terms in full extended precision.
template <typename TRowsOfStretch>
void StretchedDots(TMatrixE& C, const TMatrixE& A, const TTmxOperand* split, bool upperOnly,
                   const TRowsOfStretch& RowsOf) {
    const int32_t n = A.Cols, rows = A.Rows, cols = C.Cols;
    constexpr int32_t kBlock = 258, block = 8;  // kBlock: whole voxels of a lead field
    constexpr int64_t stretchBytes = int64_t(8) << 20;
    const int64_t bytesPerTerm = 16 * (int64_t(rows) + cols);
    const int32_t stretch = static_cast<int32_t>(std::max<int64_t>(1, stretchBytes / (bytesPerTerm * kBlock)) * kBlock);
    const int32_t iBlocks = (rows + block - 1) / block, jBlocks = (cols + block - 1) / block;
    for (int32_t s0 = 0; s0 < n || s0 == 0; s0 += stretch) {
        const int32_t s1 = std::min(n, s0 + stretch);
        const TStretchRows b = RowsOf(s0, s1);
        const TOperands op{A, b.Rows, b.First, split};
        ParallelRanges(int64_t(iBlocks) * jBlocks, 1, [&](int64_t t0, int64_t t1) {
            for (int64_t t = t0; t < t1; ++t) {
                const int32_t i0 = static_cast<int32_t>(t / jBlocks) * block, j0 = static_cast<int32_t>(t % jBlocks) * block;
                const int32_t i1 = std::min(rows, i0 + block), j1 = std::min(cols, j0 + block);
                if (upperOnly && j1 <= i0) continue;
                for (int32_t k0 = s0; k0 < s1 || k0 == 0; k0 += kBlock) {
                    const int32_t k1 = std::min(s1, k0 + kBlock);
                    for (int32_t i = i0; i < i1; i += 2)
                        for (int32_t j = upperOnly ? std::max(j0, i) : j0; j < j1; j += 2)
                            TileAt(C, op, i, j, i + 1 < i1, j + 1 < j1, k0, k1, !upperOnly);
                    if (n == 0) break;
                }
            }
        });
        if (n == 0) break;
    }
}

void ParDotRows(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, bool upperOnly, const TTmxOperand* pa) {
    const int32_t rows = A.Rows;
    if (rows == 0) return;
    TTmxOperand sa;
    const TTmxOperand* split = SplitLeftOperand(A, pa, sa);
    if (A.Cols > 1024) {
        // A few rows of C, each a long dot product.
        StretchedDots(C, A, split, upperOnly, [&](int32_t, int32_t) { return TStretchRows{B.Items, 0}; });
        return;
    }
    // Many short dot products: tiles of two rows, small chunks of them taken
    // in turn (with the upper triangle only, later rows hold fewer elements).
    const TOperands op{A, B.Items, 0, split};
    const int64_t pairs = (rows + 1) / 2;
    ParallelRanges(pairs, 2, [&](int64_t p0, int64_t p1) {
        const int32_t i0 = static_cast<int32_t>(2 * p0);
        const int32_t i1 = static_cast<int32_t>(std::min<int64_t>(2 * p1, rows));
        DotRows(C, op, i0, i1, upperOnly);
    });
}
// Set when the program ends (the pool is destroyed): a loop still running
// on the workers (its caller ended the program while it waited) takes no
// further chunk, so that the end is not held up by the rest of the loop.
std::atomic<bool> exiting{false};

// Threads kept for the whole run: starting threads for every parallel call
// costs more than short calls (an epoch, a band) take. One call at a time
// uses the pool; Run refuses a call made while another runs (from one of
// its bodies, or from another thread), which then starts threads of its own.
class TWorkerPool {
public:
    // The pool of this process. A forked child has none of its parent's
    // threads (and perhaps a lock one of them held): it takes a pool of its
    // own, never ended (the child ends at once or execs).
    static TWorkerPool& Instance() {
        static TWorkerPool pool;
        static const pid_t poolProcess = ::getpid();
        static std::atomic<TWorkerPool*> childPool{nullptr};
        static std::atomic<pid_t> childProcess{0};
        const pid_t self = ::getpid();
        if (self == poolProcess) return pool;
        if (childProcess.load() != self) {
            childPool.store(new TWorkerPool);
            childProcess.store(self);
        }
        return *childPool.load();
    }
    ~TWorkerPool() {
        exiting.store(true);  // running loops take no further chunk
        {
            std::lock_guard<std::mutex> lock(mu_);
            quit_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs job on `helpers` pool threads and on the calling thread; returns
    // when all have returned from it. False (nothing run) when the pool is
    // busy. With callerWaits the calling thread does not run the job but
    // lets its job's events run while it waits (unless no helper started);
    // when they end the job (a confirmed Abort ending the program), abandon
    // is set, the helpers' running parts are waited for and the end goes on.
    bool Run(int helpers, const std::function<void()>& job, bool callerWaits = false,
             std::atomic<bool>* abandon = nullptr) {
        if (busy_.exchange(true)) return false;
        struct TRelease {
            std::atomic<bool>& flag;
            ~TRelease() { flag.store(false); }
        } release{busy_};
        {
            std::lock_guard<std::mutex> lock(mu_);
            while (static_cast<int>(threads_.size()) < helpers) {
                try {
                    const int index = static_cast<int>(threads_.size());
                    threads_.emplace_back([this, index] { Loop(index); });
                } catch (const std::system_error&) {
                    break;  // fewer threads do the same work
                }
            }
            helpers = std::min(helpers, static_cast<int>(threads_.size()));
            job_ = &job;
            wanted_ = helpers;
            running_ = helpers;
            ++generation_;
        }
        start_.notify_all();
        if (callerWaits && helpers > 0) {
            std::unique_lock<std::mutex> lock(mu_);
            while (!done_.wait_for(lock, std::chrono::milliseconds(10), [this] { return running_ == 0; })) {
                lock.unlock();
                try {
                    LetScopeEventsRun();
                } catch (...) {
                    if (abandon) abandon->store(true);
                    lock.lock();
                    done_.wait(lock, [this] { return running_ == 0; });
                    job_ = nullptr;
                    throw;
                }
                lock.lock();
            }
            job_ = nullptr;
            return true;
        }
        job();
        std::unique_lock<std::mutex> lock(mu_);
        done_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
        return true;
    }

private:
    void Loop(int index) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void()>* job;
            {
                std::unique_lock<std::mutex> lock(mu_);
                start_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                if (index >= wanted_) continue;
                job = job_;
            }
            (*job)();
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (--running_ == 0) done_.notify_all();
            }
        }
    }

    std::atomic<bool> busy_{false};  // set by the call that uses the pool
    std::mutex mu_;
    std::condition_variable start_, done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* job_ = nullptr;
    int wanted_ = 0, running_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

}  // namespace

int TmxThreadCount() {
    const int o = threadOverride.load();
    return o > 0 ? o : JobProcessors();
}

void SetTmxThreadCount(int n) { threadOverride.store(n < 0 ? 0 : n); }

int ThreadsFitting(long double bytesEach, long double room, int items) {
    const long double fit = std::max<long double>(0, room) / 4 / (bytesEach + 1);
    return static_cast<int>(std::clamp<long double>(std::min<long double>(TmxThreadCount(), fit), 1, std::max(items, 1)));
}

void UsePlainTmxKernel(bool Plain) { plainKernel.store(Plain); }

void ParallelRanges(int64_t Count, int64_t MinChunk, const std::function<void(int64_t, int64_t)>& Body) {
    if (Count <= 0) return;
    if (MinChunk < 1) MinChunk = 1;
    // A job's thread (see TEventsScope) never computes the loop itself: it
    // lets its events run while the workers do, one worker too (the memory
    // or the machine allowing no more), so that its window answers however
    // long a chunk takes.
    const bool events = InEventsScope();
    const int64_t maxThreads = std::min<int64_t>(TmxThreadCount(), (Count + MinChunk - 1) / MinChunk);
    if (maxThreads <= 1 && !events) {
        Body(0, Count);
        return;
    }
    // Once before the work in any case: a series of short loops still lets
    // the events run.
    if (events) LetScopeEventsRun();
    // Chunks are handed out in order from a shared counter: uneven chunks
    // (triangles, blocks that finish early) balance themselves.
    const int64_t chunk = std::max<int64_t>(MinChunk, Count / (maxThreads * 8));
    const int64_t nChunks = (Count + chunk - 1) / chunk;
    std::atomic<int64_t> next{0};
    std::atomic<bool> abandon{false};
    std::vector<std::exception_ptr> errors(static_cast<size_t>(nChunks));
    auto worker = [&]() {
        for (;;) {
            if (abandon.load(std::memory_order_relaxed) || exiting.load(std::memory_order_relaxed)) return;
            const int64_t c = next.fetch_add(1);
            if (c >= nChunks) return;
            // A job's thread that takes chunks itself (no thread to be had)
            // lets its events run between them; on the other threads this
            // does nothing.
            LetScopeEventsRun();
            try {
                Body(c * chunk, std::min(Count, (c + 1) * chunk));
            } catch (...) {
                errors[static_cast<size_t>(c)] = std::current_exception();
            }
        }
    };
    if (!TWorkerPool::Instance().Run(static_cast<int>(events ? maxThreads : maxThreads - 1), worker, events,
                                     &abandon)) {
        // A call from inside another one (or beside it): threads of its own;
        // a job's thread lets its events run while they compute, and once
        // the events end the job no further chunk starts.
        const auto onOwnThreads = [&] {
            std::vector<std::thread> threads;
            threads.reserve(static_cast<size_t>(maxThreads - 1));
            for (int64_t t = 1; t < maxThreads; ++t) {
                try {
                    threads.emplace_back(worker);
                } catch (const std::system_error&) {
                    break;  // fewer threads do the same work
                }
            }
            try {
                worker();
            } catch (...) {
                // The job's events ended it (the job's thread taking chunks
                // itself): the running ones return, the end goes on.
                abandon.store(true);
                for (auto& t : threads) t.join();
                throw;
            }
            for (auto& t : threads) t.join();
        };
        if (events)
            RunBesideEvents(nullptr, onOwnThreads, nullptr, [&](bool eventsThrew) {
                if (eventsThrew) abandon.store(true);
            });
        else
            onOwnThreads();
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

bool TTmxOperand::Begin(const TMatrixE& M) {
    ready_ = false;
    source_ = M.Items;
    rows_ = M.Rows;
    cols_ = M.Cols;
    if (PlainTmxKernel() || M.Rows == 0) return false;
    if (pairs_.Rows != M.Rows || pairs_.Cols != 2 * M.Cols) pairs_.Allocate(M.Rows, 2 * M.Cols);
    return true;
}

bool TTmxOperand::SplitRow(const TMatrixE& M, int32_t Row) {
    const long double* x = M.Items[Row];
    double* p = pairs_.Items[Row];
    for (int32_t k = 0; k < M.Cols; ++k) {
        const long double v = x[k];
        const long double mag = v < 0 ? -v : v;
        if (!(mag == 0 || (mag >= 0x1p-900L && mag <= 0x1p900L))) return false;
        // hi: the nearest double; the rest, the low 11 bits of the
        // significand, is a double exactly.
        const double hi = static_cast<double>(v);
        p[2 * k] = hi;
        p[2 * k + 1] = static_cast<double>(v - hi);
    }
    return true;
}

void TTmxOperand::Prepare(const TMatrixE& M) {
    if (!Begin(M)) return;
    std::atomic<bool> ok{true};
    ParallelRanges(M.Rows, 64, [&](int64_t r0, int64_t r1) {
        for (int64_t r = r0; r < r1; ++r)
            if (!SplitRow(M, static_cast<int32_t>(r))) {
                ok = false;
                return;
            }
    });
    ready_ = ok;
}

void TTmxOperand::Clear() {
    pairs_.Release();
    source_ = nullptr;
    rows_ = cols_ = 0;
    ready_ = false;
}

void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, const TTmxOperand* PreparedA) {
    if (A.Cols != B.Cols || (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != B.Rows)))
        throw DimensionError("ParMatMatTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Rows, C);
    ParDotRows(C, A, B, false, PreparedA);
}

void ParMatMatTMultGroupsE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, const TTmxOperand* PreparedA,
                           int32_t RowGroup, const std::function<void(int32_t, int32_t)>& Done) {
    if (A.Cols != B.Cols || (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != B.Rows)) || RowGroup < 2 || RowGroup % 2)
        throw DimensionError("ParMatMatTMultGroupsE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Rows, C);
    TTmxOperand sa;
    const TOperands op{A, B.Items, 0, SplitLeftOperand(A, PreparedA, sa)};
    const int32_t rows = A.Rows;
    ParallelRanges((rows + RowGroup - 1) / RowGroup, 1, [&](int64_t g0, int64_t g1) {
        for (int64_t g = g0; g < g1; ++g) {
            const int32_t i0 = static_cast<int32_t>(g * RowGroup);
            const int32_t i1 = std::min(rows, i0 + RowGroup);
            DotRows(C, op, i0, i1, false);
            Done(i0, i1);
        }
    });
}

void ParMatMatTMultMadeE(TMatrixE& C, const TMatrixE& A, int32_t BRows, const TTmxOperand* PreparedA,
                         const TMakeRows& MakeB) {
    if (BRows < 0 || (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != BRows)))
        throw DimensionError("ParMatMatTMultMadeE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, BRows, C);
    if (A.Rows == 0 || BRows == 0) return;
    TTmxOperand sa;
    const TTmxOperand* split = SplitLeftOperand(A, PreparedA, sa);
    // B's rows are made for one stretch at a time, on all cores, into rows
    // kept for the whole product.
    TMatrixE made;
    std::vector<const long double*> madeRows(static_cast<size_t>(BRows));
    StretchedDots(C, A, split, false, [&](int32_t s0, int32_t s1) {
        if (made.Rows == 0) AllocMatrixE(BRows, std::max(1, s1 - s0), made);
        for (int32_t j = 0; j < BRows; ++j) madeRows[static_cast<size_t>(j)] = made.Items[j];
        if (s1 > s0)
            ParallelRanges(BRows, 4, [&](int64_t j0, int64_t j1) {
                MakeB(static_cast<int32_t>(j0), static_cast<int32_t>(j1), s0, s1, made.Items + j0);
            });
        return TStretchRows{madeRows.data(), s0};
    });
}

void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A) {
    if (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != A.Rows))
        throw DimensionError("ParMatSelfTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, A.Rows, C);
    ParDotRows(C, A, A, true, nullptr);
    for (int32_t i = 0; i < C.Rows; ++i)
        for (int32_t j = i + 1; j < C.Cols; ++j) C.Items[j][i] = C.Items[i][j];
}

void ParTransposeE(TMatrixE& B, const TMatrixE& A) {
    if (B.Rows > 0 && (B.Rows != A.Cols || B.Cols != A.Rows)) throw DimensionError("ParTransposeE: dimension mismatch");
    if (B.Rows == 0) AllocMatrixE(A.Cols, A.Rows, B);
    // Square tiles keep the rows read and written in cache; bands of A's
    // columns (B's rows) go to the threads.
    constexpr int32_t T = 32;
    ParallelRanges((A.Cols + T - 1) / T, 4, [&](int64_t b0, int64_t b1) {
        const int32_t j0 = static_cast<int32_t>(b0 * T);
        const int32_t j1 = static_cast<int32_t>(std::min<int64_t>(A.Cols, b1 * T));
        for (int32_t jt = j0; jt < j1; jt += T) {
            const int32_t je = std::min(j1, jt + T);
            for (int32_t i0 = 0; i0 < A.Rows; i0 += T) {
                const int32_t i1 = std::min(A.Rows, i0 + T);
                for (int32_t i = i0; i < i1; ++i) {
                    const long double* a = A.Items[i];
                    for (int32_t j = jt; j < je; ++j) B.Items[j][i] = a[j];
                }
            }
        }
    });
}
