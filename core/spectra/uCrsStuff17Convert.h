#pragma once
// One-file-in, one-file-out engines: baseline correction of ERP texts and
// source images, the special normalisation of source images, electrode
// removal with filtering or resampling of EEG/ERP files, and conversions
// (source images to and from text, old ".crs" to ".crss", ".crss" to text).
// Each reads its input completely and writes its output only when complete;
// an output naming the input is refused. A binary input holding a value that
// is not a finite number is refused ("A value that is not a number in frame
// f of <file>"), and so are results beyond the single-precision range
// ("The baseline-corrected images of <file> are beyond the single-precision
// range: nothing written"). Engines returning a string return a notice for
// the page's final message: what they ignored of a file that is not whole
// frames ("" when nothing).
#include <cstdint>
#include <string>
#include <vector>

class TProgress;

// Opens the first line of the cross-spectra and connectivity text exports;
// readers of those exports choose their header layout by it.
inline constexpr int32_t NewTextFormatCode = 6661999;

// ERP text (NTF frames of NE values) minus the per-electrode mean of frames
// FirstBL..LastBL (summed in extended precision), in the fixed form.
void BaselineCorrectErp(const std::string& InFile, const std::string& OutFile, int32_t NE, int32_t NTF,
                        int32_t FirstBL, int32_t LastBL, TProgress* Progress = nullptr);
// The baseline and special engines let the events of Progress (when given)
// run as they go; the source-image ones read their files in blocks of
// frames (a first pass for the baseline or time average, then the
// correction), holding a few blocks whatever the file's size.
//
// Source images of NVox values per frame minus the per-voxel mean of frames
// FirstBL..LastBL. FramesFlag = -1 leaves out the last frame (the wide band
// of a classical-band file). A baseline beyond the frames is refused with
// "Incorrect values for time frames and baselines: " + InFile (a
// StmxFileRefusal, as for BaselineCorrectErp's baseline beyond NTF).
std::string BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                                 int32_t FramesFlag, int32_t FirstBL, int32_t LastBL, TProgress* Progress = nullptr);
// The same, dividing by the baseline mean (relative power). A zero mean is
// refused with a message naming the file, frame and voxel.
std::string BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                               int32_t FramesFlag, int32_t FirstBL, int32_t LastBL, TProgress* Progress = nullptr);
// Optional natural logarithm, then removal of the time average of each voxel
// (DivTimeAve or DivTimeCrtxAve) and then of the cortex average of each frame
// (DivCrtxAve or DivTimeCrtxAve): subtracted after a logarithm, divided
// otherwise. A value <= 0 under the logarithm or a zero average is refused
// with a message naming the file, frame and voxel.
std::string TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf,
                                 bool DivTimeAve, bool DivCrtxAve, bool DivTimeCrtxAve, TProgress* Progress = nullptr);

// The conversions read and write their files on workers while the job's
// thread lets its events run (the reading and the writing wait for the
// disk, seconds at times when it is busy); the job's thread makes and
// commits the output. On a single thread the job's thread does the work
// itself and lets the events run at every block, frame or line, as the
// filter does as it reads and writes. Their memory does not grow with the
// file, but for the filter, which holds the series it filters.

// Text numbers to ".stmx": the whole frames of 6239 numbers; numbers after
// the last whole frame are ignored (they must be numbers all the same).
std::string ImportStmxText(TProgress& Progress, const std::string& InFile, const std::string& OutFile);
// ".stmx" to text, one line of 6239 values per frame.
std::string ExportStmxText(TProgress& Progress, const std::string& InFile, const std::string& OutFile);
// ".stmx" to text, one line per voxel with its value in every frame, made a
// block of voxels at a time: the values of every frame for as many voxels as
// TransposeBudgetBytes holds (at least one voxel). An image of several
// blocks is read once, into a work file beside the output (a hidden file as
// large as the image's whole frames, taken on the disk at once) from which
// the blocks are read back, the file cut short after each; it is removed at
// every end.
std::string ExportStmxTextTransposed(TProgress& Progress, const std::string& InFile, const std::string& OutFile);
extern int64_t TransposeBudgetBytes;

// Drops the electrodes checked in Exclude (NE entries, electrode e at
// Exclude[e-1]), then resamples from SamplingRate to NewSamplingRate giving
// NewNTF frames (DoResample), or else band-pass filters Low..High
// (DoFilter), or else keeps the reduced data as they are; writes one line
// per frame in the scientific form and an empty line at the end. ".eegb" and
// ".erpb" inputs are read as float32. A resampling to fewer than 1 frame, or
// rates that are not positive numbers, are refused before the file is read;
// results beyond the single-precision range are refused ("The filtered
// values of <file> are beyond the single-precision range: nothing written").
// What FilterResampleEeg holds at its peak for a file of NTF frames of NE
// values, NKeep of them kept, and the cores it resamples or filters on (as
// many as fit in Room, the memory the program may take, beside the rest).
struct TFilterJobMemory {
    long double Bytes = 0;
    int Workers = 1;
};
TFilterJobMemory FilterJobMemory(int32_t NE, int32_t NKeep, int32_t NTF, bool DoFilter, bool DoResample, int32_t NewNTF,
                                 long double Room);
std::string FilterResampleEeg(TProgress& Progress, const std::string& InFile, const std::string& OutFile, int32_t NE,
                              float SamplingRate, float Low, float High, const std::vector<bool>& Exclude,
                              bool DoFilter, float NewSamplingRate, int32_t NewNTF, bool DoResample);

// Old cross-spectra (".crs": 57-byte packed header, double-precision body)
// to ".crss"; a value that is not a finite single is refused.
void ConvertOldCrs(TProgress& Progress, const std::string& InFile, const std::string& OutFile);
// ".crss" to its text export: 13 header lines ("6661999 = Ignore first
// line (new format code)", "File name: " + OutFile, ...), then per matrix an
// empty line and NE lines of NE values in the scientific form.
void ExportCrssText(TProgress& Progress, const std::string& InFile, const std::string& OutFile);

class TTextWriter;
// The 13 header lines of the cross-spectra text export, TextName on line 2.
// The statistics program reads this layout by line position.
void WriteCrssTextHeader(TTextWriter& Out, const std::string& TextName, int32_t NumFiles, int32_t NE, int32_t NTF,
                         int32_t NTF2, int32_t NumMatrices, int32_t BandType, float SamplingRate, float Freq1,
                         float Freq2, float FreqRes);
