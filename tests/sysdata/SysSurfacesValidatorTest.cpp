// Checks the generated cortex, scalp, link and palette files: their layouts
// as the viewers read them, and that they agree with one another, with the
// voxel list, the electrodes and what the viewers' eye distances show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "SurfaceFiles.h"
#include "SysCgal.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "TextNum.h"

namespace {

// Number of voxels in the voxel list. It sizes the voxel read, the link check's bounds (voxel ids
// run 1..Voxels) and the linked-fraction threshold.
constexpr int Voxels = 6239;

// Expectations for one brain. Vertices is the vertex count of each hemisphere's normal surface.
// MaxGenus bounds the topology and also turns on the small-face allowance for the very inflated
// surface. EyeDistance times 0.34 bounds how far any shifted vertex may lie from the origin.
// MinLinked is compared against Voxels.
struct TBrainCase {
    const char* Brain;
    int Vertices;
    int MaxGenus;
    double EyeDistance;
    double Shift[3];  // x shifts of the left normal, inflated, very inflated surfaces
    double MinLinked;  // fraction of the voxels
};
// Worked bounds: Colin allows vertices out to 0.34 × 400 = 136 mm and needs at least 0.95 × 6239 ≈
// 5927.05 linked voxels, so 5928. Average allows 0.34 × 350 = 119 mm and needs 5615.1, so 5616.
const TBrainCase Brains[] = {{"Colin", 20000, 50, 400, {0, -33, -40}, 0.95},
                             {"Average", 10000, 0, 350, {0, -30, -35}, 0.90}};
const char* const Styles[3] = {"Normal", "Inflated", "VeryInflated"};
const char* const Sides[2] = {"Left", "Right"};

struct TElectrode {
    TVec3 P;
    std::string Name;
};

double Dist(const TVec3& a, const TVec3& b) { return Norm(Sub(a, b)); }

// Takes the vector by value, so sorting leaves the caller's data alone. An empty vector gives 0.
// An even count averages the two middle values, e.g. {1, 2, 3, 4} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

class SysSurfaceFiles : public ::testing::Test {
protected:
    // Runs once for the whole suite. NewSkinT.asc serves as the marker that generation ran.
    // Clearing dir_ makes SetUp skip every test rather than fail on absent files.
    static void SetUpTestSuite() {
        dir_ = GeneratedSysDir();
        if (dir_.empty() || !FileExists(dir_ + "NewSkinT.asc")) {
            dir_.clear();
            return;
        }
        // The first number is skipped. Each voxel then takes four numbers, of which the first
        // three are x, y, z. The bound needs the fourth to be present too. A short file silently
        // yields fewer voxels, which the link test catches with its size assertion.
        const auto numbers = ReadAllNumbers(dir_ + "MNI-6239-voxels.sxyz");
        for (int v = 0; v < Voxels && size_t(4 + 4 * v) < numbers.size(); ++v)
            voxels_.push_back({numbers[1 + 4 * v], numbers[2 + 4 * v], numbers[3 + 4 * v]});
        // The first line is skipped. A line is kept only if it has exactly four blank-separated
        // fields with numeric x, y, z; the fourth field is the electrode name.
        const auto lines = ReadTextLines(dir_ + "QuibMNI-316-electrodes.sxyz");
        for (size_t i = 1; i < lines.size(); ++i) {
            const auto f = SplitBlanks(lines[i]);
            TElectrode e;
            if (f.size() == 4 && ParseNumber(f[0], e.P.x) && ParseNumber(f[1], e.P.y) && ParseNumber(f[2], e.P.z)) {
                e.Name = std::string(f[3]);
                electrodes_.push_back(e);
            }
        }
    }
    void SetUp() override {
        if (dir_.empty())
            GTEST_SKIP() << "the surfaces have not been generated (scripts/make-sysdata.sh <build-dir>)";
    }
    // The checks are non-fatal, so the mesh read so far is returned even after an error. Each mesh
    // file must end its lines with CR LF.
    static TMesh Mesh(const std::string& name) {
        const TMeshFile f = ReadMeshFile(dir_ + name);
        EXPECT_TRUE(f.Error.empty()) << f.Error;
        EXPECT_TRUE(f.CrLf) << name << ": lines end with CR LF";
        return f.Mesh;
    }
    static std::vector<double> Shading(const std::string& name) {
        std::string error;
        auto v = ReadShadingFile(dir_ + name, error);
        EXPECT_TRUE(error.empty()) << error;
        return v;
    }
    static std::string ReadBytes(const std::string& name) { return ReadWholeFile(dir_ + name); }

    // Inline statics, filled once by SetUpTestSuite and read by every test.
    static inline std::string dir_;
    static inline std::vector<TVec3> voxels_;
    static inline std::vector<TElectrode> electrodes_;
};

// Indices in range (the reader checks them), no repeated vertex, no face
// under 1e-6 mm^2 (but `allowedSmall`).
void ExpectCleanMesh(const TMesh& m, const std::string& name, int allowedSmall = 0) {
    // Sorting the coordinate tuples puts equal vertices side by side, so adjacent_find catches
    // repeats. Only exactly equal coordinates count.
    std::vector<std::tuple<double, double, double>> p;
    for (const TVec3& v : m.V) p.emplace_back(v.x, v.y, v.z);
    std::sort(p.begin(), p.end());
    EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end()) << name << ": a repeated vertex";
    int small = 0;
    // The comparison adds 0 or 1 per face.
    for (size_t f = 0; f < m.F.size(); ++f) small += FaceArea(m, static_cast<int>(f)) < 1e-6;
    EXPECT_LE(small, allowedSmall) << name << ": faces under 1e-6 mm^2";
}

TEST_F(SysSurfaceFiles, CortexMeshesDepthsAndViews) {
    for (const TBrainCase& b : Brains) {
        for (int h = 0; h < 2; ++h) {
            SCOPED_TRACE(std::string(Sides[h]) + b.Brain);
            TMesh m[3];
            // Names are built as side + brain + style, e.g. "LeftColinVeryInflated.asc".
            for (int s = 0; s < 3; ++s) m[s] = Mesh(std::string(Sides[h]) + b.Brain + Styles[s] + ".asc");
            ASSERT_EQ(m[0].V.size(), size_t(b.Vertices));
            // Small-face allowance: Colin's very inflated surfaces may have 20000 / 1000 = 20
            // faces under 1e-6 mm^2. Average has MaxGenus 0, so it gets none.
            for (int s = 0; s < 3; ++s) {
                SCOPED_TRACE(Styles[s]);
                EXPECT_EQ(m[s].V.size(), m[0].V.size());
                EXPECT_EQ(m[s].F, m[0].F) << "one face list for the three surfaces";
                // The Colin brain's few small tunnels shrink to threads when
                // it is very inflated; the faces around a thread are slivers.
                ExpectCleanMesh(m[s], Styles[s], b.MaxGenus > 0 && s == 2 ? b.Vertices / 1000 : 0);
                // What the viewer shows: its frustum spans 1/3 of the eye
                // distance at the origin; the inflated pairs stay apart.
                const double shift = h == 0 ? b.Shift[s] : -b.Shift[s];
                double farthest = 0;
                int wrongSide = 0;
                for (TVec3 p : m[s].V) {
                    p.x += shift;
                    farthest = std::max(farthest, Norm(p));
                    // The normal surface is exempt. Written with negation, a vertex exactly on x =
                    // 0 or with a NaN coordinate counts as wrong-sided. Example: the left very
                    // inflated surface moves by −40, the right by +40.
                    if (s > 0) wrongSide += h == 0 ? !(p.x < 0) : !(p.x > 0);
                }
                EXPECT_LE(farthest, 0.34 * b.EyeDistance);
                EXPECT_EQ(wrongSide, 0) << "vertices on the other side of x = 0";
            }
            // Topology is checked on the normal surface only; the face-list equality above carries
            // it to the other styles.
            const TMeshTopology topo = InspectMesh(m[0]);
            EXPECT_TRUE(topo.Valid && topo.Closed) << "a closed 2-manifold";
            EXPECT_EQ(topo.Components, 1);
            EXPECT_TRUE(topo.Outward);
            // A positive signed volume agrees with the outward orientation asserted just above.
            EXPECT_GT(SignedVolume(m[0]), 0);
            EXPECT_GE(topo.Genus, 0);
            EXPECT_LE(topo.Genus, b.MaxGenus);
            double meanX = 0;
            // Dividing each term by the count keeps this a running mean. The left hemisphere must
            // average below −20 mm and the right above +20.
            for (const TVec3& p : m[0].V) meanX += p.x / m[0].V.size();
            if (h == 0) EXPECT_LT(meanX, -20);
            else EXPECT_GT(meanX, 20);

            // One finite depth per normal-surface vertex, within [−3, 45].
            const auto depth = Shading(std::string(Sides[h]) + b.Brain + "SulcalDepth.asc");
            ASSERT_EQ(depth.size(), m[0].V.size());
            int deep = 0;
            for (double d : depth) {
                ASSERT_TRUE(std::isfinite(d));
                EXPECT_GE(d, -3);
                EXPECT_LE(d, 45);
                deep += d > 5;
            }
            // Only Colin must have a tenth of its vertices deeper than 5, i.e. at least 2000.
            if (std::string(b.Brain) == "Colin") {
                EXPECT_GE(deep, b.Vertices / 10);
            }
        }
    }
}

TEST_F(SysSurfaceFiles, LinksNameNearbyVoxelsOnTheirSide) {
    ASSERT_EQ(voxels_.size(), size_t(Voxels));
    for (const TBrainCase& b : Brains) {
        SCOPED_TRACE(b.Brain);
        const TMesh left = Mesh(std::string("Left") + b.Brain + "Normal.asc"),
                    right = Mesh(std::string("Right") + b.Brain + "Normal.asc");
        // 16 bytes per record, in the order left vertices then right vertices. Each record holds
        // four 32-bit fields: a count, then up to three voxel ids.
        const std::string bytes = ReadBytes(std::string("InterpolTmx2") + b.Brain + "Cortex.bin");
        const size_t records = left.V.size() + right.V.size();
        ASSERT_EQ(bytes.size(), 16 * records);
        // Reads field k of record r little-endian. Bytes 01 00 00 00 give 1.
        auto field = [&](size_t r, int k) {
            uint32_t u = 0;
            for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(bytes[16 * r + 4 * k + i]);
            return static_cast<int32_t>(u);
        };
        // Indexed by voxel id 1..Voxels; slot 0 stays unused.
        std::vector<uint8_t> linked(Voxels + 1, 0);
        int faults = 0;
        // Stops after five faulty records so a broken file does not flood the output.
        for (size_t r = 0; r < records && faults < 5; ++r) {
            const bool isLeft = r < left.V.size();
            const TVec3& vertex = isLeft ? left.V[r] : right.V[r - left.V.size()];
            const int count = field(r, 0);
            std::string why;
            if (count < 1 || count > 3) why = "count " + std::to_string(count);
            double last = -1;
            std::set<int> seen;
            // Checking a record ends at its first problem, which is then reported once.
            for (int k = 1; k <= 3 && why.empty(); ++k) {
                const int v = field(r, k);
                if (k > count) {
                    if (v != 0) why = "unused slot not 0";
                    continue;
                }
                if (v < 1 || v > Voxels) why = "voxel " + std::to_string(v);
                else if (!seen.insert(v).second) why = "repeated voxel";
                else if (isLeft ? voxels_[v - 1].x > 0 : voxels_[v - 1].x < 0) why = "voxel on the other side";
                else {
                    const double d = Dist(vertex, voxels_[v - 1]);
                    // Distances must not decrease by more than 1e-3 mm from one slot to the next.
                    if (d < last - 1e-3) why = "not nearest first";
                    last = d;
                    linked[v] = 1;
                }
            }
            if (!why.empty()) {
                ++faults;
                ADD_FAILURE() << "record " << r << ": " << why;
            }
        }
        // Counting starts at index 1 to skip the unused slot 0.
        const int n = static_cast<int>(std::count(linked.begin() + 1, linked.end(), 1));
        EXPECT_GE(n, b.MinLinked * Voxels) << n << " voxels linked";
    }
}

TEST_F(SysSurfaceFiles, ScalpAndFlatMapShareOneDiskAndFitTheElectrodes) {
    const TMesh scalp = Mesh("NewSkinT.asc"), flat = Mesh("NewFlatSkinT.asc");
    ASSERT_FALSE(scalp.V.empty());
    ASSERT_EQ(flat.V.size(), scalp.V.size());
    // Both files must list the same faces, so the viewer may take the faces from either file.
    EXPECT_EQ(flat.F, scalp.F) << "one face list: either file may supply the scalp faces";
    const auto k = Shading("ScalpCurv.txt");
    ASSERT_EQ(k.size(), scalp.V.size());
    ExpectCleanMesh(scalp, "NewSkinT.asc");

    const TMeshTopology topo = InspectMesh(scalp);
    EXPECT_TRUE(topo.Valid);
    EXPECT_EQ(topo.Components, 1);
    EXPECT_EQ(topo.BorderLoops, 1);
    // One component with one border loop and Euler characteristic 1 is a topological disk.
    EXPECT_EQ(topo.Euler, 1) << "a disk";

    // The viewers add 1 to every x.
    TMesh s3 = scalp, f2 = flat;
    for (TVec3& p : s3.V) p.x += 1;
    for (TVec3& p : f2.V) p.x += 1;
    double farthest = 0, flatFarthest = 0;
    for (const TVec3& p : s3.V) farthest = std::max(farthest, Norm(p));
    for (const TVec3& p : f2.V) {
        // The flat map must lie exactly in the z = 0 plane.
        EXPECT_EQ(p.z, 0);
        flatFarthest = std::max(flatFarthest, Norm(p));
    }
    // The scalp is held to the fixed 400 mm eye distance, so no shifted vertex may lie beyond 136
    // mm. The flat map must stay within 101 mm.
    EXPECT_LE(farthest, 0.34 * 400);
    EXPECT_LE(flatFarthest, 101);
    int folded = 0;
    for (const auto& t : f2.F) {
        const TVec3 n = Cross(Sub(f2.V[t[1]], f2.V[t[0]]), Sub(f2.V[t[2]], f2.V[t[0]]));
        // n.z / 2 is the triangle's signed area in the xy-plane, positive when the triangle is
        // counter-clockwise seen from +z. A NaN fails the negated test and counts as folded.
        folded += !(n.z / 2 >= 0.01);
    }
    EXPECT_EQ(folded, 0) << "flat triangles under 0.01 mm^2 or clockwise seen from +z";

    ASSERT_EQ(electrodes_.size(), 316u);
    // Finds the shifted-scalp vertex nearest the named electrode by a linear scan. If the name is
    // absent, the expectation fails and vertex 0 is returned.
    auto nearestVertex = [&](const std::string& name) {
        const auto e = std::find_if(electrodes_.begin(), electrodes_.end(), [&](auto& x) { return x.Name == name; });
        EXPECT_NE(e, electrodes_.end()) << name;
        size_t best = 0;
        for (size_t i = 0; i < s3.V.size(); ++i)
            if (e != electrodes_.end() && Dist(s3.V[i], e->P) < Dist(s3.V[best], e->P)) best = i;
        return best;
    };
    EXPECT_GT(f2.V[nearestVertex("Fpz")].y, 0) << "nose up";
    EXPECT_GT(f2.V[nearestVertex("T8/T4")].x, 0) << "right on the right";
    std::vector<double> d;
    // Each electrode's distance to the shifted scalp: at most 4 mm, with a median of at most 1.5
    // mm.
    for (const auto& e : electrodes_) d.push_back(DistanceToMesh(s3, e.P));
    EXPECT_LE(*std::max_element(d.begin(), d.end()), 4);
    EXPECT_LE(Median(d), 1.5);

    for (double x : k) {
        ASSERT_TRUE(std::isfinite(x));
        EXPECT_LE(std::fabs(x), 1);
    }
    // Curvature values must be finite and within [−1, 1], and their median must lie in [0.003,
    // 0.03].
    EXPECT_GE(Median(k), 0.003);
    EXPECT_LE(Median(k), 0.03);
}

TEST_F(SysSurfaceFiles, PaletteListNamesValidPalettes) {
    const auto lines = ReadTextLines(dir_ + "ColScaleEEG&TmxList.txt");
    size_t at = 0;
    while (at < lines.size() && lines[at].starts_with("//")) ++at;
    ASSERT_LT(at, lines.size());
    int64_t n = 0;
    ASSERT_TRUE(ParseInteger(TrimBlanks(lines[at]), n)) << lines[at];
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 50);
    // Example: with n = 2 the pairs sit at at+1..at+4, so at least at + 5 = at + 1 + 2n lines are
    // needed.
    ASSERT_GE(lines.size(), at + 1 + 2 * size_t(n));
    std::vector<std::string> files;
    for (int64_t i = 0; i < n; ++i) {
        EXPECT_FALSE(lines[at + 1 + 2 * i].empty()) << "caption " << i + 1;
        files.push_back(lines[at + 2 + 2 * i]);
    }
    // These three palettes and AnatPalette.Info are checked whether or not the list names them.
    for (const char* needed : {"BlueWhiteRed.ColScale", "CyanBlueBlackRedYellow.ColScale", "BlackAndWhite.ColScale"})
        files.push_back(needed);
    files.push_back("AnatPalette.Info");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // Exact case: the folder listing must hold this very name.
        ASSERT_TRUE(FileExists(dir_ + f));
        const std::string b = ReadBytes(f);
        // 75 bytes are 15 anchors, −7..7, of 5 bytes each. Anchor a starts at offset 5(a+7), so −7
        // starts at 0 and +7 starts at 70. Byte 3 must be 0, and a nonzero byte 4 marks the anchor
        // as enabled.
        ASSERT_EQ(b.size(), 75u);
        int first = 99, last = -99, enabled = 0;
        for (int a = -7; a <= 7; ++a) {
            const size_t off = 5 * size_t(a + 7);
            EXPECT_EQ(b[off + 3], 0) << "colour byte 3 of anchor " << a;
            if (b[off + 4]) {
                first = std::min(first, a);
                last = std::max(last, a);
                ++enabled;
            }
        }
        EXPECT_TRUE(first <= -1 && last >= 1) << "-1, 0, +1 enabled";
        // If the enabled count equals the span from first to last, no disabled anchor sits in
        // between.
        EXPECT_EQ(enabled, last - first + 1) << "enabled anchors contiguous";
    }
}

TEST_F(SysSurfaceFiles, BandExampleLiesBesideTheUtilitiesProgram) {
    const std::string file = std::string(STOMIRA_PROGRAMS_DIR) + "sTOMIRAutils/!MyBands.txt";
    ASSERT_TRUE(FileExists(file)) << file;
    // Compared byte for byte, so the CR LF line ends and the lack of trailing text are part of the
    // expectation.
    EXPECT_EQ(ReadWholeFile(file), "3\r\n1 4\r\n4 8\r\n8 13\r\n");
}

}  // namespace
