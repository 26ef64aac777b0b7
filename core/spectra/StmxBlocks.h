#pragma once
// Source-image files (frames of 6239 little-endian float32 values) read,
// combined and written in blocks of frames: a job holds a few blocks, never
// a whole file, so that its memory does not grow with its files and files
// larger than the memory can be processed.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "VoxelGrid.h"

class TProgress;

inline constexpr int64_t StmxFrameBytes = static_cast<int64_t>(VoxelCount) * 4;

// Frames per block: 128 (3.2 MB). Tests set fewer to have small files read
// in several blocks; 0 restores the default.
int32_t StmxBlockFrames();
void SetStmxBlockFrames(int32_t frames);

// The progress of a job that reads its files together. Its events run
// (LetEventsRun) after every block of every file. The job's gauge takes
// Steps steps spread over the work, step k once (k-1)/Steps of it is done
// (every step is taken by the end); after each step AfterStep, when set,
// may end the job (false: nothing is written), and so does a Stop of
// Progress, read after every block.
struct TStreamSteps {
    TProgress* Progress = nullptr;
    int Steps = 0;
    std::function<bool(int step)> AfterStep;
};

// Takes the steps of a TStreamSteps as the units of work are done.
class TStepSpreader {
public:
    TStepSpreader(const TStreamSteps& steps, int64_t totalUnits);
    // Units done since the last call: lets events run and takes the steps
    // now due; false when AfterStep ended the job.
    bool Done(int64_t units);
    // Takes the steps not yet taken; false when AfterStep ended the job.
    bool Finish();

private:
    const TStreamSteps& steps_;
    int64_t total_, done_ = 0;
    int taken_ = 0;
    bool TakeDue(int due);
};

// Of the refusals a job reading its files block by block finds, the one the
// job reading each file whole would have given: the lowest rank (the step
// of the whole-file job that finds it), and within a rank the first place
// (in the order that job reads). Once one is noted the job writes nothing
// more and reads on only where an earlier one can still be found.
struct TFirstRefusal {
    int Rank = INT_MAX;
    int64_t Place = INT64_MAX;
    std::string Message;
    bool Any() const { return Rank != INT_MAX; }
    // True when a refusal at (rank, place) would come before the one noted.
    bool Before(int rank, int64_t place) const { return rank < Rank || (rank == Rank && place < Place); }
    void Note(int rank, int64_t place, const std::string& message);
    [[noreturn]] void Throw() const;  // StmxError(Message)
};

// Element-wise kernels on blocks of values, each element given exactly the
// single operation of the plain loop (the same results, faster).
void AddValues(float* sum, const float* x, size_t n);      // sum[i] += x[i]
void SubtractValues(float* x, const float* y, size_t n);   // x[i] -= y[i]
void DivideValues(float* x, const float* y, size_t n);     // x[i] /= y[i]
void DivideValuesBy(float* x, float d, size_t n);          // x[i] /= d
void SubtractFromValues(float* x, float c, size_t n);      // x[i] -= c
void MeanOfValues(float* a, const float* b, size_t n);     // a[i] = (a[i] + b[i]) / 2
// True when no value is an infinity or not a number.
bool AllFiniteValues(const float* x, size_t n);
// The first of rows frames of nVox values (0-based) that holds a value that
// is not finite; -1 when none does.
int32_t FirstNonFiniteFrame(const float* x, int32_t rows, int32_t nVox);
// "A value that is not a number in frame <frame> of <file>" (frame 1-based).
std::string NotANumberMessage(const std::string& file, int64_t frame);
// The single the natural logarithm of x > 0 gets when computed in extended
// precision and rounded, taken from the faster double-precision logarithm
// whenever that decides the rounding.
float LogAsExtended(float x);

// Raises the process's limit of open files (up to its hard limit) when
// `held` files held open at once would come near it.
void MakeRoomForOpenFiles(size_t held);
