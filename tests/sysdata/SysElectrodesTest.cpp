// Choice of the template electrode sets and their sphere twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "SysData.h"
#include "TestFiles.h"

namespace {

// A positions list in the 10-05 file's manner: landmarks, aliases, 10-10
// names and fillers, at scattered heights.
std::vector<TSysElectrode> SyntheticPositions() {
    // The names come to 342: 12 singles, 66 from the prefixes, 260 fillers and 4 aliases. Keeping
    // 316 of them therefore leaves 26 out.
    std::vector<std::string> names = {"LPA", "RPA", "Nz", "Fp1", "Fpz", "Fp2", "O1", "Oz", "O2", "T7", "T8", "Iz"};
    // Each prefix gives p1 to p10 plus pz, which is 11 names per prefix and 66 in all. All the
    // 10-20 names that the later loop raises come from here.
    for (const char* p : {"F", "FC", "C", "CP", "P", "PO"}) {
        for (int i = 1; i <= 10; ++i) names.push_back(p + std::to_string(i));
        names.push_back(std::string(p) + "z");
    }
    // The filler names all contain "AFF", which is how the test below tells them apart from 10-10
    // names.
    for (int i = 1; i <= 260; ++i) names.push_back("AFF" + std::to_string(i) + "h");
    // The aliases come last in the file, so they follow LPA and RPA in the expected drop order.
    for (const char* a : {"T3", "T5", "T4", "T6"}) names.push_back(a);
    std::vector<TSysElectrode> all;
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    for (size_t i = 0; i < names.size(); ++i) {
        // Heights scattered over the list (a fixed permutation of the spiral).
        const size_t k = (i * 97) % names.size();
        // z falls from about 0.998 to 1 − 1.6·341.5/342 ≈ −0.598 on a sphere of radius 90, so
        // every spiral height stays below 90.
        const double z = 1 - 1.6 * (k + 0.5) / names.size(), r = std::sqrt(1 - z * z);
        all.push_back({names[i], {90 * r * std::cos(golden * k), 90 * r * std::sin(golden * k), 90 * z}});
    }
    // The 10-20 positions high enough to stay.
    for (size_t i = 3; i < 11; ++i) all[i].Pos.z = 100 + i;
    for (auto& e : all)
        for (const char* n : {"F7", "F3", "Fz", "F4", "F8", "C3", "Cz", "C4", "P7", "P3", "Pz", "P4", "P8"})
            if (e.Name == n) e.Pos.z = 120;
    return all;
}

}  // namespace

// Each selected set must have its exact size, and the dropped list must hold 6 landmark or alias
// names plus the lowest positions.
TEST(SysElectrodes, SetsFollowTheDropRulesAndKeepFileOrder) {
    const auto all = SyntheticPositions();
    const TElectrodeSets s = SelectElectrodes(all);
    ASSERT_EQ(s.Set316.size(), 316u);
    ASSERT_EQ(s.Set71.size(), 71u);
    ASSERT_EQ(s.Set21.size(), 21u);

    // Left out: landmarks and aliases first, then the lowest of the rest.
    ASSERT_GE(s.Dropped.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(s.Dropped.begin(), s.Dropped.begin() + 6),
              (std::vector<std::string>{"LPA", "RPA", "T3", "T5", "T4", "T6"}));
    std::vector<double> keptZ, droppedZ;
    for (const auto& e : s.Set316) keptZ.push_back(e.Pos.z);
    for (size_t i = 6; i < s.Dropped.size(); ++i)
        for (const auto& e : all)
            if (e.Name == s.Dropped[i]) droppedZ.push_back(e.Pos.z);
    // Solving gives Dropped.size() = 26, so exactly 20 positions are dropped by height. Every one
    // of the other 336 is either kept or dropped.
    EXPECT_EQ(s.Dropped.size() - 6 + 316, all.size() - 6);
    // Each height-dropped position lies strictly below every kept one.
    EXPECT_LT(*std::max_element(droppedZ.begin(), droppedZ.end()), *std::min_element(keptZ.begin(), keptZ.end()));

    // File order kept; T7 and T8 carry their old names too.
    auto indexOf = [&](const std::string& name) {
        // A combined name such as "T7/T3" is looked up by its part before the slash. An unknown
        // name maps to all.size().
        const std::string base = name.substr(0, name.find('/'));
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].Name == base) return i;
        return all.size();
    };
    for (const auto* set : {&s.Set316, &s.Set71, &s.Set21})
        for (size_t i = 1; i < set->size(); ++i) EXPECT_LT(indexOf((*set)[i - 1].Name), indexOf((*set)[i].Name));
    std::set<std::string> names316;
    for (const auto& e : s.Set316) names316.insert(e.Name);
    // T7 and T8 appear only under their combined names.
    EXPECT_TRUE(names316.count("T7/T3") && names316.count("T8/T4"));
    EXPECT_FALSE(names316.count("T7"));

    // The 71: the highest 10-10 positions; no filler among them.
    double lowest71 = 1e9;
    for (const auto& e : s.Set71) {
        EXPECT_EQ(e.Name.find("AFF"), std::string::npos) << e.Name;
        lowest71 = std::min(lowest71, e.Pos.z);
    }
    // No kept 10-10 name outside the 71 may sit higher than the lowest of the 71.
    for (const auto& e : s.Set316) {
        const bool tenTen = e.Name.find("AFF") == std::string::npos;
        const bool in71 = std::any_of(s.Set71.begin(), s.Set71.end(), [&](const auto& k) { return k.Name == e.Name; });
        if (tenTen && !in71) {
            EXPECT_LE(e.Pos.z, lowest71) << e.Name;
        }
    }

    // The landmarks come upper-cased in the order NZ, IZ, RPA, LPA, CZ. They keep the heights of
    // their source positions, even for RPA and LPA, which are dropped from the sets.
    ASSERT_EQ(s.Landmarks.size(), 5u);
    const char* marks[] = {"NZ", "IZ", "RPA", "LPA", "CZ"};
    const char* from[] = {"Nz", "Iz", "RPA", "LPA", "Cz"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.Landmarks[i].Name, marks[i]);
        EXPECT_EQ(s.Landmarks[i].Pos.z, all[indexOf(from[i])].Pos.z);
    }
}

TEST(SysElectrodes, MissingTenTwentyPositionIsRefused) {
    auto all = SyntheticPositions();
    // Removing Oz, one of the 21 10-20 positions, must make selection throw.
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& e) { return e.Name == "Oz"; }), all.end());
    EXPECT_THROW(SelectElectrodes(all), std::runtime_error);
}

TEST(SysElectrodes, CrowdedTwinsAreSeparatedOnTheNameGrid) {
    // Directions over the upper three quarters of the sphere, two pairs of
    // them almost on top of each other.
    std::vector<TSysElectrode> set;
    std::vector<TVec3> dirs;
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    // z runs from about 0.994 down to 1 − 1.5·119.5/120 ≈ −0.494.
    for (int i = 0; i < 120; ++i) {
        const double z = 1 - 1.5 * (i + 0.5) / 120, r = std::sqrt(1 - z * z);
        dirs.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
        set.push_back({"E" + std::to_string(i + 1), {}});
    }
    dirs[40] = Scale(Sub(dirs[10], TVec3{0.01, 0, 0}), 1 / Norm(Sub(dirs[10], TVec3{0.01, 0, 0})));
    dirs[80] = Scale(Sub(dirs[70], TVec3{0, 0.01, 0}), 1 / Norm(Sub(dirs[70], TVec3{0, 0.01, 0})));
    // The setup is only meaningful if the crowding really collides on the grid before separation.
    ASSERT_FALSE(GridCollision(set, dirs).empty());

    // The copy lets the test measure how far each direction was turned.
    const auto before = dirs;
    const int turned = SeparateOnNameGrid(dirs);
    EXPECT_EQ(GridCollision(set, dirs), "");
    // At least one member of each crowded pair has to move.
    EXPECT_GE(turned, 2);
    int changed = 0;
    for (size_t i = 0; i < dirs.size(); ++i) {
        EXPECT_NEAR(Norm(dirs[i]), 1.0, 1e-12);
        // The clamp keeps acos defined when rounding pushes the dot product just past 1.
        const double angle = std::acos(std::clamp(Dot(dirs[i], before[i]), -1.0, 1.0)) * 180 / std::numbers::pi;
        // Exact comparison counts every direction that moved at all.
        if (dirs[i].x != before[i].x || dirs[i].y != before[i].y || dirs[i].z != before[i].z) {
            ++changed;
            EXPECT_LT(angle, 15.0) << set[i].Name;
        }
    }
    // The returned count must equal the number of directions actually changed.
    EXPECT_EQ(changed, turned);
}

TEST(SysElectrodes, ReadsThePositionsFile) {
    TTempDir dir;
    // The file has comment and header lines, a two-entry Positions block in mm, then two Labels.
    WriteTextFile(dir.File("a.elc"),
                  "# comment\nReferenceLabel\tavg\nUnitPosition\tmm\nNumberPositions=\t2\nPositions\n"
                  "-86.0761 -19.9897 -47.9860\n1 2 3\nLabels\nLPA\nFp1\n");
    const auto all = ReadElcFile(dir.File("a.elc"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Name, "LPA");
    EXPECT_DOUBLE_EQ(all[0].Pos.x, -86.0761);
    EXPECT_EQ(all[1].Name, "Fp1");
    EXPECT_DOUBLE_EQ(all[1].Pos.z, 3.0);

    // Two positions with a single label must be refused.
    WriteTextFile(dir.File("b.elc"), "UnitPosition\tmm\nPositions\n1 2 3\n4 5 6\nLabels\nA\n");
    EXPECT_THROW(ReadElcFile(dir.File("b.elc")), std::runtime_error);
    // A unit of m instead of mm must be refused.
    WriteTextFile(dir.File("c.elc"), "UnitPosition\tm\nPositions\n1 2 3\nLabels\nA\n");
    EXPECT_THROW(ReadElcFile(dir.File("c.elc")), std::runtime_error);
}
