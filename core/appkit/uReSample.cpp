#include "uReSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "StmxErrors.h"

namespace {

constexpr long double PiL = 3.14159265358979323846264338327950288L;

float Sinc(float t) {
    if (t == 0.0f) return 1.0f;
    long double x = PiL * t;
    return static_cast<float>(std::sin(x) / x);
}

struct TContributor {
    int Pixel;     // source index, always inside the image
    float Weight;
};
using TContributorList = std::vector<TContributor>;

// Source index of sample j along an axis of length L: mirrored at both edges,
// then kept inside the image (a source shorter than the kernel would
// otherwise mirror past its far edge).
int MirrorIndex(long long j, int L) {
    long long k = j;
    if (k < 0) k = -k;
    else if (k >= L) k = 2LL * L - k - 1;
    if (k < 0) k = 0;
    if (k > L - 1) k = L - 1;
    return static_cast<int>(k);
}

// Scale from source length to destination length along one axis. With a
// single source or destination sample the end-to-end ratio has no meaning
// (0/0 or 0/n), so the plain length ratio is used.
float AxisScale(int D, int S) {
    if (S == 1 || D == 1) return static_cast<float>(static_cast<long double>(D) / S);
    return static_cast<float>(static_cast<long double>(D - 1) / (S - 1));
}

// Contributors of every destination index along one axis.
std::vector<TContributorList> BuildContributors(int D, int L, float scale, TFilterFunc Kernel, float Width) {
    std::vector<TContributorList> lists(static_cast<size_t>(D));
    if (scale >= 1.0f) {
        const float w = Width;
        for (int i = 0; i < D; ++i) {
            const float center = static_cast<float>(static_cast<long double>(i) / scale);
            const long long left = static_cast<long long>(std::floor(static_cast<long double>(center) - w));
            const long long right = static_cast<long long>(std::ceil(static_cast<long double>(center) + w));
            TContributorList& list = lists[static_cast<size_t>(i)];
            list.reserve(static_cast<size_t>(std::floor(2.0f * w + 1.0f)) + 1);
            for (long long j = left; j <= right; ++j) {
                const float weight = Kernel(static_cast<float>(center - static_cast<long double>(j)));
                if (weight == 0.0f) continue;
                list.push_back({MirrorIndex(j, L), weight});
            }
        }
    } else {
        const float w = static_cast<float>(static_cast<long double>(Width) / scale);
        const float f = static_cast<float>(1.0L / scale);
        for (int i = 0; i < D; ++i) {
            const float center = static_cast<float>(static_cast<long double>(i) / scale);
            const long long left = static_cast<long long>(std::floor(static_cast<long double>(center) - w));
            const long long right = static_cast<long long>(std::ceil(static_cast<long double>(center) + w));
            TContributorList& list = lists[static_cast<size_t>(i)];
            list.reserve(static_cast<size_t>(std::floor(2.0f * w + 1.0f)) + 1);
            for (long long j = left; j <= right; ++j) {
                const float k = Kernel(static_cast<float>((center - static_cast<long double>(j)) / f));
                const float weight = static_cast<float>(static_cast<long double>(k) / f);
                if (weight == 0.0f) continue;
                list.push_back({MirrorIndex(j, L), weight});
            }
        }
    }
    return lists;
}

inline uchar ClampChannel(float sum) {
    if (sum > 255.0f) return 255;
    if (sum < 0.0f) return 0;
    return static_cast<uchar>(std::nearbyint(sum));  // ties to even
}

}  // namespace

float BoxFilter(float x) {
    return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

float HermiteFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? (2.0f * a - 3.0f) * a * a + 1.0f : 0.0f;
}

float BellFilter(float x) {
    const float a = std::fabs(x);
    if (a < 0.5f) return 0.75f - a * a;
    if (a < 1.5f) {
        const float t = a - 1.5f;
        return 0.5f * t * t;
    }
    return 0.0f;
}

float SplineFilter(float x) {
    const long double a = std::fabs(x);
    if (a < 1.0L) return static_cast<float>(0.5L * a * a * a - a * a + 2.0L / 3.0L);
    if (a < 2.0L) {
        const long double t = 2.0L - a;
        return static_cast<float>(t * t * t / 6.0L);
    }
    return 0.0f;
}

float Lanczos3Filter(float x) {
    const float a = std::fabs(x);
    return a < 3.0f ? Sinc(a) * Sinc(a / 3.0f) : 0.0f;
}

float MitchellFilter(float x) {
    const long double a = std::fabs(x);
    const long double t = a * a;
    if (a < 1.0L) return static_cast<float>((7.0L * a * t - 12.0L * t + 16.0L / 3.0L) / 6.0L);
    if (a < 2.0L)
        return static_cast<float>((-(7.0L / 3.0L) * a * t + 12.0L * t - 20.0L * a + 32.0L / 3.0L) / 6.0L);
    return 0.0f;
}

const std::array<TFilterKernel, 7> FilterKernels = {{
    {"Box", BoxFilter, 0.5f},
    {"Triangle", TriangleFilter, 1.0f},
    {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},
    {"B-Spline", SplineFilter, 2.0f},
    {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
}};

void ResampleBitmap(QImage& Src, QImage& Dst, TFilterFunc Kernel, float Width) {
    if (Src.width() < 1 || Src.height() < 1) throw StmxError("Source bitmap too small");

    if (Src.format() != QImage::Format_RGB888) Src = Src.convertToFormat(QImage::Format_RGB888);
    const int SW = Src.width(), SH = Src.height();
    const int DW = Dst.width(), DH = Dst.height();
    if (DW < 1 || DH < 1) {
        Dst = QImage(DW, DH, QImage::Format_RGB888);
        return;
    }
    const float xscale = AxisScale(DW, SW);
    const float yscale = AxisScale(DH, SH);

    // First pass: every source row resampled to DW columns.
    QImage work(DW, SH, QImage::Format_RGB888);
    if (work.isNull()) throw std::bad_alloc();
    {
        const std::vector<TContributorList> cols = BuildContributors(DW, SW, xscale, Kernel, Width);
        for (int y = 0; y < SH; ++y) {
            const uchar* src = Src.constScanLine(y);
            uchar* out = work.scanLine(y);
            for (int x = 0; x < DW; ++x) {
                float r = 0, g = 0, b = 0;
                for (const TContributor& c : cols[static_cast<size_t>(x)]) {
                    const uchar* p = src + 3 * c.Pixel;
                    r += c.Weight * p[0];
                    g += c.Weight * p[1];
                    b += c.Weight * p[2];
                }
                out[3 * x] = ClampChannel(r);
                out[3 * x + 1] = ClampChannel(g);
                out[3 * x + 2] = ClampChannel(b);
            }
        }
    }

    // Second pass: every column of the working image resampled to DH rows.
    // The result is built apart and handed over at the end, so an error
    // leaves Dst as it was (and Src may be Dst itself).
    const std::vector<TContributorList> rows = BuildContributors(DH, SH, yscale, Kernel, Width);
    QImage out(DW, DH, QImage::Format_RGB888);
    if (out.isNull()) throw std::bad_alloc();
    std::vector<const uchar*> workRows(static_cast<size_t>(SH));
    for (int y = 0; y < SH; ++y) workRows[static_cast<size_t>(y)] = work.constScanLine(y);
    for (int r = 0; r < DH; ++r) {
        const TContributorList& list = rows[static_cast<size_t>(r)];
        uchar* dst = out.scanLine(r);
        for (int x = 0; x < DW; ++x) {
            float cr = 0, cg = 0, cb = 0;
            for (const TContributor& c : list) {
                const uchar* p = workRows[static_cast<size_t>(c.Pixel)] + 3 * x;
                cr += c.Weight * p[0];
                cg += c.Weight * p[1];
                cb += c.Weight * p[2];
            }
            dst[3 * x] = ClampChannel(cr);
            dst[3 * x + 1] = ClampChannel(cg);
            dst[3 * x + 2] = ClampChannel(cb);
        }
    }
    Dst = std::move(out);
}
