#pragma once
// Averaging of lists of files of one kind into one output: EEG/ERP text
// matrices, source images (".stmx"), cross-spectra (".crss") and
// time-varying cross-spectra (".tvcrss"). Each kind is a begin / add / write
// sequence on its own work record; the write frees the record.
//
// Files of another size (or, for cross-spectra, another header) than the
// first one added end the job with the message of their kind; the first
// file fixes the size. An output that would replace one of the averaged
// files is refused. Outputs appear only when complete.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

// ---------------------------------------------------------------------------
// EEG/ERP text matrices

struct TTextAverage {
    int32_t AveCount = 0;
    TMatrix TextSum;                  // Rows x Cols: the sum, then the mean
    std::vector<std::string> Inputs;  // the files added
};

// TextSum := Rows x Cols zeros; AveCount := 0.
void BeginTextAverage(TTextAverage& A, int32_t Rows, int32_t Cols);
// Adds the first Rows x Cols numbers of the file (row after row); further
// numbers are ignored, fewer are an error naming the file.
void AddTextToAverage(TTextAverage& A, const std::string& FileName);
// Divides the sum by AveCount (when at least one file was added).
void FinishTextAverage(TTextAverage& A);
// Writes the file minus the mean, in the fixed form, to the file name with
// its extension replaced by "-MinusAve.txt".
void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName);
// Writes the mean in the fixed form (when a file was added and FileName is
// not empty) and frees the record.
void WriteTextAverage(TTextAverage& A, const std::string& FileName);

// ---------------------------------------------------------------------------
// Source images

struct TStmxAverage {
    int32_t AveCount = 0;
    TMatrix StmxSum;                  // frames x 6239
    TVector Frame;                    // one frame being read
    std::vector<std::string> Inputs;
};

void BeginStmxAverage(TStmxAverage& A);
// Adds one ".stmx" frame by frame; "Can't average sTOMIRA files unequal
// sizes. Aborting!" when its frame count differs from the first file's.
void AddStmxToAverage(TStmxAverage& A, const std::string& FileName);
// Writes the mean (when a file was added and FileName is not empty) and
// frees the record.
void WriteStmxAverage(TStmxAverage& A, const std::string& FileName);
