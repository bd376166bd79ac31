// Components added as AddComponent adds them fit themselves to the GameObject's renderer: the
// primitive colliders' size and centre, the joint's anchor; without a renderer with bounds
// they take their defaults.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Tests/PhysicsMeshFixture.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
using namespace physicstest;

void RegisterRendererClasses()
{
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_HingeJoint();
}
void InitializeRendererClasses()
{
    InitializeClass_Renderer();
    InitializeClass_MeshFilter();
    InitializeClass_MeshRenderer();
}

class RendererFitTest : public PhysicsMeshTest
{
protected:
    ClassRegistration MoreClasses() const override { return &RegisterRendererClasses; }
    ClassRegistration MoreInitialization() const override { return &InitializeRendererClasses; }

    /// A box mesh with its bounds, of the given half size around the given centre, in the mesh's own space.
    Mesh& MakeBox(const Vector3f& center, const Vector3f& half)
    {
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back(center + Vector3f(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                                                i & 4 ? half.z : -half.z));
        Mesh& mesh = MakeMesh("Box", corners, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6});
        mesh.RecalculateBounds();
        return mesh;
    }
    /// A GameObject drawing the mesh through a MeshFilter and a MeshRenderer.
    GameObject& MakeDrawn(Mesh* mesh, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& gameObject = MakeGameObject("Drawn", Vector3f(5, -2, 1));
        gameObject.GetTransform().SetLocalScale(scale);
        MeshFilter& filter = AddThroughApi<MeshFilter>(gameObject);
        if (mesh)
            filter.SetMesh(PPtr<Mesh>(mesh));
        AddThroughApi<MeshRenderer>(gameObject);
        return gameObject;
    }
    /// What AddComponent does (whose header cannot share a unit with the physics ones): reset,
    /// attach, reset again, fit to the context, tell the other components, awake.
    template <class T>
    T& AddThroughApi(GameObject& gameObject)
    {
        T& component = Add<T>(gameObject);
        component.Reset();
        component.ResetFromContext();
        MessageData data;
        data.SetData(static_cast<Object*>(&component), ClassID(Component));
        gameObject.SendMessageToComponents(kDidAddComponent, data);
        component.AwakeAfterLoad(kInstantiateOrCreate);
        return component;
    }
};

TEST_F(RendererFitTest, PrimitiveCollidersFitTheRendererBoundsInTheGameObjectsOwnSpace)
{
    // The GameObject's own scale cancels out: the bounds come back in its local space.
    Mesh& mesh = MakeBox(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f));
    GameObject& gameObject = MakeDrawn(&mesh, Vector3f(2, 3, 4));

    BoxCollider& box = AddThroughApi<BoxCollider>(gameObject);
    ExpectNear(box.GetSize(), Vector3f(2, 4, 1));
    ExpectNear(box.GetCenter(), Vector3f(1, 2, 3));

    SphereCollider& sphere = AddThroughApi<SphereCollider>(gameObject);
    EXPECT_NEAR(sphere.GetRadius(), 2, 1e-5f);
    ExpectNear(sphere.GetCenter(), Vector3f(1, 2, 3));

    CapsuleCollider& capsule = AddThroughApi<CapsuleCollider>(gameObject);
    EXPECT_NEAR(capsule.GetRadius(), 1, 1e-5f);
    EXPECT_NEAR(capsule.GetHeight(), 4, 1e-5f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    ExpectNear(capsule.GetCenter(), Vector3f(1, 2, 3));
}

TEST_F(RendererFitTest, ARotatedRendererGrowsTheBoxThroughBothAbsoluteRotations)
{
    // A unit cube turned 45 degrees about y: the world box is 1.414 wide, and turned back
    // through the absolute rotation it is 2 wide.
    GameObject& gameObject = MakeDrawn(&MakeBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    const float half = std::sin(3.14159265f / 8);
    gameObject.GetTransform().SetRotation(Quaternionf(0, half, 0, std::cos(3.14159265f / 8)));
    BoxCollider& box = AddThroughApi<BoxCollider>(gameObject);
    ExpectNear(box.GetSize(), Vector3f(2, 1, 2), 1e-4f);
    ExpectNear(box.GetCenter(), Vector3f(0, 0, 0), 1e-4f);
}

TEST_F(RendererFitTest, BoundsFollowAMeshChangedSinceTheLastAnswer)
{
    GameObject& gameObject = MakeDrawn(&MakeBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    AABB bounds;
    ASSERT_TRUE(GetRendererWorldAABB(gameObject, bounds));
    ExpectNear(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));

    static_cast<MeshFilter*>(gameObject.FindComponentOfExactClass(ClassID(MeshFilter)))
        ->SetMesh(PPtr<Mesh>(&MakeBox(Vector3f(0, 1, 0), Vector3f(3, 1, 1))));
    ASSERT_TRUE(GetRendererWorldAABB(gameObject, bounds));
    ExpectNear(bounds.m_Center, Vector3f(0, 1, 0));
    ExpectNear(bounds.m_Extent, Vector3f(3, 1, 1));
}

TEST_F(RendererFitTest, WithoutARendererWithBoundsCollidersTakeTheirDefaults)
{
    GameObject& bare = MakeGameObject("Bare");
    AddThroughApi<MeshFilter>(bare).SetMesh(PPtr<Mesh>(&MakeBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    GameObject& empty = MakeDrawn(nullptr);
    for (GameObject* gameObject : {&bare, &empty})
    {
        AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        EXPECT_FALSE(GetRendererWorldAABB(*gameObject, bounds));
        EXPECT_EQ(bounds, AABB::zero);

        BoxCollider& box = AddThroughApi<BoxCollider>(*gameObject);
        ExpectNear(box.GetSize(), Vector3f(1, 1, 1));
        ExpectNear(box.GetCenter(), Vector3f(0, 0, 0));
        SphereCollider& sphere = AddThroughApi<SphereCollider>(*gameObject);
        EXPECT_EQ(sphere.GetRadius(), 0.5f);
        CapsuleCollider& capsule = AddThroughApi<CapsuleCollider>(*gameObject);
        EXPECT_EQ(capsule.GetRadius(), 0.5f);
        EXPECT_EQ(capsule.GetHeight(), 1.0f);
        ExpectNear(capsule.GetCenter(), Vector3f(0, 0, 0));
    }
}

TEST_F(RendererFitTest, AJointsAnchorSitsOnTopOfTheRendererBox)
{
    GameObject& drawn = MakeDrawn(&MakeBox(Vector3f(0, 0.5f, 0), Vector3f(1, 1.5f, 1)));
    Add<Rigidbody>(drawn);
    EXPECT_EQ(AddThroughApi<HingeJoint>(drawn).GetAnchor(), Vector3f(0, 2, 0));

    Rigidbody& bare = MakeBody("Bare", Vector3f(0, 0, 0));
    EXPECT_EQ(AddThroughApi<HingeJoint>(bare.GetGameObject()).GetAnchor(), Vector3f(0, 0, 0));
}
} // namespace
