/*
 * Holds a mesh's vertex and normal arrays for editing. The constructor reads both from the mesh,
 * and WriteBack hands both back; until then, edits to the arrays don't reach the mesh. No parent
 * class is declared, as this is a plain object and not a component.
 */
#include "Managed/Game/World/MeshBuffers.h"

#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
namespace M = OrvexEngine;

void MeshBuffers_ctor(MeshBuffers* self, M::Mesh* mesh)
{
    self->mesh = mesh;
    self->vertices = M::Mesh_get_vertices(mesh);
    self->normals = M::Mesh_get_normals(mesh);
}

void MeshBuffers_WriteBack(MeshBuffers* self)
{
    M::Mesh_set_vertices(self->mesh, self->vertices);
    M::Mesh_set_normals(self->mesh, self->normals);
}

void DeclareMeshBuffers(QuarnImage* image)
{
    const QuarnTypeRef vectors = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Vector3>, 1));
    QuarnDeclareClass<MeshBuffers>(image, "", "MeshBuffers")
        .Field("mesh", &MeshBuffers::mesh)
        .Field("vertices", QUARN_OFFSETOF(MeshBuffers, vertices), vectors)
        .Field("normals", QUARN_OFFSETOF(MeshBuffers, normals), vectors)
        .Method(".ctor", &MeshBuffers_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("WriteBack", &MeshBuffers_WriteBack);
}
} // namespace Game
