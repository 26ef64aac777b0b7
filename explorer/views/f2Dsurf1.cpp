/*
 * Thin OpenGL frame for the flat scalp map: it passes its single flat mesh (vertices, per-vertex
 * colours, faces) to the shared TSurfFrame routines for loading, colouring, packing and drawing,
 * and its settings to the 2D settings helpers.
 */
#include "f2Dsurf1.h"

Tf2DsurfGL::Tf2DsurfGL(QWidget* parent) : TSurfFrame(QSize(DesignWidth, DesignHeight), parent) {
    setObjectName("f2Dsurf");
    SetDefaults();
}

void Tf2DsurfGL::LoadMesh(const std::string& fileName, float xShift, float distance) {
    TSurfFrame::LoadMesh(fileName, FlatVerts, FlatFaces, xShift, distance);
}

void Tf2DsurfGL::ColorScalp() { ColorScalpVertices(FlatColors); }

void Tf2DsurfGL::LoadSettings(const std::string& fileName) { LoadSettings2D(fileName, Settings); }

void Tf2DsurfGL::SaveSettings(const std::string& fileName) { SaveSettings2D(fileName, Settings); }

void Tf2DsurfGL::PackMeshes() { Pack(FlatVerts, FlatColors, FlatFaces, ScalpAlpha, flat_); }

void Tf2DsurfGL::DrawScene() {
    // Draws from flat_ as PackMeshes last filled it when vertex arrays are on, otherwise straight
    // from the matrices.
    if (UseVertexArrays)
        DrawPacked(flat_);
    else
        DrawMesh(FlatVerts, FlatColors, FlatFaces, ScalpAlpha);
}
