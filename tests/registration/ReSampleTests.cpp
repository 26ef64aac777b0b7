// The bitmap resampler: kernel table, exact small cases, borders, clamping,
// degenerate sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "StmxErrors.h"
#include "uReSample.h"

namespace {

// A 24-bit image whose every pixel is (v, v, v) with v taken from a row-major
// grey list.
QImage GreyImage(int w, int h, const std::vector<int>& values) {
    // RGB888 is the 24-bit format that ResampleBitmap produces. values needs w*h entries, read
    // row-major at y*w+x, so {0, 200, 0, 200} as 2x2 gives both rows as 0 then 200.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = values[static_cast<size_t>(y * w + x)];
            img.setPixel(x, y, qRgb(v, v, v));
        }
    return img;
}

QImage UniformImage(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    return img;
}

// In grey images all three channels are equal, so red alone gives the grey level.
int Red(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)); }

// Looks a kernel function up by its name in FilterKernels. An unknown name records a non-fatal
// failure and returns nullptr.
TFilterFunc KernelNamed(const std::string& name) {
    for (const TFilterKernel& k : FilterKernels)
        if (k.Name == name) return k.Kernel;
    ADD_FAILURE() << "no kernel " << name;
    return nullptr;
}

}  // namespace

TEST(ReSampleKernels, TableNamesWidthsAndValues) {
    const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
    const float widths[] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
    for (int i = 0; i < 7; ++i) {
        // The table holds seven kernels in this order; each Width is the kernel's half support.
        EXPECT_EQ(FilterKernels[static_cast<size_t>(i)].Name, names[i]);
        EXPECT_EQ(FilterKernels[static_cast<size_t>(i)].Width, widths[i]);
        // Every kernel vanishes at and beyond its half support.
        for (float x : {widths[i] + 0.01f, widths[i] + 1.0f, -(widths[i] + 0.25f)})
            EXPECT_EQ(FilterKernels[static_cast<size_t>(i)].Kernel(x), 0.0f) << names[i] << " at " << x;
    }
    // BSplineKernelIndex must select the B-Spline entry.
    EXPECT_EQ(FilterKernels[BSplineKernelIndex].Name, "B-Spline");

    // Sample values: Box is 1 at 0.5 but 0 at -0.5. Triangle is 1-|x|. B-Spline is 2/3 at 0, 1/6
    // at 1, and (2-1.5)³/6 = 1/48 at 1.5. Lanczos3 at 0.5 is sinc(0.5)·sinc(0.5/3). Mitchell at
    // 1.5 is its outer cubic, -7/3·x³+12x²-20x+32/3 over 6.
    struct Case { const char* name; float x; double want; };
    const Case cases[] = {
        {"Box", 0.5f, 1.0},          {"Box", -0.5f, 0.0},        {"Box", 0.0f, 1.0},
        {"Triangle", 0.25f, 0.75},   {"Triangle", -1.0f, 0.0},
        {"Hermite", 0.5f, 0.5},      {"Hermite", 0.0f, 1.0},
        {"Bell", 0.0f, 0.75},        {"Bell", 1.0f, 0.125},      {"Bell", -0.5f, 0.5},
        {"B-Spline", 0.0f, 2.0 / 3}, {"B-Spline", 1.0f, 1.0 / 6}, {"B-Spline", -1.5f, 1.0 / 48},
        {"Lanczos3", 0.0f, 1.0},     {"Lanczos3", 1.0f, 0.0},
        {"Lanczos3", 0.5f, (2 / M_PI) * (std::sin(M_PI / 6) / (M_PI / 6))},
        {"Mitchell", 0.0f, 16.0 / 18}, {"Mitchell", 1.0f, 1.0 / 18}, {"Mitchell", 1.5f, (-7.875 + 27 - 30 + 32.0 / 3) / 6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KernelNamed(c.name)(c.x), c.want, 1e-6) << c.name << " at " << c.x;
}

// Box with width 0.5 at equal size gives each destination pixel exactly one source pixel with
// weight 1, so every byte must come through unchanged.
TEST(ReSample, BoxAtEqualSizeCopiesBytes) {
    std::mt19937 gen(7);
    QImage src(13, 7, QImage::Format_RGB888);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width() * 3; ++x) src.scanLine(y)[x] = static_cast<uchar>(gen() & 0xFF);
    const QImage original = src.copy();
    QImage dst(13, 7, QImage::Format_RGB32);
    ResampleBitmap(src, dst, BoxFilter, 0.5f);
    // The RGB32 destination comes back switched to RGB888.
    ASSERT_EQ(dst.format(), QImage::Format_RGB888);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13 * 3; ++x) ASSERT_EQ(dst.constScanLine(y)[x], original.constScanLine(y)[x]) << x << "," << y;
}

TEST(ReSample, TriangleTwoToThreePixels) {
    QImage src = GreyImage(2, 2, {0, 200, 0, 200});
    QImage dst(3, 2, QImage::Format_RGB888);
    // Destination column i maps to source position i·(sw-1)/(dw-1). Here column 1 lands at 0.5,
    // where the triangle gives weights 0.5 and 0.5, so 0 and 200 average to 100.
    ResampleBitmap(src, dst, TriangleFilter, 1.0f);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(Red(dst, 0, y), 0);
        EXPECT_EQ(Red(dst, 1, y), 100);
        EXPECT_EQ(Red(dst, 2, y), 200);
    }
}

TEST(ReSample, BSplineMirrorsAtTheBorders) {
    // Columns 0 and 240. Enlarged to 4 columns (scale 3): column 0 (centre 0)
    // takes source columns 1, 0, 1 with weights 1/6, 2/3, 1/6 -> 80; column 3
    // (centre 1) takes 0, 1, mirrored 1 with 1/6, 2/3, 1/6 -> 200.
    QImage src = GreyImage(2, 3, {0, 240, 0, 240, 0, 240});
    QImage dst(4, 3, QImage::Format_RGB888);
    ResampleBitmap(src, dst, SplineFilter, 2.0f);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Red(dst, 0, y), 80) << y;
        EXPECT_EQ(Red(dst, 3, y), 200) << y;
        // Column 1 lands at 1/3. Its B-spline weights are 1/162 on column -1, 0.574 on column 0,
        // 0.370 on column 1 and 1/162 on column 2. The outer columns -1 and 2 mirror to column 1,
        // so 240·0.426 = 102.2, which rounds to 102.
        EXPECT_EQ(Red(dst, 1, y), 102) << y;
    }
}

// A uniform colour survives only if each pixel's weights sum to one, which must hold at the
// borders, in reductions and for one-pixel axes.
TEST(ReSample, UniformImageStaysUniform) {
    struct Case { const char* kernel; float width; int sw, sh, dw, dh; };
    const Case cases[] = {
        {"Triangle", 1.0f, 5, 4, 13, 9},   // enlargement
        {"B-Spline", 2.0f, 5, 4, 13, 9},
        {"Triangle", 1.0f, 9, 9, 5, 5},    // reduction (scale 1/2)
        {"B-Spline", 2.0f, 9, 7, 5, 4},
        {"Triangle", 1.0f, 1, 1, 6, 4},    // one-pixel source
        {"B-Spline", 2.0f, 1, 1, 6, 4},
        {"B-Spline", 2.0f, 4, 1, 9, 3},    // one-row source
        {"Triangle", 1.0f, 5, 5, 1, 1},    // one-pixel destination
    };
    const QRgb colour = qRgb(37, 128, 250);
    for (const Case& c : cases) {
        QImage src = UniformImage(c.sw, c.sh, colour);
        QImage dst(c.dw, c.dh, QImage::Format_RGB888);
        ResampleBitmap(src, dst, KernelNamed(c.kernel), c.width);
        ASSERT_EQ(dst.size(), QSize(c.dw, c.dh));
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                ASSERT_EQ(dst.pixel(x, y), colour)
                    << c.kernel << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
    }
}

TEST(ReSample, OvershootIsClampedNotWrapped) {
    // A sharp edge enlarged 8 -> 29 columns (scale 4): Lanczos3 and Mitchell
    // sums leave 0..255 beside it. Each column must equal the clamped,
    // rounded sum of a plain reference with mirrored borders, and both
    // clamps must be hit.
    const int SW = 8, DW = 29;
    std::vector<int> row;
    // One row with four 0 columns then four 255 columns; v repeats it to make two identical rows.
    for (int x = 0; x < SW; ++x) row.push_back(x < 4 ? 0 : 255);
    std::vector<int> v = row;
    v.insert(v.end(), row.begin(), row.end());
    for (const char* name : {"Lanczos3", "Mitchell"}) {
        const TFilterFunc k = KernelNamed(name);
        const float width = std::string(name) == "Lanczos3" ? 3.0f : 2.0f;
        QImage src = GreyImage(SW, 2, v);
        QImage dst(DW, 2, QImage::Format_RGB888);
        ResampleBitmap(src, dst, k, width);
        bool high = false, low = false;
        for (int i = 0; i < DW; ++i) {
            // The scale is (29-1)/(8-1) = 4, so column i is centred at i/4.
            const double c = i / 4.0;
            double sum = 0;
            for (int j = static_cast<int>(std::floor(c - width)); j <= static_cast<int>(std::ceil(c + width)); ++j) {
                // Mirrored border indices: j = -1 reads column 1, and j = 8 reads 2·8-8-1 = 7.
                const int m = j < 0 ? -j : (j >= SW ? 2 * SW - j - 1 : j);
                sum += k(static_cast<float>(c - j)) * row[static_cast<size_t>(m)];
            }
            // The ±0.5 margins mean the sum is out of range even after rounding.
            high = high || sum > 255.5;
            low = low || sum < -0.5;
            // The sum is clamped to 0..255 before rounding, so an overshoot never wraps round to
            // the other end.
            const int want = sum > 255 ? 255 : (sum < 0 ? 0 : static_cast<int>(std::nearbyint(sum)));
            for (int y = 0; y < 2; ++y) EXPECT_EQ(Red(dst, i, y), want) << name << " column " << i;
        }
        EXPECT_TRUE(high) << name;
        // Mitchell need not go below -0.5, so only its upper clamp is required.
        EXPECT_TRUE(low || std::string(name) == "Mitchell") << name;
    }
}

TEST(ReSample, EmptySourceIsRefusedAndDestinationKept) {
    for (QSize size : {QSize(0, 4), QSize(4, 0), QSize(0, 0)}) {
        QImage src(size, QImage::Format_RGB32);
        QImage dst = UniformImage(3, 3, qRgb(1, 2, 3));
        const QImage before = dst.copy();
        try {
            ResampleBitmap(src, dst, SplineFilter, 2.0f);
            FAIL() << "no error for " << size.width() << "x" << size.height();
        } catch (const StmxError& e) {
            // An empty source throws StmxError before anything is written, so the destination must
            // equal its copy.
            EXPECT_STREQ(e.what(), "Source bitmap too small");
        }
        EXPECT_EQ(dst, before);
    }
}

TEST(ReSample, TinySourcesStayInsideTheImage) {
    // Sources shorter than the kernel along an axis; every kernel, both
    // enlargement and reduction. The sanitizer build catches any read outside.
    const QSize sources[] = {{1, 1}, {1, 3}, {3, 1}, {2, 2}};
    const QSize dests[] = {{1, 1}, {7, 5}, {1, 6}, {6, 1}};
    for (const TFilterKernel& k : FilterKernels)
        for (QSize s : sources)
            for (QSize d : dests) {
                // Grey 90 everywhere; the test checks only that the destination has the requested
                // size.
                QImage src = GreyImage(s.width(), s.height(), std::vector<int>(static_cast<size_t>(s.width() * s.height()), 90));
                QImage dst(d, QImage::Format_RGB888);
                ResampleBitmap(src, dst, k.Kernel, k.Width);
                ASSERT_EQ(dst.size(), d);
            }
}

TEST(ReSample, FormatsAndAliasing) {
    // A 32-bit source is switched to 24 bits; source and destination may be
    // the same image.
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(qRgb(10, 20, 30));
    QImage other(6, 5, QImage::Format_RGB32);
    ResampleBitmap(img, other, TriangleFilter, 1.0f);
    // The ARGB32 source is converted in place to RGB888, and the destination comes back in the
    // same format.
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    EXPECT_EQ(other.format(), QImage::Format_RGB888);
    EXPECT_EQ(other.pixel(5, 4), qRgb(10, 20, 30));

    // Source and destination may be the same image; at equal size with Box it keeps its size and
    // colour.
    ResampleBitmap(img, img, BoxFilter, 0.5f);
    EXPECT_EQ(img.size(), QSize(4, 3));
    EXPECT_EQ(img.pixel(3, 2), qRgb(10, 20, 30));
}

TEST(ReSample, AColumnIsFilteredAsTheSameRow) {
    // The second pass (along the columns, through a band of first-pass rows)
    // against the first: a random picture one pixel wide gives the same
    // pixels as its transpose, one pixel high, enlarged or reduced alike.
    std::mt19937 gen(13);
    const std::pair<int, int> lengths[] = {{8, 29}, {40, 9}, {3, 7}, {255, 765}, {255, 64}};  // source, destination
    for (const TFilterKernel& k : FilterKernels)
        for (auto [s, d] : lengths) {
            QImage column(1, s, QImage::Format_RGB888), row(s, 1, QImage::Format_RGB888);
            for (int i = 0; i < s; ++i) {
                // Each pixel gets a random 24-bit RGB value, and the column and the row receive
                // the same sequence.
                const QRgb c = gen() & 0xFFFFFFu;
                column.setPixel(0, i, c);
                row.setPixel(i, 0, c);
            }
            QImage columnOut(1, d, QImage::Format_RGB888), rowOut(d, 1, QImage::Format_RGB888);
            ResampleBitmap(column, columnOut, k.Kernel, k.Width);
            ResampleBitmap(row, rowOut, k.Kernel, k.Width);
            for (int i = 0; i < d; ++i)
                ASSERT_EQ(columnOut.pixel(0, i), rowOut.pixel(i, 0)) << k.Name << " " << s << " -> " << d << " at " << i;
        }
}

TEST(ReSample, ThirtyTwoBitPicturesGiveTheSamePixels) {
    // Random 32-bit pictures, enlarged and reduced by every kernel, the
    // B-spline also at the montage's zooms: the RGB32 result is the 24-bit
    // result in 32 bits, and the source stays as it was.
    std::mt19937 gen(11);
    auto randomPicture = [&](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xFF000000u | (gen() & 0xFFFFFFu));
        return img;
    };
    struct Case { int sw, sh, dw, dh; };
    const Case cases[] = {
        {40, 31, 97, 75},  {40, 31, 13, 9}, {1, 1, 5, 3}, {3, 1, 1, 4}, {2, 2, 2, 2},
        {233, 255, 58, 64}, {233, 255, 175, 191}, {233, 255, 699, 765},  // 25 %, 75 %, 300 %
    };
    for (const TFilterKernel& k : FilterKernels)
        for (const Case& c : cases) {
            // The large 233x255 pictures run only with the B-spline kernel.
            if (c.sw == 233 && k.Name != "B-Spline") continue;
            const QImage src = randomPicture(c.sw, c.sh);
            const QImage before = src.copy();
            // src24 shares src until ResampleBitmap converts it, and QImage's implicit sharing
            // then detaches the copy, leaving src untouched for the check at 625.
            QImage src24 = src, dst24(c.dw, c.dh, QImage::Format_RGB888);
            ResampleBitmap(src24, dst24, k.Kernel, k.Width);
            // ResampledRGB32 returns a new RGB32 image and leaves its source in its original
            // format, unlike ResampleBitmap.
            const QImage dst32 = ResampledRGB32(src, c.dw, c.dh, k.Kernel, k.Width);
            ASSERT_EQ(dst32.format(), QImage::Format_RGB32);
            EXPECT_EQ(dst32, dst24.convertToFormat(QImage::Format_RGB32))
                << k.Name << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
            EXPECT_EQ(src, before);
            EXPECT_EQ(src.format(), QImage::Format_RGB32);
        }
    // An empty source makes ResampledRGB32 throw StmxError too.
    EXPECT_THROW(ResampledRGB32(QImage(0, 3, QImage::Format_RGB32), 2, 2, SplineFilter, 2.0f), StmxError);
}
