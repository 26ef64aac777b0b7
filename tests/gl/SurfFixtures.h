#pragma once
// Small meshes for the surface frames' pixel tests and a temporary system
// folder linking the generated one.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <array>
#include <string>
#include <vector>

#include "Colours.h"
#include "LinkedSysDir.h"
#include "TestFiles.h"
#include "f3Dsurf1.h"
#include "uMatToolsDynSingle33.h"

inline void SetMatrix(TMatrix& m, const std::vector<std::array<float, 3>>& rows) {
    FreeMatrix(m);
    AllocMatrix(static_cast<int32_t>(rows.size()), 3, m);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int j = 0; j < 3; ++j) m[int(i) + 1][j + 1] = rows[i][static_cast<size_t>(j)];
}

inline void SetFaces(TIntMatrix& f, const std::vector<std::array<int32_t, 3>>& rows) {
    FreeIntMatrix(f);
    AllocIntMatrix(static_cast<int32_t>(rows.size()), 3, f);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int j = 0; j < 3; ++j) f[int(i) + 1][j + 1] = rows[i][static_cast<size_t>(j)];
}

inline void Uniform(TMatrix& colours, int32_t n, std::array<float, 3> c) {
    std::vector<std::array<float, 3>> rows(static_cast<size_t>(n), c);
    SetMatrix(colours, rows);
}

// A closed box x0..x1, y0..y1, z0..z1 (8 vertices, 12 faces, 1-based).
inline void SetBox(TMatrix& v, TIntMatrix& f, float x0, float x1, float y0, float y1, float z0, float z1) {
    SetMatrix(v, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                  {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});
    SetFaces(f, {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                 {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}});
}

// Red left hemisphere (x < 0), blue right one; no scalp, no electrodes.
inline void SetTwoColourCortex(Tf3DsurfGL& f) {
    SetBox(f.LeftVerts, f.LeftFaces, -70, -5, -50, 50, -30, 30);
    SetBox(f.RightVerts, f.RightFaces, 5, 70, -50, 50, -30, 30);
    Uniform(f.LeftColors, 8, {1, 0, 0});
    Uniform(f.RightColors, 8, {0, 0, 1});
    f.MeshesChanged();
}

inline QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
inline QRgb Rgb(int r, int g, int b) { return QRgb((r << 16) | (g << 8) | b); }

// Shows a widget and waits until it is drawn.
inline void ShowAndWait(QWidget& w) {
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}


#include <algorithm>
#include <cmath>

#include "ExplorerViews.h"

// A colour scale for windows made without the explorer: blue (-Max), white
// (0), red (+Max), exponent 1.
class TTestScaleForm : public TEEGColorScale {
public:
    float Max = 1;
    TRgbFractions ValueToRgb(long double value) const override {
        const float x = static_cast<float>(std::clamp(value / Max, -1.0L, 1.0L));
        const float keep = 1 - std::fabs(x);
        return x >= 0 ? TRgbFractions{1, keep, keep} : TRgbFractions{keep, keep, 1};
    }
    long double ScaleMax() const override { return Max; }
    long double Gamma() const override { return 1; }
    void SetScaleMax(float value) override { Max = value; }
    void GlobalMaxButtClick() override {}
};
