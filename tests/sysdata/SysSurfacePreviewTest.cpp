// Pictures of every generated surface (screenshots/sysdata-<file>.png): a
// lateral and a top view drawn with a software z-buffer, grey by sulcal
// depth (cortex) or curvature (scalp) as the viewers shade them at their
// default contrasts, times a little light from the eye.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <filesystem>

#include "Screenshots.h"
#include "SurfaceFiles.h"
#include "TestFiles.h"

namespace {

// Right and Up span the screen. Toward gives depth, where a larger value is nearer the eye and
// wins in the z-buffer.
struct TView {
    TVec3 Right, Up, Toward;  // screen axes and the direction to the eye
};
// Seen from the left the eye is at −x, so screen right points along −y.
const TView FromLeft{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
const TView FromRight{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
const TView FromTop{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Each panel is a 360 × 360 pixel square.
constexpr int Panel = 360;

// Draws `m` into the square panel at x offset `left`; returns the pixels drawn.
int DrawPanel(QImage& img, int left, const TMesh& m, const std::vector<double>& grey, const TView& view) {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    std::vector<std::array<double, 3>> s(m.V.size());
    for (size_t i = 0; i < m.V.size(); ++i) {
        s[i] = {Dot(m.V[i], view.Right), Dot(m.V[i], view.Up), Dot(m.V[i], view.Toward)};
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], s[i][a]);
            hi[a] = std::max(hi[a], s[i][a]);
        }
    }
    // The larger extent sets the scale, so the aspect ratio holds. For an extent of 180 the scale
    // is 324/180 = 1.8. The 1e-9 floor avoids dividing by zero for a flat or single-point mesh.
    const double scale = 0.9 * Panel / std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-9});
    for (auto& p : s) {
        // The box centre goes to the panel centre. Screen y is negated because image rows grow
        // downwards.
        p[0] = left + Panel / 2.0 + (p[0] - (lo[0] + hi[0]) / 2) * scale;
        p[1] = Panel / 2.0 - (p[1] - (lo[1] + hi[1]) / 2) * scale;
    }
    // −1e300 marks a pixel that no triangle has covered yet.
    std::vector<double> zbuf(size_t(Panel) * Panel, -1e300);
    int drawn = 0;
    for (const auto& t : m.F) {
        const TVec3 n = Cross(Sub(m.V[t[1]], m.V[t[0]]), Sub(m.V[t[2]], m.V[t[0]]));
        const double len = Norm(n);
        // Light is 0.35 ambient plus 0.65 times the absolute cosine between the face normal and
        // the eye direction, so either winding is lit alike. A zero-length normal gets just 0.35.
        const double light = 0.35 + 0.65 * (len > 0 ? std::fabs(Dot(n, view.Toward)) / len : 0);
        const auto &a = s[t[0]], &b = s[t[1]], &c = s[t[2]];
        // This is twice the signed screen area. Near-degenerate triangles are skipped to avoid
        // dividing by it.
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        if (std::fabs(area) < 1e-12) continue;
        // The triangle's pixel box is clipped to this panel's columns and rows.
        const int x0 = std::max(left, int(std::floor(std::min({a[0], b[0], c[0]})))),
                  x1 = std::min(left + Panel - 1, int(std::ceil(std::max({a[0], b[0], c[0]})))),
                  y0 = std::max(0, int(std::floor(std::min({a[1], b[1], c[1]})))),
                  y1 = std::min(Panel - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Dividing by the signed area makes inside weights non-negative for either
                // winding. For example, at vertex a, wa = 1 and wb = wc = 0.
                const double wa = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area,
                             wb = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area, wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const double z = wa * a[2] + wb * b[2] + wc * c[2];
                double& zb = zbuf[size_t(y) * Panel + (x - left)];
                if (z <= zb) continue;
                // Only the first cover of a pixel counts, so overlapping triangles are not counted
                // twice.
                if (zb == -1e300) ++drawn;
                zb = z;
                // Grey is interpolated across the triangle, dimmed by the face light and clamped
                // to [0, 1].
                const double g = std::clamp((wa * grey[t[0]] + wb * grey[t[1]] + wc * grey[t[2]]) * light, 0.0, 1.0);
                const int v = static_cast<int>(std::lround(255 * g));
                img.setPixel(x, y, qRgb(v, v, v));
            }
    }
    return drawn;
}

TEST(SysSurfacePreview, EveryGeneratedSurfaceIsDrawn) {
    const std::string dir = GeneratedSysDir();
    // The test skips unless the generated surfaces are present.
    if (dir.empty() || !FileExists(dir + "NewSkinT.asc")) GTEST_SKIP() << "the surfaces have not been generated";
    const std::string out = ScreenshotFolder();
    struct TPicture {
        std::string Mesh, Shading;
        bool Cortex;
        const TView* Lateral;  // null: top view only
    };
    std::vector<TPicture> pictures;
    // 2 brains × 2 sides × 3 styles make 12 cortex pictures, each with a lateral view from its own
    // side.
    for (const char* brain : {"Colin", "Average"})
        for (const char* side : {"Left", "Right"})
            for (const char* style : {"Normal", "Inflated", "VeryInflated"})
                pictures.push_back({std::string(side) + brain + style + ".asc",
                                    std::string(side) + brain + "SulcalDepth.asc", true,
                                    std::string(side) == "Left" ? &FromLeft : &FromRight});
    // The scalp gets lateral and top views. Its flat map gets the top view only.
    pictures.push_back({"NewSkinT.asc", "ScalpCurv.txt", false, &FromRight});
    pictures.push_back({"NewFlatSkinT.asc", "ScalpCurv.txt", false, nullptr});

    for (const TPicture& p : pictures) {
        SCOPED_TRACE(p.Mesh);
        const TMeshFile mesh = ReadMeshFile(dir + p.Mesh);
        ASSERT_TRUE(mesh.Error.empty()) << mesh.Error;
        std::string error;
        const std::vector<double> values = ReadShadingFile(dir + p.Shading, error);
        ASSERT_EQ(values.size(), mesh.Mesh.V.size()) << error;
        std::vector<double> grey;
        for (double v : values)
            grey.push_back(p.Cortex ? (2 * std::clamp(std::exp(-0.1 * v), 0.0, 1.0) + 1) / 3
                                    : (2 * std::exp(-5 * std::pow(std::fabs(v), 0.7)) + 1) / 3);
        const int panels = p.Lateral ? 2 : 1;
        QImage img(panels * Panel, Panel, QImage::Format_RGB32);
        img.fill(qRgb(40, 40, 70));
        int drawn = 0;
        if (p.Lateral) drawn += DrawPanel(img, 0, mesh.Mesh, grey, *p.Lateral);
        drawn += DrawPanel(img, (panels - 1) * Panel, mesh.Mesh, grey, FromTop);
        // At least a tenth of the pixels must be covered: 25,920 with two panels, 12,960 with one.
        EXPECT_GT(drawn, panels * Panel * Panel / 10) << "the surface covers little of its pictures";
        QPainter painter(&img);
        painter.setPen(Qt::yellow);
        painter.drawText(6, 16, QString::fromStdString(p.Mesh));
        painter.end();
        // The last four characters, ".asc", are cut from the mesh name for the picture's name.
        EXPECT_TRUE(img.save(QString::fromStdString(out + "sysdata-" + p.Mesh.substr(0, p.Mesh.size() - 4) + ".png")));
    }
}

}  // namespace
