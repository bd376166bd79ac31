/*
 * Supplies the fixture and the recording helpers for the mesh tests. Objects made through the
 * fixture are kept in one list and deleted in TearDown; a test that deletes one itself has to take
 * it off that list first. Probes hook into a mesh through their list node and are updated by
 * message handlers that SetUpTestSuite registers.
 */
#pragma once
// Meshes made through the class registry, users that record the mesh messages, and a
// recording physics module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestDevice.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/ModuleInterfaces.h"

/// A mesh user: counts the mesh messages it receives.
class MeshUserProbe : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(MeshUserProbe, NamedObject, 301, false)
    MeshUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), node(this) {}

    // Links the probe into a mesh's user list; it carries the probe itself as the receiver.
    ListNode<Object> node;
    int modified = 0;
    int boundsChanged = 0;
    int deleted = 0;
    Object* lastMesh = nullptr;
    // Makes the delete handler unlink the node while the mesh is still going through its users.
    bool unlinkOnDelete = false;
};

// Logs the cloth, creation and release calls as text, in order, so a test can compare the whole
// sequence. The other methods are inert.
class RecordingPhysics : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody&, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override { return Vector3f(0, 0, 0); }
    void SetCapsuleHeight(CapsuleCollider&, float) override {}
    QuarnObject* ConvertCollisionToManaged(CollisionRecord&) override { return nullptr; }
    int GetColliderMaterial(Collider&) override { return 0; }
    int GetMeshColliderMesh(MeshCollider&) override { return 0; }
    void CookMesh(Mesh&, bool, int, std::vector<uint8_t>&) override {}
    void ReleaseObject(void*) override {}
    pkit::HeightField* CreateHeightField(const pkit::HeightFieldDesc&) override { return nullptr; }
    void FreeBuffer(void*) override {}
    void UpdateClothMesh(void* cloth, const void* vertices, const void* normals, const void* tangents, int stride,
                         bool finish) override
    {
        // With normals but no tangents, a stride of 24 and `finish` set, this records "cloth n-
        // stride 24 finish".
        calls.push_back(std::string("cloth ") + (normals ? "n" : "-") + (tangents ? "t" : "-") + " stride " +
                        std::to_string(stride) + (finish ? " finish" : ""));
        clothVertices = vertices;
    }
    const void* clothVertices = nullptr;
    void* CreateMeshCollisionData(Mesh& mesh, int kind, const Matrix4x4f&, int) override
    {
        calls.push_back(kind == 0 ? "create triangle" : "create convex");
        // Only the address matters, as a recognisable result. `kind` has to be 0 or 1 to stay
        // within `handles`.
        return &handles[kind];
    }
    void* CreateMeshFromCookedData(bool convex, const void*, int size) override
    {
        // The attempt is logged even if it is then refused.
        calls.push_back((convex ? "cooked convex " : "cooked triangle ") + std::to_string(size));
        return refuseCooked ? nullptr : &handles[convex ? 1 : 0];
    }
    void ReleaseTriangleMesh(void*) override { calls.push_back("release triangle"); }
    void ReleaseConvexMesh(void*) override { calls.push_back("release convex"); }

    std::vector<std::string> calls;
    int handles[2] = {};
    bool refuseCooked = false; ///< answer null for cooked bytes, as for a corrupt download
};

class MeshTest : public MeshDeviceTest
{
protected:
    static void SetUpTestSuite();
    void TearDown() override
    {
        // Deletion comes first, while the recording device is still the current one.
        for (Object* object : m_Objects)
            DeleteObject(object);
        m_Objects.clear();
        SetIPhysics(nullptr);
        MeshDeviceTest::TearDown();
    }

    // The cast is unchecked, so T must be the registered class of its ID. The object is not woken;
    // tests needing that call AwakeAfterLoad themselves.
    template <class T = Mesh>
    T& Make()
    {
        Object* object = Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }
    /// The object goes with the test's other objects.
    void Adopt(Object* object) { m_Objects.push_back(object); }
    // Removes without deleting. Call it before deleting an object by hand, or TearDown would
    // delete it again.
    void Forget(Object* object) { m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end()); }
    MeshUserProbe& AddUser(Mesh& mesh)
    {
        MeshUserProbe& user = Make<MeshUserProbe>();
        mesh.AddObjectUser(user.node);
        return user;
    }

    /// A quad of four vertices at (0,0,0), (1,0,0), (1,1,0), (0,1,0), two triangles.
    static void MakeQuad(Mesh& mesh);

    std::vector<Object*> m_Objects;
};
