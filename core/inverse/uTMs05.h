#pragma once
// The standardized minimum-norm transformation matrix (sTOMIRA): T =
// Kᵀ·(K·Kᵀ + α·I)⁺ formed in the eigenbasis of K·Kᵀ, then every voxel's three
// rows multiplied by the inverse square root of its 3 x 3 resolution block.
#include <string>
#include <vector>

#include "Progress.h"
#include "uMatToolsDyn33.h"

// Computes the matrix for the electrodes of ElectrodeFileName and writes it
// (the automatic mode writes OutputFileName with its extension replaced by
// "-SNR1", "-SNR10", "-SNR100", "-SNR1000" and ".spinv"). The kinds are
// tested in the order NoRegularization, Relative (with RelativeToMean:
// RelativeValue times the mean eigenvalue, else times the largest), SnrMode,
// Automatic; the first that is set is used. Returns the names written, in
// order; empty when no kind is set (nothing is then computed beyond the
// decomposition and nothing written). Throws StmxError on a failure (the
// lead field, "Can't do PCA on LF*LF'. Aborting!", "Eigen-stuff ERROR",
// "Can't write " and the file name); files of earlier passes stay.
std::vector<std::string> ComputeStandardizedInverse(const std::string& ElectrodeFileName,
                                                    const std::string& OutputFileName, TProgress& Owner,
                                                    long double RelativeValue, long double SnrValue,
                                                    bool NoRegularization, bool Relative, bool RelativeToMean,
                                                    bool SnrMode, bool Automatic);

// The per-voxel standardization of T (3N x NE) with the lead field K (NE x
// 3N): rows 3v−2..3v of T := (T_v·K_v)^(−1/2)·(those rows), eigenvalues of
// the block below 1e-6 times its largest dropped. Voxels run on all cores,
// each with its own work records; each voxel's arithmetic is the serial one.
void StandardizeRows(TMatrixE& T, const TMatrixE& K);

// Output name of one automatic pass: OutputFileName with its extension
// replaced by "-SNR" + Snr + ".spinv".
std::string AutomaticOutputName(const std::string& OutputFileName, int Snr);
