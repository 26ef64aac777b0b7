/*
 * Tests the electrode file readers. ReadElectrodesE turns a count line and the coordinate lines
 * into a matrix with one x, y, z row per electrode. ReadElectrodeLines keeps each line's text, its
 * line number and the text after the three numbers, from which ElectrodeName trims the name. Bad
 * files must throw an error naming the file and the reason, and leave the matrix untouched. The
 * template table and the generated system folder are checked as well.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ExtNumHelpers.h"
#include "TestFiles.h"
#include "uElectrodeFiles.h"

namespace {

TEST(ElectrodeFiles, ReadsCoordinatesAndKeepsTheRestOfTheLine) {
    TTempDir dir;
    const std::string name = dir.File("e.sxyz");
    // Numbers may carry signs and exponents and be separated by tabs, and text after the announced
    // count is never read.
    WriteTextFile(name,
                  "3 electrodes\r\n"
                  "  -12.5 60 -3.25E1 Fp1\r\n"
                  "1\t2.5e+1\t-7\tC3 left \r\n"
                  " 0 0 1\r\n"  // an empty name
                  "garbage that is never read\r\n");
    TMatrixE M;
    ReadElectrodesE(name, M);
    ASSERT_EQ(M.Rows, 3);
    ASSERT_EQ(M.Cols, 3);
    EXPECT_EQ(M[1][1], -12.5L);
    EXPECT_EQ(M[1][2], 60);
    // -3.25E1 reads as -32.5.
    EXPECT_EQ(M[1][3], -32.5L);
    EXPECT_EQ(M[2][2], 25);
    EXPECT_EQ(M[3][3], 1);

    const auto lines = ReadElectrodeLines(name);
    ASSERT_EQ(lines.size(), 3u);
    // Rest keeps the separator and any trailing space, which ElectrodeName trims, so "C3 left "
    // becomes "C3 left".
    EXPECT_EQ(lines[0].Rest, " Fp1");
    EXPECT_EQ(ElectrodeName(lines[0]), "Fp1");
    EXPECT_EQ(lines[1].Rest, "\tC3 left ");
    EXPECT_EQ(ElectrodeName(lines[1]), "C3 left");
    EXPECT_EQ(ElectrodeName(lines[2]), "");
    EXPECT_EQ(lines[0].Line, "  -12.5 60 -3.25E1 Fp1");
    EXPECT_EQ(lines[2].LineNumber, 4);
}

TEST(ElectrodeFiles, LineFeedsAloneReadLikeCrLf) {
    TTempDir dir;
    const std::string body = "2\n1 2 3 A\n4 5 6 B\n";
    std::string crlf;
    // The same text with each line feed turned into CR LF.
    for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteTextFile(dir.File("lf.sxyz"), body);
    WriteTextFile(dir.File("crlf.xyz"), crlf);
    TMatrixE a, b;
    ReadElectrodesE(dir.File("lf.sxyz"), a);
    ReadElectrodesE(dir.File("crlf.xyz"), b);
    EXPECT_TRUE(BitEqual(a, b));
    EXPECT_EQ(ReadElectrodeLines(dir.File("lf.sxyz"))[1].Rest, " B");
    EXPECT_EQ(ReadElectrodeLines(dir.File("crlf.xyz"))[1].Rest, " B");
    // Blank lines separate like any other white space.
    WriteTextFile(dir.File("blank.sxyz"), "\n2\n\n1 2 3 A\n  \n4 5 6 B");
    TMatrixE c;
    ReadElectrodesE(dir.File("blank.sxyz"), c);
    EXPECT_TRUE(BitEqual(a, c));
}

TEST(ElectrodeFiles, BadFilesAreRefusedNamingTheFile) {
    struct Case { const char* text; const char* why; };
    // The count must be a positive integer, so "2.0" and "three" fail. Exactly that many lines
    // must follow, each starting with three numbers; a comma decimal or an exponent out of range
    // fails that test.
    const Case cases[] = {
        {"", "no electrode count"},
        {"three\n1 2 3 A\n", "no electrode count"},
        {"2.0\n1 2 3 A\n4 5 6 B\n", "no electrode count"},
        {"0\n", "electrode count 0"},
        {"-2\n1 2 3 A\n", "electrode count -2"},
        {"3\n1 2 3 A\n4 5 6 B\n", "3 electrodes announced, 2 found"},
        {"2\n1 2 3 A\nFp1 4 5 6\n", "line 3 does not start with three numbers"},
        {"2\n1 2 3 A\n4 5\n", "line 3 does not start with three numbers"},
        {"1\n1 2 3,5 A\n", "line 2 does not start with three numbers"},
        {"1\n1 2 1e99999 A\n", "line 2 does not start with three numbers"},
    };
    TTempDir dir;
    const std::string name = dir.File("bad.sxyz");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteTextFile(name, c.text);
        TMatrixE M;
        // M is preset to 1 by 1 holding 7, to show that a refused file leaves it unchanged.
        AllocMatrixE(1, 1, M);
        M[1][1] = 7;
        try {
            ReadElectrodesE(name, M);
            FAIL() << "accepted";
        } catch (const StmxError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(name), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.why), std::string::npos) << msg;
        }
        EXPECT_EQ(M.Rows, 1);  // left as it was
        EXPECT_EQ(M[1][1], 7);
    }
    TMatrixE M;
    // A missing file throws as well.
    EXPECT_THROW(ReadElectrodesE(dir.File("none.sxyz"), M), StmxError);
}

TEST(ElectrodeFiles, TemplateTable) {
    ASSERT_EQ(std::size(ElectrodeTemplates), 3u);
    EXPECT_EQ(ElectrodeTemplates[2].Count, 316);
    EXPECT_STREQ(ElectrodeTemplates[0].MniFile, "QuibMNI-21-electrodes.sxyz");
    EXPECT_STREQ(ElectrodeTemplates[1].SphereFile, "KavremundSphere-71-electrodes.sxyz");
    // The 316-electrode template also serves as the lead-field electrode file.
    EXPECT_STREQ(LeadFieldElectrodesFile, ElectrodeTemplates[2].MniFile);
}

// The generated system folder: each template pair lists the same number of
// electrodes with the same names, the sphere twin on the unit sphere.
TEST(ElectrodeFiles, GeneratedTemplatesReadAsPairs) {
    const std::string sys = GeneratedSysDir();
    if (sys.empty()) GTEST_SKIP() << "no generated system folder";
    for (const TElectrodeTemplate& t : ElectrodeTemplates) {
        SCOPED_TRACE(t.MniFile);
        const auto mni = ReadElectrodeLines(sys + t.MniFile);
        const auto sphere = ReadElectrodeLines(sys + t.SphereFile);
        ASSERT_EQ(static_cast<int32_t>(mni.size()), t.Count);
        ASSERT_EQ(sphere.size(), mni.size());
        for (size_t i = 0; i < mni.size(); ++i) {
            EXPECT_EQ(ElectrodeName(mni[i]), ElectrodeName(sphere[i]));
            // Each sphere position must lie at radius 1 within 1e-5.
            const LD r = std::sqrt(sphere[i].X * sphere[i].X + sphere[i].Y * sphere[i].Y + sphere[i].Z * sphere[i].Z);
            EXPECT_NEAR(static_cast<double>(r), 1.0, 1e-5);
        }
    }
    TMatrixE land;
    // The landmarks file must read as five rows.
    ReadElectrodesE(sys + SysLandmarksFile, land);
    EXPECT_EQ(land.Rows, 5);
}

}  // namespace
