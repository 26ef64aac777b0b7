// Electrode registration: landmark checks, the affine fit, the scalp
// projection and the output layouts, on a small synthetic system folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FileNames.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "TextNum.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uRegisterElectrodes.h"

namespace {

// A plain point kept in long double, so values written by Num match the ones the tests compute
// with.
struct P3 { long double x, y, z; };

// The system landmarks in the order the checks demand (NZ, IZ, RPA, LPA, CZ); the five points do
// not lie on one plane, so the affine fit on them can be inverted.
const P3 SysLandmarks[5] = {
    {0, 84, -40}, {0, -116, -30}, {80, -20, -45}, {-80, -20, -45}, {0, -10, 100}};
const char* const LandmarkLabels[5] = {"NZ", "IZ", "RPA", "LPA", "CZ"};

// Numbers written with every digit of a long double, so that files hold
// exactly the points the tests compute with.
std::string Num(long double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.21Lg", x);
    return buf;
}

std::string LandmarkText(const P3 (&p)[5], const std::vector<std::string>& names, const std::string& count = "5") {
    std::string s = count + "\r\n";
    for (int k = 0; k < 5; ++k)
        s += Num(p[k].x) + Num(p[k].y) + Num(p[k].z) + " " + names[static_cast<size_t>(k)] + "\r\n";
    return s;
}

std::vector<std::string> StdNames() { return {"NZ", "IZ", "RPA", "LPA", "CZ"}; }

// Roughly uniform directions (a Fibonacci sphere).
std::vector<P3> Directions(int n) {
    std::vector<P3> d;
    // The golden angle, pi (3 - sqrt 5), about 2.39996 radians, turned between successive points.
    const long double golden = 3.14159265358979323846L * (3.0L - std::sqrt(5.0L));
    for (int i = 0; i < n; ++i) {
        // z takes n evenly spaced midpoints of (-1, 1): for n = 60 it runs from 59/60 down to
        // -59/60, so no point sits on a pole and r stays above 0.
        const long double z = 1.0L - 2.0L * (i + 0.5L) / n;
        const long double r = std::sqrt(1.0L - z * z);
        d.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    return d;
}

// Labels are the prefix and a 1-based index, such as T1 to T60 for the template.
std::string ElectrodeText(const std::vector<P3>& p, const std::string& prefix = "E") {
    std::string s = std::to_string(p.size()) + "\r\n";
    for (size_t i = 0; i < p.size(); ++i)
        s += Num(p[i].x) + Num(p[i].y) + Num(p[i].z) + " " + prefix + std::to_string(i + 1) + "\r\n";
    return s;
}

// A system folder with the landmarks above and a template scalp: an
// ellipsoid (semi-axes 70, 85, 75 about (0, -15, 10)) sampled at 60 directions.
class RegistrationTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so sys exists before sysDirScope takes its path;
    // declaring sysDirScope above sys would read the path of an unbuilt folder.
    TTempDir sys, work;
    TSysDirScope sysDirScope{sys.Path()};
    std::vector<P3> tmpl;

    void SetUp() override {
        WriteTextFile(sys.File(SysLandmarksFile), LandmarkText(SysLandmarks, StdNames()));
        // Each direction is scaled by the semi-axes 70, 85, 75 and shifted by (0, -15, 10); tmpl
        // keeps the file's order, so tmpl[n - 1] is electrode n.
        for (const P3& d : Directions(60)) tmpl.push_back({70 * d.x, -15 + 85 * d.y, 10 + 75 * d.z});
        WriteTextFile(sys.File(LeadFieldElectrodesFile), ElectrodeText(tmpl, "T"));
    }

    // The mean of the template points, computed rather than taken as (0, -15, 10), since the
    // sampled points need not average to the ellipsoid centre.
    P3 TemplateCentroid() const {
        P3 c{0, 0, 0};
        for (const P3& p : tmpl) { c.x += p.x; c.y += p.y; c.z += p.z; }
        const long double n = static_cast<long double>(tmpl.size());
        return {c.x / n, c.y / n, c.z / n};
    }
};

// Returns the message of an StmxError thrown by f, or an empty string when f returns normally; any
// other exception passes through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StmxError& e) {
        return e.what();
    }
    return "";
}

// Numbers of an electrode file, rows of x, y, z.
std::vector<P3> ReadPoints(const std::string& file) {
    TMatrixE M;
    ReadElectrodesE(file, M);
    std::vector<P3> p;
    // TMatrixE is indexed from 1 for rows and columns, and Rows gives the number of electrodes
    // read.
    for (int i = 1; i <= M.Rows; ++i) p.push_back({M[i][1], M[i][2], M[i][3]});
    return p;
}

}  // namespace

TEST_F(RegistrationTest, AffineFitRecoversKnownMaps) {
    // User coordinates q = A r + t for the system landmarks r; the fit must
    // give B = A^-1 and a = -A^-1 t.
    struct Case { const char* what; long double A[3][3]; P3 t; };
    // Each case maps the system landmarks r into user coordinates q = A r + t.
    const Case cases[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}},
        {"scaled by 2, shifted", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {10, -20, 5}},
        {"rotated, sheared, shifted", {{0.9, -0.3, 0.1}, {0.25, 1.1, 0}, {-0.05, 0.2, 0.8}}, {-3.5, 12, 40}},
    };
    for (const Case& c : cases) {
        P3 q[5];
        for (int k = 0; k < 5; ++k) {
            const long double r[3] = {SysLandmarks[k].x, SysLandmarks[k].y, SysLandmarks[k].z};
            long double v[3];
            // v = A r, with A stored 0-based; the shift is added on the next line.
            for (int i = 0; i < 3; ++i) v[i] = c.A[i][0] * r[0] + c.A[i][1] * r[1] + c.A[i][2] * r[2];
            q[k] = {v[0] + c.t.x, v[1] + c.t.y, v[2] + c.t.z};
        }
        const std::string lm = work.File("lm.sxyz");
        WriteTextFile(lm, LandmarkText(q, StdNames()));
        TVectorE a;
        TMatrixE B;
        FitLandmarkAffine(lm, a, B);
        // B A = I and a = -B t.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                long double s = 0;
                // s is entry (i, j) of B A, mixing B's 1-based indices with the 0-based case
                // matrix.
                for (int k = 1; k <= 3; ++k) s += B[i][k] * c.A[k - 1][j - 1];
                EXPECT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-6) << c.what << " (BA)" << i << j;
            }
        const long double t[3] = {c.t.x, c.t.y, c.t.z};
        for (int i = 1; i <= 3; ++i) {
            // a is compared with -B t built from the fitted B, whose inverse property the loop
            // above has checked.
            const long double want = -(B[i][1] * t[0] + B[i][2] * t[1] + B[i][3] * t[2]);
            EXPECT_NEAR(static_cast<double>(a[i]), static_cast<double>(want), 1e-5) << c.what << " a" << i;
        }
    }
}

TEST_F(RegistrationTest, LandmarkChecks) {
    const std::string lm = work.File("lm.sxyz");
    // Five points on one plane leave the landmark matrix singular; the tilted plane shows the
    // check does not depend on a zero z column.
    P3 coplanar[5];  // every landmark on the tilted plane z = 0.3 x + 0.7 y + 1.1
    for (int k = 0; k < 5; ++k) {
        const long double x = SysLandmarks[k].x, y = SysLandmarks[k].y;
        coplanar[k] = {x, y, 0.3L * x + 0.7L * y + 1.1L};
    }
    P3 flat[5];  // all on z = 0 exactly
    for (int k = 0; k < 5; ++k) flat[k] = {SysLandmarks[k].x, SysLandmarks[k].y, 0};

    struct Case { const char* what; std::string text; std::string want; };
    // Names in any case, padded with blanks or tabs, with LF or CR LF line ends, all pass the
    // checks.
    const std::string lower = "5\n"
                              " 0 84 -40   nz\n"
                              "0 -116 -30\tIz \n"
                              "80 -20 -45 rpa\r\n"
                              "-80 -20 -45  LpA\n"
                              "0 -10 100 \t cz \t\n";
    const Case cases[] = {
        {"lower case, blanks and tabs accepted", lower, ""},
        {"count after a word on line 1 is fine", LandmarkText(SysLandmarks, StdNames(), "5 landmarks"), ""},
        {"count 4", LandmarkText(SysLandmarks, StdNames(), "4"), "First line in Landmarks file must be 5. Aborting."},
        {"empty file", "", "First line in Landmarks file must be 5. Aborting."},
        {"IZ first", LandmarkText(SysLandmarks, {"IZ", "NZ", "RPA", "LPA", "CZ"}),
         "First Landmark must be Nz (nasion). Aborting."},
        {"second wrong", LandmarkText(SysLandmarks, {"NZ", "CZ", "RPA", "LPA", "IZ"}),
         "Second Landmark must be Iz (inion). Aborting."},
        {"ears swapped", LandmarkText(SysLandmarks, {"NZ", "IZ", "LPA", "RPA", "CZ"}),
         "Third Landmark must be RPA (right pre-auricular). Aborting."},
        {"fourth wrong", LandmarkText(SysLandmarks, {"NZ", "IZ", "RPA", "LPAX", "CZ"}),
         "Fourth Landmark must be LPA (left pre-auricular). Aborting."},
        {"fifth missing name", LandmarkText(SysLandmarks, {"NZ", "IZ", "RPA", "LPA", ""}),
         "Fifth Landmark must be Cz (vertex). Aborting."},
        {"coplanar on z = 0", LandmarkText(flat, StdNames()), "Can't invert [YourLandMarks]^2 matrix. Aborting."},
        {"coplanar on a tilted plane", LandmarkText(coplanar, StdNames()),
         "Can't invert [YourLandMarks]^2 matrix. Aborting."},
        {"a coordinate missing", "5\n0 84 NZ\n0 -116 -30 IZ\n80 -20 -45 RPA\n-80 -20 -45 LPA\n0 -10 100 CZ\n",
         "Can't read electrodes from " + lm + ": line 2 does not start with three numbers"},
    };
    // The same file is rewritten for each case; an empty want means the fit succeeded.
    for (const Case& c : cases) {
        WriteTextFile(lm, c.text);
        TVectorE a;
        TMatrixE B;
        EXPECT_EQ(ErrorOf([&] { FitLandmarkAffine(lm, a, B); }), c.want) << c.what;
    }
}

// ReadLandmarkPair checks both the user's landmark file and the system one, the system one with
// its own messages.
TEST_F(RegistrationTest, SystemLandmarkChecks) {
    const std::string lm = work.File("lm.sxyz");
    WriteTextFile(lm, LandmarkText(SysLandmarks, StdNames()));
    const std::string sysFile = sys.File(SysLandmarksFile);
    // The system file is rewritten in this fixture's own folder: a swapped pair, a wrong name, a
    // duplicated RPA and a name split by a blank ("C Z") each fail at their position.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"IZ", "NZ", "RPA", "LPA", "CZ"}, "First system Landmark must be Nz (nasion). Aborting."},
        {{"NZ", "X", "RPA", "LPA", "CZ"}, "Second system Landmark must be Iz (inion). Aborting."},
        {{"NZ", "IZ", "R", "LPA", "CZ"}, "Third system Landmark must be RPA (right pre-auricular). Aborting."},
        {{"NZ", "IZ", "RPA", "RPA", "CZ"}, "Fourth system Landmark must be LPA (left pre-auricular). Aborting."},
        {{"NZ", "IZ", "RPA", "LPA", "C Z"}, "Fifth system Landmark must be Cz (vertex). Aborting."},
    };
    for (const auto& [names, want] : cases) {
        WriteTextFile(sysFile, LandmarkText(SysLandmarks, names));
        TMatrixE Q, R;
        EXPECT_EQ(ErrorOf([&] { ReadLandmarkPair(lm, Q, R); }), want);
    }
    // A count of 6 in the system file is refused with the same message as a bad user count.
    WriteTextFile(sysFile, LandmarkText(SysLandmarks, StdNames(), "6"));
    TMatrixE Q, R;
    EXPECT_EQ(ErrorOf([&] { ReadLandmarkPair(lm, Q, R); }), "First line in Landmarks file must be 5. Aborting.");
    // The user's file is checked first.
    WriteTextFile(lm, LandmarkText(SysLandmarks, StdNames(), "4"));
    EXPECT_EQ(ErrorOf([&] { ReadLandmarkPair(lm, Q, R); }), "First line in Landmarks file must be 5. Aborting.");
}

TEST_F(RegistrationTest, AffineFileLayout) {
    TVectorE a;
    TMatrixE B;
    AllocVectorE(3, a);
    AllocMatrixE(3, 3, B);
    a[1] = 12.5; a[2] = -0.25; a[3] = 0;
    // Diagonal 1 and off-diagonal -1.5 j: row 1 reads 1, -3, -4.5, and row 2 starts with -1.5.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) B[i][j] = (i == j) ? 1 : -1.5L * j;
    // Only the last extension is dropped, so the affine file is my.landmarks-AffineTransf.txt,
    // written beside the landmark file.
    const std::string lm = work.File("my.landmarks.sxyz");
    WriteAffineTransf(lm, a, B);
    // Each number takes 16 characters: a blank, a sign or blank, one digit, six decimals and a
    // signed four-digit exponent, so 12.5 reads "  1.250000E+0001"; every line ends in CR LF.
    const std::string want =
        "The affine transformation equation is r=a+Bq, where r is the position\r\n"
        "vector in the MNI coord system; q is the position vector in your system,\r\n"
        "\"a\" is a vector and \"B\" is a matrix. This was determined by making the\r\n"
        "least squares fit between your set of q-vectors and the MNI's set\r\n"
        "of r-vectors for Nz, Iz, RPA, LPA, Cz.\r\n"
        "Your file with landmarks: " + lm + "\r\n"
        "\r\n"
        "The \"a\" vector:\r\n"
        "  1.250000E+0001 -2.500000E-0001  0.000000E+0000\r\n"
        "\r\n"
        "The \"B\" matrix:\r\n"
        "  1.000000E+0000 -3.000000E+0000 -4.500000E+0000\r\n"
        " -1.500000E+0000  1.000000E+0000 -4.500000E+0000\r\n"
        " -1.500000E+0000 -3.000000E+0000  1.000000E+0000\r\n";
    EXPECT_EQ(ReadWholeFile(work.File("my.landmarks-AffineTransf.txt")), want);
}

// Only the numbers are replaced: the count line becomes the bare count, each label keeps its
// blanks and tabs after the third number, an empty label ends the line after the numbers, every
// line ends in CR LF, and nothing after the last electrode is copied.
TEST_F(RegistrationTest, ResultFilesKeepNameTextByteForByte) {
    // Odd spacing, tabs, an empty name, LF and CR LF line ends, a word after
    // the count and lines after the last electrode.
    const std::string input = "3 electrodes\n"
                              "  -12.5 60 -3.25E1  Fp1\r\n"
                              "1\t2 3\t\tO2 (left)  \n"
                              "4 5 6\n"
                              "this line is not read\n";
    const std::string in = work.File("cap");  // no extension: the suffix is appended
    WriteTextFile(in, input);
    TMatrixE E;
    AllocMatrixE(3, 3, E);
    // 10 i + j makes each value name its cell: row 2 holds 21, 22, 23.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) E[i][j] = 10 * i + j;
    std::string partial, final, goodness;
    WritePartialResult(in, E, partial);
    EXPECT_EQ(partial, work.File("cap-MNI-PartialResult.sxyz"));
    const std::string want = "3\r\n"
                             "  1.100000E+0001  1.200000E+0001  1.300000E+0001  Fp1\r\n"
                             "  2.100000E+0001  2.200000E+0001  2.300000E+0001\t\tO2 (left)  \r\n"
                             "  3.100000E+0001  3.200000E+0001  3.300000E+0001\r\n";
    EXPECT_EQ(ReadWholeFile(partial), want);

    // The final file takes the same layout as the partial one; the goodness file holds the mean,
    // the 1-based worst electrode and its error.
    WriteFinalRegistration(in, E, 2.5L, 7.25L, 2, final, goodness);
    EXPECT_EQ(final, work.File("cap-MNI-FinalRegistered.sxyz"));
    EXPECT_EQ(goodness, work.File("cap-GoodnessOfRegistrationInfo.txt"));
    EXPECT_EQ(ReadWholeFile(final), want);
    EXPECT_EQ(ReadWholeFile(goodness),
              "Mean error (mm) =  2.500000E+0000\r\n"
              "Worst electrode number = 2\r\n"
              "Worst electrode error (mm) =  7.250000E+0000\r\n");
}

TEST_F(RegistrationTest, ProjectionOntoTheTemplateScalp) {
    const P3 c = TemplateCentroid();
    // Electrodes exactly at template electrodes (error 0), and at 1.1 and 0.8
    // times a template electrode's distance from the centroid: each lands on
    // that template electrode and its error is the radial move.
    const int nodes[] = {1, 17, 33, 60, 45};
    const long double factors[] = {1.0L, 1.1L, 0.8L, 1.0L, 1.25L};
    TMatrixE E;
    AllocMatrixE(5, 3, E);
    std::vector<long double> moves;
    for (int i = 0; i < 5; ++i) {
        // nodes holds 1-based electrode numbers, and tmpl is 0-based.
        const P3 t = tmpl[static_cast<size_t>(nodes[i] - 1)];
        const long double f = factors[i];
        E[i + 1][1] = c.x + f * (t.x - c.x);
        E[i + 1][2] = c.y + f * (t.y - c.y);
        E[i + 1][3] = c.z + f * (t.z - c.z);
        const long double r = std::sqrt((t.x - c.x) * (t.x - c.x) + (t.y - c.y) * (t.y - c.y) + (t.z - c.z) * (t.z - c.z));
        moves.push_back(std::fabs(f - 1) * r);
    }
    long double mean = -1, worst = -1;
    int32_t worstEl = -1;
    // E is replaced in place by the projected positions; worstEl is a 1-based row.
    ProjectOntoTemplateScalp(E, mean, worst, worstEl);
    for (int i = 0; i < 5; ++i) {
        const P3 t = tmpl[static_cast<size_t>(nodes[i] - 1)];
        EXPECT_NEAR(static_cast<double>(E[i + 1][1]), static_cast<double>(t.x), 1e-9) << i;
        EXPECT_NEAR(static_cast<double>(E[i + 1][2]), static_cast<double>(t.y), 1e-9) << i;
        EXPECT_NEAR(static_cast<double>(E[i + 1][3]), static_cast<double>(t.z), 1e-9) << i;
    }
    long double sum = 0;
    for (long double m : moves) sum += m;
    // Two of the five moves are 0, so the mean is the sum of the other three divided by 5.
    EXPECT_NEAR(static_cast<double>(mean), static_cast<double>(sum / 5), 1e-9);
    EXPECT_NEAR(static_cast<double>(worst), static_cast<double>(moves[4]), 1e-9);
    EXPECT_EQ(worstEl, 5);
}

TEST_F(RegistrationTest, ElectrodesOnASphericalScalpHaveNoError) {
    // A spherical template scalp (radius 90): any electrode at radius 90 from
    // the centroid stays where it is.
    // Antipodal pairs, so that the centroid is the centre.
    std::vector<P3> sphere;
    // Each direction and its opposite, about (1, -2, 3): the sum of the 40 points cancels
    // pairwise, so the centroid is (1, -2, 3) up to rounding.
    for (const P3& d : Directions(20)) {
        sphere.push_back({90 * d.x + 1, 90 * d.y - 2, 90 * d.z + 3});
        sphere.push_back({-90 * d.x + 1, -90 * d.y - 2, -90 * d.z + 3});
    }
    // Overwrites the fixture's template with the sphere before any projection reads it.
    WriteTextFile(sys.File(LeadFieldElectrodesFile), ElectrodeText(sphere, "S"));
    P3 c{0, 0, 0};
    for (const P3& p : sphere) { c.x += p.x / 40; c.y += p.y / 40; c.z += p.z / 40; }
    // All four are unit vectors, for example 0.48^2 + 0.6^2 + 0.64^2 = 0.2304 + 0.36 + 0.4096 = 1,
    // so each electrode starts at radius 90.
    const std::vector<P3> dirs = {{1, 0, 0}, {0, 0, 1}, {0, 0.6, -0.8}, {-0.48, 0.6, 0.64}};
    TMatrixE E;
    AllocMatrixE(4, 3, E);
    for (int i = 0; i < 4; ++i) {
        E[i + 1][1] = c.x + 90 * dirs[static_cast<size_t>(i)].x;
        E[i + 1][2] = c.y + 90 * dirs[static_cast<size_t>(i)].y;
        E[i + 1][3] = c.z + 90 * dirs[static_cast<size_t>(i)].z;
    }
    long double mean, worst;
    int32_t worstEl;
    ProjectOntoTemplateScalp(E, mean, worst, worstEl);
    EXPECT_LT(static_cast<double>(mean), 1e-9);
    EXPECT_LT(static_cast<double>(worst), 1e-9);
    // Only z is compared for each electrode; the mean and worst errors above already bound the
    // whole move.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<double>(E[i + 1][3]), static_cast<double>(c.z + 90 * dirs[static_cast<size_t>(i)].z), 1e-9);
}

TEST_F(RegistrationTest, FullRouteWritesFourFiles) {
    // User coordinates: the system frame scaled by 1/1000 (metres) and
    // shifted; electrodes 5 % outside template electrodes 3, 8 and 21.
    const long double s = 0.001L;
    // The landmarks go through the same map q = s r + t as the electrodes, so the fit can recover
    // it up to rounding.
    const P3 t{0.02L, -0.1L, 0.5L};
    P3 q[5];
    for (int k = 0; k < 5; ++k)
        q[k] = {s * SysLandmarks[k].x + t.x, s * SysLandmarks[k].y + t.y, s * SysLandmarks[k].z + t.z};
    const std::string lm = work.File("subject.lm.sxyz");
    WriteTextFile(lm, LandmarkText(q, StdNames()));
    const P3 c = TemplateCentroid();
    std::vector<P3> mni, user;
    for (int n : {3, 8, 21}) {
        const P3 p = tmpl[static_cast<size_t>(n - 1)];
        // Placed 5 % further out than node n along its ray from the centroid.
        const P3 m{c.x + 1.05L * (p.x - c.x), c.y + 1.05L * (p.y - c.y), c.z + 1.05L * (p.z - c.z)};
        mni.push_back(m);
        user.push_back({s * m.x + t.x, s * m.y + t.y, s * m.z + t.z});
    }
    const std::string el = work.File("subject.sxyz");
    WriteTextFile(el, ElectrodeText(user, "Ch"));

    std::string finalFile, goodness, partial;
    long double mean, worst;
    int32_t worstEl;
    // Output names come from each input's stem: subject-... from subject.sxyz, and
    // subject.lm-AffineTransf.txt from subject.lm.sxyz.
    RegisterRealElectrodes(lm, el, finalFile, goodness, partial, mean, worst, worstEl);
    EXPECT_EQ(partial, work.File("subject-MNI-PartialResult.sxyz"));
    EXPECT_EQ(finalFile, work.File("subject-MNI-FinalRegistered.sxyz"));
    EXPECT_EQ(goodness, work.File("subject-GoodnessOfRegistrationInfo.txt"));
    EXPECT_TRUE(FileExists(work.File("subject.lm-AffineTransf.txt")));

    // The partial result is the electrodes in MNI space (7 digits written).
    const std::vector<P3> part = ReadPoints(partial);
    // The tolerance is 1e-4 because seven significant digits, as in 8.404321E+0001, leave a
    // resolution of 1e-5 for values from 10 to 100.
    ASSERT_EQ(part.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(static_cast<double>(part[i].x), static_cast<double>(mni[i].x), 1e-4);
        EXPECT_NEAR(static_cast<double>(part[i].y), static_cast<double>(mni[i].y), 1e-4);
        EXPECT_NEAR(static_cast<double>(part[i].z), static_cast<double>(mni[i].z), 1e-4);
    }
    // The final result sits on the template electrodes.
    const std::vector<P3> fin = ReadPoints(finalFile);
    const int nodes[] = {3, 8, 21};
    for (size_t i = 0; i < 3; ++i) {
        const P3 p = tmpl[static_cast<size_t>(nodes[i] - 1)];
        EXPECT_NEAR(static_cast<double>(fin[i].x), static_cast<double>(p.x), 1e-4);
        EXPECT_NEAR(static_cast<double>(fin[i].y), static_cast<double>(p.y), 1e-4);
        EXPECT_NEAR(static_cast<double>(fin[i].z), static_cast<double>(p.z), 1e-4);
    }
    // Each electrode was 5 % off its node, so the projection moves it and the worst error is above
    // 0.
    EXPECT_GT(static_cast<double>(worst), 0.0);
    EXPECT_GE(worst, mean);
    EXPECT_GE(worstEl, 1);
    const std::string text = ReadWholeFile(finalFile);
    // The labels Ch1 to Ch3 stay after the numbers, with their leading blank.
    EXPECT_NE(text.find(" Ch1\r\n"), std::string::npos);
    EXPECT_NE(text.find(" Ch3\r\n"), std::string::npos);
}

// RegisterOldXyzElectrodes takes the positions as already in the template frame: no landmarks and
// no affine step, only the projection.
TEST_F(RegistrationTest, OldRouteProjectsOnly) {
    const P3 c = TemplateCentroid();
    const P3 p = tmpl[9];
    const std::string xyz = work.File("old.xyz");
    // One electrode at 0.9 of node 10's distance from the centroid, since tmpl[9] is node 10.
    WriteTextFile(xyz, ElectrodeText({{c.x + 0.9L * (p.x - c.x), c.y + 0.9L * (p.y - c.y), c.z + 0.9L * (p.z - c.z)}}));
    std::string finalFile, goodness;
    long double mean, worst;
    int32_t worstEl;
    RegisterOldXyzElectrodes(xyz, finalFile, goodness, mean, worst, worstEl);
    EXPECT_EQ(finalFile, work.File("old-MNI-FinalRegistered.sxyz"));
    EXPECT_EQ(goodness, work.File("old-GoodnessOfRegistrationInfo.txt"));
    EXPECT_EQ(worstEl, 1);
    // With one electrode, the mean error equals the worst one.
    EXPECT_NEAR(static_cast<double>(mean), static_cast<double>(worst), 1e-12);
    EXPECT_FALSE(FileExists(work.File("old-MNI-PartialResult.sxyz")));
    EXPECT_FALSE(FileExists(work.File("old-AffineTransf.txt")));
    const std::vector<P3> fin = ReadPoints(finalFile);
    ASSERT_EQ(fin.size(), 1u);
    EXPECT_NEAR(static_cast<double>(fin[0].x), static_cast<double>(p.x), 1e-4);
}

TEST_F(RegistrationTest, RefusedJobsLeaveNoResults) {
    const std::string lm = work.File("lm.sxyz");
    const std::string el = work.File("el.sxyz");
    std::string f, g, pr;
    long double mean, worst;
    int32_t worstEl;

    // No electrodes at all.
    WriteTextFile(lm, LandmarkText(SysLandmarks, StdNames()));
    // A count of 0 is refused by both routes with a message that starts "Can't read electrodes";
    // rfind(..., 0) == 0 tests that prefix.
    WriteTextFile(el, "0\n");
    EXPECT_EQ(ErrorOf([&] { RegisterRealElectrodes(lm, el, f, g, pr, mean, worst, worstEl); }).rfind("Can't read electrodes", 0), 0u);
    EXPECT_EQ(ErrorOf([&] { RegisterOldXyzElectrodes(el, f, g, mean, worst, worstEl); }).rfind("Can't read electrodes", 0), 0u);
    EXPECT_FALSE(FileExists(work.File("el-MNI-PartialResult.sxyz")));
    EXPECT_FALSE(FileExists(work.File("el-MNI-FinalRegistered.sxyz")));
    EXPECT_FALSE(FileExists(work.File("el-GoodnessOfRegistrationInfo.txt")));

    // A bad landmark file stops the job before anything is written.
    TTempDir other;
    const std::string lm2 = other.File("lm.sxyz"), el2 = other.File("el.sxyz");
    // VERTEX fails the fifth name check; a separate folder keeps this job's outputs apart from
    // those of the first part.
    WriteTextFile(lm2, LandmarkText(SysLandmarks, {"NZ", "IZ", "RPA", "LPA", "VERTEX"}));
    WriteTextFile(el2, ElectrodeText({{1, 2, 3}}));
    EXPECT_EQ(ErrorOf([&] { RegisterRealElectrodes(lm2, el2, f, g, pr, mean, worst, worstEl); }),
              "Fifth Landmark must be Cz (vertex). Aborting.");
    EXPECT_FALSE(FileExists(other.File("lm-AffineTransf.txt")));
    EXPECT_FALSE(FileExists(other.File("el-MNI-PartialResult.sxyz")));

    // An output that would replace the other input is refused up front.
    const std::string lm3 = work.File("x.sxyz"), el3 = work.File("x-AffineTransf.txt");
    // With x.sxyz as the landmark file, the affine output would be x-AffineTransf.txt, which is
    // the electrode file; the job must fail and leave that input unchanged.
    WriteTextFile(lm3, LandmarkText(SysLandmarks, StdNames()));
    WriteTextFile(el3, ElectrodeText({{1, 2, 3}}));
    const std::string before = ReadWholeFile(el3);
    EXPECT_NE(ErrorOf([&] { RegisterRealElectrodes(lm3, el3, f, g, pr, mean, worst, worstEl); }), "");
    EXPECT_EQ(ReadWholeFile(el3), before);
}
