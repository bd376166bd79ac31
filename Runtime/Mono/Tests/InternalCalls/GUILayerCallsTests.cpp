// OrvexEngine.GUILayer through the engine API's member: the element under a screen position
// as its wrapper, z of the position dropped, null outside the viewport, the empty
// NullReferenceException for a layer that is gone.
#include "Managed/OrvexEngine/GUILayer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/ScreenManager.h"

namespace M = OrvexEngine;

/// An element covering one fixed screen rectangle; draws nothing.
class HitTestElement : public GUIElement
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(HitTestElement, GUIElement, 322, false)
    HitTestElement(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    void RenderGUIElement(const Rectf&) override {}
    // Ignores the rectangle passed in, so the hit area does not depend on the camera. It spans x
    // from 10 to 40 and y from 20 to 60.
    Rectf GetScreenRect(const Rectf&) override { return Rectf(10, 20, 30, 40); }
};
ORVEX_IMPLEMENT_OBJECT_CLASS(HitTestElement, GUIElement)

namespace
{
// A small fixed screen, so that the viewport's edges are known: y = 64 is already outside.
class SmallScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 64; }
};

class GUILayerCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        // Kept so that TearDown can put it back; the device installed next is a member of the
        // fixture and is destroyed with it.
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        InitializeClass_GUILayer();
        // The factory must be in place before CreateScreenManager is called on the next line.
        SetScreenManagerFactory([]() -> ScreenManager* { return new SmallScreen(); });
        CreateScreenManager();
    }
    void TearDown() override
    {
        // The objects go first, while the screen manager, the GUILayer class setup and the null
        // device are still there for their destruction.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        InternalCallTest::TearDown();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        CleanupClass_GUILayer();
        SetGfxDevice(m_PreviousDevice);
    }
    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<GameObject*> m_Made;
};

TEST_F(GUILayerCallsTest, HitTestAnswersTheElementsWrapperOrNull)
{
    GameObject& cameraObject =
        CreateGameObjectWithHideFlags("GUI camera", true, 0, "Transform", "Camera", "GUILayer", nullptr);
    GameObject& elementObject =
        CreateGameObjectWithHideFlags("Element", true, 0, "Transform", "HitTestElement", nullptr);
    // Recorded before the assertions, so a test that stops early still has its objects destroyed
    // in TearDown.
    m_Made = {&cameraObject, &elementObject};
    auto* layer = static_cast<GUILayer*>(cameraObject.FindComponentOfExactClass(ClassID(GUILayer)));
    Object* element = elementObject.FindComponentOfExactClass(HitTestElement::kClassIDStatic);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(element, nullptr);
    layer->Render(); // takes the element in
    auto* wrapper = Wrap<M::GUILayer>(*layer);

    // x = 15 lies between 10 and 40 and y = 25 between 20 and 60, so this hits; the z of -100 must
    // make no difference.
    M::GUIElement* hit = M::GUILayer_HitTest(wrapper, OrvexEngine::Vector3{15, 25, -100});
    EXPECT_EQ(hit, reinterpret_cast<M::GUIElement*>(GetOrCreateScriptingWrapper(element)));
    EXPECT_EQ(M::GUILayer_HitTest(wrapper, OrvexEngine::Vector3{5, 25, 0}), nullptr) << "beside the element";
    EXPECT_EQ(M::GUILayer_HitTest(wrapper, OrvexEngine::Vector3{15, 64, 0}), nullptr) << "the viewport's top edge";

    // Only the component is destroyed. The managed wrapper stays in use below, and the camera's
    // game object is left for TearDown.
    DestroyObjectImmediate(layer);
    EXPECT_EQ(RaisedBy([&] { M::GUILayer_HitTest(wrapper, OrvexEngine::Vector3{15, 25, 0}); }),
              "NullReferenceException: ");
}
} // namespace
