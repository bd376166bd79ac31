// OrvexEngine.Camera through the engine API's members: the camera lists of the render
// manager, the main camera, the mouse-event raycast's mask and the oblique projection.
#include <cmath>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/RaycastHit.h"

namespace M = OrvexEngine;

namespace
{
/// Records the mask and answers one hit whose GameObject is target.
class MaskRecordingRaycast : public IRaycast
{
public:
    // Reports zero hits and records nothing, so a call that came this way would leave masks empty.
    int RaycastScreenRays(const std::vector<ScreenRay>&, ScreenRayHit*, int, bool, int, int, bool) override
    {
        return 0;
    }
    // Adds one entry to masks per call, so the size of masks is also the number of raycasts. The
    // direction, trigger and distance keep the last call alone. The hit argument is left
    // untouched; the object that was hit comes from GetHitGameObject.
    bool Raycast(const Ray& ray, int layerMask, int triggerOption, RaycastHit&, float maxDistance) override
    {
        masks.push_back(layerMask);
        direction = ray.direction;
        trigger = triggerOption;
        distance = maxDistance;
        return target != nullptr;
    }
    void RaycastAll(const Ray&, int, int, std::vector<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return target; }

    std::vector<int> masks;
    Vector3f direction;
    int trigger = -1;
    float distance = 0;
    // Null makes Raycast report a miss.
    GameObject* target = nullptr;
};

// Runs camera calls against a null graphics device and a fresh render manager, and owns the
// GameObjects that MakeCamera creates.
class CameraCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // Kept so that TearDown can put the earlier device back; m_Device is a member and dies
        // with the fixture.
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        CreateRenderManager();
    }
    void TearDown() override
    {
        // The cameras go first, while the render manager and the null device still exist. The rest
        // undoes SetUp in reverse order.
        for (GameObject* g : m_Cameras)
            DestroyObjectImmediate(g);
        DestroyRenderManager();
        SetGfxDevice(m_PreviousDevice);
        InternalCallTest::TearDown();
    }
    // Creates an active GameObject with a camera. The tag is set before Activate, so the camera
    // already carries it when it becomes active. The component lookup is not checked for null,
    // because "Camera" is among the components asked for just above.
    Camera& MakeCamera(const char* name, uint16_t tag = 0)
    {
        GameObject& g = CreateGameObjectWithHideFlags(name, false, 0, "Transform", "Camera", nullptr);
        m_Cameras.push_back(&g);
        auto& camera = *static_cast<Camera*>(g.FindComponentOfExactClass(ClassID(Camera)));
        g.SetTag(tag);
        g.Activate();
        return camera;
    }
    // Reads the wrapper stored in one array slot and returns its native camera. An empty slot
    // gives null, which the short-array check relies on.
    static Camera* Native(QuarnArray* array, int index)
    {
        auto* wrapper = *static_cast<QuarnObject**>(quarn_array_element_address(array, sizeof(void*), index));
        return static_cast<Camera*>(GetCachedPtrFromScriptingObject(wrapper));
    }

    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<GameObject*> m_Cameras;
};

TEST_F(CameraCallsTest, AllCamerasFillTheArrayInTheManagersOrderOrRaiseWhenItIsShort)
{
    Camera& front = MakeCamera("Front");
    Camera& back = MakeCamera("Back");
    ASSERT_EQ(M::Camera_get_allCamerasCount(), 2);

    // One slot for two cameras: the call has to raise before it writes the first one.
    QuarnArray* shortArray = quarn_array_new(QuarnClassOf<M::Camera>, 1);
    EXPECT_EQ(RaisedBy([&] { M::Camera_GetAllCameras(shortArray); }),
              "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. "
              "Use Camera.allCamerasCount to get the needed size.");
    EXPECT_EQ(Native(shortArray, 0), nullptr) << "nothing written";
    EXPECT_EQ(RaisedBy([&] { M::Camera_GetAllCameras(nullptr); }), "NullReferenceException: (null)");

    QuarnArray* longArray = quarn_array_new(QuarnClassOf<M::Camera>, 4);
    auto** elements = static_cast<QuarnObject**>(quarn_array_element_address(longArray, sizeof(void*), 0));
    // A wrapper is planted in the last slot, past the two cameras, so that clearing the tail can
    // be seen. Left null, the slot would prove nothing.
    elements[3] = Wrap<QuarnObject>(back);
    // The result is the number of cameras, 2, and not the array's length of 4.
    EXPECT_EQ(M::Camera_GetAllCameras(longArray), 2);
    EXPECT_EQ(Native(longArray, 0), &front);
    EXPECT_EQ(Native(longArray, 1), &back);
    EXPECT_EQ(elements[3], nullptr) << "the tail is cleared";
}

TEST_F(CameraCallsTest, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera)
{
    MakeCamera("Untagged");
    // Tag 5 is the one the lookup accepts. This camera is made second, so a lookup that ignored
    // tags would return the first.
    Camera& tagged = MakeCamera("Tagged", 5);
    tagged.SetEnabled(false);
    EXPECT_EQ(M::Camera_get_main(), nullptr) << "the enabled untagged camera does not count";
    tagged.SetEnabled(true);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(M::Camera_get_main()), &tagged);
}

TEST_F(CameraCallsTest, MouseRaycastsUseTheCullingAndEventMasksWithoutLayerTwo)
{
    Camera& camera = MakeCamera("Eye");
    // The mask is 0x10F. With bit value 4 removed, 0x0F becomes 0x0B, so 0x10B must arrive at the
    // raycast; the 0x100 bit shows that a higher layer passes unchanged.
    camera.SetCullingMask(0x0F | 0x100);
    auto* wrapper = Wrap<M::Camera>(camera);
    MaskRecordingRaycast raycast;
    IRaycast* previous = GetIRaycast();
    // The recorder lives on this test's stack, so the previous interface is put back at the end.
    SetIRaycast(&raycast);
    GameObject& hit = *m_Cameras.front();
    raycast.target = &hit;

    // The direction is ten units long, so passing it on unscaled would give z = 10 instead of 1.
    const M::Ray ray{{0, 0, 0}, {0, 0, 10}};
    M::GameObject* found = M::Camera_RaycastTry(wrapper, ray, 50.0f, 0);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(found), &hit);
    ASSERT_EQ(raycast.masks.size(), 1u);
    EXPECT_EQ(raycast.masks[0], 0x0B | 0x100) << "the argument 0 is not used, and bit value 4 is cleared";
    EXPECT_FLOAT_EQ(raycast.direction.z, 1.0f) << "normalised";
    EXPECT_EQ(raycast.distance, 50.0f);

    // The recorder still has a target and would answer with a hit, so a null result here means
    // that no raycast was made.
    EXPECT_EQ(M::Camera_RaycastTry(wrapper, ray, 0.0f, -1), nullptr) << "distance 0";
    EXPECT_EQ(M::Camera_RaycastTry(wrapper, M::Ray{{0, 0, 0}, {0, 0, 0}}, 5.0f, -1), nullptr) << "no direction";
    EXPECT_EQ(raycast.masks.size(), 1u) << "neither reached the physics";
    EXPECT_EQ(M::Camera_RaycastTry2D(wrapper, ray, 50.0f, -1), nullptr) << "no 2D physics in this player";
    SetIRaycast(previous);
}

TEST_F(CameraCallsTest, TheObliqueMatrixReplacesOnlyTheThirdRow)
{
    Camera& camera = MakeCamera("Eye");
    auto* wrapper = Wrap<M::Camera>(camera);
    M::Camera_set_fieldOfView(wrapper, 45.0f);
    EXPECT_EQ(M::Camera_get_fieldOfView(wrapper), 45.0f);
    // A copy taken after the field of view is set. It is the reference for the untouched rows and,
    // at the end, for the camera's own matrix.
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    M::Matrix4x4 oblique = M::Camera_CalculateObliqueMatrix(wrapper, M::Vector4{0, 0, 1, 0});
    // Reads the managed matrix in place as a native one, which needs both types to have the same
    // memory layout.
    const Matrix4x4f result = *reinterpret_cast<const Matrix4x4f*>(&oblique);
    // Exact equality is intended: these rows are expected to be carried over, not recomputed.
    for (int row : {0, 1, 3})
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(result.Get(row, column), projection.Get(row, column)) << row << "," << column;
    EXPECT_NE(result.Get(2, 2), projection.Get(2, 2));
    EXPECT_EQ(camera.GetProjectionMatrix().Get(2, 2), projection.Get(2, 2)) << "the camera keeps its own";
    // A singular projection inverts to zeros: a division by zero, never uninitialised values.
    Matrix4x4f singular;
    for (float& v : singular.m_Data)
        v = 0.0f;
    const Matrix4x4f degenerate = CalculateObliqueMatrix(singular, Vector4f(0, 0, 1, 0));
    // Both outcomes count as a division by zero: a non-zero number over zero gives infinity, zero
    // over zero gives NaN.
    EXPECT_TRUE(std::isinf(degenerate.Get(2, 2)) || std::isnan(degenerate.Get(2, 2)));
}
} // namespace
