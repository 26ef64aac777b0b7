#pragma once
// Cross-spectra: frequency band tables, the ".crss" file, and the engine that
// turns epochs of multichannel EEG/ERP into band cross-spectral matrices.
//
// ".crss" (little-endian float32, no signature): ten header fields
// (TCrssHeader), then NumMatrices matrices of NE x NE values, row 1 first.
// Each matrix is the packed Hermitian form of sum X X* / D over the bins of
// one band and every accumulated epoch, D = NumFiles * 2 pi * NTF2: the
// diagonal holds the powers, the upper triangle Re(X_a conj X_c), the lower
// triangle (row c > column a) Im(X_a conj X_c).
//
// ".eegb"/".erpb": the float32 twin of the EEG/ERP text format (time frame
// after time frame, NE values each, no header).
#include <cstdint>
#include <memory>
#include <string>

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "uMatToolsDynSingle33.h"

class TProgress;

// ---------------------------------------------------------------------------
// Frequency bands

// BandType codes stored in the ".crss" and ".tvcrss" headers.
constexpr int32_t Classical1 = 1;
constexpr int32_t Classical2 = 2;
constexpr int32_t DiscreteFreqs = 3;
constexpr int32_t AllDiscreteFreqs = 4;
constexpr int32_t UserDefinedBands = 5;

constexpr int32_t BandCols = 2;
// Largest band table any routine builds or reads; a user band file or a
// frequency range asking for more is refused.
constexpr int32_t MaxBandCount = 65536;

// A band table: NumBands rows of (low edge, high edge) in Hz. Band k covers
// the FFT bins Round(low/FreqRes)+1 .. Round(high/FreqRes)+1.
struct TBandTable {
    TMatrix BandTable;
    int32_t NumBands = 0;
};

// Eight classical bands, edges rounded to the resolution.
void MakeClassicalBands1(TBandTable& B, float FreqRes);
// Seven classical bands, edges rounded to the resolution.
void MakeClassicalBands2(TBandTable& B, float FreqRes);
// One single-bin band per bin from F1 to F2; F1 and F2 are rounded to
// multiples of FreqRes and handed back. Empty when F2 < F1 after rounding.
void MakeDiscreteFreqBands(TBandTable& B, float& F1, float& F2, float& FreqRes);
// As above, each band seven bins wide, shifted (not clipped) at the ends of
// the range.
void MakeSmoothDiscreteFreqBands(TBandTable& B, float& F1, float& F2, float& FreqRes);
// Reads a user band file (band count on the first line, then low and high
// edge of each band). False, with an empty table, when the file cannot be
// read, holds too few numbers, a count below 1 or above MaxBandCount, or a
// band outside 0 <= low <= high <= MaxFreq.
bool ReadUserBands(TBandTable& B, const std::string& FileName, float MaxFreq);
void FreeBandTable(TBandTable& B);
// First and last FFT bin of band k (1-based).
void BandBins(const TBandTable& B, int32_t k, float FreqRes, int32_t& Lo, int32_t& Hi);
// Throws StmxError unless every band's bins lie within 1..NTF2/2+1 (a band
// with Lo > Hi holds no bins and passes).
void CheckBandBins(const TBandTable& B, float FreqRes, int32_t NTF2);

// ---------------------------------------------------------------------------
// EEG input shared by the cross-spectra engines

// The numbers of an EEG/ERP text up to its end or its first token that is
// not a number (ScanNumberText). When that token is not really the end of
// the data (it is a NaN, an infinity or a number beyond the single-precision
// range, or more numbers follow it), throws StmxError naming the file, the
// time frame of NE values (NE < 1: the value's position) and the token:
// "Not a number in <file>, time frame <f>: <token>", or "A value beyond the
// single-precision range in <file>, time frame <f>: <token>".
// With a Progress, the job's events run at every block of the file.
TNumberTextScan ScanEegText(const std::string& FileName, int32_t NE, TProgress* Progress = nullptr);
// The same scan keeping up to MaxValues of the numbers in Values (see
// ScanNumberText).
TNumberTextScan ScanEegText(const std::string& FileName, int32_t NE, std::vector<float>& Values, int64_t MaxValues,
                            TProgress* Progress = nullptr);
// ".EEGB"/".ERPB" (any case): file size div 4; otherwise the count of numbers
// of ScanEegText, with its errors.
int64_t CountEegValues(const std::string& FileName, int32_t NE = 0, TProgress* Progress = nullptr);
// What a reader of whole time frames of NE values ignores of an EEG/ERP
// file: "" when nothing, else "<file>: the last 5 values are not a whole
// time frame of 64 values and were ignored" (for ".eegb" and ".erpb" the
// bytes: "the last 258 bytes are ..."). Values is the file's count of values
// (CountEegValues).
std::string PartialEegFrameNotice(const std::string& FileName, int32_t NE, int64_t Values);

// Reads EEG/ERP values one time frame at a time, as float32 from ".eegb" and
// ".erpb" files and as text numbers otherwise. A file that ends before the
// frames asked for is an error naming it ("Too few numbers in <file>").
// With a Progress, the job's events run as the file is read (at every block
// of text, at every frame of a float32 file).
class TEegValueReader {
public:
    explicit TEegValueReader(const std::string& FileName, TProgress* Progress = nullptr);
    ~TEegValueReader();
    TEegValueReader(const TEegValueReader&) = delete;
    TEegValueReader& operator=(const TEegValueReader&) = delete;
    void ReadValues(float* Values, int32_t Count);
    const std::string& FileName() const { return name_; }

private:
    std::string name_;
    TProgress* progress_ = nullptr;
    std::unique_ptr<TNumberTextReader> text_;  // text numbers, or
    std::unique_ptr<TBinaryInput> binary_;     // float32 values
};

// ---------------------------------------------------------------------------
// ".crss" files

constexpr int64_t CrssHeaderBytes = 40;

// The ten header fields as stored.
struct TCrssHeader {
    float NumFiles, NumElectrodes, NumTimeFrames, NumTimeFramesPow2, NumMatrices, BandType;
    float SamplingRate, Freq1, Freq2, FreqResolution;
};

// Writes the ten header fields with an explicit number of matrices.
void WriteCrssHeaderAll(TBinaryWriter& F, int32_t NumFiles, int32_t NE, int32_t NTF, int32_t NTF2,
                        int32_t NumMatrices, int32_t BandType, float SamplingRate, float Freq1, float Freq2,
                        float FreqRes);
// Reads the ten fields from the start of F, rounding the first six; throws
// StmxError ("Wrong header in cross-spectra file " + name) when it is too
// short, a count is no integer or a real is not a finite number.
void ReadCrssHeader(TBinaryInput& F, int32_t& NumFiles, int32_t& NE, int32_t& NTF, int32_t& NTF2,
                    int32_t& NumMatrices, int32_t& BandType, float& SamplingRate, float& Freq1, float& Freq2,
                    float& FreqRes);
// 40 + 4 * NumMatrices * NE^2 (INT64_MAX when a count is negative or the
// size is beyond any file).
int64_t CrssFileSize(int32_t NE, int32_t NumMatrices);

// Reads a whole ".crss" file: the electrode and matrix counts and the band
// type (header fields 2, 5, 6, rounded), the first frequency and the
// frequency resolution (fields 8 and 10, as stored), and every matrix into
// Matrices (NumMatrices matrices of NE x NE, row by row, packed Hermitian as
// stored). The explorer and the statistics program share it. Throws
// StmxError naming the file, with no out-parameter changed, when the file
// does not open, its header is not whole counts, a count is below 1 or the
// file is shorter than CrssFileSize. The caller frees the matrices with
// FreeMatrixArray. With Events, the program's events run per matrix read.
void ReadCrssMatrices(const std::string& FileName, int32_t& NumElectrodes, int32_t& NumMatrices, int32_t& BandType,
                      float& FreqResolution, float& Freq1, TMatrixArray& Matrices, TProgress* Events = nullptr);

// ---------------------------------------------------------------------------
// The cross-spectra engine (one job at a time per work record)

struct TCrssWork {
    TBandTable Bands;       // the band table; made before AllocCrssWork
    TMatrixArray CrssAcc;   // one NE x NE accumulator per band
    TMatrix EpochRe, EpochIm;  // NE x NTF2: one epoch, then its transform
    TVector BinRe, BinIm;   // one bin across electrodes
};

// Allocates the accumulators (zeroed) for the current band table and the
// epoch work space. Throws StmxError when the table is empty or the work
// space exceeds the memory this program may take (CheckFitsInMemory). Here
// and in the zeroing and the freeing, the events of Progress (when given)
// run at every accumulator.
void AllocCrssWork(TCrssWork& W, int32_t NE, int32_t NTF2, TProgress* Progress = nullptr);
void ZeroCrssAccumulators(TCrssWork& W, TProgress* Progress = nullptr);
// The engine's routines let the job's events run as they read, transform,
// accumulate and write (Progress.LetEventsRun); a confirmed Stop ends them
// between the blocks of a long file and between its epochs, and before a
// file's write is complete (StmxStopped: the file is not written). A Stop
// after them is the caller's to read.
//
// Adds the spectra of one epoch of NTF frames read from FileName.
void AddEegFileToCrss(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                      int32_t NE, bool AveRef, float FreqRes);
// Cuts a long file into consecutive epochs of NTF frames and adds them all;
// values after the last whole epoch are ignored.
void AddBigEegFileToCrss(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                         int32_t NE, bool AveRef, float FreqRes, int32_t& NumEpochs);
// Writes one ".crss" per epoch of a long file, named after the input with its
// extension replaced by "-001.crss", "-002.crss", ...; returns the number of
// files written. They are one result: a failure leaves none of them.
int32_t BigEegFileToCrssPerEpoch(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NTF,
                                 int32_t NTF2, int32_t NE, bool AveRef, float FreqRes, int32_t BandType,
                                 float SamplingRate, float Freq1, float Freq2);
// The name of epoch n's output: "s01.txt", 7 -> "s01-007.crss".
std::string EpochCrssFileName(const std::string& FileName, int32_t n);
// Normalises the accumulators in place and writes the file (replacing an
// existing one). NumFiles must be at least 1.
void WriteCrssFile(TProgress& Progress, TCrssWork& W, const std::string& FileName, int32_t NumFiles, int32_t NE,
                   int32_t NTF, int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2,
                   float FreqRes);
// The header with NumMatrices := the current number of bands.
void WriteCrssHeader(TBinaryWriter& F, const TCrssWork& W, int32_t NumFiles, int32_t NE, int32_t NTF,
                     int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2, float FreqRes);
// Frees the accumulators, the work space and the band table.
void FreeCrssWork(TCrssWork& W, TProgress* Progress = nullptr);
