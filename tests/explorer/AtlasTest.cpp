// The voxel atlas and the MNI/Talairach conversion.
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "ExplorerFixture.h"
#include "uInitDir01.h"
#include "uStructPM06.h"
#include "uTal2MNI2Tal.h"

namespace {

// Each case is checked both ways: MniToTal must give the listed Talairach point, and TalToMni on
// that listed point must give back the original MNI point exactly. The first two cases differ only
// in the sign of z, which exercises both pieces of the conversion. The origin must map to itself.
TEST(Talairach, ConvertsBothWaysOnBothPieces) {
    struct Case {
        int x, y, z, tx, ty, tz;
    };
    for (const Case& c : {Case{10, 20, 30, 10, 21, 27}, Case{10, 20, -30, 10, 18, -26}, Case{0, 0, 0, 0, 0, 0}}) {
        // SCOPED_TRACE tags every failure inside the loop with the case's MNI point, so a failing
        // case can be told apart from the others.
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
        int tx, ty, tz, x, y, z;
        MniToTal(c.x, c.y, c.z, tx, ty, tz);
        EXPECT_EQ(tx, c.tx);
        EXPECT_EQ(ty, c.ty);
        EXPECT_EQ(tz, c.tz);
        TalToMni(c.tx, c.ty, c.tz, x, y, z);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
    }
    // 0.99 * 50 = 49.5: half to even.
    int tx, ty, tz;
    MniToTal(50, 0, 0, tx, ty, tz);
    EXPECT_EQ(tx, 50);
    // 148.5 rounds down to the even 148, and 49.5 above rounds up to the even 50. Rounding half up
    // would fail this check, and truncation would fail the first one.
    MniToTal(150, 0, 0, tx, ty, tz);
    EXPECT_EQ(tx, 148);  // 148.5
}

// Installs the synthetic system directory before each test. SetLine rebuilds all 6239 table lines
// from SynthVoxelLine, numbered from 1, with line v swapped for the given text. A test can then
// plant one odd row and call LoadAtlasTable again.
struct Atlas : ::testing::Test {
    TSynthSysDir sys;
    void SetUp() override { sys.Install(); }
    // Rewrites line v of the synthetic table.
    void SetLine(int v, const std::string& line) {
        std::string text;
        // Every line ends in "\r\n", the same ending the other table writers in this file use.
        for (int i = 1; i <= 6239; ++i) text += (i == v ? line : SynthVoxelLine(i)) + "\r\n";
        WriteTextFile(sys.File("MNI-BAs-6239-voxels.csv"), text);
    }
};

// Points mirrored in x, (-30, -52, 7) and (30, -52, 7), must give the same distance, area and
// lobe. The structure fields are read but not compared.
TEST_F(Atlas, NearestVoxelIsMirroredAndSkipsStarRows) {
    LoadAtlasTable();
    float d1, d2;
    std::string ba1, st1, lobe1, ba2, st2, lobe2;
    FindNearestAtlasVoxel(-30, -52, 7, d1, ba1, st1, lobe1);
    FindNearestAtlasVoxel(30, -52, 7, d2, ba2, st2, lobe2);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(ba1, ba2);
    EXPECT_EQ(lobe1, lobe2);
    // (-30, -50, 5), voxel 1 + 8 + 29 * 10 + 986 * 2 = 2271 of the lattice, is the nearest.
    EXPECT_FLOAT_EQ(d1, std::sqrt(8.0f));
    EXPECT_EQ(ba1, "Brodmann area " + std::to_string(SynthVoxel(2271).area));

    // Ties go to the earlier row; a "*" row is never reported.
    FindNearestAtlasVoxel(-70, -100, -5, d1, ba1, st1, lobe1);
    // The query lies exactly on voxel 1, so the distance is 0 and voxel 1's area is reported.
    EXPECT_EQ(d1, 0);
    EXPECT_EQ(ba1, "Brodmann area " + std::to_string(SynthVoxel(1).area));
    // Voxel 1's sixth field becomes "*". The table must be loaded again before the next search
    // sees the change.
    SetLine(1, "-70,-100,-5,Frontal Lobe,Somewhere,*");
    LoadAtlasTable();
    FindNearestAtlasVoxel(-70, -100, -5, d1, ba1, st1, lobe1);
    EXPECT_EQ(d1, 5);  // voxels 2 (x -65) and 30 (y -95) are 5 mm away: voxel 2 first
    EXPECT_EQ(ba1, "Brodmann area " + std::to_string(SynthVoxel(2).area));
}

TEST_F(Atlas, NearestAreasAreDistinctAndCountedOneToTen) {
    LoadAtlasTable();
    // Each pair is the count asked for and the number of slots expected to be filled. Asking for 0
    // still fills one slot, and asking for 15 is capped at 10.
    for (auto [asked, filled] : {std::pair{0, 1}, {1, 1}, {4, 4}, {15, 10}}) {
        TAtlasHits hits;
        // Every slot is first marked with Dist -1, so any slot the search leaves unwritten stays
        // visibly negative.
        for (auto& h : hits) h.Dist = -1;
        FindNearestAtlasVoxels(asked, 20, -40, 10, hits);
        // Slots are checked from 1 to 10. The filled ones must be in order of non-decreasing
        // distance and must not repeat a Brodmann area.
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(hits[static_cast<size_t>(k)].Dist >= 0, k <= filled) << asked << " " << k;
        for (int k = 2; k <= filled; ++k) {
            EXPECT_LE(hits[static_cast<size_t>(k - 1)].Dist, hits[static_cast<size_t>(k)].Dist);
            for (int j = 1; j < k; ++j)
                EXPECT_NE(hits[static_cast<size_t>(j)].BrodmannArea, hits[static_cast<size_t>(k)].BrodmannArea);
        }
    }
}

TEST_F(Atlas, HitsBeyondTheAreasLeftAreEmpty) {
    // One area for every voxel but the "*" rows: the second hit finds nothing.
    std::string text;
    // Odd lines carry "Brodmann area 7" and even lines carry "*". All non-"*" voxels therefore
    // share one area.
    for (int i = 1; i <= 6239; ++i) {
        TSynthVoxel s = SynthVoxel(i);
        text += std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.z) + ",L,S," +
                (i % 2 ? "Brodmann area 7" : "*") + "\r\n";
    }
    WriteTextFile(sys.File("MNI-BAs-6239-voxels.csv"), text);
    LoadAtlasTable();
    TAtlasHits hits;
    // Three hits are asked for around (0, 0, 10), but only one distinct area exists. Slots 2 and 3
    // are expected to hold distance 0 and empty area and lobe strings.
    FindNearestAtlasVoxels(3, 0, 0, 10, hits);
    EXPECT_EQ(hits[1].BrodmannArea, "Brodmann area 7");
    for (int k : {2, 3}) {
        EXPECT_EQ(hits[static_cast<size_t>(k)].Dist, 0);
        EXPECT_EQ(hits[static_cast<size_t>(k)].BrodmannArea, "");
        EXPECT_EQ(hits[static_cast<size_t>(k)].Lobe, "");
    }
}

// Each case writes a full table with one line replaced, or dropped when its text is empty. It then
// expects LoadAtlasTable to throw StmxFatalError with the exact message, including the path and
// line number.
TEST_F(Atlas, BadTablesEndTheStartWithTheirMessage) {
    const std::string path = sys.File("MNI-BAs-6239-voxels.csv");
    struct Case {
        const char* what;
        int line;
        std::string text;  // the line's new text; "" with line 0: one line fewer
        std::string message;
    };
    const std::vector<Case> cases = {
        {"one line fewer", 6239, "", "TOMIRA system file " + path + " has 6238 lines; 6239 required. Aborting"},
        {"five fields", 12, "1,2,3,a,b", "Error in TOMIRA system file " + path + " at line 12: fewer than six fields. Aborting"},
        {"a coordinate that is no integer", 40, "1,2.5,3,a,b,c",
         "Error in TOMIRA system file " + path + " at line 40: coordinate 2 is not an integer. Aborting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (int i = 1; i <= 6239; ++i) {
            if (i != c.line) text += SynthVoxelLine(i) + "\r\n";
            else if (!c.text.empty()) text += c.text + "\r\n";
        }
        WriteTextFile(path, text);
        try {
            LoadAtlasTable();
            // Reached only when LoadAtlasTable returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const StmxFatalError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // With the table removed, MessageOf captures the missing-file message.
    std::remove(path.c_str());
    EXPECT_EQ(MessageOf([] { LoadAtlasTable(); }), "TOMIRA system file " + path + " not found. Aborting");
}

}  // namespace
