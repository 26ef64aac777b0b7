#pragma once
// The exact (eTOMIRA) transformation matrix, without any window: a weighted
// minimum-norm inverse whose 3 x 3 weight block of every voxel is found by
// fixed-point iteration. The frame TeTmx037 runs it and shows its fields.
#include <string>

#include "Progress.h"
#include "uMatToolsDyn33.h"
#include "uTmxParallel.h"

constexpr int ExactMaxIterations = 200;
constexpr long double ExactEps = 1e-7L;

// The inputs the page fills before each run. The regularisation kind
// follows from the flags, tested in this order: NoRegularization (α =
// RegValue), RelativeToMean (α = RegValue·trace/NE), SnrMode (α =
// trace/NE/RegValue); none set: α = RegValue times the largest eigenvalue.
struct TExactInputs {
    std::string OutputFileName;
    std::string ElectrodeFileName;
    bool NoRegularization = true;
    bool RelativeToMean = false;
    bool SnrMode = false;
    long double RegValue = 0;
};

// What the run shows while it iterates. ProcessMessages lets the window
// system repaint the fields between iterations.
class TExactView {
public:
    virtual ~TExactView() = default;
    virtual void ShowSettings(int MaxIter, long double Eps, int NE, int NV, long double RegValue) = 0;
    virtual void ShowIteration(int Iter) = 0;
    virtual void ShowConvergence(long double Conv) = 0;
    virtual void ProcessMessages() = 0;
};

struct TExactResult {
    std::string OutputFileName;  // the name written ("-eTOMIRA.spinv")
    int Iterations = 0;          // the last iteration run
    long double Convergence = 0; // its convergence measure
};

// Output name: OutputFileName with its extension replaced by "-eTOMIRA.spinv".
std::string ExactOutputName(const std::string& OutputFileName);

// One iteration's regularised pseudo-inverse of M in place (threshold 1e-9),
// by the kind of In. False when the decomposition fails.
bool ExactPseudoInverse(const TExactInputs& In, TMatrixE& M);

// The working records of one run (the lead field and what the iteration
// derives from it).
struct TExactState {
    TMatrixE K, KT;        // lead field (NE x 3N) and its transpose
    TMatrixE M, MT;        // K·Kw, then its pseudo-inverse, and its transpose
    TMatrixE T;            // Kᵀ·M⁺ (3N x NE)
    TMatrixE Work1, Work2; // 3 x NE
    TMatrixArrayE B;       // the weight blocks
    // K and Kᵀ prepared once as the products' left operands.
    TTmxOperand KReady, KTReady;
};

// Prepares State for an iteration from State.K: identity blocks, Kᵀ.
void StartExactIteration(TExactState& State);
// One iteration: Kw := B⊙Kᵀ; M := K·Kw; M := its pseudo-inverse; T :=
// Kᵀ·M; B := the blocks of T. Returns the mean of the block diagonals.
// Throws StmxError("Can't invert LF*LF'. Aborting!") when the
// pseudo-inverse fails.
long double ExactIterationStep(const TExactInputs& In, TExactState& State);

// The whole job: lead field (progress on Owner), iteration, final matrix,
// file. Throws StmxError on failure ("Can't invert LF*LF'. Aborting!",
// "Eigen-stuff ERROR", the lead-field messages, "Can't write " and the
// name); nothing is written then. FinalT, when given, receives the matrix.
TExactResult ComputeExactTransfMatrixJob(const TExactInputs& In, TProgress& Owner, TExactView& View,
                                         TMatrixE* FinalT = nullptr);
