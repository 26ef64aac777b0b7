#include "StmxBlocks.h"

#include <emmintrin.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "Progress.h"
#include "SingleRounding.h"
#include "StmxErrors.h"

namespace {
constexpr int32_t DefaultBlockFrames = 128;
int32_t blockFrames = DefaultBlockFrames;
}  // namespace

int32_t StmxBlockFrames() { return blockFrames; }

void SetStmxBlockFrames(int32_t frames) { blockFrames = frames > 0 ? frames : DefaultBlockFrames; }

TStepSpreader::TStepSpreader(const TStreamSteps& steps, int64_t totalUnits)
    : steps_(steps), total_(std::max<int64_t>(totalUnits, 1)) {}

bool TStepSpreader::TakeDue(int due) {
    while (taken_ < due) {
        ++taken_;
        if (steps_.Progress) steps_.Progress->StepProgress();
        if (steps_.AfterStep && !steps_.AfterStep(taken_)) return false;
    }
    return true;
}

bool TStepSpreader::Done(int64_t units) {
    done_ += units;
    LetEventsRun(steps_.Progress);
    // A confirmed Stop ends the job between any two blocks, not only at its
    // steps.
    if (steps_.Progress && steps_.Progress->Stopped()) return false;
    if (steps_.Steps <= 0) return true;
    // Step k is due once (k-1)/Steps of the work is done: k <= done*Steps/total + 1.
    const long double due = static_cast<long double>(std::min(done_, total_)) * steps_.Steps / total_ + 1;
    return TakeDue(std::min(steps_.Steps, static_cast<int>(due)));
}

bool TStepSpreader::Finish() { return TakeDue(std::max(steps_.Steps, 0)); }

void TFirstRefusal::Note(int rank, int64_t place, const std::string& message) {
    if (!Before(rank, place)) return;
    Rank = rank;
    Place = place;
    Message = message;
}

void TFirstRefusal::Throw() const { throw StmxError(Message); }

void MakeRoomForOpenFiles(size_t held) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
    // Room for the program's own files besides the held ones.
    constexpr rlim_t Spare = 64;
    if (static_cast<rlim_t>(held) + Spare < r.rlim_cur || r.rlim_cur >= r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// SSE2 (every x86-64 processor has it): four singles at a time, each lane
// the IEEE operation of the plain loop; the tail one by one.
namespace {
template <typename Lanes, typename One>
inline void Elementwise(float* a, const float* b, size_t n, Lanes&& lanes, One&& one) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(a + i, lanes(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    for (; i < n; ++i) a[i] = one(a[i], b[i]);
}
}  // namespace

void AddValues(float* sum, const float* x, size_t n) {
    Elementwise(sum, x, n, [](__m128 a, __m128 b) { return _mm_add_ps(a, b); }, [](float a, float b) { return a + b; });
}

void SubtractValues(float* x, const float* y, size_t n) {
    Elementwise(x, y, n, [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); }, [](float a, float b) { return a - b; });
}

void DivideValues(float* x, const float* y, size_t n) {
    Elementwise(x, y, n, [](__m128 a, __m128 b) { return _mm_div_ps(a, b); }, [](float a, float b) { return a / b; });
}

void DivideValuesBy(float* x, float d, size_t n) {
    const __m128 dd = _mm_set1_ps(d);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(x + i, _mm_div_ps(_mm_loadu_ps(x + i), dd));
    for (; i < n; ++i) x[i] /= d;
}

void SubtractFromValues(float* x, float c, size_t n) {
    const __m128 cc = _mm_set1_ps(c);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(x + i, _mm_sub_ps(_mm_loadu_ps(x + i), cc));
    for (; i < n; ++i) x[i] -= c;
}

void MeanOfValues(float* a, const float* b, size_t n) {
    const __m128 two = _mm_set1_ps(2.0f);
    Elementwise(
        a, b, n, [two](__m128 x, __m128 y) { return _mm_div_ps(_mm_add_ps(x, y), two); },
        [](float x, float y) { return (x + y) / 2; });
}

bool AllFiniteValues(const float* x, size_t n) {
    // A value is not finite when its exponent bits are all ones.
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    __m128i bad = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(x + i));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    for (; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

int32_t FirstNonFiniteFrame(const float* x, int32_t rows, int32_t nVox) {
    const size_t n = static_cast<size_t>(nVox);
    if (AllFiniteValues(x, static_cast<size_t>(rows) * n)) return -1;
    for (int32_t r = 0; r < rows; ++r)
        if (!AllFiniteValues(x + static_cast<size_t>(r) * n, n)) return r;
    return -1;
}

std::string NotANumberMessage(const std::string& file, int64_t frame) {
    return "A value that is not a number in frame " + std::to_string(frame) + " of " + file;
}

float LogAsExtended(float x) {
    // The double logarithm is within a few units in its last place of the
    // exact one, and so is the extended one: an interval of 2^-48 of the
    // value around the double holds both. Checked for every positive single
    // with the system's library: a few hundred are not decided here.
    const double d = std::log(static_cast<double>(x));
    float y;
    if (DecidedSingle(d, std::fabs(d) * 0x1p-48, y)) return y;
    return static_cast<float>(std::log(static_cast<long double>(x)));
}
