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

namespace {

// Src resampled into Out at Out's size; both hold BytesPerPixel bytes per
// pixel, of which the first three are the colour channels, each filtered
// alone (a fourth byte is set to 0xFF). The first pass (along the rows) is
// kept for a band of source rows only, as many as one destination row reads:
// a source row's first pass is made when a destination row first needs it,
// in the band slot of its index modulo the band's height.
template <int BytesPerPixel>
void ResampleInto(const QImage& Src, QImage& Out, TFilterFunc Kernel, float Width) {
    const int SW = Src.width(), SH = Src.height();
    const int DW = Out.width(), DH = Out.height();
    const std::vector<TContributorList> cols = BuildContributors(DW, SW, AxisScale(DW, SW), Kernel, Width);
    const std::vector<TContributorList> rows = BuildContributors(DH, SH, AxisScale(DH, SH), Kernel, Width);

    int band = 1;
    for (const TContributorList& list : rows) {
        if (list.empty()) continue;
        const auto [lo, hi] = std::minmax_element(list.begin(), list.end(),
                                                  [](const TContributor& a, const TContributor& b) { return a.Pixel < b.Pixel; });
        band = std::max(band, hi->Pixel - lo->Pixel + 1);
    }
    const size_t rowBytes = static_cast<size_t>(DW) * BytesPerPixel;
    std::vector<uchar> firstPass(static_cast<size_t>(band) * rowBytes);
    std::vector<int> rowInSlot(static_cast<size_t>(band), -1);
    // First pass: source row y resampled to DW columns.
    auto firstPassOf = [&](int y) -> const uchar* {
        const size_t slot = static_cast<size_t>(y % band);
        uchar* out = firstPass.data() + slot * rowBytes;
        if (rowInSlot[slot] == y) return out;
        const uchar* src = Src.constScanLine(y);
        for (int x = 0; x < DW; ++x) {
            float r = 0, g = 0, b = 0;
            for (const TContributor& c : cols[static_cast<size_t>(x)]) {
                const uchar* p = src + BytesPerPixel * c.Pixel;
                r += c.Weight * p[0];
                g += c.Weight * p[1];
                b += c.Weight * p[2];
            }
            uchar* q = out + BytesPerPixel * x;
            q[0] = ClampChannel(r);
            q[1] = ClampChannel(g);
            q[2] = ClampChannel(b);
            if constexpr (BytesPerPixel == 4) q[3] = 0xFF;
        }
        rowInSlot[slot] = y;
        return out;
    };

    // Second pass: every destination row from the first pass of its source
    // rows. They lie within one band, so none pushes out another.
    std::vector<const uchar*> sources;
    for (int r = 0; r < DH; ++r) {
        const TContributorList& list = rows[static_cast<size_t>(r)];
        sources.clear();
        for (const TContributor& c : list) sources.push_back(firstPassOf(c.Pixel));
        uchar* dst = Out.scanLine(r);
        for (int x = 0; x < DW; ++x) {
            float cr = 0, cg = 0, cb = 0;
            for (size_t k = 0; k < list.size(); ++k) {
                const uchar* p = sources[k] + BytesPerPixel * x;
                cr += list[k].Weight * p[0];
                cg += list[k].Weight * p[1];
                cb += list[k].Weight * p[2];
            }
            uchar* q = dst + BytesPerPixel * x;
            q[0] = ClampChannel(cr);
            q[1] = ClampChannel(cg);
            q[2] = ClampChannel(cb);
            if constexpr (BytesPerPixel == 4) q[3] = 0xFF;
        }
    }
}

}  // namespace

void ResampleBitmap(QImage& Src, QImage& Dst, TFilterFunc Kernel, float Width) {
    if (Src.width() < 1 || Src.height() < 1) throw StmxError("Source bitmap too small");

    if (Src.format() != QImage::Format_RGB888) Src = Src.convertToFormat(QImage::Format_RGB888);
    const int DW = Dst.width(), DH = Dst.height();
    if (DW < 1 || DH < 1) {
        Dst = QImage(DW, DH, QImage::Format_RGB888);
        return;
    }
    // The result is built apart and handed over at the end, so an error
    // leaves Dst as it was (and Src may be Dst itself).
    QImage out(DW, DH, QImage::Format_RGB888);
    if (out.isNull()) throw std::bad_alloc();
    ResampleInto<3>(Src, out, Kernel, Width);
    Dst = std::move(out);
}

QImage ResampledRGB32(const QImage& Src, int DW, int DH, TFilterFunc Kernel, float Width) {
    if (Src.width() < 1 || Src.height() < 1) throw StmxError("Source bitmap too small");
    if (DW < 1 || DH < 1) return QImage(DW, DH, QImage::Format_RGB32);
    const QImage source = Src.format() == QImage::Format_RGB32 ? Src : Src.convertToFormat(QImage::Format_RGB32);
    QImage out(DW, DH, QImage::Format_RGB32);
    if (out.isNull()) throw std::bad_alloc();
    ResampleInto<4>(source, out, Kernel, Width);
    return out;
}
