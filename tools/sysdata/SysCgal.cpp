// The only translation unit that includes CGAL.
#include "SysCgal.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/boost/graph/generators.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/subdivision_method_3.h>

#include <stdexcept>
#include <string>

namespace {

using TKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using TPoint = TKernel::Point_3;
using TSurface = CGAL::Surface_mesh<TPoint>;
namespace PMP = CGAL::Polygon_mesh_processing;
namespace SMS = CGAL::Surface_mesh_simplification;

// False when a face would make the mesh non-manifold.
bool ToSurface(const TMesh& m, TSurface& s) {
    // Clearing lets a caller reuse the surface; vertices go in first, in order, so the face
    // indices of `m` map directly to Vertex_index values.
    s.clear();
    for (const TVec3& p : m.V) s.add_vertex(TPoint(p.x, p.y, p.z));
    for (const auto& t : m.F) {
        // Degenerate triangles are rejected here; add_face itself returns null_face when a face
        // would break the manifold, and both make the conversion fail.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return false;
        if (s.add_face(TSurface::Vertex_index(t[0]), TSurface::Vertex_index(t[1]), TSurface::Vertex_index(t[2])) ==
            TSurface::null_face())
            return false;
    }
    return true;
}

// Vertices in index order (removed ones skipped), faces in index order.
TMesh FromSurface(const TSurface& s) {
    TMesh m;
    // Sized to include removed vertices because idx() of a live vertex can exceed the live count
    // after collapses or component removal; slots of removed vertices stay -1.
    std::vector<int> index(s.num_vertices() + s.number_of_removed_vertices(), -1);
    for (auto v : s.vertices()) {
        index[v.idx()] = static_cast<int>(m.V.size());
        const TPoint& p = s.point(v);
        m.V.push_back({p.x(), p.y(), p.z()});
    }
    for (auto f : s.faces()) {
        std::array<int, 3> t{};
        int c = 0;
        for (auto v : CGAL::vertices_around_face(s.halfedge(f), s)) {
            if (c == 3) throw std::runtime_error("a face with more than three corners");
            t[c++] = index[v.idx()];
        }
        m.F.push_back(t);
    }
    return m;
}

TSurface Surface(const TMesh& m, const char* what) {
    TSurface s;
    if (!ToSurface(m, s)) throw std::runtime_error(std::string(what) + ": the faces do not form a 2-manifold");
    return s;
}

}  // namespace

TMeshTopology InspectMesh(const TMesh& m) {
    TMeshTopology r;
    TSurface s;
    // Any failure returns the default result: Valid false, Genus -1, every count zero.
    if (!ToSurface(m, s) || !CGAL::is_valid_polygon_mesh(s)) return r;
    for (auto v : s.vertices())
        if (s.is_isolated(v)) return r;
    r.Valid = true;
    r.Closed = CGAL::is_closed(s);
    // One component id per face; only the returned component count is used.
    auto fcc = s.add_property_map<TSurface::Face_index, std::size_t>("f:cc").first;
    r.Components = static_cast<int>(PMP::connected_components(s, fcc));
    std::vector<TSurface::Halfedge_index> cycles;
    PMP::extract_boundary_cycles(s, std::back_inserter(cycles));
    r.BorderLoops = static_cast<int>(cycles.size());
    r.Euler = long(s.number_of_vertices()) - long(s.number_of_edges()) + long(s.number_of_faces());
    if (r.Closed && r.Components == 1) {
        // Genus from the Euler characteristic: an icosahedron (12 - 30 + 20 = 2) gives genus 0,
        // and a torus (Euler 0) gives genus 1.
        r.Genus = static_cast<int>((2 - r.Euler) / 2);
        r.Outward = PMP::is_outward_oriented(s);
    }
    return r;
}

void KeepLargestComponent(TMesh& m) {
    TSurface s = Surface(m, "largest component");
    // The other components are only marked removed; FromSurface compacts them away, and
    // DropUnusedVertices then removes any vertex no face uses.
    PMP::keep_largest_connected_components(s, 1);
    m = FromSurface(s);
    DropUnusedVertices(m);
}

void OrientOutward(TMesh& m) {
    TSurface s = Surface(m, "orientation");
    if (!CGAL::is_closed(s)) throw std::runtime_error("orientation: the mesh is not closed");
    // Swapping corners 1 and 2 reverses each triangle's winding; only `m` changes, and `s` is
    // discarded.
    if (!PMP::is_outward_oriented(s))
        for (auto& t : m.F) std::swap(t[1], t[2]);
}

void DecimateTo(TMesh& m, int vertices) {
    const TMeshTopology topo = InspectMesh(m);
    if (!topo.Valid || !topo.Closed || topo.Components != 1)
        throw std::runtime_error("decimation: not a closed connected 2-manifold");
    if (int(m.V.size()) < vertices) throw std::runtime_error("decimation: fewer vertices than asked for");
    TSurface s = Surface(m, "decimation");
    // Each collapse in a closed mesh removes one vertex and three edges; the
    // predicate stops as soon as the count falls below the threshold.
    const std::size_t edges = 3 * std::size_t(vertices) - 6 + 6 * std::size_t(topo.Genus);
    SMS::Count_stop_predicate<TSurface> stop(edges + 1);
    SMS::edge_collapse(s, stop);
    m = FromSurface(s);
    // The vertex count is checked after collapsing because the stop rule counts edges, and that
    // count fixes V only while the mesh stays a closed genus-g surface.
    if (int(m.V.size()) != vertices)
        throw std::runtime_error("decimation stopped at " + std::to_string(m.V.size()) + " vertices instead of " +
                                 std::to_string(vertices));
}

TMesh GeodesicSphere(int loopSteps) {
    TSurface s;
    CGAL::make_icosahedron<TSurface, TPoint>(s, TPoint(0, 0, 0), 1.0);
    // Each Loop step takes V to V + E: 12, 42, 162, 642, 2562, 10242 vertices.
    if (loopSteps > 0) CGAL::Subdivision_method_3::Loop_subdivision(s, CGAL::parameters::number_of_iterations(loopSteps));
    TMesh m = FromSurface(s);
    // Dividing by the norm puts every vertex on the unit sphere.
    for (TVec3& p : m.V) p = Scale(p, 1 / Norm(p));
    // A negative signed volume means the faces point inwards, so every triangle's winding is
    // reversed.
    if (SignedVolume(m) < 0)
        for (auto& t : m.F) std::swap(t[1], t[2]);
    return m;
}
