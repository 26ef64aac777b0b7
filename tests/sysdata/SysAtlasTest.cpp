// The rule that picks the 6239 voxels of the solution space.
#include <gtest/gtest.h>

#include "SysData.h"

TEST(SysAtlas, VoxelsAreTheBestCoveredLatticePointsInZYXOrder) {
    // Cortex (region 1) fills every 1 mm voxel below z = -3; a deep nucleus
    // (region 2) fills the rest and must not count.
    std::map<int, TAalRegion> regions;
    regions[1] = {"Precentral_L", "Frontal Lobe", "Precentral Gyrus", true};
    regions[2] = {"Caudate_L", "", "", false};
    TByteVolume aal;
    aal.V.assign(VolCells, 2);
    for (int k = 0; k < VolNz; ++k)
        if (k + NiftiOrigin[2] <= -3)
            std::fill(aal.V.begin() + size_t(k) * VolNx * VolNy, aal.V.begin() + size_t(k + 1) * VolNx * VolNy, 1);

    const auto voxels = SelectVoxels(aal, regions);
    ASSERT_EQ(voxels.size(), size_t(SysVoxelCount));
    // Cells at z = -70 reach below the volume (score 100 of 125) and lose to
    // the full cells z = -65 .. -5; among those the (z, y, x) order decides:
    // four whole layers of 35 x 42 points, then 359 points of z = -45.
    EXPECT_EQ(voxels.front().X, -85);
    EXPECT_EQ(voxels.front().Y, -120);
    EXPECT_EQ(voxels.front().Z, -65);
    EXPECT_EQ(voxels.back().X, -45);
    EXPECT_EQ(voxels.back().Y, -70);
    EXPECT_EQ(voxels.back().Z, -45);
    for (size_t i = 1; i < voxels.size(); ++i) {
        const auto& a = voxels[i - 1];
        const auto& b = voxels[i];
        ASSERT_LT(std::tie(a.Z, a.Y, a.X), std::tie(b.Z, b.Y, b.X));
    }
    EXPECT_EQ(voxels[100].Aal, 1);
    EXPECT_EQ(voxels[100].Lobe, "Frontal Lobe");
    EXPECT_EQ(voxels[100].Structure, "Precentral Gyrus");
}

TEST(SysAtlas, TooLittleCortexIsRefused) {
    std::map<int, TAalRegion> regions;
    regions[1] = {"Precentral_L", "Frontal Lobe", "Precentral Gyrus", true};
    TByteVolume aal;
    aal.V.assign(VolCells, 0);
    std::fill(aal.V.begin(), aal.V.begin() + size_t(10) * VolNx * VolNy, 1);
    EXPECT_THROW(SelectVoxels(aal, regions), std::runtime_error);
}

TEST(SysAtlas, TheFortyTwoAreas) {
    const auto& a = SystemBrodmannAreas();
    ASSERT_EQ(a.size(), 42u);
    for (int missing : {12, 14, 15, 16, 26, 48}) EXPECT_EQ(std::count(a.begin(), a.end(), missing), 0) << missing;
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_EQ(a.front(), 1);
    EXPECT_EQ(a.back(), 47);
}
