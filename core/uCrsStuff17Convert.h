#pragma once
// One-file-in, one-file-out engines: baseline correction of ERP texts and
// source images, the special normalisation of source images, electrode
// removal with filtering or resampling of EEG/ERP files, and conversions
// (source images to and from text, old ".crs" to ".crss", ".crss" to text).
// Each reads its input completely and writes its output only when complete;
// an output naming the input is refused.
#include <cstdint>
#include <string>
#include <vector>

// ERP text (NTF frames of NE values) minus the per-electrode mean of frames
// FirstBL..LastBL, in the fixed form.
void BaselineCorrectErp(const std::string& InFile, const std::string& OutFile, int32_t NE, int32_t NTF,
                        int32_t FirstBL, int32_t LastBL);
// Source images of NVox values per frame minus the per-voxel mean of frames
// FirstBL..LastBL. FramesFlag = -1 leaves out the last frame (the wide band
// of a classical-band file). A baseline beyond the frames is refused with
// "Incorrect values for time frames and baselines: " + InFile.
void BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                          int32_t FirstBL, int32_t LastBL);
// The same, dividing by the baseline mean (relative power). A zero mean is
// refused with a message naming the file, frame and voxel.
void BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                        int32_t FirstBL, int32_t LastBL);
// Optional natural logarithm, then removal of the time average of each voxel
// (DivTimeAve or DivTimeCrtxAve) and then of the cortex average of each frame
// (DivCrtxAve or DivTimeCrtxAve): subtracted after a logarithm, divided
// otherwise. A value <= 0 under the logarithm or a zero average is refused
// with a message naming the file, frame and voxel.
void TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf, bool DivTimeAve,
                          bool DivCrtxAve, bool DivTimeCrtxAve);

// Text numbers to ".stmx": the whole frames of 6239 numbers; numbers after
// the last whole frame are ignored.
void ImportStmxText(const std::string& InFile, const std::string& OutFile);
// ".stmx" to text, one line of 6239 values per frame.
void ExportStmxText(const std::string& InFile, const std::string& OutFile);
// ".stmx" to text, one line per voxel with its value in every frame.
void ExportStmxTextTransposed(const std::string& InFile, const std::string& OutFile);
