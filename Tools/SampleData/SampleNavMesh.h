#pragma once
// A NavMeshData object of the sample description: its one line
//   bake = ROOT radius R height H climb C slope S cell CS tile T
// bakes the triangles of every MeshFilter under the GameObject named ROOT (in the same file),
// placed by their Transforms, with a height mesh.
#include <string>
#include <vector>

#include "Tools/SampleData/SampleDescription.h"

class NavMeshData;
class Object;

/// False with "line N: reason" in error.
bool BakeSampleNavMesh(NavMeshData& data, const std::vector<SampleFieldLine>& fields,
                       const std::vector<Object*>& sameFile, std::string& error);
