#pragma once
// MeshBuffers: a mesh with copies of its vertex and normal arrays, to be edited and written
// back together.
#include "Managed/OrvexEngine/Mesh.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace Game
{
struct MeshBuffers : QuarnObject
{
    OrvexEngine::Mesh* mesh;
    QuarnArray* vertices; ///< Vector3[]
    QuarnArray* normals;  ///< Vector3[]
};

void MeshBuffers_ctor(MeshBuffers* self, OrvexEngine::Mesh* mesh);
void MeshBuffers_WriteBack(MeshBuffers* self);
void DeclareMeshBuffers(QuarnImage* image);
} // namespace Game
