// The voxel table and the ROI files: seeds, centroid lists, ROI tables, ROI
// activity texts.
#include <gtest/gtest.h>

#include "ErrorText.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "StmxErrors.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "uInitDir01.h"
#include "uROI01.h"

namespace {

class RoiFiles : public ::testing::Test {
protected:
    // SetUp installs the synthetic system folder. The tests read VoxelXyz without loading it, so
    // they rely on Install leaving the voxel table loaded. TearDown releases the global ROI state
    // after each test.
    TSynthSysDir sys;
    TTempDir dir;
    // Numbers each user table with its own file name. The case arrays build all their files before
    // any of them is read, so the files must not overwrite each other.
    int tables = 0;
    void SetUp() override { sys.Install(); }
    void TearDown() override {
        FreeRoiJobState();
        FreeRoiDefinitions();
    }
    // A user ROI table with the given ROI number per voxel (field 7 text).
    std::string UserCsv(int m, const std::function<std::string(int)>& field7, int firstLine = 6239) {
        std::string s = std::to_string(firstLine) + " = number of voxels\r\n" + std::to_string(m) +
                        " = number of ROIs\r\nheader\r\n";
        for (int v = 1; v <= 6239; ++v) s += SynthVoxelLine(v) + field7(v) + "\r\n";
        std::string name = dir.File("user" + std::to_string(++tables) + "-ROI.csv");
        WriteTextFile(name, s);
        return name;
    }
};

TEST(CsvFieldTest, FieldsOfALine) {
    // Fields are counted from 1. Spaces and the line break at the ends of the line are removed,
    // but spaces at the start of an inner field are kept, as field 5 shows. A field beyond the
    // last one is empty.
    const std::string line = "  -5,10,15,Frontal Lobe, Precentral Gyrus,Brodmann area 4  \r\n";
    struct Case {
        int n;
        const char* want;
    } cases[] = {{1, "-5"}, {4, "Frontal Lobe"}, {5, " Precentral Gyrus"}, {6, "Brodmann area 4"}, {7, ""}, {9, ""}};
    for (const Case& c : cases) EXPECT_EQ(CsvField(c.n, line), c.want) << c.n;
    // An empty field between two commas still counts as a field.
    EXPECT_EQ(CsvField(2, "a,,c"), "");
    EXPECT_EQ(CsvField(3, "a,,c"), "c");
}

TEST_F(RoiFiles, LoadsTheVoxelTable) {
    ASSERT_EQ(VoxelXyz.Rows, 6239);
    for (int v : {1, 15, 29, 30, 3000, 6239}) {
        TSynthVoxel s = SynthVoxel(v);
        EXPECT_EQ(VoxelXyz[v][1], s.x);
        EXPECT_EQ(VoxelXyz[v][2], s.y);
        EXPECT_EQ(VoxelXyz[v][3], s.z);
        EXPECT_EQ(VoxelBA[v], s.area);
        // VoxelTableLine gives back exactly the text of the voxel's line in the table.
        EXPECT_EQ(VoxelTableLine(v), SynthVoxelLine(v));
    }
    TAreaSet areas;
    ReadBrodmannAreaSet(areas);
    // The synthetic table uses 42 different Brodmann areas, including 47 but not 12.
    EXPECT_EQ(areas.count(), 42u);
    EXPECT_TRUE(areas.test(47));
    EXPECT_FALSE(areas.test(12));
}

TEST_F(RoiFiles, BadVoxelTablesAreFatalAndNameFileAndLine) {
    TTempDir other;
    // The system folder now points to an empty temporary folder, so the voxel table is missing
    // there.
    SysDir = other.Path();
    const std::string path = other.File("MNI-BAs-6239-voxels.csv");
    try {
        LoadVoxelTable();
        ADD_FAILURE();
    } catch (const StmxFatalError& e) {
        EXPECT_EQ(std::string(e.what()), "TOMIRA system file " + path + " not found. Aborting");
    }
    std::string good;
    for (int v = 1; v <= 6239; ++v) good += SynthVoxelLine(v) + "\n";
    auto withLine = [&](int v, const std::string& text) {
        std::string s;
        // The table has no header, so line v is voxel v.
        for (int k = 1; k <= 6239; ++k) s += (k == v ? text : SynthVoxelLine(k)) + "\n";
        return s;
    };
    struct Case {
        std::string text, want;
    } cases[] = {
        {good + "1,2,3,a,b,Brodmann area 4\n", "has 6240 lines; 6239 required"},
        {good.substr(0, good.size() - SynthVoxelLine(6239).size() - 1), "has 6238 lines; 6239 required"},
        {withLine(17, "1.5,2,3,a,b,Brodmann area 4"), "at line 17: coordinate 1"},
        {withLine(18, "1,2,3,a,b,Brodmann area x"), "at line 18: field 6"},
        {withLine(19, "1,2,3,a,b"), "at line 19: field 6"},
    };
    // Remembers a value from the loaded table to check that no refused load replaces it.
    float before = VoxelXyz[17][1];
    for (const Case& c : cases) {
        WriteTextFile(path, c.text);
        try {
            LoadVoxelTable();
            ADD_FAILURE() << c.want;
        } catch (const StmxFatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
    EXPECT_EQ(VoxelXyz[17][1], before);  // a refused table changes nothing
    WriteTextFile(path, good + "\n\n");   // blank lines at the end are no voxels
    EXPECT_NO_THROW(LoadVoxelTable());
}

TEST_F(RoiFiles, SeedsAndTheirCentroidList) {
    const std::string seeds = dir.File("seeds.txt");
    // The first line is the seed count, and any text after it is ignored. Blank lines are skipped.
    // Numbers may be separated by tabs and written in exponent form. A seed's name is the rest of
    // its line with trailing spaces removed, and it is empty if nothing follows the numbers.
    WriteTextFile(seeds, "3 seeds follow\r\n10 -20 30 Left motor   \r\n\r\n-1.5e1\t0 5\r\n0 0 0 x\n");
    ReadRoiSeeds(seeds);
    ASSERT_EQ(NumRois(), 3);
    EXPECT_EQ(RoiSeeds[1][2], -20.0f);
    EXPECT_EQ(RoiSeeds[2][1], -15.0f);
    EXPECT_EQ(RoiNames[1], "Left motor");
    EXPECT_EQ(RoiNames[2], "");
    EXPECT_EQ(RoiNames[3], "x");
    AllocMatrix(3, 3, RoiCentroids);
    CopyMatrix(RoiCentroids, RoiSeeds);
    RoiCentroids[1][1] = 12.5f;
    // The first line is the count. Each row has three numbers in E format with a four-digit
    // exponent, each right-aligned in 16 characters, followed by the name. A seed without a name
    // is written with its ROI number instead (2 here).
    WriteRoiCentroids(dir.File("c.txt"));
    EXPECT_EQ(ReadWholeFile(dir.File("c.txt")),
              "3\r\n  1.250000E+0001 -2.000000E+0001  3.000000E+0001 Left motor\r\n"
              " -1.500000E+0001  0.000000E+0000  5.000000E+0000 2\r\n"
              "  0.000000E+0000  0.000000E+0000  0.000000E+0000 x\r\n");

    struct Case {
        std::string text, want;
    } cases[] = {
        {"501\n", "Too many ROIs. MaxRois=500. Aborting."},
        {"0\n", "No seeds in " + seeds},
        {"x\n", "Can't read the number of seeds in " + seeds},
        {"2\n1 2 3\n", "Too few seeds in " + seeds + ": 1 of 2"},
        {"1\n1 2 name\n", "Too few numbers for seed 1 at line 2 of " + seeds},
    };
    for (const Case& c : cases) {
        WriteTextFile(seeds, c.text);
        EXPECT_EQ(MessageOf([&] { ReadRoiSeeds(seeds); }), c.want);
    }
    EXPECT_EQ(NumRois(), 3);  // a refused file leaves the seeds as they were
}

TEST_F(RoiFiles, UserTablesAndTheirErrors) {
    // ROI 1: voxels 1..10, ROI 2: voxels 11..12; the rest in none (0 or -1).
    std::string name = UserCsv(2, [](int v) { return v <= 10 ? ",1" : v <= 12 ? ", 2 " : v % 2 ? ",0" : ",-1"; });
    ReadUserRoiCsv(name);
    ASSERT_EQ(NumRois(), 2);
    EXPECT_EQ(RoiOfVoxel[5], 1);
    EXPECT_EQ(RoiOfVoxel[12], 2);
    EXPECT_EQ(RoiOfVoxel[14], 0);
    EXPECT_EQ(RoiSeeds[2][3], 0.0f);
    // A centroid is the mean of its voxels' coordinates. The sum is kept in float in voxel order,
    // because EXPECT_EQ needs the exact value.
    float sx = 0;
    for (int v = 1; v <= 10; ++v) sx += static_cast<float>(SynthVoxel(v).x);
    EXPECT_EQ(RoiCentroids[1][1], sx / 10);
    EXPECT_EQ(RoiCentroids[2][1], (SynthVoxel(11).x + SynthVoxel(12).x) / 2.0f);

    const std::string e = "Error in User-defined ROIs: ";
    struct Case {
        std::string file, want;
    } cases[] = {
        {UserCsv(2, [](int) { return ",1"; }, 6238), e + "wrong number of voxels"},
        {UserCsv(501, [](int) { return ",1"; }), e + "too many ROIs, max=500"},
        {UserCsv(3, [](int v) { return v < 100 ? ",1" : ",2"; }), "ROI# 3 has no voxels! Aborting."},
        {UserCsv(2, [](int v) { return v == 77 ? ",3" : ",1"; }), e + "ROI number 3 is above the number of ROIs (2) at line 80 of "},
        {UserCsv(2, [](int v) { return v == 78 ? "" : ",1"; }), e + "no ROI number (field 7) at line 81 of "},
        {UserCsv(2, [](int v) { return v == 79 ? ",1.5" : ",1"; }), e + "the ROI number is not an integer at line 82 of "},
        {UserCsv(0, [](int) { return ",0"; }), e + "the number of ROIs in "},
    };
    for (const Case& c : cases) {
        std::string got = MessageOf([&] { ReadUserRoiCsv(c.file); });
        // Only the start of each message is compared, because the messages go on to name the file.
        EXPECT_EQ(got.substr(0, c.want.size()), c.want);
        // A refused table leaves no ROIs and no voxel map.
        EXPECT_EQ(NumRois(), 0);
        EXPECT_EQ(RoiOfVoxel.Count, 0);
    }
    // The blank template has no ROIs, so it is refused until the user fills it.
    WriteBlankRoiCsv(dir.File("blank.csv"));
    std::vector<std::string> lines = ReadTextLines(dir.File("blank.csv"));
    // 3 lines before the voxels plus 6239 voxel lines, each of which ends in ROI 0.
    ASSERT_EQ(lines.size(), 6242u);
    EXPECT_EQ(lines[0], "6239 = number of voxels");
    EXPECT_EQ(lines[1], "0 = number of ROIs");
    EXPECT_EQ(lines[6241], SynthVoxelLine(6239) + ",0");
    EXPECT_NE(MessageOf([&] { ReadUserRoiCsv(dir.File("blank.csv")); }).find("the number of ROIs in"), std::string::npos);
}

TEST_F(RoiFiles, RoiActivityIsTheMeanOfEachRoi) {
    std::string table = UserCsv(2, [](int v) { return v <= 3 ? ",2" : v <= 7 ? ",1" : ",0"; });
    LoadRoiDefinitions(table);
    ASSERT_EQ(RoiMatrix.Rows, 2);
    EXPECT_EQ(RoiSeeds.Rows, 0);  // the job state is released again
    // Each RoiMatrix row gives weight 1/n to every one of its ROI's n voxels. ROI 1 has voxels 4
    // to 7, so each of them gets 0.25.
    EXPECT_EQ(RoiMatrix[1][4], 0.25f);
    // Two whole frames of 100s. Only voxels 1 to 7 are set: v in frame 1 and -2v in frame 2.
    std::vector<float> frames(2 * 6239 + 5, 100.0f);  // a partial frame at the end is ignored
    for (int v = 1; v <= 7; ++v) {
        frames[static_cast<size_t>(v - 1)] = static_cast<float>(v);
        frames[static_cast<size_t>(6239 + v - 1)] = static_cast<float>(-2 * v);
    }
    WriteFloatFile(dir.File("s.stmx"), frames);
    StmxToRoiText(IdleProgress(), dir.File("s.stmx"), dir.File("s-sTmxRoi.txt"));
    // ROI 1 = voxels 4..7 (mean 5.5), ROI 2 = voxels 1..3 (mean 2).
    EXPECT_EQ(ReadWholeFile(dir.File("s-sTmxRoi.txt")),
              "  5.500000E+0000  2.000000E+0000\r\n -1.100000E+0001 -4.000000E+0000\r\n");

    // Three floats are fewer than the 6239 of one image.
    WriteFloatFile(dir.File("tiny.stmx"), {1, 2, 3});
    EXPECT_NE(MessageOf([&] {
                  StmxToRoiText(IdleProgress(), dir.File("tiny.stmx"), dir.File("t.txt"));
              }).find("holds no whole source image"),
              std::string::npos);
    // Index 3 is voxel 4 of frame 1, which belongs to ROI 1. The NaN makes frame 1 fail, and no
    // text file is left behind.
    frames[3] = std::nanf("");
    WriteFloatFile(dir.File("nan.stmx"), frames);
    EXPECT_NE(
        MessageOf([&] { StmxToRoiText(IdleProgress(), dir.File("nan.stmx"), dir.File("n.txt")); }).find("frame 1 of"),
        std::string::npos);
    EXPECT_FALSE(FileExists(dir.File("n.txt")));
    FreeRoiDefinitions();
    // Once the definitions are freed, a conversion is refused even for a valid source file.
    EXPECT_EQ(MessageOf([&] { StmxToRoiText(IdleProgress(), dir.File("s.stmx"), dir.File("x.txt")); }),
              "No ROI definitions loaded");
}

}  // namespace
