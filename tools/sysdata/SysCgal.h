#pragma once
// The mesh work done with CGAL (Surface_mesh on the Epick kernel): topology
// checks, the largest component, outward orientation, decimation by edge
// collapse and the subdivided icosahedron. Everything else about meshes is
// in SysMesh.h.
#include "SysMesh.h"

struct TMeshTopology {
    bool Valid = false;       // the faces form an oriented 2-manifold (with or without border)
    bool Closed = false;
    int Components = 0;
    int BorderLoops = 0;
    long Euler = 0;           // V - E + F
    int Genus = -1;           // closed and connected meshes only
    bool Outward = false;     // closed meshes: faces point out of the enclosed solid
};
// Never throws: a face list that is no 2-manifold gives Valid false.
TMeshTopology InspectMesh(const TMesh& m);

// Keeps the connected component with the most faces; vertex order kept.
void KeepLargestComponent(TMesh& m);
// Reverses every face when a closed mesh points inwards.
void OrientOutward(TMesh& m);
// Collapses edges (Lindstrom-Turk cost and placement) until exactly
// `vertices` remain: a closed mesh of genus g with V vertices has
// 3V - 6 + 6g edges, so the edge count says when to stop. Throws when the
// mesh is not a closed connected 2-manifold or the count is not reached.
void DecimateTo(TMesh& m, int vertices);
// The icosahedron after `loopSteps` Loop subdivisions, vertices on the unit
// sphere, faces pointing outwards (10,242 vertices after five steps).
TMesh GeodesicSphere(int loopSteps);
