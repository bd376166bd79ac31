// MeshCollider over real Bullet: the shared kit mesh with a per-axis mesh scale against a mesh
// baked for shears and mirrors, the concave restrictions and their pending messages, the mesh
// messages, corrupt cooked bytes, and the face index of a hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsMeshFixture.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace physicstest;
using namespace transfertest;

// Drives a MeshCollider through game objects, transforms, stored bytes and internal calls, and
// checks what the physics kit ends up holding. A test usually makes a mesh with the fixture,
// attaches it with AddMeshCollider, then inspects the shape's geometry, casts a ray or compares
// the captured errors. The captured error list is shared by a whole test, so it is cleared before
// a call whose messages are compared exactly. Some effects, such as pending messages and dropped
// shape references, show only after Step.
class MeshColliderTest : public PhysicsMeshTest
{
protected:
    // A missing shape fails the expectation without being dereferenced, but the failure isn't
    // fatal: the caller still gets a default geometry and must check its mesh pointer before using
    // it.
    static pkit::TriangleMeshGeometry Triangles(const MeshCollider& collider)
    {
        pkit::TriangleMeshGeometry geometry;
        EXPECT_TRUE(collider.GetShape() && collider.GetShape()->getTriangleMeshGeometry(geometry));
        return geometry;
    }
};

TEST_F(MeshColliderTest, PerAxisScalesUseTheSharedMeshWithThatMeshScale)
{
    Mesh& square = MakeSquare();
    // Uniform, uneven and unit scales take the same path: positive factors along the mesh's own
    // axes fit in the geometry's scale, so the collider needs no mesh of its own.
    for (const Vector3f& scale : {Vector3f(2, 2, 2), Vector3f(1, 2, 3), Vector3f(1, 1, 1)})
    {
        GameObject& gameObject = MakeGameObject("scaled");
        gameObject.GetTransform().SetLocalScale(scale);
        MeshCollider& collider = AddMeshCollider(gameObject, square);
        const pkit::TriangleMeshGeometry geometry = Triangles(collider);
        EXPECT_EQ(geometry.triangleMesh, square.GetTriangleCollisionMesh());
        ExpectNear(V(geometry.scale.scale), scale);
        EXPECT_FALSE(collider.OwnsBakedMesh());
    }
}

TEST_F(MeshColliderTest, AMirrorOrAShearBakesAMeshOfItsOwnThatCleanupReleases)
{
    Mesh& square = MakeSquare();
    GameObject& mirrored = MakeGameObject("mirrored");
    mirrored.GetTransform().SetLocalScale(Vector3f(1, -1, 1));
    GameObject& parent = MakeGameObject("parent");
    parent.GetTransform().SetLocalScale(Vector3f(1, 3, 1));
    GameObject& sheared = MakeGameObject("sheared", Vector3f(0, 0, 0), &parent.GetTransform());
    // A turn below an uneven parent scale makes the shear. The child's x axis (0.87, 0.5) becomes
    // (0.87, 1.5) and its y axis (-0.5, 0.87) becomes (-0.5, 2.6); they are no longer
    // perpendicular, so no per-axis scale can express the result.
    sheared.GetTransform().SetLocalEulerAngles(Vector3f(0, 0, 30));

    for (GameObject* gameObject : {&mirrored, &sheared})
    {
        MeshCollider& collider = AddMeshCollider(*gameObject, square);
        const pkit::TriangleMeshGeometry geometry = Triangles(collider);
        // Fatal, unlike the check inside Triangles, because the reference counting below
        // dereferences this pointer.
        ASSERT_NE(geometry.triangleMesh, nullptr);
        EXPECT_NE(geometry.triangleMesh, square.GetTriangleCollisionMesh());
        // The transform's scale is already in the baked vertices; any other factor here would
        // apply it twice.
        ExpectNear(V(geometry.scale.scale), Vector3f(1, 1, 1));
        EXPECT_TRUE(collider.OwnsBakedMesh());

        pkit::TriangleMesh* baked = geometry.triangleMesh;
        // Without this extra reference the mesh could be destroyed during the cleanup, and reading
        // its count afterwards would touch freed memory.
        baked->acquireReference(); // the test's own, to watch the collider's go
        const uint32_t before = baked->getReferenceCount();
        collider.Cleanup();
        EXPECT_EQ(collider.GetShape(), nullptr);
        Step(); // a removed shape goes once its lost touches are reported
        EXPECT_EQ(baked->getReferenceCount(), before - 2) << "the shape's reference and the collider's";
        baked->release();
    }
    // Mirrored in Y the upward face looks down: the winding is flipped with the positions.
    MeshCollider& collider = AddMeshCollider(MakeGameObject("flipped"), square);
    // Scaled only after the collider exists, so the rays also prove that a live collider follows a
    // change of its transform.
    collider.GetGameObject().GetTransform().SetLocalScale(Vector3f(1, -1, 1));
    RaycastHit hit;
    EXPECT_TRUE(collider.Raycast(Ray(Vector3f(0.5f, -1, 0.2f), Vector3f(0, 1, 0)), hit, 10));
    // From above, the ray meets the back of the flipped face and must pass through; a hit would
    // mean the positions were mirrored but the winding was not.
    EXPECT_FALSE(collider.Raycast(Ray(Vector3f(0.5f, 1, 0.2f), Vector3f(0, -1, 0)), hit, 10));
}

TEST_F(MeshColliderTest, AHitOnAConcaveMeshReportsTheSourceTriangle)
{
    Mesh& square = MakeSquare();
    MeshCollider& collider = AddMeshCollider(MakeGameObject("floor"), square);
    RaycastHit hit;
    // The two rays come down on different triangles of the square, and the expected indices 1 and
    // 0 are positions in the mesh's own triangle list. The mask -1 has every layer bit set.
    ASSERT_TRUE(m_Manager->GetQuery().Raycast(Ray(Vector3f(0.5f, 1, -0.5f), Vector3f(0, -1, 0)), hit, 10, -1, 0));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_EQ(hit.faceIndex, 1u);
    ASSERT_TRUE(m_Manager->GetQuery().Raycast(Ray(Vector3f(-0.5f, 1, 0.5f), Vector3f(0, -1, 0)), hit, 10, -1, 0));
    EXPECT_EQ(hit.faceIndex, 0u);
}

TEST_F(MeshColliderTest, ConcaveTriggersAreRefusedBothWays)
{
    Mesh& cube = MakeCube();
    MeshCollider& convex = AddMeshCollider(MakeGameObject("convex"), cube, true);
    convex.SetIsTrigger(true);
    ASSERT_TRUE(convex.GetIsTrigger());
    Errors().clear();
    // The refused call must leave the collider convex and still a trigger, since giving up
    // convexity would produce the forbidden pair just as setting the trigger flag does below.
    convex.SetConvex(false);
    EXPECT_TRUE(convex.GetConvex());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Triggers on concave MeshColliders are not supported"});

    MeshCollider& concave = AddMeshCollider(MakeGameObject("concave"), cube);
    Errors().clear();
    concave.SetIsTrigger(true);
    EXPECT_FALSE(concave.GetIsTrigger());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Triggers on concave MeshColliders are not supported"});
}

TEST_F(MeshColliderTest, AConcaveMeshUnderADynamicBodyGetsNoShapeAndOneMessageAtTheNextStep)
{
    Mesh& cube = MakeCube("Crate");
    GameObject& gameObject = MakeGameObject("Body");
    // The body comes before the collider, so the very first attempt to build a shape already sees
    // a dynamic body.
    Rigidbody& body = Add<Rigidbody>(gameObject);
    MeshCollider& collider = AddMeshCollider(gameObject, cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(Errors().empty()) << "logged at the fixed step";
    Step();
    EXPECT_EQ(Errors(), std::vector<std::string>{std::string(MeshCollider::kConcaveDynamicMessage) +
                                                 " Scene hierarchy path \"Body\", Mesh asset path \"\" Mesh name "
                                                 "\"Crate\""});
    Errors().clear();
    // A second step without any change shows that the pending message is used up when it is
    // logged, not repeated at each step.
    Step();
    EXPECT_TRUE(Errors().empty());

    body.SetIsKinematic(true);
    // Assigning the same unchanged mesh does nothing, so the mesh is marked as changed first to
    // force another build, now under the kinematic body.
    collider.MarkMeshChanged();
    collider.SetSharedMesh(PPtr<Mesh>(&cube));
    EXPECT_NE(collider.GetShape(), nullptr) << "a kinematic body takes a concave mesh";
}

TEST_F(MeshColliderTest, AnEmptyMeshOrOneWithoutAPrimitiveGivesNoShapeAndNoMessage)
{
    Mesh& empty = MakeMesh("empty", {}, {});
    // A strip of n indices describes n - 2 triangles, so these two indices describe none, although
    // the mesh does have vertices.
    Mesh& shortStrip = MakeMesh("short", {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, {0, 1}, kMeshTopologyTriangleStrip);
    for (Mesh* mesh : {&empty, &shortStrip})
    {
        MeshCollider& collider = AddMeshCollider(MakeGameObject("nothing"), *mesh);
        EXPECT_EQ(collider.GetShape(), nullptr);
        // The step gives a pending message its chance to be logged; without it the empty error
        // list would prove little.
        Step();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MeshColliderTest, TheMeshMessagesRebuildAndRemoveTheShape)
{
    Mesh& square = MakeSquare();
    MeshCollider& collider = AddMeshCollider(MakeGameObject("floor"), square);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.GetMeshChanged());
    pkit::Shape* first = collider.GetShape();
    collider.SetSharedMesh(PPtr<Mesh>(&square));
    EXPECT_EQ(collider.GetShape(), first) << "the same mesh, unchanged: nothing to do";

    const Vector3f moved[] = {Vector3f(-2, 0, -2), Vector3f(-2, 0, 2), Vector3f(2, 0, 2), Vector3f(2, 0, -2)};
    // New vertices raise the collider's changed flag, and with it raised the next assignment of
    // the same mesh is no longer skipped. The ray at x = 1.5 then hits because the new corners
    // reach x = 2.
    square.SetVertices(moved, 4);
    EXPECT_TRUE(collider.GetMeshChanged());
    collider.SetSharedMesh(PPtr<Mesh>(&square));
    RaycastHit hit;
    EXPECT_TRUE(collider.Raycast(Ray(Vector3f(1.5f, 1, 0), Vector3f(0, -1, 0)), hit, 10)) << "rebuilt from the new data";

    // The mesh itself tells the collider to drop its shape; nothing is called on the collider
    // here.
    square.CleanupBeforeDestroy();
    EXPECT_EQ(collider.GetShape(), nullptr);
}

/// A stored Mesh holding only its name and cooked collision bytes.
struct StoredCookedMesh
{
    EngineString name = "Downloaded";
    std::vector<uint8_t> convex, triangle;
    // One template yields both the type tree and the bytes, so the two always agree on order and
    // padding. Each byte array is followed by an alignment because its length need not be a
    // multiple of four.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh");
        transfer.Align();
    }
};

TEST_F(MeshColliderTest, AMeshWithCorruptCookedBytesStillGetsAWorkingCollider)
{
    Mesh& square = MakeSquare();
    StoredCookedMesh stored;
    stored.triangle = {'P', 'K', 'C', 'M', 1, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const TypeTree tree = TreeOf(stored, "Mesh");
    const Bytes bytes = Write(stored);
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader;
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", "Mesh", nullptr, false);
    // Reads over a mesh that already has vertices. The stored data has no vertex field, so the
    // square's own remain and the collider below can be cooked from them.
    square.Transfer(reader);
    reader.EndTransfer();
    EXPECT_EQ(square.GetCollisionData().triangleMesh, nullptr);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[0].find("Cooked collision mesh data is invalid"), std::string::npos) << Errors()[0];
    EXPECT_EQ(Errors()[1], "Cooked collision data of mesh 'Downloaded' could not be read; cooking it from its vertices.");

    MeshCollider& collider = AddMeshCollider(MakeGameObject("floor"), square);
    RaycastHit hit;
    EXPECT_TRUE(collider.Raycast(Ray(Vector3f(0.5f, 1, 0), Vector3f(0, -1, 0)), hit, 10));
}

TEST_F(MeshColliderTest, ABoxSlidesDownAConcaveRamp)
{
    Mesh& square = MakeSquare("Ramp");
    GameObject& ramp = MakeGameObject("Ramp");
    ramp.GetTransform().SetLocalScale(Vector3f(5, 1, 5));
    // The turn about z raises the +x side, so downhill is towards -x. On the slope y changes by
    // about 0.58 per unit of x: even at x = -5 the surface is only near -2.9, well above the -4
    // limit.
    ramp.GetTransform().SetLocalEulerAngles(Vector3f(0, 0, 30));
    AddMeshCollider(ramp, square);
    Rigidbody& box = MakeBody("Box", Vector3f(0, 0.8f, 0));
    for (int i = 0; i < 60; ++i)
        Step();
    const Vector3f position = box.GetGameObject().GetTransform().GetPosition();
    EXPECT_LT(position.x, -0.5f) << "down the slope";
    EXPECT_GT(position.y, -4.0f) << "on the ramp, not through it";
}

TEST_F(MeshColliderTest, ResetTakesTheMeshOfTheMeshFilterAndBuilds)
{
    Mesh& square = MakeSquare();
    GameObject& gameObject = MakeGameObject("filtered");
    Add<MeshFilter>(gameObject).SetMesh(PPtr<Mesh>(&square));
    // Produced by hand rather than with a helper, so that Reset runs at a known point: after the
    // component is attached, when the MeshFilter beside it can be found.
    auto* collider = static_cast<MeshCollider*>(Object::Produce(ClassID(MeshCollider), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(collider);
    collider->Reset();
    EXPECT_EQ(collider->GetSharedMesh(), PPtr<Mesh>(&square));
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->GetConvex());
    // Unlike an ordinary build, Reset leaves the changed flag raised even though the shape exists.
    EXPECT_TRUE(collider->GetMeshChanged());
}

TEST_F(MeshColliderTest, TheStoredLayoutAndTheInternalCallsCarryTheConvexFlag)
{
    MeshCollider& collider = AddMeshCollider(MakeGameObject("stored"), MakeCube(), true);
    MeshCollider& back = Add<MeshCollider>(MakeGameObject("back"));
    ASSERT_TRUE(SafeRead(TreeOf(collider, "MeshCollider"), Write(collider), back));
    EXPECT_TRUE(back.GetConvex());
    EXPECT_EQ(back.GetSharedMesh(), collider.GetSharedMesh());
    // After the collider's fields: the flag, padding to 4, the mesh reference.
    const Bytes bytes = Write(collider);
    BoxCollider& box = Add<BoxCollider>(MakeGameObject("base"));
    // Size and centre are two vectors of three 4-byte floats, 24 bytes; what remains is the part a
    // box shares with a mesh collider.
    const size_t base = Write(box).size() - 24; // a box ends with its size and centre
    ASSERT_EQ(bytes.size(), base + 4 + 12) << "a reference is stored as file and path IDs";
    EXPECT_EQ(bytes[base], 1);
    EXPECT_EQ(bytes[base + 1] | bytes[base + 2] | bytes[base + 3], 0);
    EXPECT_EQ(m_Module.GetMeshColliderMesh(collider), collider.GetSharedMesh().GetInstanceID());
}
} // namespace
