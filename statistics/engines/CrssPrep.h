#pragma once
// A ".crss" file as the frames of a cross-spectra test: one frame per matrix
// (frequency or band), every element of the full NE x NE matrix a value,
// row-major. Reading applies the wizard's average reference and
// normalisation, always turns the off-diagonal elements into coherence
// ratios (1 + c)/(1 - c), and takes logarithms for the t statistic on logs.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "TestWork.h"
#include "uMatToolsDynSingle33.h"

class TProgress;

// A value the preparation cannot take (a zero trace or power, a coherency
// of +-1, the logarithm of a value <= 0, a result that is not finite): what
// and where, without the file. ReadCrssPrepared turns it into the job's
// floating-point message naming the file.
class TCrssPrepFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The electrode and matrix counts of a ".crss" header (rounded fields 2 and
// 5); the core's header errors name the file.
void ReadCrssDims(const std::string& fileName, int32_t& NumElectrodes, int32_t& NumMatrices);
// Nt := matrices, Ne := electrodes squared.
void CrssFrameCount(const std::string& fileName, int32_t& Nt, int32_t& Ne);

// Reads one file into the allocated frame matrix (Nt x Ne of the first List A
// file) and prepares it. A file of other electrode or matrix counts ends the
// job with "File " + name + " does not match the first file of List A"; a
// fault ends it with "Invalid floating point operation" + CR LF + what +
// " in " + name. With events, the program's events run per matrix read and
// per step of the preparation.
void ReadCrssPrepared(const std::string& fileName, TMatrix& frames, const TPrepChoices& c,
                      TProgress* events = nullptr);

// The steps of the preparation, on NumMatrices matrices of NE x NE.
// Average reference H S H (H = I - 11'/NE) of the real part (diagonal and
// upper triangle) and of the imaginary part (lower triangle) apart.
void AveRefCrss(int32_t NumMatrices, int32_t NE, TMatrixArray& A);
// Each matrix over its own trace.
void NormalizeCrssByTrace(int32_t NumMatrices, int32_t NE, TMatrixArray& A);
// Every matrix over the mean trace of all.
void NormalizeCrssByMeanTrace(int32_t NumMatrices, int32_t NE, TMatrixArray& A);
// Element (j, k) times 1/sqrt(d_j d_k), d the diagonal summed over all
// matrices (single-precision sums).
void NormalizeCrssByDiagSum(int32_t NumMatrices, int32_t NE, TMatrixArray& A);
// Every off-diagonal element S[j][k] := (1 + c)/(1 - c), c = S[j][k] /
// sqrt(S[j][j] S[k][k]); the diagonal is kept.
void CrssToCoherenceRatio(int32_t NumMatrices, int32_t NE, TMatrixArray& A);
