// Checks the generated system folder: each file's layout and size, and that
// the files agree with one another (voxel order of the table, the voxel list
// and the lead-field columns; electrode order of the 316 files and the lead
// field; the 42 Brodmann areas).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "NumRound.h"
#include "SysHeadModel.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "TextNum.h"

namespace {

constexpr int Voxels = 6239;
// One byte per cell of the 181 × 217 × 181 grid: 7,109,137 bytes.
constexpr size_t VolumeBytes = size_t(181) * 217 * 181;

// One CSV line: x, y, z, lobe, structure and "Brodmann area N", with N kept in Area.
struct TVoxelRow {
    int X, Y, Z, Area;
    std::string Lobe, Structure;
};

// Line keeps the raw text so a smaller set can be compared with the 316 set line for line.
struct TElectrodeRow {
    double X, Y, Z;
    std::string Name, Line;
};

// Keeps empty fields: "a,,b" gives three, and an empty string one empty field.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Records a failure but lets the test continue, returning 0 for text that is not an integer.
int ToInt(const std::string& s) {
    int64_t n = 0;
    if (!ParseInteger(s, n)) ADD_FAILURE() << "not an integer: \"" << s << "\"";
    return static_cast<int>(n);
}

// An .sxyz file: N on line 1, then x y z and the name per line.
std::vector<TElectrodeRow> ReadSxyz(const std::string& file) {
    // Lines after the count must hold exactly four fields, so a name containing a blank fails;
    // short lines are reported and skipped, and the line total must be N + 1.
    const auto lines = ReadTextLines(file);
    std::vector<TElectrodeRow> rows;
    if (lines.empty()) {
        ADD_FAILURE() << file << " is empty";
        return rows;
    }
    // at(0) throws on a blank first line.
    const int n = ToInt(std::string(SplitBlanks(lines[0]).at(0)));
    EXPECT_EQ(lines.size(), size_t(n + 1)) << file;
    for (int i = 1; i <= n && i < static_cast<int>(lines.size()); ++i) {
        const auto f = SplitBlanks(lines[i]);
        TElectrodeRow r{};
        EXPECT_EQ(f.size(), 4u) << file << " line " << i + 1;
        if (f.size() < 4) continue;
        EXPECT_TRUE(ParseNumber(f[0], r.X) && ParseNumber(f[1], r.Y) && ParseNumber(f[2], r.Z)) << file;
        r.Name = std::string(f[3]);
        r.Line = lines[i];
        rows.push_back(r);
    }
    return rows;
}

class SysDataFolder : public ::testing::Test {
protected:
    // Runs once for the suite and shares what it reads through the static members; with no
    // generated folder it reads nothing and SetUp skips every test.
    static void SetUpTestSuite() {
        dir_ = GeneratedSysDir();
        if (dir_.empty()) return;
        for (const std::string& line : ReadTextLines(dir_ + "MNI-BAs-6239-voxels.csv")) {
            const auto f = Split(line, ',');
            if (f.size() != 6 || !f[5].starts_with("Brodmann area ")) {
                badLines_.push_back(line);
                continue;
            }
            // "Brodmann area " is 14 characters, so substr(14) leaves the number.
            table_.push_back({ToInt(f[0]), ToInt(f[1]), ToInt(f[2]), ToInt(f[5].substr(14)), f[3], f[4]});
        }
        e316_ = ReadSxyz(dir_ + "QuibMNI-316-electrodes.sxyz");
    }
    void SetUp() override {
        if (dir_.empty())
            GTEST_SKIP() << "the system folder has not been generated (scripts/make-sysdata.sh <build-dir>)";
    }
    // 1 to 47 without 12, 14, 15, 16 and 26: 42 areas.
    static std::vector<int> SystemAreas() {
        std::vector<int> a;
        for (int i = 1; i <= 47; ++i)
            if (i != 12 && i != 14 && i != 15 && i != 16 && i != 26) a.push_back(i);
        return a;
    }
    // Degrees between two vectors; the clamp keeps rounding just outside [−1, 1] from making acos
    // NaN.
    static double Angle(double ax, double ay, double az, double bx, double by, double bz) {
        const double c = (ax * bx + ay * by + az * bz) /
                         (std::sqrt(ax * ax + ay * ay + az * az) * std::sqrt(bx * bx + by * by + bz * bz));
        return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / std::numbers::pi;
    }

    static inline std::string dir_;
    static inline std::vector<TVoxelRow> table_;
    static inline std::vector<std::string> badLines_;
    static inline std::vector<TElectrodeRow> e316_;
};

TEST_F(SysDataFolder, VoxelTableHasSixFieldsPerVoxelOnTheGridInOrder) {
    EXPECT_TRUE(badLines_.empty()) << "first bad line: " << (badLines_.empty() ? "" : badLines_[0]);
    ASSERT_EQ(table_.size(), size_t(Voxels));
    const std::string raw = ReadWholeFile(dir_ + "MNI-BAs-6239-voxels.csv");
    // One LF and one CR per voxel: every line ends CR LF and no extra line follows.
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), Voxels);
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'), Voxels) << "lines end with CR LF";
    for (size_t i = 0; i < table_.size(); ++i) {
        const TVoxelRow& v = table_[i];
        SCOPED_TRACE("voxel " + std::to_string(i + 1));
        EXPECT_EQ(v.X % 5, 0);
        EXPECT_EQ(v.Y % 5, 0);
        EXPECT_EQ(v.Z % 5, 0);
        // At least 2 mm inside the 181 x 217 x 181 grid.
        EXPECT_TRUE(v.X >= -88 && v.X <= 88 && v.Y >= -124 && v.Y <= 88 && v.Z >= -70 && v.Z <= 106);
        EXPECT_FALSE(v.Lobe.empty() || v.Structure.empty());
        EXPECT_LE(v.Lobe.size(), 40u);
        EXPECT_LE(v.Structure.size(), 40u);
        // Names must not mention a side.
        for (const char* side : {"Left", "Right", "_L", "_R"}) {
            EXPECT_EQ(v.Lobe.find(side), std::string::npos);
            EXPECT_EQ(v.Structure.find(side), std::string::npos);
        }
        if (i > 0) {
            const TVoxelRow& p = table_[i - 1];
            // Strict order also rules out repeated voxels.
            EXPECT_LT(std::tie(p.Z, p.Y, p.X), std::tie(v.Z, v.Y, v.X)) << "ordered by z, y, x, no repeats";
        }
    }
}

TEST_F(SysDataFolder, ExactlyTheFortyTwoAreasOccurAndTheListNamesThem) {
    std::map<int, int> count;
    for (const TVoxelRow& v : table_) ++count[v.Area];
    std::vector<int> present;
    // The map's keys come out sorted, so present is ascending like SystemAreas().
    for (const auto& [a, n] : count) present.push_back(a);
    EXPECT_EQ(present, SystemAreas());

    const std::string listFile = std::string(STOMIRA_PROGRAMS_DIR) + "sTOMIRAutils/!!BrodmannAreasList42Distinct.txt";
    ASSERT_TRUE(FileExists(listFile)) << listFile;
    const auto lines = ReadTextLines(listFile);
    // A header line, then one line per area whose first field is the area number.
    ASSERT_EQ(lines.size(), 43u);
    std::vector<int> listed;
    for (size_t i = 1; i < lines.size(); ++i) listed.push_back(ToInt(std::string(SplitBlanks(lines[i]).at(0))));
    EXPECT_EQ(listed, SystemAreas());
}

TEST_F(SysDataFolder, VoxelListHasTheTableVoxelsInTheSameOrder) {
    const auto numbers = ReadAllNumbers(dir_ + "MNI-6239-voxels.sxyz");
    // The count, then four numbers per voxel, of which the first three must match the table's x, y
    // and z.
    ASSERT_EQ(numbers.size(), size_t(1 + 4 * Voxels));
    EXPECT_EQ(numbers[0], Voxels);
    ASSERT_EQ(table_.size(), size_t(Voxels));
    for (int v = 0; v < Voxels; ++v) {
        EXPECT_EQ(numbers[1 + 4 * v], table_[v].X) << v + 1;
        EXPECT_EQ(numbers[2 + 4 * v], table_[v].Y) << v + 1;
        EXPECT_EQ(numbers[3 + 4 * v], table_[v].Z) << v + 1;
    }
}

TEST_F(SysDataFolder, ElectrodeSetsAndTheirSphereTwins) {
    ASSERT_EQ(e316_.size(), 316u);
    std::map<std::string, const TElectrodeRow*> byName;
    // Names are compared upper-cased, so names differing only in case count as duplicates.
    for (const auto& e : e316_) {
        std::string upper = e.Name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(byName.emplace(upper, &e).second) << "duplicate name " << e.Name;
        EXPECT_LE(e.Name.size(), 16u);
    }
    // Centroid of the 316 electrodes, the viewpoint for the direction checks.
    double cx = 0, cy = 0, cz = 0;
    for (const auto& e : e316_) {
        cx += e.X / 316;
        cy += e.Y / 316;
        cz += e.Z / 316;
    }
    for (const auto& [n, count] : {std::pair{"21", 21u}, {"71", 71u}, {"316", 316u}}) {
        SCOPED_TRACE(std::string("set ") + n);
        const auto mni = ReadSxyz(dir_ + "QuibMNI-" + n + "-electrodes.sxyz");
        const auto sphere = ReadSxyz(dir_ + "KavremundSphere-" + n + "-electrodes.sxyz");
        ASSERT_EQ(mni.size(), count);
        ASSERT_EQ(sphere.size(), count);
        size_t last = 0;
        for (size_t i = 0; i < count; ++i) {
            // A subset of the 316, same lines, same order.
            std::string upper = mni[i].Name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_TRUE(byName.count(upper)) << mni[i].Name;
            EXPECT_EQ(byName[upper]->Line, mni[i].Line);
            // Index of the matching line in the 316 set; it must grow, so each smaller set keeps
            // the 316 order.
            const size_t at = byName[upper] - e316_.data();
            if (i > 0) {
                EXPECT_GT(at, last);
            }
            last = at;
            // The twin: same name, on the unit sphere, in about the direction
            // seen from the 316 set's centroid.
            EXPECT_EQ(sphere[i].Name, mni[i].Name);
            EXPECT_NEAR(std::sqrt(sphere[i].X * sphere[i].X + sphere[i].Y * sphere[i].Y + sphere[i].Z * sphere[i].Z),
                        1.0, 1e-6);
            // Within 10 degrees of the direction from the centroid to the MNI electrode.
            EXPECT_LT(Angle(sphere[i].X, sphere[i].Y, sphere[i].Z, mni[i].X - cx, mni[i].Y - cy, mni[i].Z - cz), 10.0)
                << mni[i].Name;
        }
        // The electrode maker's 35 x 35 name grid: one electrode per cell.
        std::vector<double> u, v;
        for (const auto& s : sphere) {
            // Turns (x, y, z) into (−y, x, z), then maps polar angle theta and azimuth phi in [0,
            // 2π) to (theta·cos phi, −theta·sin phi).
            const double px = -s.Y, py = s.X, pz = s.Z, r = std::sqrt(px * px + py * py + pz * pz);
            const double theta = std::acos(pz / r);
            double phi = std::atan2(py, px);
            if (phi < 0) phi += 2 * std::numbers::pi;
            u.push_back(theta * std::cos(phi));
            v.push_back(-theta * std::sin(phi));
        }
        double mu = 0, mv = 0, m = 0;
        for (size_t i = 0; i < count; ++i) {
            mu += u[i] / count;
            mv += v[i] / count;
        }
        // m is the largest distance from the mean along u or v, so 17·(u − mu)/m + 17 lies in
        // 0..34: −m gives 0, the mean 17 and +m 34, 35 cells per axis.
        for (size_t i = 0; i < count; ++i) m = std::max({m, std::fabs(u[i] - mu), std::fabs(v[i] - mv)});
        std::map<std::pair<long, long>, std::string> cells;
        for (size_t i = 0; i < count; ++i) {
            const auto cell = std::pair{static_cast<long>(RoundHalfEvenE(17 * (u[i] - mu) / m + 17)),
                                        static_cast<long>(RoundHalfEvenE(17 * (v[i] - mv) / m + 17))};
            // emplace fails when the cell is already taken, and the message names both electrodes.
            const auto [it, fresh] = cells.emplace(cell, sphere[i].Name);
            EXPECT_TRUE(fresh) << it->second << " and " << sphere[i].Name << " share a grid cell";
        }
    }
    const auto e21 = ReadSxyz(dir_ + "QuibMNI-21-electrodes.sxyz");
    std::set<std::string> names21;
    for (const auto& e : e21) names21.insert(e.Name);
    EXPECT_EQ(names21, (std::set<std::string>{"Fp1", "Fpz", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T7/T3", "C3", "Cz",
                                              "C4", "T8/T4", "P7/T5", "P3", "Pz", "P4", "P8/T6", "O1", "Oz", "O2"}));
}

TEST_F(SysDataFolder, LandmarksAreTheFiveInOrderAroundTheHead) {
    const auto marks = ReadSxyz(dir_ + "SysLandMarks.sxyz");
    ASSERT_EQ(marks.size(), 5u);
    const char* names[] = {"NZ", "IZ", "RPA", "LPA", "CZ"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(marks[i].Name, names[i]);
    EXPECT_GT(marks[0].Y, 60);   // nasion in front
    EXPECT_LT(marks[1].Y, -90);  // inion behind
    EXPECT_GT(marks[2].X, 60);   // right
    EXPECT_LT(marks[3].X, -60);  // left
    EXPECT_GT(marks[4].Z, 80);   // vertex
}

TEST_F(SysDataFolder, LeadFieldRowsAreTheElectrodesAndColumnsTheVoxels) {
    const std::string file = dir_ + "AllExesIn1.res";
    const std::vector<float> lf = ReadFloatFile(file);
    // 316 rows × 3·6239 columns × 4 bytes = 23,658,288.
    ASSERT_EQ(lf.size() * 4, 23658288u);
    ASSERT_EQ(e316_.size(), 316u);
    ASSERT_EQ(table_.size(), size_t(Voxels));
    // Each electrode row holds the x, y and z columns of voxel v at 3v, 3v + 1 and 3v + 2.
    const size_t cols = 3 * Voxels;
    for (float x : lf) ASSERT_TRUE(std::isfinite(x));
    double cx = 0, cy = 0, cz = 0;
    for (const auto& e : e316_) {
        cx += e.X / 316;
        cy += e.Y / 316;
        cz += e.Z / 316;
    }
    // A dipole pointing away from the centre peaks at an electrode above it:
    // with the voxels or the electrodes in another order than the table and
    // the electrode file, the peaks would land anywhere.
    int near = 0;
    for (int v = 0; v < Voxels; ++v) {
        const double dx = table_[v].X - cx, dy = table_[v].Y - cy, dz = table_[v].Z - cz;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        size_t best = 0;
        double bestValue = -1e30;
        for (size_t e = 0; e < 316; ++e) {
            const float* p = lf.data() + e * cols + 3 * v;
            // The potential of a unit dipole pointing from the centroid through the voxel.
            const double value = (p[0] * dx + p[1] * dy + p[2] * dz) / len;
            if (value > bestValue) {
                bestValue = value;
                best = e;
            }
        }
        // The peak electrode counts when it lies within 30 degrees of the voxel as seen from the
        // centroid; 95% of 6239 is 5927 in integer division.
        near += Angle(dx, dy, dz, e316_[best].X - cx, e316_[best].Y - cy, e316_[best].Z - cz) < 30;
    }
    EXPECT_GT(near, Voxels * 95 / 100);
}

TEST_F(SysDataFolder, LeadFieldColumnsAreTheThreeShellPotentialsOfTheTableVoxels) {
    // Recomputes a sample of columns from the voxel table and the electrode
    // file with the documented head: scalp sphere fitted to the electrodes,
    // radii 0.87, 0.92, 1.0 of it, conductivities 0.33, 0.0042, 0.33 S/m,
    // voxels beyond 0.98 of the brain radius pulled in to it.
    const std::vector<float> lf = ReadFloatFile(dir_ + "AllExesIn1.res");
    ASSERT_EQ(lf.size(), size_t(316) * 3 * Voxels);
    ASSERT_EQ(e316_.size(), 316u);
    std::vector<TVec3> pos;
    for (const auto& e : e316_) pos.push_back({e.X, e.Y, e.Z});
    const TSphereFit fit = FitSphere(pos);
    // Millimetres to metres.
    const double outer = fit.Radius * 1e-3;
    const TShellHead head = {{0.87 * outer, 0.92 * outer, outer}, {0.33, 0.0042, 0.33}};
    std::vector<TVec3> dirs;
    for (const TVec3& p : pos) {
        const TVec3 d = Sub(p, fit.Centre);
        dirs.push_back(Scale(d, 1 / Norm(d)));
    }
    std::vector<int> sample;
    std::vector<TVec3> dipoles;
    // Every 97th voxel, 0 to 6208: 65 samples.
    for (int v = 0; v < Voxels; v += 97) {
        TVec3 p = Scale(Sub(TVec3{double(table_[v].X), double(table_[v].Y), double(table_[v].Z)}, fit.Centre), 1e-3);
        const double r = Norm(p), limit = 0.98 * head.Radius[0];
        // Voxels beyond 0.98 of the innermost radius are moved along their direction to that
        // limit.
        if (r > limit) p = Scale(p, limit / r);
        sample.push_back(v);
        dipoles.push_back(p);
    }
    const std::vector<float> expected = ShellLeadField(head, dirs, dipoles, 2);
    float largest = 0;
    for (float x : lf) largest = std::max(largest, std::fabs(x));
    // The expected values hold three per sample for each electrode, at e·3·65 + 3s + k; the
    // tolerance is 1e-5 of the largest magnitude in the whole file.
    for (size_t e = 0; e < 316; ++e)
        for (size_t s = 0; s < sample.size(); ++s)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(lf[e * 3 * Voxels + 3 * sample[s] + k], expected[e * 3 * sample.size() + 3 * s + k],
                            1e-5 * largest)
                    << "electrode " << e + 1 << ", voxel " << sample[s] + 1 << ", component " << k + 1;
}

TEST_F(SysDataFolder, MriTemplatesAreFullVolumesWithTheBrainUnderTheVoxels) {
    for (const char* name : {"MNI152T1.raw", "MNI152T2.raw", "MNI152PD.raw", "Colin27T1.raw", "Colin27T2.raw",
                             "Colin27PD.raw", "MNI305.raw"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadWholeFile(dir_ + name);
        ASSERT_EQ(bytes.size(), VolumeBytes);
        auto at = [&](int x, int y, int z) {
            // x varies fastest; (−90, −126, −72) is byte 0 and (90, 90, 108) the last byte.
            return static_cast<unsigned char>(bytes[(size_t(z + 72) * 217 + (y + 126)) * 181 + (x + 90)]);
        };
        // Voxel centres lie in the head; the corners of the grid are air.
        double inside = 0;
        for (const TVoxelRow& v : table_) inside += at(v.X, v.Y, v.Z);
        inside /= table_.size();
        // Four grid corners, expected to be near zero.
        const double corners = (at(-90, -126, -72) + at(90, 90, 108) + at(-90, 90, 108) + at(90, -126, 108)) / 4.0;
        EXPECT_GT(inside, 40);
        EXPECT_LT(corners, 10);
    }
    // The T2 contrast makes the ventricles (CSF) brighter than white matter.
    const std::string t2 = ReadWholeFile(dir_ + "Colin27T2.raw"), t1 = ReadWholeFile(dir_ + "Colin27T1.raw");
    auto cell = [](int x, int y, int z) { return (size_t(z + 72) * 217 + (y + 126)) * 181 + (x + 90); };
    const size_t ventricle = cell(-5, 5, 15), white = cell(-25, -10, 30);  // lateral ventricle, centrum semiovale
    EXPECT_LT(static_cast<unsigned char>(t1[ventricle]), static_cast<unsigned char>(t1[white]));
    EXPECT_GT(static_cast<unsigned char>(t2[ventricle]), static_cast<unsigned char>(t2[white]));
}

TEST_F(SysDataFolder, Colin27T1IsThePackagedHeadOnTheSystemGrid) {
    // The packaged volume puts its voxel (0, 0, 0) at MNI (-90, -125, -71);
    // the system grid's first cell is at (-90, -126, -72).
    const std::string source = "/usr/share/mricron/templates/ch2.nii.gz";
    if (!FileExists(source)) GTEST_SKIP() << source << " is not installed";
    gzFile gz = gzopen(source.c_str(), "rb");
    ASSERT_TRUE(gz);
    // 352 header bytes, then the volume; got equals the size only when the file holds at least
    // that many bytes.
    std::vector<unsigned char> nii(352 + VolumeBytes);
    const int got = gzread(gz, nii.data(), static_cast<unsigned>(nii.size()));
    gzclose(gz);
    ASSERT_EQ(got, static_cast<int>(nii.size()));
    float offset = 0;
    // The NIfTI-1 header keeps vox_offset as a float at byte 108.
    std::memcpy(&offset, nii.data() + 108, 4);  // vox_offset
    ASSERT_EQ(offset, 352.0f);
    const std::string raw = ReadWholeFile(dir_ + "Colin27T1.raw");
    ASSERT_EQ(raw.size(), VolumeBytes);
    size_t compared = 0, differing = 0;
    // Every third cell; raw cell (zi − 1, yi − 1, xi − 1) takes source (zi − 2, yi − 2, xi − 1),
    // one cell lower in y and z, matching −125 against −126 and −71 against −72, while x needs no
    // shift. zi and yi start at 2 so the source index is never negative.
    for (int zi = 2; zi <= 181; zi += 3)
        for (int yi = 2; yi <= 217; yi += 3)
            for (int xi = 1; xi <= 181; xi += 3) {
                const size_t cell = (size_t(zi - 1) * 217 + (yi - 1)) * 181 + (xi - 1);
                const size_t src = 352 + (size_t(zi - 2) * 217 + (yi - 2)) * 181 + (xi - 1);
                ++compared;
                differing += static_cast<unsigned char>(raw[cell]) != nii[src];
            }
    EXPECT_EQ(differing, 0u) << "of " << compared;
    // Cells with no source (the first y row and z slice) are empty.
    EXPECT_EQ(static_cast<unsigned char>(raw[(size_t(90) * 217 + 0) * 181 + 90]), 0);
}

}  // namespace
