// Symmetric eigen-decomposition, inverses and pseudo-inverses of unit
// uMatToolsDyn33, all in long double.
//
// The decomposition is the classical pairing of Householder
// tridiagonalisation with accumulated transformations and the QL algorithm
// with implicit shifts (tred2/tql2 of the Handbook for Automatic
// Computation), with the input overwritten, eigenvalues sorted descending
// and a limit of 50000 sweeps per eigenvalue (EigenSweepLimit). Loops that walk down columns in
// the textbook form are reorganised to walk along rows; every element still
// receives the same operations in the same order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "uMatToolsDyn33Eigen.h"
#include "uTmxParallel.h"

const long double NegligibleEigenE = 1e-4932L / 1e-19L;  // TinyE / MachEpsE

namespace {

using LD = long double;

void Require(bool ok, const char* what) {
    if (!ok) throw DimensionError(std::string("Matrix dimensions do not agree: ") + what);
}

std::atomic<int> sweepLimit{50000};

// Parallel forms share whole elements out over threads: every element still
// receives the operations of the serial form in the same order, so results
// do not depend on the number of threads.
//
// Below these sizes the work of a parallel call does not pay for waking the
// threads.
constexpr int32_t ParallelMinSize = 32;    // whole-matrix passes
constexpr int32_t ParallelMinStep = 40;    // one Householder step (its vector's length)

bool UseThreads(int32_t n) { return n >= ParallelMinSize && TmxThreadCount() > 1; }

// One sweep of the QL iteration: its plane rotations in a list.
struct TQLSweep {
    int32_t l, m;
    size_t first;  // its (c, s) pairs in the list, i = m-1 down to l
};

// Work storage kept by each calling thread from call to call: fresh blocks
// of this size cost more in page faults than the arithmetic done in them.
struct TEigenWorkspace {
    std::vector<LD> acc, q, R, C, dr, vk, rots;
    std::vector<TQLSweep> sweeps;
    TMatrixE V;
    TVectorE D, E;
};

TEigenWorkspace& Workspace() {
    thread_local TEigenWorkspace ws;
    return ws;
}

// v with at least n elements (their values are not kept).
LD* Grown(std::vector<LD>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// Start of row i (i >= 1) of a packed strict lower triangle.
inline size_t PackedRow(int32_t i) { return static_cast<size_t>(i) * static_cast<size_t>(i - 1) / 2; }

// Householder reduction of the symmetric Z (lower triangle used) to
// tridiagonal form, one step (i = n-1 down to 1) at a time. A step with a
// Householder vector of length l has two parts whose elements are
// independent: the products acc[j] (Dots) and the rank-2 update of the rows
// j < l (Update); between them and around them it is serial. 0-based.
//
// Row i and column i of Z are final once step i has begun (later steps only
// touch rows and columns below i); they are copied into packed triangles R
// and C for the accumulation of the transformations, which changes them.
struct TTridiagStep {
    int32_t i = 0, l = 0;  // the step; l: its vector's length
    LD h = 0, hh = 0;
};

struct TTridiagReduction {
    int32_t n;
    LD tol;
    LD** z;
    LD* d;
    LD* e;
    LD *acc, *q;
    LD *R, *C;  // R[PackedRow(i) + k] = Z[i][k], C[PackedRow(i) + k] = Z[k][i], k < i
    // Two neighbouring steps can be under way together (the update of one,
    // the products of the next): each has its own record.
    TTridiagStep steps[2];

    TTridiagReduction(int32_t n_, LD tol_, LD** z_, LD* d_, LD* e_, TEigenWorkspace& ws)
        : n(n_), tol(tol_), z(z_), d(d_), e(e_), acc(Grown(ws.acc, static_cast<size_t>(n_))),
          q(Grown(ws.q, static_cast<size_t>(n_))), R(Grown(ws.R, PackedRow(n_))), C(Grown(ws.C, PackedRow(n_))) {}

    TTridiagStep& Step(int32_t i) { return steps[i & 1]; }

    // Begins step i: true when it has a Householder vector (then Dots,
    // Middle and Update follow); Finish ends it.
    bool Begin(int32_t i) {
        TTridiagStep& st = Step(i);
        st.i = i;
        LD* zi = z[i];
        int32_t l = i - 1;  // count of elements before the sub-diagonal one
        LD f = zi[i - 1];
        LD g = 0;
        for (int32_t k = 0; k < l; ++k) g += zi[k] * zi[k];
        LD h = g + f * f;
        if (g <= tol) {
            e[i] = f;
            st.h = 0;
            st.l = 0;
            return false;
        }
        l = l + 1;  // now the length of the Householder vector zi[0..l-1]
        g = std::sqrt(h);
        if (f >= 0) g = -g;
        e[i] = g;
        h = h - f * g;
        zi[i - 1] = f - g;
        st.l = l;
        st.h = h;
        std::memcpy(R + PackedRow(i), zi, static_cast<size_t>(i) * sizeof(LD));
        return true;
    }

    // q[j] = u[j]/h into column i, and acc[j] = sum_k Zsym[j][k]*u[k] in
    // ascending k (row j up to the diagonal, then column j), for j0 <= j < j1
    // (j0 a multiple of 4). Four neighbouring j at a time: their sums are
    // independent chains, and below the block the four columns share cache
    // lines.
    void Dots(const TTridiagStep& st, int32_t j0, int32_t j1) {
        const int32_t i = st.i, l = st.l;
        const LD h = st.h;
        const LD* zi = z[i];
        LD* ci = C + PackedRow(i);
        for (int32_t j = j0; j < j1; ++j) {
            const LD qj = zi[j] / h;
            q[j] = qj;
            z[j][i] = qj;
            ci[j] = qj;
        }
        int32_t j = j0;
        for (; j + 4 <= j1; j += 4) {
            const LD *z0 = z[j], *z1 = z[j + 1], *z2 = z[j + 2], *z3 = z[j + 3];
            LD s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int32_t k = 0; k <= j; ++k) {
                const LD u = zi[k];
                s0 += z0[k] * u;
                s1 += z1[k] * u;
                s2 += z2[k] * u;
                s3 += z3[k] * u;
            }
            LD u = zi[j + 1];
            s0 += z1[j] * u;
            s1 += z1[j + 1] * u;
            s2 += z2[j + 1] * u;
            s3 += z3[j + 1] * u;
            u = zi[j + 2];
            s0 += z2[j] * u;
            s1 += z2[j + 1] * u;
            s2 += z2[j + 2] * u;
            s3 += z3[j + 2] * u;
            u = zi[j + 3];
            s0 += z3[j] * u;
            s1 += z3[j + 1] * u;
            s2 += z3[j + 2] * u;
            s3 += z3[j + 3] * u;
            for (int32_t k = j + 4; k < l; ++k) {
                const LD* zk = z[k] + j;
                u = zi[k];
                s0 += zk[0] * u;
                s1 += zk[1] * u;
                s2 += zk[2] * u;
                s3 += zk[3] * u;
            }
            acc[j] = s0;
            acc[j + 1] = s1;
            acc[j + 2] = s2;
            acc[j + 3] = s3;
        }
        for (; j < j1; ++j) {
            const LD* zj = z[j];
            LD s = 0;
            for (int32_t k = 0; k <= j; ++k) s += zj[k] * zi[k];
            for (int32_t k = j + 1; k < l; ++k) s += z[k][j] * zi[k];
            acc[j] = s;
        }
    }

    void Middle(TTridiagStep& st) {
        const LD* zi = z[st.i];
        const LD h = st.h;
        LD f = 0;
        for (int32_t j = 0; j < st.l; ++j) {
            const LD g = acc[j];
            e[j] = g / h;
            f = f + g * q[j];
        }
        st.hh = f / (h + h);
        for (int32_t j = 0; j < st.l; ++j) e[j] = e[j] - st.hh * zi[j];
    }

    // Rows j0 <= j < j1: Z[j][k] -= u[j]*e[k] + e[j]*u[k], k <= j. Two rows
    // at a time share the loads of e[k] and u[k].
    void Update(const TTridiagStep& st, int32_t j0, int32_t j1) {
        const LD* zi = z[st.i];
        int32_t j = j0;
        for (; j + 2 <= j1; j += 2) {
            const LD f0 = zi[j], g0 = e[j], f1 = zi[j + 1], g1 = e[j + 1];
            LD* z0 = z[j];
            LD* z1 = z[j + 1];
            for (int32_t k = 0; k <= j; ++k) {
                const LD ek = e[k], uk = zi[k];
                z0[k] = z0[k] - f0 * ek - g0 * uk;
                z1[k] = z1[k] - f1 * ek - g1 * uk;
            }
            z1[j + 1] = z1[j + 1] - f1 * e[j + 1] - g1 * zi[j + 1];
        }
        for (; j < j1; ++j) {
            const LD f = zi[j], g = e[j];
            LD* zj = z[j];
            for (int32_t k = 0; k <= j; ++k) zj[k] = zj[k] - f * e[k] - g * zi[k];
        }
    }

    void Finish(const TTridiagStep& st) { d[st.i] = st.h; }

    // Whole steps from step down to last, on this thread.
    void SerialSteps(int32_t step, int32_t last) {
        for (int32_t s = step; s >= last; --s) {
            TTridiagStep& st = Step(s);
            if (Begin(s)) {
                Dots(st, 0, st.l);
                Middle(st);
                Update(st, 0, st.l);
            }
            Finish(st);
        }
    }

    void ParallelSteps(int32_t last);
};

// Pause of a thread waiting for the others; it gives its core away when the
// wait is long (a busy machine).
inline void WaitPause(int& spins) {
    if (++spins < 4000) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

// Steps n-1 down to last (last >= 1) on all threads in one parallel call, as
// phases of tasks taken in order from a counter by whichever thread is free;
// the thread that completes a phase's last task runs the serial part that
// follows (Middle) and opens the next phase. A phase holds the Update of
// step i and, when step i-1 is one of them, its Begin (once row i-1 is
// updated) and its Dots (each group of rows once the rows it reads are
// updated, the bottom groups first). A task waits only for tasks before it,
// so any number of threads completes the work, one included.
void TTridiagReduction::ParallelSteps(int32_t last) {
    constexpr int32_t Group = 4;  // rows per task
    auto groups = [](int32_t l) { return (l + Group - 1) / Group; };
    struct alignas(64) TPhase {
        std::atomic<int32_t> next{0}, done{0};
        int32_t tasks = 0;
        int32_t step = 0;         // Dots phase: the step; update phase: the updated step
        int32_t updates = 0;      // update phase: its Update tasks (0: a Dots phase)
        bool withNext = false;    // update phase: Begin and Dots of step - 1 follow
    };
    constexpr int64_t Done = -1;
    std::vector<TPhase> phases(static_cast<size_t>(2 * n + 2));
    // updated[t] == i: Update task t of step i is done; begun == i: Begin(i)
    // is done, nextActive its result.
    std::vector<std::atomic<int32_t>> updated(static_cast<size_t>(groups(n) + 1));
    for (auto& u : updated) u.store(-1, std::memory_order_relaxed);
    std::atomic<int32_t> begun{-1};
    bool nextActive = false;
    std::atomic<int64_t> current{Done};
    int64_t opened = -1;
    auto openDots = [&](int32_t i) {
        TPhase& ph = phases[static_cast<size_t>(++opened)];
        ph.step = i;
        ph.tasks = groups(Step(i).l);
        current.store(opened, std::memory_order_release);
    };
    auto openUpdate = [&](int32_t i) {
        TPhase& ph = phases[static_cast<size_t>(++opened)];
        ph.step = i;
        ph.updates = groups(Step(i).l);
        ph.withNext = i - 1 >= last;
        ph.tasks = ph.updates + (ph.withNext ? 1 + groups(i - 1) : 0);
        current.store(opened, std::memory_order_release);
    };
    // Steps without a Householder vector until one with it opens its Dots
    // phase; false when the steps down to last are done.
    auto advance = [&](int32_t step) {
        for (int32_t s = step; s >= last; --s) {
            if (Begin(s)) {
                openDots(s);
                return true;
            }
            Finish(Step(s));
        }
        return false;
    };
    auto waitFor = [](const std::atomic<int32_t>& flag, int32_t value) {
        int spins = 0;
        while (flag.load(std::memory_order_acquire) != value) WaitPause(spins);
    };
    auto runTask = [&](const TPhase& ph, int32_t t) {
        const int32_t i = ph.step;
        if (ph.updates == 0) {
            const int32_t l = Step(i).l;
            Dots(Step(i), t * Group, std::min(l, (t + 1) * Group));
            return;
        }
        const int32_t l = Step(i).l;
        if (t < ph.updates) {  // the long rows first
            Update(Step(i), std::max(0, l - (t + 1) * Group), l - t * Group);
            updated[static_cast<size_t>(t)].store(i, std::memory_order_release);
            return;
        }
        if (t == ph.updates) {  // row i-1 is in the first Update task
            waitFor(updated[0], i);
            nextActive = Begin(i - 1);
            begun.store(i - 1, std::memory_order_release);
            return;
        }
        // Dots of step i-1, the bottom groups first: group g reads the rows
        // 4g .. i-1, updated by the Update tasks 0 .. (l-1-4g)/4.
        waitFor(begun, i - 1);
        if (!nextActive) return;
        const int32_t g = groups(i - 1) - 1 - (t - ph.updates - 1);
        for (int32_t u = (l - 1 - Group * g) / Group; u >= 0; --u) waitFor(updated[static_cast<size_t>(u)], i);
        Dots(Step(i - 1), g * Group, std::min(i - 1, (g + 1) * Group));
    };
    // The serial part after phase ph; false when the steps down to last are done.
    auto complete = [&](const TPhase& ph) {
        const int32_t i = ph.step;
        if (ph.updates == 0) {
            Middle(Step(i));
            openUpdate(i);
            return true;
        }
        Finish(Step(i));
        if (!ph.withNext) return false;
        if (nextActive) {
            Middle(Step(i - 1));
            openUpdate(i - 1);
            return true;
        }
        Finish(Step(i - 1));
        return advance(i - 2);
    };
    if (!advance(n - 1)) return;
    ParallelRanges(TmxThreadCount(), 1, [&](int64_t, int64_t) {
        int spins = 0;
        for (;;) {
            const int64_t p = current.load(std::memory_order_acquire);
            if (p == Done) return;
            TPhase& ph = phases[static_cast<size_t>(p)];
            const int32_t t = ph.next.fetch_add(1, std::memory_order_relaxed);
            if (t >= ph.tasks) {
                while (current.load(std::memory_order_acquire) == p) WaitPause(spins);
                continue;
            }
            spins = 0;
            runTask(ph, t);
            if (ph.done.fetch_add(1, std::memory_order_acq_rel) + 1 != ph.tasks) continue;
            if (!complete(ph)) current.store(Done, std::memory_order_release);
        }
    });
}

// Accumulation of the transformations for the columns j0 <= j < j1 (at most
// four): column j starts at step j (zero above the diagonal, one on it; the
// diagonal was taken into d before) and then changes at every step i > j
// from itself, row i and column i of the reduced matrix only (copied in R
// and C), and d[i] as the reduction left it (dr): the columns are
// independent. Step i ends with the column's element in row i set to zero.
void AccumulateColumns(int32_t n, LD** z, const LD* dr, const LD* R, const LD* C, int32_t j0, int32_t j1) {
    for (int32_t i = j0; i < n; ++i) {
        if (i < j1) {
            z[i][i] = 1;
            for (int32_t k = 0; k < i; ++k) z[k][i] = 0;
        }
        const int32_t active = std::min(i, j1) - j0;  // the columns j < i
        if (active <= 0) continue;
        if (dr[i] != 0) {
            const LD* r = R + PackedRow(i);
            const LD* c = C + PackedRow(i);
            if (active == 4) {
                LD s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (int32_t k = 0; k < i; ++k) {
                    const LD x = r[k];
                    const LD* zk = z[k] + j0;
                    s0 += x * zk[0];
                    s1 += x * zk[1];
                    s2 += x * zk[2];
                    s3 += x * zk[3];
                }
                for (int32_t k = 0; k < i; ++k) {
                    LD* zk = z[k] + j0;
                    const LD x = c[k];
                    zk[0] = zk[0] - s0 * x;
                    zk[1] = zk[1] - s1 * x;
                    zk[2] = zk[2] - s2 * x;
                    zk[3] = zk[3] - s3 * x;
                }
            } else {
                for (int32_t j = j0; j < j0 + active; ++j) {
                    LD s = 0;
                    for (int32_t k = 0; k < i; ++k) s += r[k] * z[k][j];
                    for (int32_t k = 0; k < i; ++k) z[k][j] = z[k][j] - s * c[k];
                }
            }
        }
        for (int32_t j = j0; j < j0 + active; ++j) z[i][j] = 0;
    }
}

// Reduction to tridiagonal form: red.d the diagonal, red.e[1..n-1] the
// sub-diagonal (e[0] = 0); dr (n elements) gets d[i] as the steps left it,
// for the accumulation of the transformations. The accumulation takes the
// diagonal before any step changes it, so d takes it at once.
void ReduceToTridiag(TTridiagReduction& red, LD* dr, bool threads) {
    const int32_t n = red.n;
    // The long steps on all threads, the short ones on this one.
    const int32_t serialFrom = threads ? std::min(n - 1, ParallelMinStep - 1) : n - 1;
    if (serialFrom < n - 1) red.ParallelSteps(serialFrom + 1);
    red.SerialSteps(serialFrom, 1);
    red.d[0] = 0;
    red.e[0] = 0;
    std::copy(red.d, red.d + n, dr);
    for (int32_t i = 0; i < n; ++i) red.d[i] = red.z[i][i];
}

// Columns per block of the accumulation (AccumulateColumns takes four).
constexpr int32_t AccumulationBlock = 4;

// QL with implicit shifts on the tridiagonal (d, e from ReduceToTridiag),
// rotating the columns of the eigenvector matrix z. Eigenvalues end
// descending with their vectors. False when an eigenvalue needs more than
// EigenSweepLimit() sweeps.
//
// The rotations of one sweep do not depend on z, so they are computed first
// and then applied row by row: along a row, rotation i takes the element
// that rotation i+1 has just produced, which stays in a register. Each
// element receives the same operations in the same order as when every
// rotation is applied to the whole matrix in turn; rows are independent.

// The sweeps [sweeps, sweeps + count) applied to the rows [k0, k1) of z.
void ApplyQLRotations(const TQLSweep* sweeps, size_t count, const LD* rots, LD** z, int32_t k0, int32_t k1) {
    for (size_t s = 0; s < count; ++s) {
        const int32_t l = sweeps[s].l, m = sweeps[s].m;
        const LD* r = rots + sweeps[s].first;
        // Three rows at a time: their chains are independent, and with the
        // rotation they fill the x87 registers without spilling.
        int32_t k = k0;
        for (; k + 3 <= k1; k += 3) {
            LD* z0 = z[k];
            LD* z1 = z[k + 1];
            LD* z2 = z[k + 2];
            LD t0 = z0[m], t1 = z1[m], t2 = z2[m];
            for (int32_t i = m - 1, q = 0; i >= l; --i, q += 2) {
                const LD ci = r[q], si = r[q + 1];
                LD a = z0[i];
                z0[i + 1] = si * a + ci * t0;
                t0 = ci * a - si * t0;
                a = z1[i];
                z1[i + 1] = si * a + ci * t1;
                t1 = ci * a - si * t1;
                a = z2[i];
                z2[i + 1] = si * a + ci * t2;
                t2 = ci * a - si * t2;
            }
            z0[l] = t0;
            z1[l] = t1;
            z2[l] = t2;
        }
        for (; k < k1; ++k) {
            LD* zk = z[k];
            LD t = zk[m];
            for (int32_t i = m - 1, q = 0; i >= l; --i, q += 2) {
                const LD ci = r[q], si = r[q + 1];
                const LD a = zk[i];
                zk[i + 1] = si * a + ci * t;
                t = ci * a - si * t;
            }
            zk[l] = t;
        }
    }
}

// Rows per task of the parallel application.
constexpr int32_t QLRowTask = 3;

// The whole list applied to z; large matrices share their rows out over the
// cores.
void ApplyQLRotations(int32_t n, const std::vector<TQLSweep>& sweeps, const std::vector<LD>& rots, LD** z) {
    if (!UseThreads(n)) {
        ApplyQLRotations(sweeps.data(), sweeps.size(), rots.data(), z, 0, n);
        return;
    }
    ParallelRanges((n + QLRowTask - 1) / QLRowTask, 1, [&](int64_t t0, int64_t t1) {
        ApplyQLRotations(sweeps.data(), sweeps.size(), rots.data(), z, static_cast<int32_t>(QLRowTask * t0),
                         static_cast<int32_t>(std::min<int64_t>(n, QLRowTask * t1)));
    });
}

// A sweep's rotations (cs[i], sn[i] for i = m-1 down to l) appended to the
// list.
void AppendSweep(std::vector<TQLSweep>& sweeps, std::vector<LD>& rots, int32_t l, int32_t m, const LD* cs,
                 const LD* sn) {
    sweeps.push_back({l, m, rots.size()});
    for (int32_t i = m - 1; i >= l; --i) {
        rots.push_back(cs[i]);
        rots.push_back(sn[i]);
    }
}

// A bounded list, however many sweeps an eigenvalue takes.
constexpr size_t QLListLimit = size_t{1} << 16;

// The QL iteration on d and e, without z: after each sweep, SweepDone(l, m,
// cs, sn) gets its rotations. False when an eigenvalue needs more than
// EigenSweepLimit() sweeps.
template <class TSweepDone>
bool QLSweeps(int32_t n, LD macheps, LD* d, LD* e, TSweepDone&& SweepDone) {
    const int maxSweeps = EigenSweepLimit();
    std::vector<LD> cs(static_cast<size_t>(n)), sn(static_cast<size_t>(n));
    for (int32_t i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0;
    LD f = 0, b = 0;
    for (int32_t l = 0; l < n; ++l) {
        int j = 0;
        LD h = macheps * (std::fabs(d[l]) + std::fabs(e[l]));
        if (h > b) b = h;
        int32_t m = l;
        while (m < n - 1 && !(std::fabs(e[m]) <= b)) ++m;
        if (m > l) {
            do {
                if (j == maxSweeps) return false;
                ++j;
                LD p = (d[l + 1] - d[l]) / (2 * e[l]);
                LD r = std::sqrt(p * p + 1);
                h = p >= 0 ? d[l] - e[l] / (p + r) : d[l] - e[l] / (p - r);
                for (int32_t i = l; i < n; ++i) d[i] = d[i] - h;
                f = f + h;
                p = d[m];
                LD c = 1, s = 0;
                for (int32_t i = m - 1; i >= l; --i) {
                    const LD g = c * e[i];
                    h = c * p;
                    if (std::fabs(e[i]) > std::fabs(p)) {
                        c = p / e[i];
                        r = std::sqrt(c * c + 1);
                        e[i + 1] = s * e[i] * r;
                        s = 1 / r;
                        c = c / r;
                    } else {
                        c = e[i] / p;
                        r = std::sqrt(c * c + 1);
                        e[i + 1] = s * p * r;
                        s = c / r;
                        c = 1 / r;
                    }
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    cs[static_cast<size_t>(i)] = c;
                    sn[static_cast<size_t>(i)] = s;
                }
                SweepDone(l, m, cs.data(), sn.data());
                e[l] = s * p;
                d[l] = c * p;
            } while (!(std::fabs(e[l]) <= b));
        }
        d[l] = d[l] + f;
    }
    return true;
}

// On all threads, the rotations are applied while they are computed: one
// thread runs the iteration (it needs d and e only) and publishes each
// sweep; the others first run the accumulation of the transformations
// (blocks of columns, block(b)), then take rows, a few at a time, and apply
// the sweeps published so far, waiting for more until the iteration ends;
// the iterating thread then joins them. The published list has a fixed
// capacity (it is read while it grows): should it fill up, it is finished on
// all threads and the iterating thread goes on alone with a bounded list of
// its own, applied after.
bool QLOverlapped(int32_t n, LD macheps, LD* d, LD* e, LD** z, std::vector<TQLSweep>& sweeps,
                  std::vector<LD>& rots, int32_t blocks, const std::function<void(int32_t)>& block) {
    const size_t capacity = std::max(QLListLimit, 3 * static_cast<size_t>(n) * static_cast<size_t>(n));
    if (rots.capacity() < capacity) rots.reserve(capacity);
    if (sweeps.capacity() < capacity / 2) sweeps.reserve(capacity / 2);
    const TQLSweep* sweepData = sweeps.data();
    const LD* rotData = rots.data();
    const int32_t tasks = (n + QLRowTask - 1) / QLRowTask;
    std::atomic<size_t> published{0};
    std::atomic<bool> finished{false};
    std::atomic<int32_t> role{0}, nextTask{0}, tasksDone{0}, nextBlock{0}, blocksDone{0};
    auto consume = [&] {
        for (;;) {
            const int32_t b = nextBlock.fetch_add(1);
            if (b >= blocks) break;
            block(b);
            blocksDone.fetch_add(1, std::memory_order_acq_rel);
        }
        int spins = 0;
        while (blocksDone.load(std::memory_order_acquire) < blocks) WaitPause(spins);
        for (;;) {
            const int32_t task = nextTask.fetch_add(1);
            if (task >= tasks) return;
            const int32_t k0 = QLRowTask * task, k1 = std::min(n, k0 + QLRowTask);
            size_t applied = 0;
            int spins = 0;
            for (;;) {
                const bool last = finished.load(std::memory_order_acquire);
                const size_t ready = published.load(std::memory_order_acquire);
                if (ready > applied) {
                    ApplyQLRotations(sweepData + applied, ready - applied, rotData, z, k0, k1);
                    applied = ready;
                    spins = 0;
                } else if (last) {
                    break;
                } else {
                    WaitPause(spins);
                }
            }
            tasksDone.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    bool ok = true;
    std::vector<TQLSweep> restSweeps;
    std::vector<LD> restRots;
    ParallelRanges(TmxThreadCount(), 1, [&](int64_t, int64_t) {
        if (role.fetch_add(1) == 0) {
            struct TFinish {
                std::atomic<bool>& f;
                ~TFinish() { f.store(true, std::memory_order_release); }
            } finish{finished};
            bool shared = true;
            ok = QLSweeps(n, macheps, d, e, [&](int32_t l, int32_t m, const LD* cs, const LD* sn) {
                if (shared && rots.size() + 2 * static_cast<size_t>(m - l) <= capacity) {
                    AppendSweep(sweeps, rots, l, m, cs, sn);
                    published.store(sweeps.size(), std::memory_order_release);
                    return;
                }
                if (shared) {  // the list is full: apply it everywhere first
                    shared = false;
                    finished.store(true, std::memory_order_release);
                    consume();
                    int spins = 0;
                    while (tasksDone.load(std::memory_order_acquire) < tasks) WaitPause(spins);
                }
                AppendSweep(restSweeps, restRots, l, m, cs, sn);
                if (restRots.size() >= QLListLimit) {
                    ApplyQLRotations(restSweeps.data(), restSweeps.size(), restRots.data(), z, 0, n);
                    restSweeps.clear();
                    restRots.clear();
                }
            });
        }
        consume();
    });
    if (!restSweeps.empty()) ApplyQLRotations(n, restSweeps, restRots, z);
    return ok;
}

// Selection sort, descending; among equal values the later one moves
// forward.
void SortDescending(int32_t n, LD* d, LD** z) {
    for (int32_t i = 0; i < n - 1; ++i) {
        int32_t k = i;
        LD p = d[i];
        for (int32_t jj = i + 1; jj < n; ++jj)
            if (d[jj] >= p) {
                k = jj;
                p = d[jj];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int32_t r = 0; r < n; ++r) std::swap(z[r][i], z[r][k]);
        }
    }
}

// The whole decomposition of z (n >= 1): eigenvalues into d, eigenvectors
// into z; e is work.
bool SymEigenDecompose(int32_t n, LD** z, LD* d, LD* e) {
    TEigenWorkspace& ws = Workspace();
    const bool threads = UseThreads(n);
    TTridiagReduction red(n, TinyE / MachEpsE, z, d, e, ws);
    LD* dr = Grown(ws.dr, static_cast<size_t>(n));
    ReduceToTridiag(red, dr, threads);
    const int32_t blocks = (n + AccumulationBlock - 1) / AccumulationBlock;
    auto block = [&](int32_t b) {  // the long columns (low j) first
        AccumulateColumns(n, z, dr, red.R, red.C, AccumulationBlock * b, std::min(n, AccumulationBlock * (b + 1)));
    };
    std::vector<TQLSweep>& sweeps = ws.sweeps;
    std::vector<LD>& rots = ws.rots;
    sweeps.clear();
    rots.clear();
    bool ok;
    if (threads) {
        ok = QLOverlapped(n, MachEpsE, d, e, z, sweeps, rots, blocks, block);
    } else {
        for (int32_t b = 0; b < blocks; ++b) block(b);
        ok = QLSweeps(n, MachEpsE, d, e, [&](int32_t l, int32_t m, const LD* cs, const LD* sn) {
            AppendSweep(sweeps, rots, l, m, cs, sn);
            if (rots.size() >= QLListLimit) {
                ApplyQLRotations(n, sweeps, rots, z);
                sweeps.clear();
                rots.clear();
            }
        });
        ApplyQLRotations(n, sweeps, rots, z);
    }
    if (!ok) return false;
    SortDescending(n, d, z);
    return true;
}

// Sum over the kept pairs of V[.][k]*V[.][k]' / (D[k] + Alpha) into P (upper
// triangle summed and mirrored; every element is written). A pair is kept
// when D[k] / D[1] exceeds Threshold; nothing is kept when D[1] is
// negligible, and a pair whose denominator is not positive is never used.
void PseudoInverseSum(const TMatrixE& V, TMatrixE& P, const TVectorE& D, LD Alpha, LD Threshold) {
    const int32_t n = V.Rows;
    if (n == 0 || !(D.Items[0] > NegligibleEigenE)) {
        FillMatrixE(P, 0);
        return;
    }
    std::vector<int32_t> kept;
    std::vector<LD> den;
    for (int32_t k = 0; k < n; ++k) {
        const LD dk = D.Items[k];
        if (dk / D.Items[0] <= Threshold || !(dk + Alpha > 0)) continue;
        kept.push_back(k);
        den.push_back(dk + Alpha);
    }
    // The kept columns of V side by side, row by row.
    const int32_t nk = static_cast<int32_t>(kept.size());
    LD* vk = Grown(Workspace().vk, static_cast<size_t>(n) * static_cast<size_t>(nk));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t t = 0; t < nk; ++t)
            vk[static_cast<size_t>(i) * nk + t] = V.Items[i][kept[static_cast<size_t>(t)]];
    const LD* dn = den.data();
    // Row i of the upper triangle and its mirror in column i: rows are
    // independent. Four elements at a time: their sums are independent chains.
    auto rows = [&](int64_t i0, int64_t i1) {
        for (int32_t i = static_cast<int32_t>(i0); i < i1; ++i) {
            const LD* vi = vk + static_cast<size_t>(i) * nk;
            LD* pi = P.Items[i];
            int32_t j = i;
            for (; j + 4 <= n; j += 4) {
                const LD* v0 = vk + static_cast<size_t>(j) * nk;
                const LD *v1 = v0 + nk, *v2 = v1 + nk, *v3 = v2 + nk;
                LD s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (int32_t t = 0; t < nk; ++t) {
                    const LD x = vi[t], dt = dn[t];
                    s0 += x * v0[t] / dt;
                    s1 += x * v1[t] / dt;
                    s2 += x * v2[t] / dt;
                    s3 += x * v3[t] / dt;
                }
                pi[j] = s0;
                pi[j + 1] = s1;
                pi[j + 2] = s2;
                pi[j + 3] = s3;
            }
            for (; j < n; ++j) {
                const LD* vj = vk + static_cast<size_t>(j) * nk;
                LD s = 0;
                for (int32_t t = 0; t < nk; ++t) s += vi[t] * vj[t] / dn[t];
                pi[j] = s;
            }
            for (j = i + 1; j < n; ++j) P.Items[j][i] = pi[j];
        }
    };
    if (UseThreads(n))
        ParallelRanges(n, 1, rows);  // the long rows first
    else
        rows(0, n);
}

enum class TAlphaRule { RelLargest, RelTrace, Fixed, Snr };

bool RegularisedPseudoInverse(TMatrixE& A, LD& Alpha, LD Parameter, LD Threshold, TAlphaRule Rule) {
    Require(A.Rows == A.Cols, "pseudo-inverse of a non-square matrix");
    const int32_t n = A.Rows;
    TEigenWorkspace& ws = Workspace();
    TMatrixE& V = ws.V;
    TVectorE &D = ws.D, &E = ws.E;
    if (V.Rows != n || V.Cols != n) AllocMatrixE(n, n, V);
    CopyMatrixE(V, A);
    if (D.Count != n) AllocVectorE(n, D);
    if (E.Count != n) AllocVectorE(n, E);
    if (!SymEigenWorkE(V, D, E)) return false;
    if (n == 0) return true;
    LD trace = 0;
    for (int32_t i = 0; i < n; ++i) trace += A.Items[i][i];
    LD alpha = 0;
    switch (Rule) {
        case TAlphaRule::RelLargest: alpha = Parameter * D.Items[0]; break;
        case TAlphaRule::RelTrace: alpha = Parameter * trace / n; break;
        case TAlphaRule::Fixed: alpha = Alpha; break;
        case TAlphaRule::Snr: alpha = trace / n / Parameter; break;
    }
    Alpha = alpha;
    PseudoInverseSum(V, A, D, alpha, Threshold);
    return true;
}

}  // namespace

int EigenSweepLimit() { return sweepLimit.load(std::memory_order_relaxed); }
void SetEigenSweepLimit(int limit) { sweepLimit.store(limit, std::memory_order_relaxed); }

bool SymEigenWorkE(TMatrixE& A, TVectorE& D, TVectorE& E) {
    Require(A.Rows == A.Cols, "SymEigenE of a non-square matrix");
    const int32_t n = A.Rows;
    Require(D.Count == 0 || D.Count == n, "SymEigenE eigenvalue vector");
    Require(E.Count == 0 || E.Count == n, "SymEigenE work vector");
    if (&D == &E && n > 0) throw DimensionError("SymEigenE: eigenvalue and work vector are the same");
    if (D.Count == 0) AllocVectorE(n, D);
    if (n == 0) return true;
    TVectorE ownE;
    LD* e = E.Count > 0 ? E.Items : (AllocVectorE(n, ownE), ownE.Items);
    return SymEigenDecompose(n, A.Items, D.Items, e);
}

bool SymEigenE(TMatrixE& A, TVectorE& D) {
    TVectorE E;
    return SymEigenWorkE(A, D, E);
}

bool InvertSymPosDefE(TMatrixE& A) {
    Require(A.Rows == A.Cols, "InvertSymPosDefE of a non-square matrix");
    const int32_t n = A.Rows;
    LD** a = A.Items;
    // Cholesky A = R'R into the upper triangle. Once row i of R is known it
    // is subtracted from the rows below (right-looking), which gives each
    // element the subtractions k = 1, 2, ... in the order of the textbook
    // column sums while reading rows only.
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        const LD s = ai[i];
        if (!(s >= TinyE)) return false;  // also refuses a NaN
        ai[i] = std::sqrt(s);
        const LD piv = ai[i];
        for (int32_t j = i + 1; j < n; ++j) ai[j] = ai[j] / piv;
        for (int32_t r = i + 1; r < n; ++r) {
            const LD x = ai[r];
            LD* ar = a[r];
            for (int32_t j = r; j < n; ++j) ar[j] = ar[j] - x * ai[j];
        }
    }
    // R^-1 row by row: row i is finished before row i+1 is touched. The sum
    // t_j = R[i][j]/R[i][i] + sum_{i<k<j} Rinv[i][k]*R[k][j] is built in
    // acc[j], the term of k added as soon as Rinv[i][k] is known.
    std::vector<LD> acc(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        if (!(ai[i] >= TinyE)) return false;
        ai[i] = 1 / ai[i];
        for (int32_t j = i + 1; j < n; ++j) acc[j] = ai[j] * ai[i];
        for (int32_t j = i + 1; j < n; ++j) {
            const LD t = acc[j];
            if (!(a[j][j] >= TinyE)) return false;
            ai[j] = -t / a[j][j];
            const LD x = ai[j];
            const LD* aj = a[j];
            for (int32_t jj = j + 1; jj < n; ++jj) acc[static_cast<size_t>(jj)] += x * aj[jj];
        }
    }
    // A^-1 = R^-1 R^-T, upper triangle, then mirrored.
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        LD s = 0;
        for (int32_t k = i; k < n; ++k) s += ai[k] * ai[k];
        ai[i] = s;
        for (int32_t j = i + 1; j < n; ++j) {
            const LD* aj = a[j];
            LD t = 0;
            for (int32_t k = j; k < n; ++k) t += ai[k] * aj[k];
            ai[j] = t;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) a[j][i] = a[i][j];
    return true;
}

bool InvertSymPosDefParE(TMatrixE& A) {
    Require(A.Rows == A.Cols, "InvertSymPosDefE of a non-square matrix");
    const int32_t n = A.Rows;
    LD** a = A.Items;
    // Cholesky A = R'R into the upper triangle, as InvertSymPosDefE does it
    // (row i of R subtracted from the rows below it as soon as it is known),
    // with the subtractions of a panel of rows delayed until the panel is
    // done and then made by all cores, row by row: every element still gets
    // its subtractions k = 1, 2, ... in ascending order from the final rows.
    constexpr int32_t panel = 24;
    for (int32_t i0 = 0; i0 < n; i0 += panel) {
        const int32_t i1 = std::min(n, i0 + panel);
        for (int32_t i = i0; i < i1; ++i) {
            LD* ai = a[i];
            const LD s = ai[i];
            if (!(s >= TinyE)) return false;  // also refuses a NaN
            ai[i] = std::sqrt(s);
            const LD piv = ai[i];
            for (int32_t j = i + 1; j < n; ++j) ai[j] = ai[j] / piv;
            for (int32_t r = i + 1; r < i1; ++r) {
                const LD x = ai[r];
                LD* ar = a[r];
                for (int32_t j = r; j < n; ++j) ar[j] = ar[j] - x * ai[j];
            }
        }
        // Each element of a row below the panel takes the panel's
        // subtractions in order while it is held in a register.
        ParallelRanges(n - i1, 2, [&](int64_t r0, int64_t r1) {
            LD x[panel];
            for (int32_t r = i1 + static_cast<int32_t>(r0); r < i1 + r1; ++r) {
                LD* ar = a[r];
                for (int32_t i = i0; i < i1; ++i) x[i - i0] = a[i][r];
                int32_t j = r;
                for (; j + 1 < n; j += 2) {
                    LD t0 = ar[j], t1 = ar[j + 1];
                    for (int32_t i = i0; i < i1; ++i) {
                        const LD xi = x[i - i0];
                        const LD* ai = a[i];
                        t0 = t0 - xi * ai[j];
                        t1 = t1 - xi * ai[j + 1];
                    }
                    ar[j] = t0;
                    ar[j + 1] = t1;
                }
                if (j < n) {
                    LD t = ar[j];
                    for (int32_t i = i0; i < i1; ++i) t = t - x[i - i0] * a[i][j];
                    ar[j] = t;
                }
            }
        });
    }
    // R^-1 row by row. Row i's element j is built from R[i][j]·R^-1[i][i]
    // with the terms R^-1[i][k]·R[k][j] added in ascending k, as
    // InvertSymPosDefE adds them; here as one sum per element, held in a
    // register, over a transposed copy of R (the rows of R below row i are
    // what a row reads, so the rows are independent).
    for (int32_t i = 0; i < n; ++i)
        if (!(a[i][i] >= TinyE)) return false;
    TMatrixE Rt;  // Rt[j][k] = R[k][j], k < j
    AllocMatrixE(n, n, Rt);
    std::vector<LD> diag(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) diag[static_cast<size_t>(i)] = a[i][i];
    ParallelRanges(n, 8, [&](int64_t j0, int64_t j1) {
        for (int32_t j = static_cast<int32_t>(j0); j < j1; ++j)
            for (int32_t k = 0; k < j; ++k) Rt.Items[j][k] = a[k][j];
    });
    ParallelRanges(n, 1, [&](int64_t i0, int64_t i1) {
        for (int32_t i = static_cast<int32_t>(i0); i < i1; ++i) {
            LD* ai = a[i];
            ai[i] = 1 / ai[i];
            const LD d = ai[i];
            int32_t j = i + 1;
            for (; j + 1 < n; j += 2) {
                const LD* r0 = Rt.Items[j];
                const LD* r1 = Rt.Items[j + 1];
                LD t0 = ai[j] * d, t1 = ai[j + 1] * d;
                for (int32_t k = i + 1; k < j; ++k) {
                    const LD x = ai[k];
                    t0 += x * r0[k];
                    t1 += x * r1[k];
                }
                ai[j] = -t0 / diag[static_cast<size_t>(j)];
                t1 += ai[j] * r1[j];
                ai[j + 1] = -t1 / diag[static_cast<size_t>(j + 1)];
            }
            if (j < n) {
                const LD* r0 = Rt.Items[j];
                LD t0 = ai[j] * d;
                for (int32_t k = i + 1; k < j; ++k) t0 += ai[k] * r0[k];
                ai[j] = -t0 / diag[static_cast<size_t>(j)];
            }
        }
    });
    // A^-1 = R^-1 R^-T, upper triangle, each row from a copy of R^-1 (two
    // sums at a time, each from zero in ascending k), then mirrored.
    TMatrixE& Q = Rt;
    ParallelRanges(n, 4, [&](int64_t i0, int64_t i1) {
        for (int32_t i = static_cast<int32_t>(i0); i < i1; ++i) std::copy(a[i] + i, a[i] + n, Q.Items[i] + i);
    });
    ParallelRanges(n, 1, [&](int64_t i0, int64_t i1) {
        for (int32_t i = static_cast<int32_t>(i0); i < i1; ++i) {
            LD* ai = a[i];
            const LD* qi = Q.Items[i];
            LD s = 0;
            for (int32_t k = i; k < n; ++k) s += qi[k] * qi[k];
            ai[i] = s;
            int32_t j = i + 1;
            for (; j + 1 < n; j += 2) {
                const LD* q0 = Q.Items[j];
                const LD* q1 = Q.Items[j + 1];
                LD t0 = 0, t1 = 0;
                t0 += qi[j] * q0[j];
                for (int32_t k = j + 1; k < n; ++k) {
                    const LD x = qi[k];
                    t0 += x * q0[k];
                    t1 += x * q1[k];
                }
                ai[j] = t0;
                ai[j + 1] = t1;
            }
            if (j < n) {
                const LD* q0 = Q.Items[j];
                LD t = 0;
                for (int32_t k = j; k < n; ++k) t += qi[k] * q0[k];
                ai[j] = t;
            }
        }
    });
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) a[j][i] = a[i][j];
    return true;
}

bool PseudoInverseRelLargestE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Factor, Threshold, TAlphaRule::RelLargest);
}

bool PseudoInverseRelTraceE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Factor, Threshold, TAlphaRule::RelTrace);
}

bool PseudoInverseFixedE(TMatrixE& A, long double Threshold, long double Alpha) {
    return RegularisedPseudoInverse(A, Alpha, 0, Threshold, TAlphaRule::Fixed);
}

bool PseudoInverseSnrE(TMatrixE& A, long double& Alpha, long double Snr, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Snr, Threshold, TAlphaRule::Snr);
}

void PseudoInverseFromEigenE(const TMatrixE& V, TMatrixE& P, const TVectorE& D, long double Alpha) {
    Require(V.Rows == V.Cols && D.Count == V.Rows && P.Rows == V.Rows && P.Cols == V.Rows,
            "PseudoInverseFromEigenE");
    if (&P == &V) throw DimensionError("PseudoInverseFromEigenE: result is also the eigenvector matrix");
    PseudoInverseSum(V, P, D, Alpha, PseudoInverseThreshold);
}

void InverseSqrtSymE(TMatrixE& A, TMatrixE& V, TVectorE& D, TVectorE& E, long double Floor) {
    Require(A.Rows == A.Cols, "InverseSqrtSymE of a non-square matrix");
    const int32_t n = A.Rows;
    if (V.Rows == 0) AllocMatrixE(n, n, V);
    if (&V == &A) throw DimensionError("InverseSqrtSymE: work matrix is the input");
    CopyMatrixE(V, A);
    if (!SymEigenWorkE(V, D, E)) throw StmxError("Eigen-stuff ERROR");
    if (n == 0) return;
    LD* d = D.Items;
    const LD lambda1 = d[0];
    // A negligible largest eigenvalue makes every ratio meaningless: the
    // result is then the zero matrix, never a division by zero.
    const bool negligible = !(lambda1 > NegligibleEigenE);
    for (int32_t k = 0; k < n; ++k) {
        if (negligible || d[k] / lambda1 < Floor || !(d[k] > 0))
            d[k] = 0;
        else
            d[k] = 1 / std::sqrt(d[k]);
    }
    for (int32_t i = 0; i < n; ++i) {
        const LD* vi = V.Items[i];
        LD* ai = A.Items[i];
        for (int32_t j = i; j < n; ++j) {
            const LD* vj = V.Items[j];
            LD s = 0;
            for (int32_t k = 0; k < n; ++k) s += vi[k] * vj[k] * d[k];
            ai[j] = s;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) A.Items[j][i] = A.Items[i][j];
}
