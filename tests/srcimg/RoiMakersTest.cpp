// The five ROI makers and their common outputs.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "ErrorText.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "BinaryInput.h"
#include "SmallMounts.h"
#include "StmxErrors.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "uInitDir01.h"
#include "uRoiMakers.h"

namespace {

// Voxel number of lattice point (x, y, z) of the synthetic table.
int VoxelAt(int x, int y, int z) {
    // Scans voxel numbers 1 to 6239 in order and returns the first whose lattice point matches
    // exactly. It returns 0 when no voxel lies at (x, y, z), since voxel numbers start at 1.
    for (int v = 1; v <= 6239; ++v) {
        TSynthVoxel s = SynthVoxel(v);
        if (s.x == x && s.y == y && s.z == z) return v;
    }
    return 0;
}

// ROI number of every voxel, from field 7 of a "-ROI.csv".
std::vector<int> CsvRois(const std::string& file) {
    std::vector<std::string> lines = ReadTextLines(file);
    std::vector<int> rois;
    for (size_t i = 3; i < lines.size(); ++i) rois.push_back(std::stoi(CsvField(7, lines[i])));
    return rois;
}

// SetUp installs the synthetic system folder before each test, and every output goes to the
// temporary folder. Seeds rewrites the same seeds.txt on each call, so a later call replaces the
// earlier seeds.
class RoiMakers : public ::testing::Test {
protected:
    TSynthSysDir sys;
    TTempDir dir;
    void SetUp() override { sys.Install(); }
    std::string Seeds(const std::string& text) {
        WriteTextFile(dir.File("seeds.txt"), text);
        return dir.File("seeds.txt");
    }
    // Makers are given the base "out.", yet their files appear as "out-ROI.csv", "out.ROIspinv"
    // and so on. Out therefore builds names from "out" without the dot.
    std::string Base() const { return dir.File("out."); }
    std::string Out(const std::string& suffix) const { return dir.File("out" + suffix); }
    // The ROI mask image as frames of 6239 values.
    std::vector<float> Mask() const { return ReadFloatFile(Out("-ROI.stmx")); }
};

TEST_F(RoiMakers, SingleVoxelSeeds) {
    // These are the voxels nearest the two seeds below. Seed (11,-21,21) is nearest (10,-20,20),
    // and seed (-80,-110,-20) is nearest (-70,-100,-5). The first line of the seeds text is the
    // seed count; a name may follow the coordinates.
    int a = VoxelAt(10, -20, 20), b = VoxelAt(-70, -100, -5);
    MakeRoisSingleVoxel(IdleProgress(), Seeds("2\n11 -21 21 near a\n-80 -110 -20\n"), "", Base());
    EXPECT_TRUE(FileExists(Out("-ROIcentroids.txt")));
    // With no matrix file given (""), no ".ROIspinv" is made.
    EXPECT_FALSE(FileExists(Out(".ROIspinv")));
    std::vector<int> rois = CsvRois(Out("-ROI.csv"));
    ASSERT_EQ(rois.size(), 6239u);
    EXPECT_EQ(rois[static_cast<size_t>(a - 1)], 1);
    EXPECT_EQ(rois[static_cast<size_t>(b - 1)], 2);
    // 6239 voxels minus the two seed voxels leaves 6237 that belong to no ROI.
    EXPECT_EQ(std::count(rois.begin(), rois.end(), 0), 6237);
    std::vector<std::string> csv = ReadTextLines(Out("-ROI.csv"));
    // 6242 is 3 heading lines plus one line per voxel.
    ASSERT_EQ(csv.size(), 6242u);
    EXPECT_EQ(csv[0], "6239 = number of voxels");
    EXPECT_EQ(csv[1], "2 = number of ROIs");
    EXPECT_EQ(csv[2], "X-MNI,Y-MNI,Z-MNI,Lobe,Structure,Brodmann area,ROI-number [1...2] (if zero then not included in any ROI)");
    // Voxel a sits on line a+2, after the three heading lines.
    EXPECT_EQ(csv[static_cast<size_t>(a + 2)], SynthVoxelLine(a) + ",1");
    // The file uses CRLF line ends: the 23 characters of the first line plus "\r\n" make 25.
    EXPECT_EQ(ReadWholeFile(Out("-ROI.csv")).substr(0, 25), "6239 = number of voxels\r\n");
    std::vector<std::string> c = ReadTextLines(Out("-ROIcentroids.txt"));
    EXPECT_EQ(c[0], "2");
    // A centroid is written as the coordinates of the voxel, not the seed, in a fixed width with a
    // four-digit exponent. The seed's name follows; the unnamed seed 2 gets its ROI number
    // instead.
    EXPECT_EQ(c[1], "  1.000000E+0001 -2.000000E+0001  2.000000E+0001 near a");
    EXPECT_EQ(c[2], " -7.000000E+0001 -1.000000E+0002 -5.000000E+0000 2");
    std::vector<float> mask = Mask();
    // With two ROIs the mask has three frames. Frame r marks ROI r, and the last frame marks one
    // voxel per ROI.
    ASSERT_EQ(mask.size(), 3u * 6239);
    EXPECT_EQ(mask[static_cast<size_t>(a - 1)], 1.0f);
    EXPECT_EQ(mask[static_cast<size_t>(6239 + b - 1)], 1.0f);
    EXPECT_EQ(std::count(mask.begin() + 2 * 6239, mask.end(), 1.0f), 2);
    // The job state is released after a successful run.
    EXPECT_EQ(RoiSeeds.Rows, 0);  // job state released

    // Two seeds whose nearest voxel is the same one.
    std::string msg = MessageOf(
        [&] { MakeRoisSingleVoxel(IdleProgress(), Seeds("3\n0 0 0\n10 -20 20\n10.4 -20 20\n"), "", dir.File("x.")); });
    // Seeds 2 and 3 (10,-20,20 and 10.4,-20,20) share nearest voxel a. The abort names that voxel
    // and both ROIs, writes no CSV, and still frees RoiOfVoxel.
    EXPECT_EQ(msg, "Aborting! Voxel# " + std::to_string(a) + " shared by two ROIs: 2 and 3");
    EXPECT_FALSE(FileExists(dir.File("x-ROI.csv")));
    EXPECT_EQ(RoiOfVoxel.Count, 0);
}

TEST_F(RoiMakers, NearestSeedSplitsAndTiesGoToTheFirstSeed) {
    // Seeds at x = -2.5 and x = 2.5 on the plane y = z = 0: the voxels at x = 0
    // are equidistant and go to seed 1.
    MakeRoisNearestSeed(IdleProgress(), Seeds("2\n-2.5 0 0 L\n2.5 0 0 R\n"), "", Base());
    std::vector<int> rois = CsvRois(Out("-ROI.csv"));
    for (int v = 1; v <= 6239; ++v) {
        TSynthVoxel s = SynthVoxel(v);
        // A voxel at x = 0 is 2.5 from both seeds, so the tie sends it to seed 1; that is why the
        // test uses <= 0.
        ASSERT_EQ(rois[static_cast<size_t>(v - 1)], s.x <= 0 ? 1 : 2) << v;
    }
    // Centroid of ROI 2: mean of its voxels, single-precision running sums.
    float sx = 0;
    int n = 0;
    for (int v = 1; v <= 6239; ++v)
        if (SynthVoxel(v).x > 0) sx += static_cast<float>(SynthVoxel(v).x), ++n;
    std::vector<std::string> c = ReadTextLines(Out("-ROIcentroids.txt"));
    // c[0] is the ROI count, so c[2] is ROI 2's line: x, y, z and the name.
    auto fields = SplitBlanks(c[2]);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_FLOAT_EQ(std::stof(std::string(fields[0])), sx / n);
    EXPECT_EQ(fields[3], "R");
    // The mask's last frame: one voxel per ROI (their centroids differ).
    std::vector<float> mask = Mask();
    EXPECT_EQ(std::count(mask.begin() + 2 * 6239, mask.end(), 1.0f), 2);
}

TEST_F(RoiMakers, RadiusKeepsNearVoxelsAndRefusesEmptyRois) {
    // The lattice step is 5 mm, so a radius of 5 keeps each seed's point and its six neighbours.
    // Seed (40,40,15) also gets 7 voxels.
    MakeRoisRadius(IdleProgress(), Seeds("2\n0 0 0\n40 40 15\n"), "", Base(), 5.0L);
    std::vector<int> rois = CsvRois(Out("-ROI.csv"));
    // Within 5 mm of (0,0,0): the point itself and its six lattice neighbours.
    EXPECT_EQ(std::count(rois.begin(), rois.end(), 1), 7);
    EXPECT_EQ(std::count(rois.begin(), rois.end(), 2), 7);
    EXPECT_EQ(rois[static_cast<size_t>(VoxelAt(0, 0, 5) - 1)], 1);
    // (5,5,0) is √50 ≈ 7.07 mm from the seed, outside the radius.
    EXPECT_EQ(rois[static_cast<size_t>(VoxelAt(5, 5, 0) - 1)], 0);

    // Seed 2 lies 2.5 mm from its nearest voxels: a radius of 2 leaves it empty.
    EXPECT_EQ(
        MessageOf([&] { MakeRoisRadius(IdleProgress(), Seeds("2\n0 0 0\n2.5 0 0\n"), "", dir.File("r."), 2.0L); }),
        "ROI# 2 has no voxels! Aborting.");
    // A radius of 0 is refused.
    EXPECT_EQ(MessageOf([&] { MakeRoisRadius(IdleProgress(), Seeds("1\n0 0 0\n"), "", dir.File("r."), 0.0L); }),
              "Incorrect radius");
    // A count of 501 is refused from the first line alone, before any seed line is read.
    EXPECT_EQ(MessageOf([&] { MakeRoisNearestSeed(IdleProgress(), Seeds("501\n"), "", dir.File("r.")); }),
              "Too many ROIs. MaxRois=500. Aborting.");
    // None of the refused runs left a centroid file.
    EXPECT_FALSE(FileExists(dir.File("r-ROIcentroids.txt")));
}

TEST_F(RoiMakers, SeedAssignmentsOnTheirOwn) {
    // The three assignments of the seed makers, called directly on seeds read
    // from a file: single voxel, all nearest, within a radius.
    ReadRoiSeeds(Seeds("2\n0 0 0\n40 40 15\n"));
    AssignSeedVoxels();
    EXPECT_EQ(RoiOfVoxel[VoxelAt(0, 0, 0)], 1);
    EXPECT_EQ(RoiOfVoxel[VoxelAt(40, 40, 15)], 2);
    // Row 2 is ROI 2's centroid, and column 1 its x coordinate.
    EXPECT_EQ(RoiCentroids[2][1], 40.0f);
    FreeRoiJobState();

    ReadRoiSeeds(Seeds("2\n0 0 0\n40 40 15\n"));
    AssignNearestSeed();
    int inNone = 0;
    // The nearest-seed assignment leaves no voxel outside an ROI.
    for (int v = 1; v <= 6239; ++v) inNone += RoiOfVoxel[v] == 0;
    EXPECT_EQ(inNone, 0);
    EXPECT_EQ(RoiOfVoxel[VoxelAt(5, 5, 0)], 1);
    FreeRoiJobState();

    ReadRoiSeeds(Seeds("2\n0 0 0\n40 40 15\n"));
    AssignWithinRadius(5.0L);  // a squared distance of exactly 25 is kept
    int inOne = 0;
    for (int v = 1; v <= 6239; ++v) inOne += RoiOfVoxel[v] == 1;
    EXPECT_EQ(inOne, 7);
    EXPECT_EQ(RoiOfVoxel[VoxelAt(5, 5, 0)], 0);
    FreeRoiJobState();

    // 0.4 mm apart, both seeds have (0,0,0) as their nearest voxel.
    ReadRoiSeeds(Seeds("2\n0 0 0\n0.4 0 0\n"));
    EXPECT_EQ(MessageOf([] { AssignSeedVoxels(); }),
              "Aborting! Voxel# " + std::to_string(VoxelAt(0, 0, 0)) + " shared by two ROIs: 1 and 2");
    FreeRoiJobState();
}

TEST_F(RoiMakers, BrodmannAreasPerHemisphere) {
    // Set 1: area 4 on the right (index 4); set 2: area 4 on the left (51).
    std::vector<TAreaSet> sets(2);
    // There is one TAreaSet per ROI. A left-hemisphere area is its number plus 47.
    sets[0].set(4);
    sets[1].set(4 + 47);
    MakeRoisFromBrodmannAreas(IdleProgress(), 2, sets, false, "", Base());
    std::vector<int> rois = CsvRois(Out("-ROI.csv"));
    int zeroRight = 0, left = 0;
    for (int v = 1; v <= 6239; ++v) {
        TSynthVoxel s = SynthVoxel(v);
        // x >= 0 counts as the right hemisphere.
        int want = s.area == 4 ? (s.x >= 0 ? 1 : 2) : 0;
        ASSERT_EQ(rois[static_cast<size_t>(v - 1)], want) << v;
        zeroRight += s.area == 4 && s.x == 0;
        left += s.area == 4 && s.x == -5;
    }
    EXPECT_GT(zeroRight, 0);  // x = 0 counts as the right hemisphere
    EXPECT_GT(left, 0);
    std::vector<std::string> c = ReadTextLines(Out("-ROIcentroids.txt"));
    EXPECT_EQ(c[1].substr(c[1].size() - 2), " 1");  // no names: ROI numbers

    // One voxel at each centroid.
    MakeRoisFromBrodmannAreas(IdleProgress(), 2, sets, true, "", dir.File("one."));
    std::vector<int> one = CsvRois(dir.File("one-ROI.csv"));
    EXPECT_EQ(std::count(one.begin(), one.end(), 1), 1);
    EXPECT_EQ(std::count(one.begin(), one.end(), 2), 1);

    // empty[1] holds no area, so ROI 2 gets no voxels.
    std::vector<TAreaSet> empty(2);
    empty[0].set(4);
    EXPECT_EQ(MessageOf([&] { MakeRoisFromBrodmannAreas(IdleProgress(), 2, empty, false, "", dir.File("e.")); }),
              "ROI# 2 has no voxels! Aborting.");
    EXPECT_EQ(MessageOf([&] { MakeRoisFromBrodmannAreas(IdleProgress(), 0, empty, false, "", dir.File("e.")); }),
              "Set number of ROIs to some value greater than zero");
}

TEST_F(RoiMakers, RoiMatrixRowsAreRoiMeansOfSourceRows) {
    const int ne = 3;
    // The matrix file layout is: rows (one per voxel), electrodes, then 3 rows per voxel of ne
    // values each. at() maps row r and electrode e to index 2+(r-1)·ne+(e-1); voxel v, component c
    // is row 3(v-1)+c.
    std::vector<float> file = {6239.0f, static_cast<float>(ne)};
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 3 * 6239 * ne; ++i) file.push_back(u(gen));
    WriteFloatFile(dir.File("t.spinv"), file);
    auto at = [&](int row, int e) { return file[static_cast<size_t>(2 + (row - 1) * ne + (e - 1))]; };

    // A user table: ROI 1 = voxels 1..5, ROI 2 = voxels 100..102.
    std::string s = "6239 = number of voxels\r\n2 = number of ROIs\r\nheader\r\n";
    for (int v = 1; v <= 6239; ++v)
        s += SynthVoxelLine(v) + (v <= 5 ? ",1" : v >= 100 && v <= 102 ? ",2" : ",0") + "\r\n";
    WriteTextFile(dir.File("user-ROI.csv"), s);
    MakeRoisFromUserCsv(IdleProgress(), dir.File("user-ROI.csv"), dir.File("t.spinv"), Base());
    std::vector<float> roi = ReadFloatFile(Out(".ROIspinv"));
    // The result is a two-value header (ROIs, electrodes) followed by 3 rows per ROI.
    ASSERT_EQ(roi.size(), 2u + 3 * 2 * ne);
    EXPECT_EQ(roi[0], 2.0f);
    EXPECT_EQ(roi[1], static_cast<float>(ne));
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            for (int e = 1; e <= ne; ++e) {
                const int first = r == 1 ? 1 : 100, count = r == 1 ? 5 : 3;
                // The weight is rounded to float before the long double sum. This matches the
                // output bit for bit, while the plain mean is only near it.
                const long double w = static_cast<float>(1.0L / count);
                long double sum = 0, mean = 0;
                for (int v = first; v < first + count; ++v) {
                    sum += w * at(3 * (v - 1) + c, e);
                    mean += at(3 * (v - 1) + c, e);
                }
                // ROI r, component c is row 3(r-1)+c of the ROI matrix.
                float got = roi[static_cast<size_t>(2 + (3 * (r - 1) + c - 1) * ne + (e - 1))];
                EXPECT_EQ(got, static_cast<float>(sum));
                EXPECT_NEAR(got, mean / count, 1e-6);
            }
    EXPECT_TRUE(FileExists(Out("-ROI.stmx")));

    // The matrix is required here, and must be a full-grid matrix.
    EXPECT_EQ(MessageOf([&] { MakeRoisFromUserCsv(IdleProgress(), dir.File("user-ROI.csv"), "", dir.File("n.")); }),
              "Can't read input file with sTOMIRA transformation matrix");
    // This header says 2 voxels and 1 electrode, followed by the 3·2·1 values.
    WriteFloatFile(dir.File("small.spinv"), {2.0f, 1.0f, 1, 2, 3, 4, 5, 6});
    EXPECT_NE(MessageOf([&] {
                  MakeRoisNearestSeed(IdleProgress(), Seeds("1\n0 0 0\n"), dir.File("small.spinv"), dir.File("n."));
              }).find("is for 2 voxels; 6239 are required"),
              std::string::npos);
    EXPECT_FALSE(FileExists(dir.File("n-ROI.csv")));
    // An output may not replace an input.
    EXPECT_NE(MessageOf([&] {
                  // The base "user." would name an output "user-ROI.csv", which is the input
                  // table.
                  MakeRoisFromUserCsv(IdleProgress(), dir.File("user-ROI.csv"), dir.File("t.spinv"), dir.File("user."));
              }).find("would replace the input"),
              std::string::npos);
    // Nor a file that may not be replaced (its last one here): refused before
    // anything is written.
    WriteTextFile(dir.File("p-ROI.stmx"), "kept");
    ::chmod(dir.File("p-ROI.stmx").c_str(), 0444);
    EXPECT_EQ(MessageOf([&] { MakeRoisNearestSeed(IdleProgress(), Seeds("1\n0 0 0\n"), "", dir.File("p.")); }),
              "Can't write " + dir.File("p-ROI.stmx") + ": it is write-protected");
    EXPECT_FALSE(FileExists(dir.File("p-ROIcentroids.txt")));
}

TEST_F(RoiMakers, AFullDiskLeavesNoneOfTheirFiles) {
    // A matrix of 3 electrodes; the four files of two ROIs, first written
    // on an ordinary folder for their sizes in pages.
    const int ne = 3;
    std::vector<float> matrix = {6239.0f, static_cast<float>(ne)};
    for (int i = 0; i < 3 * 6239 * ne; ++i) matrix.push_back(static_cast<float>(i % 7));
    WriteFloatFile(dir.File("t.spinv"), matrix);
    const std::string seeds = Seeds("2\n10 -20 20\n-70 -100 -5\n");
    MakeRoisNearestSeed(IdleProgress(), seeds, dir.File("t.spinv"), Base());
    // Sizes are rounded up to 4096-byte pages: for example, 5000 bytes gives (5000+4095)/4096 = 2.
    auto pages = [&](const std::string& suffix) { return (FileSizeOf(Out(suffix)) + 4095) / 4096; };
    // The two cases assume the centroids file is written first and the matrix last. One disk has
    // room for only the centroids file; the other has room for everything but the matrix.
    const int64_t first = pages("-ROIcentroids.txt"), allButMatrix = first + pages("-ROI.csv") + pages("-ROI.stmx");
    ASSERT_GT(pages(".ROIspinv"), 0);

    for (const auto& [what, freePages] :
         std::vector<std::pair<const char*, int64_t>>{{"after the first file", first}, {"before the matrix", allButMatrix}}) {
        SCOPED_TRACE(what);
        // An 8 MiB (8<<20 bytes) tmpfs is used; the test is skipped where it cannot be mounted.
        TSmallTmpfs disk(8 << 20);
        if (!disk.Ready()) GTEST_SKIP() << disk.Why();
        disk.LeaveFree(freePages * 4096);
        const std::string message =
            MessageOf([&] { MakeRoisNearestSeed(IdleProgress(), seeds, dir.File("t.spinv"), disk.File("rois.")); });
        // rfind at position 0 checks that the message starts with the prefix.
        EXPECT_EQ(message.rfind("Can't write " + disk.File("rois"), 0), 0u) << message;
        const std::string end = ": No space left on device\r\nThe files this job had written were removed.";
        ASSERT_GE(message.size(), end.size());
        EXPECT_EQ(message.substr(message.size() - end.size()), end);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(disk.Path())) left.push_back(e.path().filename());
        // Only the disk's "filler" file is left; every output of the failed job was removed.
        EXPECT_EQ(left, std::vector<std::string>{"filler"}) << "no file of the set stays";
    }
}

// The generated system folder, when it has been made: its voxel table loads
// and the makers run on it.
TEST(RoiMakersOnSystemData, GeneratedVoxelTable) {
    std::string sysDir = GeneratedSysDir();
    if (sysDir.empty()) GTEST_SKIP() << "no generated system folder yet";
    // The global SysDir is swapped, then restored both on the normal path and before any exception
    // is rethrown.
    std::string old = SysDir;
    SysDir = sysDir;
    TTempDir dir;
    try {
        LoadVoxelTable();
        EXPECT_EQ(VoxelXyz.Rows, 6239);
        WriteTextFile(dir.File("s.txt"), "2\n-40 -20 50 left\n40 -20 50 right\n");
        MakeRoisNearestSeed(IdleProgress(), dir.File("s.txt"), "", dir.File("s."));
        std::vector<std::string> lines = ReadTextLines(dir.File("s-ROI.csv"));
        EXPECT_EQ(lines.size(), 6242u);
        // Three frames of 6239 four-byte floats.
        EXPECT_EQ(FileSizeOf(dir.File("s-ROI.stmx")), 3 * 6239 * 4);
    } catch (...) {
        SysDir = old;
        throw;
    }
    SysDir = old;
}

}  // namespace
