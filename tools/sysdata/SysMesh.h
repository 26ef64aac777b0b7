#pragma once
// Triangle meshes in MNI mm: marching tetrahedra, smoothing, measures,
// curvature, and the mesh and shading text files of the system folder.
#include <array>
#include <string>
#include <vector>

#include "SysGrid.h"
#include "SysHeadModel.h"

struct TMesh {
    std::vector<TVec3> V;
    std::vector<std::array<int, 3>> F;  // 0-based, counter-clockwise seen from outside
};

inline TVec3 Add(const TVec3& a, const TVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec3 Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The isosurface `level` of a volume: each grid cube is cut into six
// tetrahedra around its diagonal from the lowest to the highest corner, and
// each tetrahedron into at most two triangles with their corners linearly
// interpolated on its edges. Inside is value > level; cells beyond the grid
// count as outside, so the surface is closed. Faces point outwards.
TMesh MarchingTetrahedra(const TFloatVolume& v, const TGrid& grid, float level);

double FaceArea(const TMesh& m, int face);
double SignedVolume(const TMesh& m);       // positive for a closed mesh that points outwards
TVec3 VolumeCentroid(const TMesh& m);      // centroid of the enclosed solid
TVec3 VertexCentroid(const TMesh& m);      // mean of the vertices
double RmsRadius(const TMesh& m, const TVec3& centre);
long EulerCharacteristic(const TMesh& m);  // V - E + F

// Neighbours of each vertex (sorted, no repeats).
std::vector<std::vector<int>> VertexNeighbours(const TMesh& m);
// `steps` rounds of uniform Laplacian smoothing: every vertex moves halfway
// to the mean of its neighbours, all at once.
void SmoothUniform(TMesh& m, int steps);
// Drops vertices no face uses; the others keep their order.
void DropUnusedVertices(TMesh& m);

// Mean curvature per vertex in 1/mm from the cotangent formula over the
// mixed Voronoi area, positive where the surface is convex (a sphere of
// radius R gives 1/R); 0 on the border.
std::vector<double> MeanCurvature(const TMesh& m);

// Shortest distance from a point to the mesh's triangles.
double DistanceToMesh(const TMesh& m, const TVec3& p);

// Mesh file: the title, a line "N M", N lines " x y z" (x + xOffset) in the
// 15-character scientific form, M lines "i j k" (0-based); CR LF.
void WriteMeshFile(const std::string& fileName, const std::string& title, const TMesh& m, double xOffset = 0);
// Shading file: the count, then one value per line.
void WriteShadingFile(const std::string& fileName, const std::vector<double>& values);
