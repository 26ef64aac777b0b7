/*
 * Turns a matrix into a colour picture. PlotMatrixToBitmap finds the largest absolute element,
 * MatrixPixels paints one pixel per element against that value, and the B-spline kernel then
 * resamples the small image to Dest's size.
 */
#include "uPlotMat1.h"

#include <cmath>

#include "NumRound.h"
#include "uReSample.h"

QImage MatrixPixels(const TMatrix& M, float MaxAbs, float Sharpness) {
    QImage img(M.Cols, M.Rows, QImage::Format_RGB32);
    for (int32_t i = 1; i <= M.Rows; ++i) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(M.Rows - i));
        const float* row = M.Items[i - 1];
        for (int32_t j = 0; j < M.Cols; ++j) {
            const long double a =
                std::pow(std::fabs(static_cast<long double>(row[j])) / MaxAbs, static_cast<long double>(Sharpness));
            // For example, -0.5 with MaxAbs 1 and Sharpness 2 gives a = 0.25 and c = round(63.75)
            // = 64, so the pixel is blue 64; a zero is black.
            const int c = static_cast<int>(RoundHalfEvenE(255 * a));
            line[j] = row[j] >= 0 ? qRgb(c, 0, 0) : qRgb(0, 0, c);
        }
    }
    return img;
}

void PlotMatrixToBitmap(const TMatrix& M, QImage& Dest, float& MaxAbs, float Sharpness) {
    MaxAbs = -1;
    for (int32_t i = 0; i < M.Rows; ++i)
        for (int32_t j = 0; j < M.Cols; ++j) MaxAbs = std::max(MaxAbs, std::fabs(M.Items[i][j]));
    // An empty matrix leaves MaxAbs at -1 and an all-zero matrix leaves it at 0; using 1 avoids a
    // division by zero, and every pixel comes out black.
    if (!(MaxAbs > 0)) MaxAbs = 1;
    QImage pixels = MatrixPixels(M, MaxAbs, Sharpness);
    const TFilterKernel& k = FilterKernels[BSplineKernelIndex];
    ResampleBitmap(pixels, Dest, k.Kernel, k.Width);
}
