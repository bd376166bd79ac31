#pragma once
// Merging of vertices whose positions are equal bit for bit, as collision meshes need.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

/// Each run of bit-equal positions keeps its first occurrence, in order; positions (and the
/// extra channel, when given, element for element beside them) shrink to the kept
/// vertices, remap receives each old vertex's new index, and the indices are rewritten
/// through it. Nothing changes when no two positions are equal (remap is then the identity).
void WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<Vector3f>* extra,
                     dynamic_array<uint16_t>& indices, dynamic_array<int>& remap);
