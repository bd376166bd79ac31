#pragma once
// The physics test scene with the physics module published and Mesh assets made in code; the
// meshes go after the GameObjects, before the kit stops.
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace physicstest
{
class PhysicsMeshTest : public PhysicsSceneTest
{
protected:
    ClassRegistration MoreClasses() const override { return &RegisterClass_MeshFilter; }
    void SetUp() override
    {
        PhysicsSceneTest::SetUp();
        SetIPhysics(&m_Module);
    }
    void TearDown() override
    {
        physicsworld::DestroyGameObjects(m_Made);
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        m_Meshes.clear();
        SetIPhysics(nullptr);
        PhysicsSceneTest::TearDown();
    }

    Mesh& MakeMesh(const char* name, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices,
                   MeshTopology topology = kMeshTopologyTriangles)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (!indices.empty())
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, false);
        return *mesh;
    }
    /// A square of side 2 in the XZ plane facing +Y, as two triangles: (-x, -z) (-x, +z) (+x, +z)
    /// and (-x, -z) (+x, +z) (+x, -z).
    Mesh& MakeSquare(const char* name = "Square")
    {
        return MakeMesh(name, {Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, -1)},
                        {0, 1, 2, 0, 2, 3});
    }
    /// The eight corners of a unit cube, twelve triangles facing out.
    Mesh& MakeCube(const char* name = "Cube")
    {
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        return MakeMesh(name, corners, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    }
    MeshCollider& AddMeshCollider(GameObject& gameObject, Mesh& mesh, bool convex = false)
    {
        MeshCollider& collider = Add<MeshCollider>(gameObject);
        if (convex)
            collider.SetConvex(true);
        collider.SetSharedMesh(PPtr<Mesh>(&mesh));
        return collider;
    }

    PhysicsModule m_Module;
    std::vector<Mesh*> m_Meshes;
};
} // namespace physicstest
