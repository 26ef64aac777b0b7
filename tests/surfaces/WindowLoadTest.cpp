// What the 3D window and the scalp map do with system files that do not fit
// one another (no drawing: the windows are never shown).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ScalpShared.h"
#include "ScriptedUI.h"
#include "ShellWidgets.h"
#include "TestFiles.h"
#include "u2Dsurf.h"
#include "u3Dsurf.h"
#include "uScalpStuff.h"

namespace {

// The count line claims one face whenever faces is non-empty, so callers pass at most one face
// line; vertex i sits at (i, 2i, 1).
std::string Mesh(int vertices, const char* faces) {
    std::string t = "mesh\r\n" + std::to_string(vertices) + " " + std::to_string(faces[0] ? 1 : 0) + "\r\n";
    for (int i = 0; i < vertices; ++i) t += std::to_string(i) + " " + std::to_string(i * 2) + " 1\r\n";
    return t + faces;
}

// Each record links its vertex to the single voxel i + 1, so every voxel number is valid and only
// the record count can be wrong.
void WriteLinkRecords(const std::string& file, int records) {
    std::string bytes(size_t(records) * 16, '\0');
    for (int i = 0; i < records; ++i) {
        const int32_t r[4] = {1, i + 1, 0, 0};
        std::memcpy(&bytes[size_t(i) * 16], r, 16);
    }
    WriteTextFile(file, bytes);
}

struct MisfitSystem : ::testing::Test {
    TScriptedUI ui;
    TTempDir sys;
    std::unique_ptr<TSysDirScope> scope;
    // The files disagree on purpose: 3 curvature values against 4 skin vertices, 2 right sulcal
    // depths against 3 vertices, and 4 link records against 3 + 3 cortex vertices; the flat skin
    // and the left side fit. The scope points the system folder at the temporary one for the
    // test's life.
    void SetUp() override {
        scope = std::make_unique<TSysDirScope>(sys.Path());
        WriteTextFile(sys.File("ScalpCurv.txt"), "3\r\n0 0.5 -0.5\r\n");
        WriteTextFile(sys.File("NewSkinT.asc"), Mesh(4, "0 1 2\r\n"));
        WriteTextFile(sys.File("NewFlatSkinT.asc"), Mesh(3, "0 1 2\r\n"));
        WriteTextFile(sys.File("LeftColinSulcalDepth.asc"), "3\r\n1 2 3\r\n");
        WriteTextFile(sys.File("LeftColinNormal.asc"), Mesh(3, "2 1 0\r\n"));
        WriteTextFile(sys.File("RightColinSulcalDepth.asc"), "2\r\n1 2\r\n");
        WriteTextFile(sys.File("RightColinNormal.asc"), Mesh(3, "0 1 2\r\n"));
        WriteLinkRecords(sys.File("InterpolTmx2ColinCortex.bin"), 4);
        WriteTextFile(sys.File("QuibMNI-316-electrodes.sxyz"), "2\r\n0 0 90 Cz\r\n10 0 80 C2\r\n");
    }
    void TearDown() override {
        // Runs after every test, so what one test loaded is not seen by the next.
        ResetScalpShared();
    }
    // True if any message so far contains the words as a substring.
    bool Said(const std::string& words) const {
        for (const std::string& m : ui.messages)
            if (m.find(words) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(MisfitSystem, AMisfitEmptiesItsMeshAndUnusableLinksAreDropped) {
    TThreeDsurfForm w(1);
    const Tf3DsurfGL& f = *w.Frame;
    EXPECT_TRUE(Said("The values of " + sys.File("ScalpCurv.txt") + " do not fit the vertices of " +
                     sys.File("NewSkinT.asc")));
    EXPECT_EQ(f.ScalpVerts.Rows, 0);
    EXPECT_EQ(f.ScalpFaces.Rows, 0);
    EXPECT_EQ(f.LeftVerts.Rows, 3);
    // The file face "2 1 0" is 0-based, so its first index becomes 3.
    EXPECT_EQ(f.LeftFaces[1][1], 3);
    EXPECT_TRUE(Said("The values of " + sys.File("RightColinSulcalDepth.asc") + " do not fit the vertices of " +
                     sys.File("RightColinNormal.asc")));
    EXPECT_EQ(f.RightVerts.Rows, 0);
    EXPECT_TRUE(Said("Too few links in " + sys.File("InterpolTmx2ColinCortex.bin")));
    EXPECT_EQ(f.CortexLinks.Rows, 0);
    EXPECT_EQ(f.ElectrodePos.Rows, 2);
    // Only the three misfits are reported: scalp curvature, right depth and links; the left side
    // and the electrodes load silently.
    EXPECT_EQ(ui.messages.size(), 3u);
    // Values stay 0 without links; colours are still made for every vertex.
    TVector image;
    AllocVector(6239, image);
    FillVector(image, 4);
    // With the links dropped no vertex gets an image value, so the 4s never reach LeftValues.
    w.Frame->MapImageToCortex(image);
    EXPECT_EQ(f.LeftValues[2], 0);
    EXPECT_EQ(f.LeftColors.Rows, 3);

    // The flat map fits the curvature: it keeps its own triangles.
    ui.messages.clear();
    // Building the flat map raises no message and writes 2Dsurf.Info into the system folder.
    TTwoDsurfForm map;
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(map.Frame->FlatVerts.Rows, 3);
    EXPECT_EQ(map.Frame->FlatFaces.Rows, 1);
    EXPECT_EQ(map.Frame->FlatColors.Rows, 3);
    EXPECT_TRUE(FileExists(sys.File("2Dsurf.Info")));
}

TEST_F(MisfitSystem, ADamagedSettingsFileKeepsItsDefaultsAndTheWindowIsMade) {
    // Only the first line is readable; the later fields keep their defaults and the form is still
    // built.
    WriteTextFile(sys.File("3Dsurf.Info"), " 3.00000000000000E-0001\r\nrubbish\r\n\r\n");
    TThreeDsurfForm w(1);
    EXPECT_FLOAT_EQ(w.Frame->Settings.CortexContrast, 0.3f);
    EXPECT_FLOAT_EQ(w.Frame->Settings.ScalpContrast, 5);
    EXPECT_EQ(w.CortexGammaScrl->value(), 30);
    EXPECT_EQ(w.ScalpGammaScrl->value(), 10);
    EXPECT_EQ(w.Frame->LeftVerts.Rows, 3);
}
