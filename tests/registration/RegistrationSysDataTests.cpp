// Registration on the generated system folder: the 10-05 template
// electrodes, moved by a known affine map into a "user" coordinate system
// together with the system landmarks, must come back onto the template.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uRegisterElectrodes.h"

namespace {

// Writes a number with a leading blank and 21 significant digits, so concatenated fields stay
// apart and the moved positions keep nearly all the precision of a long double.
std::string Num(long double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.21Lg", x);
    return buf;
}

// An affine map out = A r + t, with the rows of A applied to the column (x, y, z).
struct TAffine {
    long double A[3][3];
    long double t[3];
    void Apply(long double x, long double y, long double z, long double out[3]) const {
        const long double r[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) out[i] = A[i][0] * r[0] + A[i][1] * r[1] + A[i][2] * r[2] + t[i];
    }
};

// Lines of an electrode file holding the moved positions and the old rests.
std::string MovedFile(const std::vector<TElectrodeLine>& lines, const TAffine& m) {
    std::string s = std::to_string(lines.size()) + "\r\n";
    for (const TElectrodeLine& l : lines) {
        long double q[3];
        m.Apply(l.X, l.Y, l.Z, q);
        // Rest is appended as read, with whatever blanks precede the label, so each line's label
        // text survives the move and can be compared with the final file.
        s += Num(q[0]) + Num(q[1]) + Num(q[2]) + l.Rest + "\r\n";
    }
    return s;
}

}  // namespace

TEST(RegistrationSysData, TemplateMovedByAnAffineMapIsRegisteredBack) {
    const std::string sysDir = GeneratedSysDir();
    if (sysDir.empty() || !FileExists(sysDir + SysLandmarksFile) || !FileExists(sysDir + LeadFieldElectrodesFile))
        GTEST_SKIP() << "generated system folder not available";
    TSysDirScope scope(sysDir);

    // Scale 1.08 and a small shear, rotated 25 degrees about z and 10 about
    // x, shifted by (5, -12, 30) mm; then into centimetres.
    const long double cz = std::cos(0.436332313L), sz = std::sin(0.436332313L);
    const long double cx = std::cos(0.174532925L), sx = std::sin(0.174532925L);
    // 0.436332313 and 0.174532925 are 25 and 10 degrees in radians; Rz and Rx turn positively
    // about z and x.
    const long double Rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const long double Rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const long double S[3][3] = {{1.08L, 0.05L, 0}, {0, 1.08L, 0}, {0.02L, 0, 1.08L}};
    long double RzRx[3][3] = {}, A[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) RzRx[i][j] += Rz[i][k] * Rx[k][j];
    // A = 0.1 Rz Rx S: the shear and scale act first, then the x rotation, then the z rotation,
    // and the factor 0.1 turns millimetres into centimetres.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) A[i][j] += 0.1L * RzRx[i][k] * S[k][j];
    TAffine move;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) move.A[i][j] = A[i][j];
    // The shift is added after A, so it is already in centimetres: (0.5, -1.2, 3.0) cm is the (5,
    // -12, 30) mm above.
    move.t[0] = 0.5L;
    move.t[1] = -1.2L;
    move.t[2] = 3.0L;

    const std::vector<TElectrodeLine> landmarks = ReadElectrodeLines(sysDir + SysLandmarksFile);
    const std::vector<TElectrodeLine> tmpl = ReadElectrodeLines(sysDir + LeadFieldElectrodesFile);
    // The generated folder must hold the five landmarks and 316 template electrodes; the loop
    // below relies on that count.
    ASSERT_EQ(landmarks.size(), 5u);
    ASSERT_EQ(tmpl.size(), 316u);

    TTempDir work;
    // The landmark and electrode files have different stems, so the outputs derived from each
    // name, such as the affine file from the landmark name, do not collide.
    const std::string lm = work.File("Subject-landmarks.sxyz");
    const std::string el = work.File("Subject.sxyz");
    WriteTextFile(lm, MovedFile(landmarks, move));
    WriteTextFile(el, MovedFile(tmpl, move));

    std::string finalFile, goodness, partial;
    long double mean = -1, worst = -1;
    int32_t worstEl = -1;
    RegisterRealElectrodes(lm, el, finalFile, goodness, partial, mean, worst, worstEl);

    // The partial result holds the electrodes after the affine step only, and the final one holds
    // them after the projection onto the template scalp.
    const std::vector<TElectrodeLine> part = ReadElectrodeLines(partial);
    const std::vector<TElectrodeLine> fin = ReadElectrodeLines(finalFile);
    ASSERT_EQ(part.size(), 316u);
    ASSERT_EQ(fin.size(), 316u);
    double worstPartial = 0, worstFinal = 0;
    for (size_t i = 0; i < 316; ++i) {
        const TElectrodeLine& t = tmpl[i];
        // Distances are in the template's millimetres; the three-argument std::hypot needs C++17.
        worstPartial = std::max(worstPartial, static_cast<double>(std::hypot(part[i].X - t.X, part[i].Y - t.Y, part[i].Z - t.Z)));
        worstFinal = std::max(worstFinal, static_cast<double>(std::hypot(fin[i].X - t.X, fin[i].Y - t.Y, fin[i].Z - t.Z)));
        EXPECT_EQ(fin[i].Rest, t.Rest) << i;
    }
    // Both stages must bring every one of the 316 electrodes back within 1 mm of its template
    // position.
    EXPECT_LT(worstPartial, 1.0);
    EXPECT_LT(worstFinal, 1.0);
    EXPECT_LT(static_cast<double>(worst), 1.0);
    EXPECT_LE(mean, worst);
}
