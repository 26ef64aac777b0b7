#pragma once
// Scaling of 24- and 32-bit images with a reconstruction filter, by separable
// two-pass filtering: every destination column, then every destination row,
// is a weighted sum of source samples, the weights being the filter kernel at
// the distance to each sample. Besides the result, the work space is the
// weights and the first pass of the few source rows one destination row
// reads.
#include <array>
#include <string>

#include <QImage>

// A reconstruction filter: zero outside (-Width, Width).
using TFilterFunc = float (*)(float);

struct TFilterKernel {
    std::string Name;
    TFilterFunc Kernel;
    float Width;  // half support
};

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

// Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell (indices 0..6).
extern const std::array<TFilterKernel, 7> FilterKernels;
// Index of the B-Spline entry, the one the programs use.
constexpr int BSplineKernelIndex = 4;

// Fills Dst, at its current size, with Src resampled with the given kernel.
// Src is converted to 24 bits per pixel (RGB888) and Dst gets that format.
// Throws StmxError("Source bitmap too small") when Src has no pixels; Dst is
// then left unchanged. Weights are not normalised; channel sums are clamped
// to 0..255 and rounded half to even. Source indices beyond an edge are
// mirrored and then kept inside the image, so sources smaller than the
// kernel (one pixel, one row) never read outside it.
void ResampleBitmap(QImage& Src, QImage& Dst, TFilterFunc Kernel, float Width);
// The same filtering of a picture in 32 bits per pixel into a new DW x DH
// one (RGB32), Src left as it is (a copy in RGB32 is read when it has
// another format): the pixels of ResampleBitmap's result, without its
// 24-bit copies, for pictures too large to copy. Throws as ResampleBitmap.
QImage ResampledRGB32(const QImage& Src, int DW, int DH, TFilterFunc Kernel, float Width);
