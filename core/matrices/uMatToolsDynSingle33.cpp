/*
 * Single-precision vector and matrix routines. Thin wrappers allocate, release and fill the
 * storage types. Products and the Cholesky factor sum in long double and round to float once per
 * stored element. Outer products of complex vectors are accumulated into a packed Hermitian
 * matrix, which can later be split into real and imaginary parts or laid out as one real matrix of
 * twice the size. Binary readers fill a TMatrix from a raw file or from a transformation-matrix
 * file. Arrays and grids of matrices are built and freed one matrix at a time, letting the job's
 * events run between matrices.
 */
#include "uMatToolsDynSingle33.h"

#include <cmath>
#include <vector>

#include "BinaryInput.h"
#include "NumRound.h"
#include "Progress.h"

namespace {
// Every caller checks sizes here before touching its result, so a mismatch throws DimensionError
// naming the routine and leaves the output as it was.
void Require(bool ok, const char* what) {
    if (!ok) throw DimensionError(std::string("Matrix dimensions do not agree: ") + what);
}
}  // namespace

// These wrappers are how the routines below allocate results that are still empty.
void AllocVector(int32_t N, TVector& V) { V.Allocate(N); }
void FreeVector(TVector& V) { V.Release(); }
void AllocIntVector(int32_t N, TIntVector& V) { V.Allocate(N); }
void FreeIntVector(TIntVector& V) { V.Release(); }
void AllocMatrix(int32_t Rows, int32_t Cols, TMatrix& M) { M.Allocate(Rows, Cols); }
void FreeMatrix(TMatrix& M) { M.Release(); }
void AllocIntMatrix(int32_t Rows, int32_t Cols, TIntMatrix& M) { M.Allocate(Rows, Cols); }
void FreeIntMatrix(TIntMatrix& M) { M.Release(); }

void FillMatrix(TMatrix& M, float Value) {
    for (int32_t i = 0; i < M.Rows; ++i)
        for (int32_t j = 0; j < M.Cols; ++j) M.Items[i][j] = Value;
}

void FillVector(TVector& V, float Value) {
    for (float& x : V) x = Value;
}

void FillIntVector(TIntVector& V, int32_t Value) {
    for (int32_t& x : V) x = Value;
}

void FillIntMatrix(TIntMatrix& M, int32_t Value) {
    for (int32_t i = 0; i < M.Rows; ++i)
        for (int32_t j = 0; j < M.Cols; ++j) M.Items[i][j] = Value;
}

// Dest must already have Src's size; CopyMatrix never allocates.
void CopyMatrix(TMatrix& Dest, const TMatrix& Src) {
    Require(Dest.Rows == Src.Rows && Dest.Cols == Src.Cols, "CopyMatrix");
    for (int32_t i = 0; i < Dest.Rows; ++i)
        for (int32_t j = 0; j < Dest.Cols; ++j) Dest.Items[i][j] = Src.Items[i][j];
}

// A product of two floats needs at most 48 significant bits, so each product is exact in long
// double and only the running sum rounds.
long double DotProduct(int32_t N, const float* A, const float* B) {
    long double s = 0;
    for (int32_t k = 0; k < N; ++k) s += static_cast<long double>(A[k]) * B[k];
    return s;
}

// An empty Y is allocated with A.Rows elements; a non-empty Y must already have that length.
void MatVecMult(TVector& Y, const TMatrix& A, const TVector& X) {
    Require(A.Cols == X.Count && (Y.Count == 0 || Y.Count == A.Rows), "MatVecMult");
    if (Y.Count == 0) AllocVector(A.Rows, Y);
    for (int32_t i = 0; i < Y.Count; ++i) Y.Items[i] = static_cast<float>(DotProduct(A.Cols, A.Items[i], X.Items));
}

void MatMatMult(TMatrix& C, const TMatrix& A, const TMatrix& B) {
    Require(A.Cols == B.Rows && (C.Rows == 0 || (C.Rows == A.Rows && C.Cols == B.Cols)), "MatMatMult");
    if (C.Rows == 0) AllocMatrix(A.Rows, B.Cols, C);
    // Each C[i][j] sums k = 1..A.Cols in order; a whole row is accumulated at
    // once so that B is read row by row.
    std::vector<long double> acc(static_cast<size_t>(B.Cols));
    // acc is reset for each row. For A 2x3 and B 3x4, row i of C is the sum of the three rows of
    // B, each scaled by A[i][k], held in four long double sums.
    for (int32_t i = 0; i < A.Rows; ++i) {
        std::fill(acc.begin(), acc.end(), 0.0L);
        for (int32_t k = 0; k < A.Cols; ++k) {
            long double a = A.Items[i][k];
            const float* b = B.Items[k];
            for (int32_t j = 0; j < B.Cols; ++j) acc[static_cast<size_t>(j)] += a * b[j];
        }
        for (int32_t j = 0; j < B.Cols; ++j) C.Items[i][j] = static_cast<float>(acc[static_cast<size_t>(j)]);
    }
}

// Element (i, j) is row i of A dotted with row j of B, so the transpose of B is never formed.
void MatMatTMult(TMatrix& C, const TMatrix& A, const TMatrix& B) {
    Require(A.Cols == B.Cols && (C.Rows == 0 || (C.Rows == A.Rows && C.Cols == B.Rows)), "MatMatTMult");
    if (C.Rows == 0) AllocMatrix(A.Rows, B.Rows, C);
    for (int32_t i = 0; i < A.Rows; ++i)
        for (int32_t j = 0; j < B.Rows; ++j)
            C.Items[i][j] = static_cast<float>(DotProduct(A.Cols, A.Items[i], B.Items[j]));
}

// Row i of U is computed only from rows 0..i-1 above the diagonal, so only the upper triangle is
// read and written; the lower triangle keeps its old values.
bool CholeskyInPlace(TMatrix& A) {
    Require(A.Rows == A.Cols, "CholeskyInPlace");
    const int32_t n = A.Rows;
    for (int32_t i = 0; i < n; ++i) {
        long double b = A.Items[i][i];
        for (int32_t k = 0; k < i; ++k) {
            long double u = A.Items[k][i];
            b -= u * u;
        }
        // A pivot below CholeskyTol stops the factorization. Rows before i already hold U, while
        // row i and the rows after it still hold A.
        if (b < CholeskyTol) return false;
        A.Items[i][i] = static_cast<float>(std::sqrt(b));
        // The pivot is read back from the stored float, so row i is divided by exactly the value U
        // keeps on its diagonal.
        const long double pivot = A.Items[i][i];
        for (int32_t j = i + 1; j < n; ++j) {
            long double s = A.Items[i][j];
            for (int32_t k = 0; k < i; ++k) s -= static_cast<long double>(A.Items[k][i]) * A.Items[k][j];
            A.Items[i][j] = static_cast<float>(s / pivot);
        }
    }
    return true;
}

// Since A = U'U, log det A = 2·Σ log U[i][i]. For example, diagonal 2 and 3 gives 2(ln 2 + ln 3) =
// ln 36. The diagonal must be positive, as after a successful CholeskyInPlace.
long double LogDetFromCholesky(const TMatrix& A) {
    long double s = 0;
    for (int32_t i = 0; i < A.Rows; ++i) s += std::log(static_cast<long double>(A.Items[i][i]));
    return 2 * s;
}

void ComplexMulAdd(float& P, float& Q, long double A1, long double B1, long double A2, long double B2) {
    P = static_cast<float>(P + A1 * A2 - B1 * B2);
    Q = static_cast<float>(Q + A1 * B2 + A2 * B1);
}

// Packed layout: the diagonal holds |x_i|², the upper triangle holds the real part of
// x_i·conj(x_j) and the lower triangle its imaginary part.
void AccumulateCrossSpectrum(const TVector& X1, const TVector& X2, TMatrix& S) {
    Require(X1.Count == S.Rows && X2.Count == S.Rows && S.Cols == S.Rows, "AccumulateCrossSpectrum");
    const int32_t n = X1.Count;
    const float* re = X1.Items;
    const float* im = X2.Items;
    for (int32_t i = 0; i < n; ++i)
        S.Items[i][i] = static_cast<float>(S.Items[i][i] + static_cast<long double>(re[i]) * re[i] +
                                           static_cast<long double>(im[i]) * im[i]);
    // Passing -im[j] conjugates x_j. For x_i = 1+2i and x_j = 3+4i, S[i][j] gains 11 and S[j][i]
    // gains 2.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            ComplexMulAdd(S.Items[i][j], S.Items[j][i], re[i], im[i], re[j], -static_cast<long double>(im[j]));
}

bool ReadMatrixRaw(int32_t Rows, int32_t Cols, const std::string& FileName, TMatrix& M) {
    // Negative sizes return false at once, before M is released.
    if (Rows < 0 || Cols < 0) return false;
    const int64_t need = AnnouncedFileSize(0, {Rows, Cols});
    const int64_t size = FileSizeOf(FileName);
    // A longer file is accepted and only its first Rows*Cols values are read; a short file
    // releases M.
    if (size < need) {
        FreeMatrix(M);
        return false;
    }
    try {
        TBinaryInput in(FileName);
        AllocMatrix(Rows, Cols, M);
        for (int32_t i = 0; i < Rows; ++i) in.ReadFloats(M.Items[i], static_cast<size_t>(Cols));
    } catch (const StmxError&) {
        FreeMatrix(M);
        return false;
    }
    return true;
}

bool ReadTransfMatrix(const std::string& FileName, TMatrix& M) {
    try {
        TBinaryInput in(FileName);
        // The 8 bytes are the two float32 header counts.
        if (in.Size() < 8) throw StmxError("short");
        float header[2];
        in.ReadFloats(header, 2);
        int32_t nv, ne;
        if (!TryRoundToInt32(header[0], nv) || !TryRoundToInt32(header[1], ne) || nv < 1 || ne < 1)
            throw StmxError("header");
        // 3*nv is formed in 64 bits so it cannot overflow. For example, nv = 2 and ne = 3 give a
        // 6x3 matrix and require exactly 8 + 72 = 80 bytes.
        int64_t rows = 3 * static_cast<int64_t>(nv);
        if (rows > INT32_MAX || in.Size() != AnnouncedFileSize(8, {rows, ne})) throw StmxError("size");
        AllocMatrix(static_cast<int32_t>(rows), ne, M);
        for (int32_t i = 0; i < M.Rows; ++i) in.ReadFloats(M.Items[i], static_cast<size_t>(ne));
    } catch (const StmxError&) {
        FreeMatrix(M);
        return false;
    }
    return true;
}

void AllocMatrixArray(int32_t Count, int32_t Rows, int32_t Cols, TMatrixArray& Arr, TProgress* Progress) {
    if (Count < 0) throw DimensionError("Negative matrix array size");
    // Clearing before resizing makes every entry a fresh empty matrix, which is then allocated and
    // zeroed.
    Arr.Items.clear();
    Arr.Items.resize(static_cast<size_t>(Count));
    for (TMatrix& m : Arr.Items) {
        LetEventsRun(Progress);
        AllocMatrix(Rows, Cols, m);
        FillMatrix(m, 0);
    }
}

void FreeMatrixArray(int32_t Count, TMatrixArray& Arr, TProgress* Progress) {
    // Indices here are 1-based through operator[]. If Count is smaller than the array, only the
    // first Count matrices are released and the vector keeps every entry.
    for (int32_t i = std::min(Count, Arr.Count()); i >= 1; --i) {
        LetEventsRun(Progress);
        FreeMatrix(Arr[i]);
    }
    if (Count >= Arr.Count()) Arr.Items.clear();
}

void AllocMatrixGrid(int32_t N1, int32_t N2, int32_t Rows, int32_t Cols, TMatrixGrid& Grid, TProgress* Progress) {
    if (N1 < 0 || N2 < 0) throw DimensionError("Negative matrix grid size");
    Grid.Items.clear();
    Grid.Items.resize(static_cast<size_t>(N1) * static_cast<size_t>(N2));
    Grid.N1 = N1;
    Grid.N2 = N2;
    for (TMatrix& m : Grid.Items) {
        LetEventsRun(Progress);
        AllocMatrix(Rows, Cols, m);
        FillMatrix(m, 0);
    }
}

// N1 and N2 are ignored; every matrix in the grid is freed and both sizes are reset to 0.
void FreeMatrixGrid(int32_t N1, int32_t N2, TMatrixGrid& Grid, TProgress* Progress) {
    (void)N1;
    (void)N2;
    for (TMatrix& m : Grid.Items) {
        LetEventsRun(Progress);
        FreeMatrix(m);
    }
    Grid.Items.clear();
    Grid.N1 = Grid.N2 = 0;
}

void ZeroMatrices(std::vector<TMatrix>& Matrices, TProgress* Progress) {
    for (TMatrix& m : Matrices) {
        LetEventsRun(Progress);
        FillMatrix(m, 0);
    }
}

// This undoes AccumulateCrossSpectrum's packing. Re is mirrored from the upper triangle, Im[i][j]
// takes the lower element, Im[j][i] takes its negative, and the Im diagonal is 0.
void SplitHermitian(const TMatrix& S, TMatrix& Re, TMatrix& Im) {
    const int32_t n = S.Rows;
    Require(S.Cols == n && Re.Rows == n && Re.Cols == n && Im.Rows == n && Im.Cols == n, "SplitHermitian");
    for (int32_t i = 0; i < n; ++i) {
        Re.Items[i][i] = S.Items[i][i];
        Im.Items[i][i] = 0;
        for (int32_t j = i + 1; j < n; ++j) {
            Re.Items[i][j] = Re.Items[j][i] = S.Items[i][j];
            Im.Items[i][j] = S.Items[j][i];
            Im.Items[j][i] = -S.Items[j][i];
        }
    }
}

void CopyBlock(const TMatrix& Src, TMatrix& Dest, int32_t SrcRow, int32_t SrcCol, int32_t DestRow,
               int32_t DestCol, int32_t Size) {
    // Positions are 1-based and must be at least 1 even when Size is 0, which copies nothing.
    Require(Size >= 0 && SrcRow >= 1 && SrcCol >= 1 && DestRow >= 1 && DestCol >= 1 &&
                SrcRow + Size - 1 <= Src.Rows && SrcCol + Size - 1 <= Src.Cols &&
                DestRow + Size - 1 <= Dest.Rows && DestCol + Size - 1 <= Dest.Cols,
            "CopyBlock");
    for (int32_t i = 0; i < Size; ++i)
        for (int32_t j = 0; j < Size; ++j)
            Dest.Items[DestRow - 1 + i][DestCol - 1 + j] = Src.Items[SrcRow - 1 + i][SrcCol - 1 + j];
}

// For n = 2, Re lands at rows and columns 1–2 and 3–4, and Im at rows 3–4, columns 1–2. The -Im
// block is filled by the loop because CopyBlock cannot change sign.
void HermitianToRealBlock(const TMatrix& Re, const TMatrix& Im, TMatrix& Big) {
    const int32_t n = Re.Rows;
    Require(Re.Cols == n && Im.Rows == n && Im.Cols == n && Big.Rows == 2 * n && Big.Cols == 2 * n,
            "HermitianToRealBlock");
    CopyBlock(Re, Big, 1, 1, 1, 1, n);
    CopyBlock(Re, Big, 1, 1, n + 1, n + 1, n);
    CopyBlock(Im, Big, 1, 1, n + 1, 1, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) Big.Items[i][n + j] = -Im.Items[i][j];
}
