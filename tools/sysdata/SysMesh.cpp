/*
 * Extracts the surface where a grid volume crosses a level as a triangle mesh, with vertices in
 * MNI mm and faces as index triples, by splitting each grid cube into six tetrahedra. Other
 * functions then measure, smooth and write such meshes. Vertices are shared through a map keyed by
 * grid edge, so triangles from neighbouring cubes meet at common vertices; EulerCharacteristic,
 * VertexNeighbours and MeanCurvature read connectivity from those shared indices. SignedVolume,
 * VolumeCentroid and the curvature sign follow the face winding that MarchingTetrahedra sets
 * toward the outside.
 */
#include "SysMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "SafeOutput.h"

namespace {

// The six tetrahedra of a cube around its diagonal from corner 0 to corner
// 7 (corner bits: 1 x, 2 y, 4 z). Each is a chain of corners, each one
// corner of the previous plus one axis, so neighbouring cubes cut their
// shared faces along the same diagonal.
constexpr int Tets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};

// Interpolation points keep a thousandth of an edge from its ends, so no two
// surface vertices coincide where the volume equals the level at a cell.
constexpr double EdgeEndGap = 1e-3;

}  // namespace

TMesh MarchingTetrahedra(const TFloatVolume& v, const TGrid& g, float level) {
    // Cells padded by one on each side, where everything is outside.
    const int px = g.Nx + 2, py = g.Ny + 2, pz = g.Nz + 2;
    // Shifts each index by one, so i = -1 and i = Nx fall into the padding; both the inside flags
    // and the edge keys use this layout.
    auto pindex = [&](int i, int j, int k) { return (size_t(k + 1) * py + (j + 1)) * px + (i + 1); };
    std::vector<uint8_t> in(size_t(px) * py * pz, 0);
    for (int k = 0; k < g.Nz; ++k)
        for (int j = 0; j < g.Ny; ++j)
            for (int i = 0; i < g.Nx; ++i) in[pindex(i, j, k)] = v[g.Index(i, j, k)] > level;
    // Outside the grid the value is 0, which matches the padded outside cells.
    auto value = [&](int i, int j, int k) { return g.Contains(i, j, k) ? double(v[g.Index(i, j, k)]) : 0.0; };

    TMesh m;
    std::unordered_map<uint64_t, int> edgeVertex;
    edgeVertex.reserve(1 << 16);
    // The surface vertex on the edge from grid point (i, j, k) along the
    // corner bits `dir` (a cube edge, a face diagonal or the cube diagonal).
    auto vertexOn = [&](int i, int j, int k, int dir) {
        // dir is always 1..7, so padded index * 8 + dir names each edge uniquely.
        const uint64_t key = uint64_t(pindex(i, j, k)) * 8 + dir;
        auto [it, fresh] = edgeVertex.emplace(key, static_cast<int>(m.V.size()));
        if (fresh) {
            const int di = dir & 1, dj = (dir >> 1) & 1, dk = (dir >> 2) & 1;
            const double a = value(i, j, k), b = value(i + di, j + dj, k + dk);
            // Only edges between an inside and an outside corner are requested, so a and b lie on
            // opposite sides of level and b - a is never zero. For example, a = 0.8, b = 0.2 and
            // level 0.5 give t = 0.5.
            const double t = std::clamp((level - a) / (b - a), EdgeEndGap, 1 - EdgeEndGap);
            m.V.push_back({g.X0 + i + t * di, g.Y0 + j + t * dj, g.Z0 + k + t * dk});
        }
        return it->second;
    };
    auto addFace = [&](int a, int b, int c, const TVec3& outward) {
        const TVec3 n = Cross(Sub(m.V[b], m.V[a]), Sub(m.V[c], m.V[a]));
        // outward points from the inside corners toward the outside ones. Swapping the last two
        // indices makes the face normal agree with it.
        if (Dot(n, outward) >= 0) m.F.push_back({a, b, c});
        else m.F.push_back({a, c, b});
    };

    // Starting at -1 also visits the cubes that reach into the padding.
    for (int k = -1; k < g.Nz; ++k)
        for (int j = -1; j < g.Ny; ++j)
            for (int i = -1; i < g.Nx; ++i) {
                int corners = 0;
                // Bit c is set when corner c is inside; cubes that are entirely inside or entirely
                // outside produce nothing.
                for (int c = 0; c < 8; ++c) corners |= in[pindex(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1))] << c;
                if (corners == 0 || corners == 255) continue;
                for (const auto& tet : Tets) {
                    int inside[4], outside[4], ni = 0, no = 0;
                    for (int c : tet) {
                        if (corners >> c & 1) inside[ni++] = c;
                        else outside[no++] = c;
                    }
                    if (ni == 0 || no == 0) continue;
                    // Corner indices of a tetrahedron grow along its chain, so
                    // the smaller corner is the lower end of each edge.
                    auto edge = [&](int c1, int c2) {
                        const int lo = std::min(c1, c2), hi = std::max(c1, c2);
                        // hi & ~lo gives the axis bits from lo to hi because each corner in a
                        // chain contains the previous corner's bits. For example, corners 1 and 7
                        // give grid point (i + 1, j, k) and dir 6.
                        return vertexOn(i + (lo & 1), j + ((lo >> 1) & 1), k + ((lo >> 2) & 1), hi & ~lo);
                    };
                    TVec3 outward{};
                    // Computes the mean outside corner minus the mean inside corner, in cube
                    // units; only its direction matters.
                    for (int q = 0; q < no; ++q)
                        outward = Add(outward, Scale(TVec3{double(outside[q] & 1), double(outside[q] >> 1 & 1),
                                                           double(outside[q] >> 2 & 1)},
                                                     1.0 / no));
                    for (int q = 0; q < ni; ++q)
                        outward = Sub(outward, Scale(TVec3{double(inside[q] & 1), double(inside[q] >> 1 & 1),
                                                           double(inside[q] >> 2 & 1)},
                                                     1.0 / ni));
                    if (ni == 1 || no == 1) {
                        const int lone = ni == 1 ? inside[0] : outside[0];
                        const int* others = ni == 1 ? outside : inside;
                        // With one corner against three, a single triangle spans the three edges
                        // that leave the lone corner.
                        addFace(edge(lone, others[0]), edge(lone, others[1]), edge(lone, others[2]), outward);
                    } else {
                        // With two corners against two, the four crossed edges form the cycle a-c,
                        // a-d, b-d, b-c, which is split into two triangles along a-c to b-d.
                        const int ac = edge(inside[0], outside[0]), ad = edge(inside[0], outside[1]),
                                  bd = edge(inside[1], outside[1]), bc = edge(inside[1], outside[0]);
                        addFace(ac, ad, bd, outward);
                        addFace(ac, bd, bc, outward);
                    }
                }
            }
    return m;
}

double FaceArea(const TMesh& m, int f) {
    const auto& t = m.F[f];
    return 0.5 * Norm(Cross(Sub(m.V[t[1]], m.V[t[0]]), Sub(m.V[t[2]], m.V[t[0]])));
}

double SignedVolume(const TMesh& m) {
    double v = 0;
    // Each face and the origin form a tetrahedron of signed volume a . (b x c) / 6. On a closed
    // mesh the origin's position cancels out.
    for (const auto& t : m.F) v += Dot(m.V[t[0]], Cross(m.V[t[1]], m.V[t[2]]));
    return v / 6;
}

TVec3 VolumeCentroid(const TMesh& m) {
    double total = 0;
    TVec3 c{};
    for (const auto& t : m.F) {
        const double v = Dot(m.V[t[0]], Cross(m.V[t[1]], m.V[t[2]])) / 6;
        total += v;
        // The tetrahedron with the origin has centroid (a + b + c) / 4, weighted here by its
        // signed volume.
        c = Add(c, Scale(Add(Add(m.V[t[0]], m.V[t[1]]), m.V[t[2]]), v / 4));
    }
    return Scale(c, 1 / total);
}

TVec3 VertexCentroid(const TMesh& m) {
    TVec3 c{};
    for (const TVec3& p : m.V) c = Add(c, p);
    // Takes the unweighted mean of all vertices, so densely meshed regions pull the result toward
    // them.
    return Scale(c, 1.0 / m.V.size());
}

double RmsRadius(const TMesh& m, const TVec3& centre) {
    double s = 0;
    for (const TVec3& p : m.V) {
        const TVec3 d = Sub(p, centre);
        s += Dot(d, d);
    }
    return std::sqrt(s / m.V.size());
}

long EulerCharacteristic(const TMesh& m) {
    std::vector<uint64_t> edges;
    edges.reserve(m.F.size() * 3);
    for (const auto& t : m.F)
        for (int e = 0; e < 3; ++e) {
            const uint64_t a = t[e], b = t[(e + 1) % 3];
            // Each undirected edge gets a single key with the lower index in the top 32 bits, so
            // an edge shared by two faces survives unique only once.
            edges.push_back(std::min(a, b) << 32 | std::max(a, b));
        }
    std::sort(edges.begin(), edges.end());
    const long e = std::unique(edges.begin(), edges.end()) - edges.begin();
    // Computes V - E + F. For example, a tetrahedron gives 4 - 6 + 4 = 2. Every vertex counts,
    // including vertices that no face uses.
    return long(m.V.size()) - e + long(m.F.size());
}

std::vector<std::vector<int>> VertexNeighbours(const TMesh& m) {
    std::vector<std::vector<int>> nb(m.V.size());
    for (const auto& t : m.F)
        for (int e = 0; e < 3; ++e) {
            // Adds both other corners of each face; the duplicates from shared edges are removed
            // below, which leaves sorted lists.
            nb[t[e]].push_back(t[(e + 1) % 3]);
            nb[t[e]].push_back(t[(e + 2) % 3]);
        }
    for (auto& n : nb) {
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
    }
    return nb;
}

void SmoothUniform(TMesh& m, int steps) {
    const auto nb = VertexNeighbours(m);
    std::vector<TVec3> next(m.V.size());
    for (int s = 0; s < steps; ++s) {
        for (size_t i = 0; i < m.V.size(); ++i) {
            // Vertices on no face keep their position.
            if (nb[i].empty()) {
                next[i] = m.V[i];
                continue;
            }
            TVec3 mean{};
            for (int j : nb[i]) mean = Add(mean, m.V[j]);
            mean = Scale(mean, 1.0 / nb[i].size());
            // Moves each vertex halfway toward its neighbour mean using only the previous step's
            // positions. For example, x = 0 with mean 2 becomes 1.
            next[i] = Add(m.V[i], Scale(Sub(mean, m.V[i]), 0.5));
        }
        m.V.swap(next);
    }
}

void DropUnusedVertices(TMesh& m) {
    std::vector<int> newIndex(m.V.size(), -1);
    for (const auto& t : m.F)
        for (int v : t) newIndex[v] = 0;
    std::vector<TVec3> kept;
    for (size_t i = 0; i < m.V.size(); ++i)
        if (newIndex[i] == 0) {
            newIndex[i] = static_cast<int>(kept.size());
            kept.push_back(m.V[i]);
        }
    for (auto& t : m.F)
        for (int& v : t) v = newIndex[v];
    m.V.swap(kept);
}

std::vector<double> MeanCurvature(const TMesh& m) {
    const size_t n = m.V.size();
    std::vector<TVec3> k(n), normal(n);
    std::vector<double> area(n, 0.0);
    std::unordered_map<uint64_t, int> edgeUse;
    for (const auto& t : m.F) {
        const TVec3 faceNormal = Cross(Sub(m.V[t[1]], m.V[t[0]]), Sub(m.V[t[2]], m.V[t[0]]));  // 2 x area
        const double faceArea = 0.5 * Norm(faceNormal);
        double cot[3];
        bool obtuse = false;
        for (int c = 0; c < 3; ++c) {
            const TVec3 u = Sub(m.V[t[(c + 1) % 3]], m.V[t[c]]), w = Sub(m.V[t[(c + 2) % 3]], m.V[t[c]]);
            const double cr = Norm(Cross(u, w));
            // Computes the cotangent of the angle at corner c; a degenerate corner gets 0.
            cot[c] = cr > 0 ? Dot(u, w) / cr : 0;
            // Any obtuse corner switches the whole face to the area rule below.
            obtuse |= Dot(u, w) < 0;
        }
        for (int c = 0; c < 3; ++c) {
            const int i = t[c], a = t[(c + 1) % 3], b = t[(c + 2) % 3];
            normal[i] = Add(normal[i], faceNormal);
            // The edge a-b lies opposite corner c.
            k[a] = Add(k[a], Scale(Sub(m.V[a], m.V[b]), cot[c]));
            k[b] = Add(k[b], Scale(Sub(m.V[b], m.V[a]), cot[c]));
            if (!obtuse) {
                const TVec3 ia = Sub(m.V[a], m.V[i]), ib = Sub(m.V[b], m.V[i]);
                // Adds corner i's Voronoi share: edge i-b uses the cotangent at a, and edge i-a
                // uses the cotangent at b.
                area[i] += (Dot(ib, ib) * cot[(c + 1) % 3] + Dot(ia, ia) * cot[(c + 2) % 3]) / 8;
            } else {
                const TVec3 u = Sub(m.V[a], m.V[i]), w = Sub(m.V[b], m.V[i]);
                // In an obtuse face, the obtuse corner takes half the area and the other corners a
                // quarter each.
                area[i] += Dot(u, w) < 0 ? faceArea / 2 : faceArea / 4;
            }
            const uint64_t lo = std::min(a, b), hi = std::max(a, b);
            ++edgeUse[lo << 32 | hi];
        }
    }
    std::vector<uint8_t> border(n, 0);
    for (const auto& [key, uses] : edgeUse)
        if (uses == 1) border[key >> 32] = border[key & 0xffffffffu] = 1;
    std::vector<double> h(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double len = Norm(normal[i]);
        if (border[i] || area[i] <= 0 || len <= 0) continue;
        // k / (2 area) is twice the mean curvature along the area-weighted normal, so a sphere of
        // radius R gives about 1 / R when its faces wind outward.
        h[i] = Dot(k[i], Scale(normal[i], 1 / len)) / (4 * area[i]);
    }
    return h;
}

namespace {

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
TVec3 ClosestOnTriangle(const TVec3& p, const TVec3& a, const TVec3& b, const TVec3& c) {
    const TVec3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // Tests the regions in this order: vertex a, vertex b, edge ab, vertex c, edge ac, then edge
    // bc; whatever remains is the interior.
    if (d1 <= 0 && d2 <= 0) return a;
    const TVec3 bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Scale(ab, d1 / (d1 - d3)));
    const TVec3 cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Scale(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Add(b, Scale(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // In the interior, vb and vc divided by the total are the barycentric weights of b and c.
    const double denom = 1 / (va + vb + vc);
    return Add(a, Add(Scale(ab, vb * denom), Scale(ac, vc * denom)));
}

}  // namespace

double DistanceToMesh(const TMesh& m, const TVec3& p) {
    double best = 1e300;
    for (const auto& t : m.F) {
        const TVec3 q = ClosestOnTriangle(p, m.V[t[0]], m.V[t[1]], m.V[t[2]]);
        const TVec3 d = Sub(p, q);
        // Compares squared distances over every face and takes one square root at the end.
        best = std::min(best, Dot(d, d));
    }
    return std::sqrt(best);
}

void WriteMeshFile(const std::string& fileName, const std::string& title, const TMesh& m, double xOffset) {
    TTextWriter w(fileName);
    w.Line(title);
    // The first line after the title holds the vertex and face counts. Vertex lines follow with x
    // shifted by xOffset, then faces as 0-based indices.
    w.PutInt(static_cast<int64_t>(m.V.size())).Put(" ").PutInt(static_cast<int64_t>(m.F.size())).EndLine();
    for (const TVec3& p : m.V) w.PutSci(p.x + xOffset).PutSci(p.y).PutSci(p.z).EndLine();
    for (const auto& t : m.F) w.PutInt(t[0]).Put(" ").PutInt(t[1]).Put(" ").PutInt(t[2]).EndLine();
    w.Commit();
}

void WriteShadingFile(const std::string& fileName, const std::vector<double>& values) {
    TTextWriter w(fileName);
    // Writes a count line followed by one value per line, in the order given.
    w.PutInt(static_cast<int64_t>(values.size())).EndLine();
    for (double x : values) w.PutSci(x).EndLine();
    w.Commit();
}
