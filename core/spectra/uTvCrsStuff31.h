#pragma once
// Time-varying cross-spectra: for every time frame of an epoch the epoch is
// multiplied by a taper window centred at that frame, transformed, and the
// band cross-spectra of the windowed signal are accumulated, giving one
// NE x NE packed Hermitian matrix per (time frame, band).
//
// ".tvcrss" (little-endian float32, no signature): twelve header fields
// (TTvCrssHeader), then for t = 1..NTF, k = 1..NumMatrices one NE x NE
// matrix, row 1 first, normalised as in ".crss" (D = NumFiles * 2 pi * NTF2).
// Matrix (t, k) starts at byte 48 + ((t-1)*NumMatrices + (k-1)) * NE^2 * 4.
#include <cstdint>
#include <string>

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "uCrsStuff17.h"
#include "uMatToolsDynSingle33.h"

class TProgress;

// WindowType codes.
constexpr int32_t GaussianContinuousWindow = 0;
constexpr int32_t GaussianTruncatedWindow = 1;
constexpr int32_t HannWindow = 2;
constexpr int32_t BlackmanWindow = 3;
constexpr int32_t BartlettHannWindow = 4;
constexpr int32_t HammingWindow = 5;

// Fills W[1..N] with the taper window of type WinType (0..5) and width Width
// (time frames) centred at sample Center; any other type leaves W unchanged.
// Throws StmxError("Incorrect window width") for a width below 1.
void TaperWindow(int32_t WinType, int32_t Center, int32_t N, int32_t Width, TVector& W);

constexpr int64_t TvCrssHeaderBytes = 48;

// The twelve header fields as stored.
struct TTvCrssHeader {
    float NumFiles, NumElectrodes, NumTimeFrames, NumTimeFramesPow2, NumMatrices, BandType, WindowType,
        WindowWidth;
    float SamplingRate, Freq1, Freq2, FreqResolution;
};

// Byte offset of matrix (t, k), 64-bit; INT64_MAX (beyond any file) when
// t < 1, k is outside 1..NumMatrices, a count is negative or the offset is
// beyond any file.
int64_t TvCrssMatrixOffset(int32_t NE, int32_t NumMatrices, int32_t t, int32_t k);
// 48 + 4 * NTF * NumMatrices * NE^2 (INT64_MAX when a count is negative or
// the size is beyond any file).
int64_t TvCrssFileSize(int32_t NE, int32_t NTF, int32_t NumMatrices);

struct TTvCrssWork {
    TBandTable Bands;        // this engine's own band table
    TMatrixGrid TvCrssGrid;  // accumulator (t, k): NTF x NumBands matrices NE x NE
    TMatrix TvEpoch;         // NE x NTF2: the epoch, padded
    TMatrix TvWinIm;         // the averaging of ".tvcrss" files reads a matrix into it
};

// Bytes a grid of NTF x NumBands matrices of NE x NE takes in memory (more
// than in a file: each matrix has its row pointers and the allocator's
// bookkeeping).
long double TvCrssGridBytes(int32_t NTF, int32_t NumBands, int32_t NE);
// Bytes of the work space AllocTvCrssWork would take.
long double TvCrssWorkBytes(int32_t NTF, int32_t NE, int32_t NTF2, int32_t NumBands);
// Allocates the grid (zeroed) for the current band table and the work space;
// throws StmxError when the table is empty or the job exceeds the memory
// this program may take (the message names the sizes). The grid takes up to gigabytes: here
// and in the zeroing and the freeing, the events of Progress (when given) run
// at every matrix of the grid.
void AllocTvCrssWork(TTvCrssWork& W, int32_t NTF, int32_t NE, int32_t NTF2, TProgress* Progress = nullptr);
void ZeroTvCrssAccumulators(TTvCrssWork& W, TProgress* Progress = nullptr);
// Adds the time-varying spectra of one epoch read from FileName, the time
// frames shared out among TmxThreadCount() threads (the grid's bytes do not
// depend on their number); the job's events run at every frame read and,
// while the threads work, at least every few hundredths of a second.
void AddEegFileToTvCrss(TProgress& Progress, TTvCrssWork& W, const std::string& FileName, int32_t WinType,
                        int32_t WinWidth, int32_t NTF, int32_t NTF2, int32_t NE, bool AveRef, float FreqRes);
// Normalises the grid in place and writes the file (replacing an existing
// one), the job's events running at every matrix. NumFiles must be at least 1.
void WriteTvCrssFile(TProgress& Progress, TTvCrssWork& W, const std::string& FileName, int32_t NumFiles, int32_t NE,
                     int32_t NTF, int32_t NTF2, int32_t BandType, int32_t WinType, int32_t WinWidth, float SamplingRate,
                     float Freq1, float Freq2, float FreqRes);
// The twelve header fields; NumMatrices := the engine's number of bands.
void WriteTvCrssHeader(TBinaryWriter& F, const TTvCrssWork& W, int32_t NumFiles, int32_t NE, int32_t NTF,
                       int32_t NTF2, int32_t BandType, int32_t WinType, int32_t WinWidth, float SamplingRate,
                       float Freq1, float Freq2, float FreqRes);
// Reads the header from the start of F, rounding the first eight fields;
// throws StmxError naming the file when it is short, a count is no integer
// or a real is not a finite number.
void ReadTvCrssHeader(TBinaryInput& F, int32_t& NumFiles, int32_t& NE, int32_t& NTF, int32_t& NTF2,
                      int32_t& NumMatrices, int32_t& BandType, int32_t& WinType, int32_t& WinWidth,
                      float& SamplingRate, float& Freq1, float& Freq2, float& FreqRes);
// Frees the grid, the work space and the band table, and hands the freed
// memory back to the system.
void FreeTvCrssWork(TTvCrssWork& W, int32_t NTF, TProgress* Progress = nullptr);
// Text export of a ".tvcrss" file: 0 full matrices, 1 spectra, 2 log-spectra,
// 3 global field power, 4 log global field power. A logarithm of a value
// <= 0 is refused with a message naming the file, and nothing is written.
// The job's events run at every matrix (Progress.LetEventsRun).
void ExportTvCrssText(TProgress& Progress, const std::string& InFile, const std::string& OutFile, int32_t OutputType);
