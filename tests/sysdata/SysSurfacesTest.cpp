// The surface pipeline's parts on small synthetic volumes: marching
// tetrahedra, the distance transform, decimation, links, the flat scalp map,
// curvature, palettes, and the whole pipeline's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "SynthHead.h"
#include "SysMorphology.h"
#include "TestFiles.h"

namespace {

// A field whose 0.5 level is the surface at distance `dist` = 0 and that
// grows by 0.25 per mm inwards.
template <class F>
TFloatVolume DistanceField(const TGrid& g, F signedDistInside) {
    // The field is 0.5 + 0.25·d clamped to [0, 1], so it ramps only for d in [−2, 2] and is flat
    // beyond.
    TFloatVolume v(g.Cells());
    for (size_t c = 0; c < v.size(); ++c)
        v[c] = static_cast<float>(std::clamp(0.5 + 0.25 * signedDistInside(g.Mni(c)), 0.0, 1.0));
    return v;
}

double Dist(const TVec3& a, const TVec3& b) { return Norm(Sub(a, b)); }

const TVec3 BallCentre{10, -20, 30};
constexpr double BallRadius = 20;

TMesh Ball() {
    // Each origin lies 28, half the 56 cells, below the ball centre in its axis.
    const TGrid g{56, 56, 56, 10 - 28, -20 - 28, 30 - 28};
    return MarchingTetrahedra(DistanceField(g, [](const TVec3& p) { return BallRadius - Dist(p, BallCentre); }), g, 0.5f);
}

TMesh Torus() {
    // The ring has radius 20 and the tube 7. The z range of 32 around 0 holds the tube's ±7.
    const TGrid g{64, 64, 32, -32, -32, -16};
    return MarchingTetrahedra(DistanceField(g,
                                            [](const TVec3& p) {
                                                const double ring = std::hypot(p.x, p.y) - 20;
                                                return 7 - std::hypot(ring, p.z);
                                            }),
                              g, 0.5f);
}

TEST(SysSurfaces, MarchingTetrahedraMakeAClosedOutwardBallAtItsPlace) {
    const TMesh m = Ball();
    const TMeshTopology t = InspectMesh(m);
    EXPECT_TRUE(t.Valid && t.Closed);
    EXPECT_EQ(t.Components, 1);
    EXPECT_EQ(t.Genus, 0);
    EXPECT_TRUE(t.Outward);
    // 4/3·π·20³ ≈ 33,510, and the mesh volume must match it within 1%.
    const double volume = 4.0 / 3 * std::numbers::pi * std::pow(BallRadius, 3);
    EXPECT_NEAR(SignedVolume(m), volume, 0.01 * volume);
    EXPECT_LT(Dist(VolumeCentroid(m), BallCentre), 0.2);
}

TEST(SysSurfaces, MarchingTetrahedraKeepTheHoleOfATorus) {
    const TMeshTopology t = InspectMesh(Torus());
    EXPECT_TRUE(t.Valid && t.Closed && t.Outward);
    EXPECT_EQ(t.Components, 1);
    EXPECT_EQ(t.Genus, 1);
}

TEST(SysSurfaces, DecimationHitsTheVertexCountAndKeepsTheTopology) {
    // Each case is a mesh, a vertex target and the genus it must keep.
    for (auto [mesh, target, genus] : {std::tuple{Ball(), 500, 0}, std::tuple{Torus(), 700, 1}}) {
        SCOPED_TRACE(genus);
        ASSERT_GT(int(mesh.V.size()), target);
        DecimateTo(mesh, target);
        EXPECT_EQ(int(mesh.V.size()), target);
        const TMeshTopology t = InspectMesh(mesh);
        EXPECT_TRUE(t.Valid && t.Closed && t.Outward);
        EXPECT_EQ(t.Genus, genus);
        // For a closed triangle mesh, V − E + F = 2 − 2g and 3F = 2E, which give F = 2V − 4 + 4g:
        // 996 faces for the ball and 1,400 for the torus.
        EXPECT_EQ(long(mesh.F.size()), 2L * target - 4 + 4 * genus);
    }
}

TEST(SysSurfaces, DistanceTransformEqualsBruteForce) {
    // The fixed seed makes the mask, set in about 1 cell of every 50, repeatable.
    std::mt19937 random(15);
    // The second grid has unequal odd sizes and a shifted origin.
    for (const TGrid& g : {TGrid{20, 20, 20, 0, 0, 0}, TGrid{23, 17, 19, -5, 3, 7}}) {
        TMask mask(g.Cells());
        for (auto& m : mask) m = random() % 50 == 0;
        std::vector<int32_t> nearest, nearest3;
        const auto d = SquaredDistance(mask, g, 1, &nearest);
        EXPECT_EQ(SquaredDistance(mask, g, 3, &nearest3), d) << "threads change nothing";
        EXPECT_EQ(nearest3, nearest);
        int wrong = 0;
        for (size_t c = 0; c < g.Cells(); ++c) {
            const TVec3 p = g.Mni(c);
            int32_t best = NoDistance;
            // Brute force checks every mask cell against every cell.
            for (size_t f = 0; f < g.Cells(); ++f)
                if (mask[f]) {
                    const TVec3 q = Sub(g.Mni(f), p);
                    best = std::min(best, static_cast<int32_t>(std::lround(Dot(q, q))));
                }
            const TVec3 q = Sub(g.Mni(nearest[c]), p);
            // Ties may pick any nearest cell, so the check requires only that it is a mask cell at
            // exactly the best squared distance.
            wrong += d[c] != best || !mask[nearest[c]] || std::lround(Dot(q, q)) != best;
        }
        EXPECT_EQ(wrong, 0);
    }
    const TGrid g{5, 4, 3, 0, 0, 0};
    std::vector<int32_t> nearest;
    // An empty mask must give NoDistance everywhere and −1 for every nearest cell.
    const auto d = SquaredDistance(TMask(g.Cells(), 0), g, 1, &nearest);
    EXPECT_EQ(d, std::vector<int32_t>(g.Cells(), NoDistance));
    EXPECT_EQ(nearest, std::vector<int32_t>(g.Cells(), -1));
}

// Each record is the link count, then up to three voxel numbers. Per the expected data these are
// 1-based, with 0 for an empty slot.
std::vector<std::array<int32_t, 4>> Records(const std::vector<TVoxelLink>& links) {
    std::vector<std::array<int32_t, 4>> r;
    for (const auto& l : links) r.push_back({l.Count, l.Voxel[0], l.Voxel[1], l.Voxel[2]});
    return r;
}

TEST(SysSurfaces, LinksFollowTheThreeRoundsTheirTiesAndSides) {
    const std::vector<TVec3> voxels = {{-10, 0, 0}, {-5, 0, 0}, {-12, 0, 0}, {-30, 0, 0},
                                       {0, 0, 0},   {10, 0, 0}, {-60, 0, 0}, {-40, 30, 0}};
    // (a) takes voxels 1 and 2 for the first vertex, 4 for the second; (b)
    // gives voxel 3 to the first vertex's third slot, 7 to the third vertex;
    // 5 finds no free vertex within 20 mm, 8 none at all; (c) gives the
    // fourth vertex its nearest voxel, 8.
    const std::vector<TVec3> left = {{-8, 0, 0}, {-28, 0, 0}, {-45, 0, 0}, {-100, 50, 0}};
    const auto l = LinkVoxels(left, voxels, true);
    EXPECT_EQ(Records(l), (std::vector<std::array<int32_t, 4>>{{3, 1, 2, 3}, {1, 4, 0, 0}, {1, 7, 0, 0}, {1, 8, 0, 0}}));
    // Voxels 5 and 6, at x ≥ 0, get no link from the left side.
    EXPECT_EQ(CountUnlinked(l, voxels.size()), 2);  // 5 and 6
    // The right side sees voxels 5 (x = 0) and 6, equally far: the lower first.
    const auto r = LinkVoxels({{5, 0, 0}}, voxels, false);
    EXPECT_EQ(Records(r), (std::vector<std::array<int32_t, 4>>{{2, 5, 6, 0}}));
    auto both = l;
    both.insert(both.end(), r.begin(), r.end());
    // Left and right links together cover all eight voxels.
    EXPECT_EQ(CountUnlinked(both, voxels.size()), 0);

    // Ties of (b) go to the lower vertex, of (c) to the lower voxel.
    const std::vector<TVec3> far = {{-50, 0, 0}, {-65, 0, 0}};
    // The third vertex is 7.5 from both voxels in x with the same y offset, so its two distances
    // are equal and it gets voxel 1.
    const auto t = LinkVoxels({{-50, 0, 0}, {-80, 0, 0}, {-57.5, 100, 0}}, far, true);
    EXPECT_EQ(Records(t), (std::vector<std::array<int32_t, 4>>{{2, 1, 2, 0}, {1, 2, 0, 0}, {1, 1, 0, 0}}));
}

TEST(SysSurfaces, CurvatureOfASphereIsOneOverItsRadius) {
    // Level 5 gives 10·4⁵ + 2 = 10,242 vertices.
    TMesh sphere = GeodesicSphere(5);
    ASSERT_EQ(sphere.V.size(), 10242u);
    for (TVec3& p : sphere.V) p = Scale(p, 50);
    // At radius 50 the mean curvature is 1/50 = 0.02, and each vertex must be within 2% of it.
    for (double k : MeanCurvature(sphere)) ASSERT_NEAR(k, 0.02, 0.02 * 0.02);
    // The border of a cap has curvature 0.
    std::vector<std::array<int, 3>> top;
    // Only faces with all three vertices above z = 0 are kept, leaving an open cap.
    for (const auto& f : sphere.F)
        if (sphere.V[f[0]].z > 0 && sphere.V[f[1]].z > 0 && sphere.V[f[2]].z > 0) top.push_back(f);
    sphere.F = top;
    DropUnusedVertices(sphere);
    const auto k = MeanCurvature(sphere);
    int zeros = 0;
    for (double x : k) zeros += x == 0;
    EXPECT_GT(zeros, 0);
    // Some border vertices must read 0, but fewer than a tenth of all vertices.
    EXPECT_LT(zeros, int(k.size()) / 10);
}

TEST(SysSurfaces, FlatMapOfAnEllipsoidHeadIsFoldFreeWithTheNoseUp) {
    const TSynthHead& head = SynthHead();
    const TSurfaceInputs& in = head.Inputs;
    const TScalpResult s = MakeScalp({in.Grid, &in.T1, in.Electrodes, in.SphereCentre, 5});
    // One border loop and Euler characteristic 1 make the scalp a disk, which is what a plane map
    // needs.
    EXPECT_EQ(s.Topology.BorderLoops, 1);
    EXPECT_EQ(s.Topology.Euler, 1);
    // Identical faces mean the flat map moves only the vertices.
    ASSERT_EQ(s.Flat.F, s.Scalp.F);
    int folded = 0;
    double farthest = 0;
    for (const auto& t : s.Flat.F) {
        const TVec3 n = Cross(Sub(s.Flat.V[t[1]], s.Flat.V[t[0]]), Sub(s.Flat.V[t[2]], s.Flat.V[t[0]]));
        // n.z/2 is the signed area in the plane. Each triangle must be counter-clockwise with area
        // at least 0.01, and the negated form counts NaN as folded.
        folded += !(n.z / 2 >= 0.01);
    }
    for (const TVec3& p : s.Flat.V) farthest = std::max(farthest, Norm(p));
    EXPECT_EQ(folded, 0);
    EXPECT_LE(farthest, 100 + 1e-9);
    // The flat position of the scalp vertex nearest a given 3D point is looked up.
    auto nearest = [&](const TVec3& q) {
        size_t best = 0;
        for (size_t i = 0; i < s.Scalp.V.size(); ++i)
            if (Dist(s.Scalp.V[i], q) < Dist(s.Scalp.V[best], q)) best = i;
        return s.Flat.V[best];
    };
    // The point at x equal to the first skin axis, z = 20, lies on the head's right side and must
    // map to +x.
    const TVec3 nose = nearest(head.NoseTip), right = nearest({head.SkinAxes[0], 0, 20});
    EXPECT_GT(nose.y, 50);
    EXPECT_LT(std::fabs(nose.x), 5);
    EXPECT_GT(right.x, 50);
    // The electrodes sit on the wrapped skin, 0.5 mm outside it.
    for (double d : s.ElectrodeDistance) EXPECT_LT(d, 1.5);
}

TEST(SysSurfaces, DefaultPalettesHaveTheirBytesAndTheMriPaletteStaysTheUsers) {
    auto palette = [](std::initializer_list<std::pair<int, const char*>> anchors) {
        // 75 bytes hold 15 five-byte entries for anchors −7..7 at offset 5·(anchor+7): anchor −1
        // sits at 30. The entry holds RGB, then a zero byte, then 1 for a defined anchor.
        std::string b(75, '\0');
        for (auto [anchor, rgb] : anchors) {
            for (int i = 0; i < 3; ++i) b[5 * (anchor + 7) + i] = rgb[i];
            b[5 * (anchor + 7) + 4] = 1;
        }
        return b;
    };
    // The colour strings are read by index, not as C strings, so their zero bytes still count.
    const char* blue = "\x00\x00\xff";
    const char* red = "\xff\x00\x00";
    const char* white = "\xff\xff\xff";
    const char* black = "\x00\x00\x00";
    const char* aqua = "\x00\xff\xff";
    const char* yellow = "\xff\xff\x00";
    TTempDir dir;
    WritePalettes(dir.Path());
    EXPECT_EQ(ReadWholeFile(dir.File("BlueWhiteRed.ColScale")), palette({{-1, blue}, {0, white}, {1, red}}));
    EXPECT_EQ(ReadWholeFile(dir.File("CyanBlueBlackRedYellow.ColScale")),
              palette({{-2, aqua}, {-1, blue}, {0, black}, {1, red}, {2, yellow}}));
    EXPECT_EQ(ReadWholeFile(dir.File("BlackAndWhite.ColScale")), palette({{-1, white}, {0, black}, {1, white}}));
    // By default the MRI palette has the same bytes as the black-and-white scale.
    EXPECT_EQ(ReadWholeFile(dir.File("AnatPalette.Info")), ReadWholeFile(dir.File("BlackAndWhite.ColScale")));
    // The list file starts with a comment marker.
    EXPECT_EQ(ReadWholeFile(dir.File("ColScaleEEG&TmxList.txt")).substr(0, 2), "//");

    const std::string mine = palette({{-1, red}, {0, blue}, {1, red}});
    WriteTextFile(dir.File("AnatPalette.Info"), mine);
    // Writing the palettes again must leave a user's MRI palette untouched.
    WritePalettes(dir.Path());
    EXPECT_EQ(ReadWholeFile(dir.File("AnatPalette.Info")), mine);
}

TEST(SysSurfaces, PipelineBytesDoNotDependOnTheRunOrThreads) {
    TSurfaceSettings settings;
    settings.Colin.Vertices = 1500;
    settings.Average.Vertices = 800;
    settings.LoopSteps = 4;
    const TSurfaceInputs& in = SynthHead().Inputs;
    // Two runs, one on one thread, one on four.
    TTempDir runs[2];
    // One run uses one thread and the other four, and every written file must be byte-identical.
    const TSurfaceSet first = MakeSurfaces(in, settings, 1);
    WriteSurfaceFiles(runs[0].Path(), first);
    WriteSurfaceFiles(runs[1].Path(), MakeSurfaces(in, settings, 4));
    for (const std::string& name : SurfaceFileNames()) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadWholeFile(runs[0].File(name));
        // Each file must hold more than 100 bytes.
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_TRUE(bytes == ReadWholeFile(runs[1].File(name)));
    }
    // The synthetic brain has its sulci and both halves' voxels linked.
    for (const THemisphereSurfaces& h : first.Colin.Hemisphere) {
        EXPECT_EQ(h.Topology.Genus, 0);
        // A depth above 5 shows that sulci were formed.
        EXPECT_GT(*std::max_element(h.Depth.begin(), h.Depth.end()), 5);
    }
    EXPECT_EQ(first.Colin.Unlinked, 0);
}

}  // namespace
