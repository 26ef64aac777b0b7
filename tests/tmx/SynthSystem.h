#pragma once
// A small synthetic system folder for the transformation-matrix tests: a
// template electrode cap, a 6239-voxel grid in a ball and the template lead
// field of dipoles in an infinite homogeneous medium (smooth in position and
// direction), in the layout of "AllExesIn1.res".
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "uMatToolsDyn33.h"

struct TXyz {
    double x, y, z;
};

// n directions spread over the cap z >= zMin of the unit sphere.
std::vector<TXyz> CapDirections(int n, double zMin, double turn = 0);

class TSynthSystem {
public:
    // Writes the template files into a new temporary folder; N1 template
    // electrodes.
    explicit TSynthSystem(int N1 = 80);
    const std::string& Dir() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    static constexpr double Radius = 95.0;  // template electrode radius (mm)
    std::array<double, 3> Centre{0.0, -18.0, 15.0};
    std::vector<TXyz> Template;  // N1 electrodes
    std::vector<TXyz> Voxels;    // 6239
    std::vector<float> Lead;     // N1 x 18717, row-major

    // An electrode file of ne electrodes in directions not on the template,
    // at slightly varied radii. Returns its name.
    std::string WriteUserElectrodes(const std::string& name, int ne, double turn = 0.37) const;
    // The template electrodes listed in `rows` (1-based), moved along their
    // direction from the template's centroid by the factor scale.
    std::string WriteTemplateSubset(const std::string& name, const std::vector<int>& rows, double scale) const;
    void RewriteLeadField() const;  // after changing Lead

    // The template's centroid (the centre the interpolation uses).
    std::array<double, 3> Centroid() const;

private:
    TTempDir dir_;
};

void WriteElectrodeFile(const std::string& fileName, const std::vector<TXyz>& xyz);


// A test suite on one synthetic system of 60 template electrodes with a user
// file of 19 of them, SysDir pointing at it during each test.
class TSynthSystem19Suite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sys_ = new TSynthSystem(60);
        e19_ = sys_->WriteUserElectrodes("e19.sxyz", 19);
    }
    static void TearDownTestSuite() {
        delete sys_;
        sys_ = nullptr;
    }
    void SetUp() override { scope_ = std::make_unique<TSysDirScope>(sys_->Dir()); }
    void TearDown() override { scope_.reset(); }
    static inline TSynthSystem* sys_ = nullptr;
    static inline std::string e19_;
    std::unique_ptr<TSysDirScope> scope_;
};

// The transformation matrix file as rows x cols floats (header checked).
struct TTmxFile {
    int Voxels = 0, Electrodes = 0;
    std::vector<float> T;  // (3·Voxels) x Electrodes, row-major
};
TTmxFile ReadTmxFile(const std::string& fileName);

// For every source column s of K (NE x 3N) the image of that unit dipole,
// J = T·K[:, s], gives per voxel the power Σ_c J²; returns the number of
// columns whose largest power is not at the dipole's voxel (beyond the
// relative tolerance tol), and the first such column in firstBad.
int CountMislocalised(const TTmxFile& T, const TMatrixE& K, double tol, int& firstBad);
