#pragma once
// The common course of the randomisation engines (internal to the engines):
// observed extremes as element 1 of the three distributions, re-seeding,
// exceedence levels, then the relabellings in batches drawn in order and
// computed on threads (the program's events run while a batch is waited
// for), then sorting, extreme probabilities and thresholds.
//
// A model supplies:
//   int32_t LabelLength();               entries of one labelling
//   int64_t StatCount();                 statistic values per labelling
//   int64_t WorkPerLabelling();          rough cost, for the batch size
//   int64_t ScratchBytes();              work space per thread (its chunk's too)
//   void DrawLabel(TLabelSource&, int32_t* dst);
//   void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1,
//                     int64_t r0, float* mx, float* mn, float* ab,
//                     const TMatrix* thr, TExcCounts* V) const;
//     labellings q0..q1-1 of the batch (labelling q is relabelling r0 + q,
//     r0 being the distribution element of q = 0): their extremes into
//     mx[q], mn[q], ab[q] and, when thr is set, their counts into V[q].
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MemoryBudget.h"
#include "RandEngines.h"
#include "StmxErrors.h"
#include "uMatToolsDynSingle33Stats.h"
#include "uTmxParallel.h"
#include "WorkWithEvents.h"

namespace RandCourse {

std::string Where(int64_t j, int64_t r);
[[noreturn]] void NonFinite(float x, int64_t j, int64_t r);
void CheckStatFinite(const float* x, int64_t n, int64_t r);
void FitStatVec(TVector& StatVec, int32_t J);
void CheckMemberships(const TIntVector& Groups, int32_t n, int32_t& n1, int32_t& n2);

// Labellings in one batch: about 2^25 operations per thread and batch, at
// least four labellings per thread.
inline int64_t BatchLabellings(int64_t workPerLabelling, int threads) {
    return std::clamp<int64_t>((int64_t{1} << 25) * threads / std::max<int64_t>(1, workPerLabelling), 4 * threads,
                               4096);
}

// What the course takes beside the model and its threads' work: the three
// distributions, two batches of labellings and of exceedence counts.
inline long double CourseBytes(int32_t Nrand, int32_t n, int64_t batch, int32_t levels) {
    return 3.0L * Nrand * sizeof(float) +
           static_cast<long double>(batch) * (2.0L * sizeof(int32_t) * n + 2.0L * (3 * levels * sizeof(int64_t) + 32));
}

// The generic chunk: the model's full randomised statistic per labelling,
// then its extremes and counts.
template <class Model>
void GenericChunk(const Model& model, const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn,
                  float* ab, const TMatrix* thr, TExcCounts* V) {
    typename Model::TScratch sc;
    std::vector<float> out(static_cast<size_t>(model.StatCount()));
    const int32_t n = model.LabelLength();
    for (int64_t q = q0; q < q1; ++q) {
        model.Randomised(labels + q * n, out.data(), sc, r0 + q);
        model.Extremes(out.data(), mx[q], mn[q], ab[q]);
        if (thr) {
            V[q].Reset(thr->Cols);
            AddExceedences(*thr, out.data(), static_cast<int64_t>(out.size()), V[q]);
        }
    }
}

struct TCourseOut {
    bool Full = false;
    int32_t Levels = 0;
    TMatrix* ExcThresholds = nullptr;
    TMatrix* ExcProbs = nullptr;
    const TExcCounts* Observed = nullptr;  // U, when Full
};

// Steps 5 to 12 of the course; the observed statistic is done. Returns false
// on Stop (and for Nrand 0, which the callers test first).
template <class Model>
bool RunRandomisations(const TRandEnv& env, int32_t Nrand, Model& model, float obsMax, float obsMin, float obsAbs,
                       const TCourseOut& co, TRandResult& result) {
    if (Nrand == 0) return false;
    if (Nrand < 0) throw StmxError("Invalid number of randomisations: " + std::to_string(Nrand));
    const int64_t N = Nrand;
    const int32_t n = model.LabelLength();
    const int threads = std::max(1, TmxThreadCount());
    const int64_t work = std::max<int64_t>(1, model.WorkPerLabelling());
    const int64_t batch = BatchLabellings(work, threads);
    // Chunks of at least 2^20 operations, in whole groups of four labellings.
    const int64_t minChunk = std::max<int64_t>(4, ((int64_t{1} << 20) / work + 3) / 4 * 4);
    CheckFitsInMemory(CourseBytes(Nrand, n, batch, co.Levels) + static_cast<long double>(threads) * model.ScratchBytes(),
                      "The randomisation distributions");

    TRandDistributions d;
    AllocVector(Nrand, d.MaxDist);
    AllocVector(Nrand, d.MinDist);
    AllocVector(Nrand, d.AbsDist);
    d.MaxDist[1] = obsMax;
    d.MinDist[1] = obsMin;
    d.AbsDist[1] = obsAbs;

    env.Labels.Start();
    TExcCounts wins;
    if (co.Full) wins.Reset(co.Levels);

    TProgress& progress = env.Progress;
    progress.SetCaption("Randomizing and processing...");
    if (N >= 2) progress.StartProgress(2, Nrand, true, true, true);
    // Two sets of labellings: the next batch is drawn while the previous one
    // is computed.
    const size_t labelCount = static_cast<size_t>(batch) * static_cast<size_t>(std::max(n, 1));
    std::vector<int32_t> labels[2] = {std::vector<int32_t>(labelCount), std::vector<int32_t>(labelCount)};
    std::vector<TExcCounts> V[2];
    if (co.Full) V[0].resize(static_cast<size_t>(batch)), V[1].resize(static_cast<size_t>(batch));
    // The batch in computation, on a helper thread: the next batch is drawn
    // (in order, on this thread) meanwhile, and this thread lets the
    // program's events run while it waits for it.
    TResultWork worker;
    int64_t pendingB = 0;
    int pendingSet = 0;
    // Waits for the batch in computation and adds its wins.
    auto finishPending = [&] {
        worker.Wait(progress);
        if (co.Full)
            for (int64_t q = 0; q < pendingB; ++q)
                CountExceedenceWins(*co.Observed, V[pendingSet][static_cast<size_t>(q)], wins);
        pendingB = 0;
    };
    try {
        int set = 0;
        for (int64_t r = 2; r <= N;) {
            const int64_t B = std::min(batch, N - r + 1);
            for (int64_t q = 0; q < B; ++q) {
                progress.StepProgress();
                if (progress.Stopped()) {
                    finishPending();
                    progress.EndProgress();
                    if (co.Full) StoreExceedenceWins(wins, *co.ExcProbs);
                    return false;
                }
            }
            int32_t* lab = labels[set].data();
            for (int64_t q = 0; q < B; ++q) model.DrawLabel(env.Labels, lab + q * n);
            finishPending();
            float* mx = d.MaxDist.Items + (r - 1);
            float* mn = d.MinDist.Items + (r - 1);
            float* ab = d.AbsDist.Items + (r - 1);
            const TMatrix* thr = co.Full ? co.ExcThresholds : nullptr;
            TExcCounts* Vs = V[set].data();
            auto compute = [&model, lab, r, B, mx, mn, ab, thr, Vs, minChunk] {
                ParallelRanges(B, minChunk, [&](int64_t q0, int64_t q1) {
                    model.ProcessChunk(lab, q0, q1, r, mx, mn, ab, thr, Vs);
                });
            };
            pendingB = B;
            pendingSet = set;
            worker.Start(compute);
            set ^= 1;
            r += B;
        }
        finishPending();
    } catch (...) {
        progress.EndProgress();
        throw;  // the batch in computation is waited for on the way out
    }
    if (co.Full) ScaleExceedenceProbs(N, wins, *co.ExcProbs);
    SortDescending(d.MaxDist);
    SortDescending(d.MinDist);
    SortDescending(d.AbsDist);
    ExtremePValues(d.MaxDist, d.MinDist, d.AbsDist, obsMax, obsMin, obsAbs, result);
    RandThresholdStep(d.MaxDist, d.MinDist, d.AbsDist, result);
    if (env.Dists) *env.Dists = std::move(d);
    return true;
}

}  // namespace RandCourse
