#pragma once
// Averaging of lists of files of one kind into one output: EEG/ERP text
// matrices, source images (".stmx"), cross-spectra (".crss") and
// time-varying cross-spectra (".tvcrss"). Each kind is a begin / add / write
// sequence on its own work record; the write frees the record.
//
// Files of another size (or, for cross-spectra, another header) than the
// first one added end the job with the message of their kind; the first
// file fixes the size. A binary file holding a value that is not a finite
// number is refused ("A value that is not a number in frame f of <file>",
// "... in matrix k of <file>"), and so is an average that would not be
// finite ("The average for <output> is beyond the single-precision range:
// nothing written"). An output that would replace one of the averaged
// files is refused. Outputs appear only when complete. The routines given a
// progress let its events run as they read and write (per row or matrix).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "StmxBlocks.h"
#include "uMatToolsDynSingle33.h"
#include "uTvCrsStuff31.h"

// ---------------------------------------------------------------------------
// EEG/ERP text matrices

struct TTextAverage {
    int32_t AveCount = 0;
    TMatrix TextSum;                  // Rows x Cols: the sum, then the mean
    std::vector<long double> Sums;    // the sums in extended precision, row by row
    std::vector<std::string> Inputs;  // the files added
};

// TextSum := Rows x Cols zeros; AveCount := 0.
void BeginTextAverage(TTextAverage& A, int32_t Rows, int32_t Cols);
// Adds the first Rows x Cols numbers of the file (row after row); further
// numbers are ignored, fewer are an error naming the file.
void AddTextToAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
// Divides the sum by AveCount (when at least one file was added).
void FinishTextAverage(TTextAverage& A);
// Writes the file minus the mean, in the fixed form, to the file name with
// its extension replaced by "-MinusAve.txt"; refused when a difference is
// beyond the single-precision range.
void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
// The same with the average's inputs resolved once (a set of thousands of
// such files checks each against every input).
void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName, TInputFiles& Inputs,
                           TProgress* Progress = nullptr);
// Writes the mean in the fixed form (when a file was added and FileName is
// not empty) and frees the record.
void WriteTextAverage(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
// The mean (FinishTextAverage) written to FileName and, with Minus, each of
// Inputs minus the mean beside it (WriteFileMinusAverage), as one result:
// all of them, or none. The inputs are resolved, and each file is read and
// written, on a worker while the job's thread lets the events of Progress
// run; a Stop confirmed
// meanwhile ends the job before the next file (StmxStopped), the files of
// the result being then removed. Frees the record.
void WriteTextAverageSet(TTextAverage& A, const std::string& FileName, bool Minus,
                         const std::vector<std::string>& Inputs, TProgress& Progress);

// ---------------------------------------------------------------------------
// Source images, read together block by block when the average is written:
// every element is summed over the files in their order, as a sum of whole
// files would be, and the memory held is a few blocks whatever the files.

struct TStmxAverage {
    int32_t AveCount = 0;
    int32_t Frames = 0;  // of the first file added; every later one must match
    // The files added, open from their add to the write (a file deleted
    // meanwhile is still read whole).
    std::vector<std::unique_ptr<TBinaryInput>> Files;
    std::vector<std::string> Inputs;
};

void BeginStmxAverage(TStmxAverage& A);
// Opens a ".stmx" whose whole frames must number Frames (0: any, and Frames
// becomes its count): "Can't read <file>" when it holds no whole frame,
// "Can't average sTOMIRA files unequal sizes. Aborting!" when another count.
std::unique_ptr<TBinaryInput> OpenStmxFrames(const std::string& FileName, int32_t& Frames);
// Opens one ".stmx" for the average; "Can't average sTOMIRA files unequal
// sizes. Aborting!" when its frame count differs from the first file's.
// Returns a notice naming the bytes after the last whole frame, which are
// ignored ("" when the file is whole frames).
std::string AddStmxToAverage(TStmxAverage& A, const std::string& FileName);
// Reads the files added, sums them and writes the mean (when a file was
// added and FileName is not empty); frees the record. A value that is not a
// number, or a mean beyond single precision, is refused as if each file had
// been read whole at its add. Steps: the progress as it goes; a confirmed
// Stop read between the blocks, or an AfterStep that ends the job, throws
// StmxStopped (nothing written, an earlier file of the name left as it was).
void WriteStmxAverage(TStmxAverage& A, const std::string& FileName, const TStreamSteps& Steps = {});

// ---------------------------------------------------------------------------
// Cross-spectra (".crss"), weighted by the number of epochs of each file

struct TCrssAverage {
    int32_t AveCount = 0;  // sum of the added files' NumFiles
    TMatrixArray CrssAcc;  // NumBands accumulators NE x NE
    TMatrix Buffer;        // one matrix being read
    // Header of the first file added.
    int32_t NE = 0, NTF = 0, NTF2 = 0, NumBands = 0, BandType = 0;
    float SamplingRate = 0, Freq1 = 0, Freq2 = 0, FreqResolution = 0;
    std::vector<std::string> Inputs;
};

void BeginCrssAverage(TCrssAverage& A);
// Reads the header of F (from its start): NumFiles := its first field; true
// when fields 2 to 10 equal the stored header (counts after rounding, reals
// exactly).
bool CrssHeaderMatches(const TCrssAverage& A, TBinaryInput& F, int32_t& NumFiles);
// Adds NumFiles x each matrix of the file. "Can't average Crss files unequal
// sizes. Aborting!" for another header; a file whose size does not match its
// header, whose NumFiles is below 1 or would take the total past the 32-bit
// range is refused with a message naming it.
void AddCrssToAverage(TCrssAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
// Writes sum_i NumFiles_i M_i / sum_i NumFiles_i with NumFiles := the total
// (when a file was added and FileName is not empty); frees the record.
void WriteCrssAverage(TCrssAverage& A, const std::string& FileName, TProgress* Progress = nullptr);

// ---------------------------------------------------------------------------
// Time-varying cross-spectra (".tvcrss"), weighted the same way

struct TTvCrssAverage {
    int32_t AveCount = 0;
    TTvCrssWork Work;  // TvCrssGrid accumulates, TvWinIm is the read buffer;
                       // Work.Bands.NumBands holds the number of matrices
    int32_t NE = 0, NTF = 0, NTF2 = 0, BandType = 0, WindowType = 0, WindowWidth = 0;
    float SamplingRate = 0, Freq1 = 0, Freq2 = 0, FreqResolution = 0;
    std::vector<std::string> Inputs;
};

void BeginTvCrssAverage(TTvCrssAverage& A);
void AddTvCrssToAverage(TTvCrssAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
void WriteTvCrssAverage(TTvCrssAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
