// The scalp interpolation tables and the view state of the surface frames.
#include <gtest/gtest.h>

#include <cmath>

#include "ScalpShared.h"
#include "uScalpStuff.h"
#include "uSurfView.h"

namespace {

// Frees m and rebuilds it with one 1-based row of three per entry.
void SetRows(TMatrix& m, const std::vector<std::array<float, 3>>& rows) {
    FreeMatrix(m);
    AllocMatrix(static_cast<int32_t>(rows.size()), 3, m);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int j = 0; j < 3; ++j) m[int(i) + 1][j + 1] = rows[i][static_cast<size_t>(j)];
}

void SetElectrodeValues(const std::vector<float>& v) {
    FreeVector(ElectrodeValues);
    AllocVector(static_cast<int32_t>(v.size()), ElectrodeValues);
    for (size_t i = 0; i < v.size(); ++i) ElectrodeValues[int(i) + 1] = v[i];
}

struct ScalpTables : ::testing::Test {
    TMatrix scalp, electrodes;
    // The scalp tables are shared state, so they are reset after each test.
    void TearDown() override {
        ResetScalpShared();
    }
};

}  // namespace

TEST_F(ScalpTables, InverseDistanceWeightsOfTheNearestThree) {
    // Vertex 1 at the origin: squared distances 1, 4, 16 (and 25 for the
    // fourth electrode): weights 4/7, 2/7, 1/7.
    SetRows(scalp, {{0, 0, 0}});
    SetRows(electrodes, {{0, 4, 0}, {1, 0, 0}, {0, 0, 5}, {0, 2, 0}});
    BuildScalpWeightTables(scalp, electrodes, 4);
    EXPECT_EQ(ScalpNeighbours[1][1], 2);
    EXPECT_EQ(ScalpNeighbours[1][2], 4);
    EXPECT_EQ(ScalpNeighbours[1][3], 1);
    EXPECT_NEAR(ScalpWeights[1][1], 4.0 / 7, 1e-6);
    EXPECT_NEAR(ScalpWeights[1][2], 2.0 / 7, 1e-6);
    EXPECT_NEAR(ScalpWeights[1][3], 1.0 / 7, 1e-6);
    ASSERT_EQ(ScalpValues.Count, 1);
    EXPECT_EQ(ScalpValues[1], 0);
    SetElectrodeValues({7, 14, 100, 21});
    InterpolateScalpValues();
    // The nearest three are electrodes 2, 4 and 1, so the result is (56 + 42 + 7) / 7 = 15.
    // Electrode 3's value of 100 is never used.
    EXPECT_NEAR(ScalpValues[1], (4 * 14 + 2 * 21 + 1 * 7) / 7.0, 1e-4);
}

TEST_F(ScalpTables, TiesFloorOnElectrodeAndFewElectrodes) {
    // 1: equal distances to 1 and 2 (the lower number first); 2: z = -18
    // exactly (not interpolated); 3: on electrode 3; 4: z just above -18.
    SetRows(scalp, {{0, 0, 0}, {0, 0, -18}, {10, 10, 10}, {0, 0, -17.5f}});
    SetRows(electrodes, {{1, 0, 0}, {-1, 0, 0}, {10, 10, 10.001f}, {50, 50, 50}});
    BuildScalpWeightTables(scalp, electrodes, 4);
    EXPECT_EQ(ScalpNeighbours[1][1], 1);
    EXPECT_EQ(ScalpNeighbours[1][2], 2);
    // Neighbour 0 marks a vertex with no electrodes, and its value stays 0.
    EXPECT_EQ(ScalpNeighbours[2][1], 0);
    EXPECT_EQ(ScalpWeights[2][1], 0);
    EXPECT_EQ(ScalpNeighbours[3][1], 3);
    // A vertex 0.001 from electrode 3 takes that electrode alone, with weight 1 and no second
    // neighbour.
    EXPECT_EQ(ScalpWeights[3][1], 1);
    EXPECT_EQ(ScalpWeights[3][2], 0);
    EXPECT_NE(ScalpNeighbours[4][1], 0);
    SetElectrodeValues({1, 2, 3, 4});
    InterpolateScalpValues();
    EXPECT_EQ(ScalpValues[2], 0);
    EXPECT_EQ(ScalpValues[3], 3);

    // One electrode: its value everywhere above the floor.
    SetRows(electrodes, {{30, 0, 0}});
    BuildScalpWeightTables(scalp, electrodes, 1);
    SetElectrodeValues({-6});
    InterpolateScalpValues();
    // With one electrode, the only neighbour slot used is the first.
    EXPECT_EQ(ScalpNeighbours[1][2], 0);
    EXPECT_FLOAT_EQ(ScalpValues[1], -6);
    EXPECT_FLOAT_EQ(ScalpValues[3], -6);
    EXPECT_FLOAT_EQ(ScalpValues[2], 0);

    // Two electrodes: weights over the two (distances 1 and 3 from x = 0).
    SetRows(scalp, {{0, 0, 0}});
    SetRows(electrodes, {{1, 0, 0}, {-3, 0, 0}});
    BuildScalpWeightTables(scalp, electrodes, 2);
    // Inverse distances 1 and 1/3 add up to 4/3, which gives 0.75 and 0.25. The value is then 0.75
    // * 4 + 0.25 * 8 = 5.
    EXPECT_NEAR(ScalpWeights[1][1], 0.75, 1e-6);
    EXPECT_NEAR(ScalpWeights[1][2], 0.25, 1e-6);
    SetElectrodeValues({4, 8});
    InterpolateScalpValues();
    EXPECT_NEAR(ScalpValues[1], 5, 1e-5);

    // No electrodes: 0; neighbours beyond ElectrodeValues' count skipped.
    BuildScalpWeightTables(scalp, electrodes, 0);
    InterpolateScalpValues();
    EXPECT_EQ(ScalpValues[1], 0);
    BuildScalpWeightTables(scalp, electrodes, 2);
    SetElectrodeValues({4});
    InterpolateScalpValues();
    // Neighbour 2 has no value and is skipped without renormalizing, so the result is 0.75 * 4 =
    // 3.
    EXPECT_NEAR(ScalpValues[1], 3, 1e-5);
}

TEST(SurfView, DragTable) {
    struct Case {
        bool left, other, ctrl, alt, shift;
        TDragKind kind;
    } cases[] = {
        {true, false, false, false, false, TDragKind::Rotate}, {true, false, true, false, false, TDragKind::Zoom},
        {true, false, false, true, false, TDragKind::Pan},     {true, false, false, false, true, TDragKind::None},
        {false, true, false, false, false, TDragKind::None},   {true, true, false, false, false, TDragKind::None},
        {true, false, true, true, false, TDragKind::None},     {false, false, false, false, false, TDragKind::None},
    };
    // A left drag rotates, zooms with Ctrl only and pans with Alt only. Shift, two modifiers or
    // any other button give no drag.
    for (const Case& c : cases) EXPECT_EQ(DragKindOf(c.left, c.other, c.ctrl, c.alt, c.shift), c.kind);

    TSurfView v;
    v.MouseDown(100, 50);
    // Deltas are measured from the press at (100, 50). A move of (+20, -10) gives RotY +10 and
    // RotX -5, half the pixel distance.
    EXPECT_TRUE(v.MouseMove(TDragKind::Rotate, 120, 40));
    EXPECT_FLOAT_EQ(v.RotYDelta, 10);
    EXPECT_FLOAT_EQ(v.RotXDelta, -5);
    EXPECT_FALSE(v.MouseMove(TDragKind::None, 300, 300));
    // The plain drag turns into a Ctrl drag: the rotation stays until the
    // release commits both.
    EXPECT_TRUE(v.MouseMove(TDragKind::Zoom, 120, 90));
    // The y travel from the press is 40 pixels, which gives a zoom of -0.4.
    EXPECT_FLOAT_EQ(v.ZoomDelta, -0.4f);
    EXPECT_FLOAT_EQ(v.RotYDelta, 10);
    v.Commit();
    EXPECT_FLOAT_EQ(v.RotY, 10);
    EXPECT_FLOAT_EQ(v.RotX, -5);
    EXPECT_FLOAT_EQ(v.Zoom, -0.4f);
    EXPECT_EQ(v.RotYDelta, 0);
    v.MouseDown(0, 0);
    v.MouseMove(TDragKind::Pan, 6, 8);
    // A pan of (6, 8) pixels gives half of each, with y flipped: 3 and -4.
    EXPECT_FLOAT_EQ(v.TotalPanX(), 3);
    EXPECT_FLOAT_EQ(v.TotalPanY(), -4);
}

TEST(SurfView, WheelAndPresets) {
    TSurfView v;
    v.Wheel(120);
    // A wheel step of 120 adds 0.12 to the zoom.
    EXPECT_NEAR(std::exp(v.TotalZoom()), std::exp(0.12), 1e-6);
    v.Commit();
    v.PanX = 5;
    v.RotXDelta = 3;
    // A preset also clears the zoom, the pan and any deltas not yet committed.
    v.Preset(PresetLeft.RotY, PresetLeft.RotX);
    EXPECT_EQ(v.RotY, 90);
    EXPECT_EQ(v.RotX, -90);
    EXPECT_EQ(v.Zoom, 0);
    EXPECT_EQ(v.PanX, 0);
    EXPECT_EQ(v.RotXDelta, 0);
    // A SpinStep of (1, -1, 7) leaves both rotation deltas at -7.
    v.SpinStep(1, -1, 7);
    EXPECT_EQ(v.RotYDelta, -7);
    EXPECT_EQ(v.RotXDelta, -7);
}
