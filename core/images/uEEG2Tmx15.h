#pragma once
// Source images from scalp data with a loaded transformation matrix T
// (3*N rows, one per current component of each of N sources, by NE electrode
// columns; row 3(v-1)+c is component c = x, y, z of source v).
//
// This half turns EEG/ERP text files into ".stmx" (per voxel and frame the
// squared length of the current vector) and ".stmx3" (per frame the x, y
// and z blocks of all voxels). The cross-spectra half lives in
// uEEG2Tmx15Crss.cpp and shares the loaded matrix, the counts and
// CurrentVector declared here.
//
// Transformation-matrix file (".spinv", ".ROIspinv"): little-endian float32
// NumVoxels, float32 NumElectrodes, then 3*NumVoxels rows of NumElectrodes
// float32 values; exactly 8 + 12*NumVoxels*NumElectrodes bytes.
// Source images: ".stmx" frames of N float32 values; ".stmx3" frames of
// 3 blocks (x, y, z) of N float32 values; no header.
// EEG/ERP text: NE numbers per time frame, one frame per line by
// convention; the readers here take NE numbers per frame across lines. A
// file holds floor(count / NE) frames, count being the numbers before the
// end or before the first token that is not a (single-precision) number.
// Such a token followed by more numbers, or itself a NaN, an infinity or a
// number beyond the single-precision range, is refused (ScanEegText); a file
// of two or more lines that all hold k values, k not NE, is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "Progress.h"
#include "VoxelGrid.h"
#include "uMatToolsDynSingle33.h"

// Unit state: written only by the load routines, released only by the free
// routines. One load is in force at a time.
extern int32_t TransfNumVoxels;      // N (sources of the loaded matrix)
extern int32_t TransfNumElectrodes;  // NE
extern int32_t TransfRows;           // 3*N
extern TMatrix TransfMatrix;         // T, 3N x NE
extern TVector EegFrameVector;       // the current time frame, NE values
extern TVector CurrentVector;        // J = T*frame, 3N values
extern TVector ComponentVector;      // one component of J for all voxels, N values
extern std::string TransfFileName;   // the file the loaded matrix came from

// Reads a transformation-matrix file into M (3*NumVoxels x NumElectrodes).
// Throws StmxError naming the file, M untouched, when the file does not
// open, its header does not hold two whole counts >= 1, its size is not
// exactly what the header announces, or it holds a value that is not finite.
// With a progress, the job's events run as the rows are read.
void ReadTransfMatrixChecked(const std::string& FileName, TMatrix& M, TProgress* Progress = nullptr);
// The same into TransfMatrix and the three counts (the part common to both
// loads of this unit); nothing is loaded on failure.
void ReadUnitTransfMatrix(const std::string& FileName);

// Loads a 6239-voxel matrix for the EEG engines and allocates the frame,
// current and component vectors; whatever an earlier load (of either half)
// held is freed first. Throws StmxError (nothing loaded) on a bad file or
// another voxel count.
void LoadEegTransfMatrix(const std::string& FileName);
// Frees ComponentVector, CurrentVector, EegFrameVector, TransfMatrix, and
// with them the cross-spectra half's CrssMatrix (the halves share the
// matrix); harmless when already free.
void FreeEegTransfMatrix();

// Number of numbers in a text file (see the text format above: up to the
// first token that is not a single-precision number). Throws StmxError
// naming the file when it cannot be opened or read. Shows no message. With
// Progress, the job's events run through the file.
int64_t CountNumbers(const std::string& FileName, TProgress* Progress = nullptr);

// Bytes held by the unit state: the loaded matrix and the work vectors and
// matrices of both halves (0 when nothing is loaded).
int64_t TransfStateBytes();

// What one engine call did.
struct TEegConversion {
    bool Written = false;        // OutFile holds the converted frames
    int64_t FramesWritten = 0;
    int64_t NumbersInFile = 0;   // count of the text format; when it is not a
                                 // multiple of NE the last numbers were ignored
    // For the page's final message, naming the file: why nothing was written
    // (no stop), or, when written, the values after the last whole frame
    // that were ignored ("" when none).
    std::string Notice;
};

// Converts frames FirstTF..LastTF (1-based) of EegFile with the loaded
// matrix; FirstTF = 0 converts all frames. LastTF is clamped to the whole
// frames of the file; a first frame beyond them, an empty range, a file
// without a whole frame or with lines of another count than NE writes
// nothing and sets Notice. One progress step
// per frame; on Stop the loaded matrix is freed, no output is left, the
// progress is ended and Stopped is set. Throws StmxError on a file that
// cannot be read or written, or when no matrix is loaded.
// Frames are read and converted in blocks of up to 64 on a few worker
// threads (the calling thread reads and writes), with exactly the values of
// a frame-by-frame conversion. A Stop takes effect before the next frame is
// read and the first bad frame decides, as frame by frame (the progress may
// then have stepped through the following block already). Afterwards
// EegFrameVector, CurrentVector and ComponentVector hold the last frame.
TEegConversion Eeg2Stmx(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                        int64_t FirstTF, int64_t LastTF, bool& Stopped);
// As Eeg2Stmx, writing the ".stmx3" layout.
TEegConversion Eeg2Stmx3(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                         int64_t FirstTF, int64_t LastTF, bool& Stopped);

// Y := A*X with exactly the values of MatVecMult (extended-precision sums
// rounded once to single), computed mostly in double with a bound that
// proves the rounding; rows whose bound does not decide fall back to the
// extended sum. Y is allocated with A.Rows elements when its Count is 0.
void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X);
// The same with the row sums of |A| computed beforehand (RowAbsSums), for
// many products with one matrix.
void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X, const std::vector<double>& RowAbs);
void RowAbsSums(const TMatrix& A, std::vector<double>& Sums);

// ---------------------------------------------------------------------------
// Cross-spectra half (uEEG2Tmx15Crss.cpp): per NE x NE cross-spectral matrix
// S (packed Hermitian) and voxel v, the power sum_c T_c Re(S) T_c' over the
// three component rows of v, written as one ".stmx" frame per matrix.

extern TMatrix CrssMatrix;      // the current cross-spectral matrix, NE x NE
// Largest quadratic-form table (bytes) a caller converting many matrices
// with one T builds (MakeQuadFormMatrix); above it each row's coefficients
// are computed on the fly (CrssToVoxelPowerOnTheFly), giving identical
// images. The file engines below always form them on the fly.
extern int64_t QuadFormBudgetBytes;

// Reads the matrix (any voxel count) and allocates CrssMatrix and
// CurrentVector; whatever an earlier load (of either half) held is freed
// first. Throws StmxError (nothing loaded) on a bad file.
void LoadCrssTransfMatrix(const std::string& FileName);
// Frees the whole unit state (CurrentVector, CrssMatrix, TransfMatrix and
// the EEG half's vectors); harmless when already free.
void FreeCrssTransfMatrix();
// Q (T.Rows x n(n+1)/2, n = T.Cols): per row of T the columns
// T_k^2 and 2 T_k T_l (l > k) in the order (1,1), (1,2), ..., (1,n), (2,2), ...
void MakeQuadFormMatrix(const TMatrix& T, TMatrix& Q);
// J[1..Q.Rows/3] := voxel powers of S: per row the sum of Q times the
// diagonal and upper triangle of S (extended precision), then the three
// component rows of each voxel added.
void CrssToVoxelPower(TVector& J, const TMatrix& Q, const TMatrix& S);
// The same from T itself, forming each row's coefficients on the fly with
// the same rounding and summation order: identical results.
void CrssToVoxelPowerOnTheFly(TVector& J, const TMatrix& T, const TMatrix& S);
// True when the quadratic-form table of Rows x NE fits QuadFormBudgetBytes.
bool QuadFormFitsBudget(int32_t Rows, int32_t NE);

// What one cross-spectra conversion did (true when written).
struct TCrssConversion {
    bool Written = false;       // OutFile holds the frames
    int32_t FramesWritten = 0;
    // For the page's final message, naming the file: why nothing was written
    // (no stop), or, when written, the bytes after the last matrix that were
    // ignored ("" when none).
    std::string Notice;
    bool ElectrodeMismatch = false;  // not written: the file's electrode count differs
    explicit operator bool() const { return Written; }
};

// Converts every matrix of a ".crss" file into one frame of OutFile. Nothing
// written, no output, and Notice says why, when the file's electrode count
// differs from the loaded matrix's ("<file> has 3 electrodes; the
// transformation matrix has 19 electrodes"), it holds no matrices, its
// header is not one (a file of another kind, or an empty one: "Wrong header
// in cross-spectra file <file>"), or it is shorter than its header announces
// ("Cross-spectra file <file> is shorter than its header announces"). Throws
// StmxError "No transformation matrix loaded for cross-spectra", no output,
// when LoadCrssTransfMatrix has not loaded the matrix in force. One
// progress step per matrix; on Stop the loaded matrix is freed, no output is
// left, the progress is ended, Stopped is set and nothing is written. Throws
// StmxError naming the file when it cannot be opened or read, or gives
// powers beyond the single-precision range.
TCrssConversion Crss2Stmx(TProgress& Progress, const std::string& CrssFile, const std::string& OutFile,
                          bool& Stopped);
// From a ".tvcrss" file: with OneTimeFrame the matrices of time frame Index
// (one output frame per band), else band Index at every time frame (one
// output frame per time frame). Nothing written, with Notice, when the
// header is not one, the electrode count differs, the file holds no matrices
// or time frames, it is shorter than its header announces ("Time-varying
// cross-spectra file <file> is shorter than its header announces"), or Index
// lies outside them ("Time frame 9 is outside the 8 time frames of
// <file>", "Band 9 is outside the 8 bands of <file>"). Stop and errors as
// for Crss2Stmx.
TCrssConversion TvCrss2Stmx(TProgress& Progress, const std::string& TvCrssFile, const std::string& OutFile,
                            bool& Stopped, bool OneTimeFrame, int32_t Index);
