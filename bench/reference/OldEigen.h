#pragma once
// The eigen-decomposition and the pseudo-inverse of uMatToolsDyn33Eigen as
// they were before their multi-threaded rewrite: the reference of the
// byte-comparison tests and of bench_eigen.
#include "uMatToolsDyn33.h"

namespace OldEngine {

bool SymEigenE(TMatrixE& A, TVectorE& D);
bool PseudoInverseRelLargestE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold);

}  // namespace OldEngine
