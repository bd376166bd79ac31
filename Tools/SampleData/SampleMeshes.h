#pragma once
// Meshes in a sample description. Besides its stored fields (m_Name, m_MeshCompression,
// m_IsReadable, ...) a Mesh object takes geometry lines, built through the mesh's editing
// operations:
//
//   primitive = cube                    cube, quad, plane, sphere, or the light volumes
//                                       icosahedron, icosphere (radius 1) and pyramid
//   primitive = box W H D               a box centred on the origin
//   primitive = cylinder R H SIDES      closed, about y; "wheel R W SIDES" the same about x
//   primitive = wing SPAN CHORD THICKNESS   span along x, leading edge towards +z
//   primitive = grid W D CELLS          flat on y = 0, CELLS × CELLS quads
//   primitive = creature                a low body with a head and four legs on y = 0
//                                       (sizes above 0 up to 10000; 3 to 256 sides, 1 to 256 cells)
//   positions = [0 0 0, 1 0 0, 0 1 0]   or the channels one by one: "x y z" items
//   normals = [...]  uvs = [u v, ...]  colours = [r g b a, ...] (bytes)
//   submesh = [0, 1, 2]                 triangle indices; each line adds a sub-mesh
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class Mesh;

/// A geometry line rather than a stored field.
bool IsSampleMeshField(const std::string& path);
/// Builds the geometry of the description's geometry lines into the mesh; false with
/// "line N: reason" in error.
bool BuildSampleMesh(Mesh& mesh, const std::vector<SampleFieldLine>& fields, std::string& error);
