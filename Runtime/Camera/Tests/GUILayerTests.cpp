// The GUI element list's queued changes, the GUI layer's drawing order and masks, and its
// hit test: the viewport's half-open edges, screen scaling, layer 2, greatest z, lowest ID.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Player/ScreenManager.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TestGUIElement, GUIElement)

namespace
{
// The size is held in statics and matches the 200 by 100 target that SetUp gives the camera, so
// with a full viewport a camera pixel and a screen pixel are the same.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return s_Width; }
    int GetHeight() const override { return s_Height; }
    static inline int s_Width = 200, s_Height = 100;
};

class GUILayerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        InitializeClass_GUILayer();
        SetScreenManagerFactory([]() -> ScreenManager* { return new FixedScreen(); });
        CreateScreenManager();
        // The record is a static shared by all elements, so without this the IDs rendered in an
        // earlier test would still be in it.
        TestGUIElement::Rendered().clear();
        m_Camera = &MakeCamera();
        TargetSize(*m_Camera, 200, 100);
        m_Layer = static_cast<GUILayer*>(Object::Produce(ClassID(GUILayer), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->GetGameObject().AddComponentInternal(m_Layer);
    }
    void TearDown() override
    {
        // The base goes first, while the screen manager and the GUI layer's class state still
        // exist; after that the steps of SetUp are undone.
        CameraTest::TearDown();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        CleanupClass_GUILayer();
    }

    /// An element on an active GameObject with the layer, the local z and the screen rectangle.
    TestGUIElement& MakeElement(float z, const Rectf& rect, uint32_t layer = 0, bool active = true)
    {
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* element = static_cast<TestGUIElement*>(
            Object::Produce(TestGUIElement::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
        element->screenRect = rect;
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(element);
        // Position, rectangle and layer are set before activation. Activating only queues the
        // element, so a test must call Render before it can expect a draw or a hit.
        transform->SetLocalPosition(Vector3f(0, 0, z));
        gameObject->SetLayer(layer);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        if (active)
            gameObject->Activate();
        m_Made.push_back(gameObject);
        return *element;
    }
    GUIElement* HitAt(float x, float y) { return m_Layer->HitTest(Vector2f(x, y)); }

    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};

TEST_F(GUILayerTest, ChangesWaitForTheNextRenderAndApplyInOrder)
{
    TestGUIElement& a = MakeElement(0, Rectf(0, 0, 10, 10));
    EXPECT_EQ(GetGUIElementListPtr()->GetElements().size(), 0u) << "queued, not listed";
    EXPECT_EQ(HitAt(5, 5), nullptr) << "the hit test sees the list as the last render left it";
    m_Layer->Render();
    EXPECT_EQ(TestGUIElement::Rendered(), std::vector<int>{a.GetInstanceID()});

    TestGUIElement& b = MakeElement(0, Rectf(0, 0, 10, 10));
    // Changes are replayed in the order they were made, so the last one decides: b ends disabled
    // and is not drawn. The element a was already listed and must come back exactly once after its
    // disable and enable.
    b.SetEnabled(false);
    b.SetEnabled(true);
    b.SetEnabled(false);
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_EQ(GetGUIElementListPtr()->GetPendingCount(), 6u) << "b's add and its three changes, a's two";
    TestGUIElement::Rendered().clear();
    m_Layer->Render();
    EXPECT_EQ(TestGUIElement::Rendered(), std::vector<int>{a.GetInstanceID()}) << "b enabled then disabled: absent";
    EXPECT_EQ(GetGUIElementListPtr()->GetPendingCount(), 0u);
}

TEST_F(GUILayerTest, ElementsDrawBackToFrontByLocalZInTheCamerasMaskWithSRGBWritesOff)
{
    // Made in the z order 5, -2, 1, 0, so drawing in creation order would fail the check. The
    // expected order is -2, 1, 5, and the hidden element at 0 would show up between the first two.
    TestGUIElement& front = MakeElement(5, Rectf(0, 0, 1, 1));
    TestGUIElement& back = MakeElement(-2, Rectf(0, 0, 1, 1));
    TestGUIElement& ignoreRaycast = MakeElement(1, Rectf(0, 0, 1, 1), 2);
    TestGUIElement& hidden = MakeElement(0, Rectf(0, 0, 1, 1), 3);
    // Clears bit 3 alone, which leaves layers 0 and 2 in the mask.
    m_Camera->SetCullingMask(~(1u << 3));
    device.calls.clear();
    m_Layer->Render();
    EXPECT_EQ(TestGUIElement::Rendered(),
              (std::vector<int>{back.GetInstanceID(), ignoreRaycast.GetInstanceID(), front.GetInstanceID()}))
        << "layer 3 is outside the mask; layer 2 is drawn";
    EXPECT_EQ(front.lastCameraRect, Rectf(0, 0, 200, 100));
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "SetSRGBWrite"), 2) << "off, then restored";
    (void)hidden;
}

TEST_F(GUILayerTest, HitTestTakesTheGreatestZThenTheLowestInstanceIDInHalfOpenRectangles)
{
    TestGUIElement& first = MakeElement(1, Rectf(10, 10, 20, 20));
    TestGUIElement& second = MakeElement(1, Rectf(10, 10, 20, 20));
    // Objects made at run time count downwards from -1.
    TestGUIElement& low = first.GetInstanceID() < second.GetInstanceID() ? first : second;
    // Covers 25 up to 45 on both axes and so overlaps the pair, which spans 10 up to 30. The point
    // (26, 26) lies in all three, and z 3 wins over z 1.
    TestGUIElement& top = MakeElement(3, Rectf(25, 25, 20, 20));
    // Fills the screen at the highest z, so it would win each hit below if its layer were not left
    // out.
    TestGUIElement& ignored = MakeElement(9, Rectf(0, 0, 200, 100), 2);
    m_Layer->Render();
    EXPECT_EQ(HitAt(10, 10), &low) << "equal z: the lower instance ID";
    EXPECT_EQ(HitAt(26, 26), &top) << "greatest z";
    EXPECT_EQ(HitAt(30, 12), nullptr) << "x + width is outside";
    EXPECT_EQ(HitAt(12, 30), nullptr) << "y + height is outside";
    EXPECT_EQ(HitAt(5, 5), nullptr) << "layer 2 is never hit";
    (void)ignored;
}

TEST_F(GUILayerTest, TheViewportIsHalfOpenAndItsPointIsScaledToTheScreen)
{
    // Larger than the screen, so a miss below can come only from the viewport's edges and not from
    // the element's own rectangle.
    TestGUIElement& everywhere = MakeElement(0, Rectf(0, 0, 400, 400));
    m_Layer->Render();
    EXPECT_EQ(HitAt(0, 0), &everywhere);
    EXPECT_EQ(HitAt(199.9f, 99.9f), &everywhere);
    EXPECT_EQ(HitAt(200, 50), nullptr) << "the right edge";
    EXPECT_EQ(HitAt(50, 100), nullptr) << "the top edge";
    EXPECT_EQ(HitAt(-0.1f, 50), nullptr);

    // A camera over the left half: viewport 0.5 across it is screen pixel 100 of 200.
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    // The viewport is now 100 pixels wide, so x = 50 is 0.5 across and scales to screen pixel 100,
    // inside the one-pixel rectangle from 100 to 101. x = 49 scales to 98 and misses. The
    // rectangle is read at the time of the hit test, so no new render is needed.
    everywhere.screenRect = Rectf(100, 0, 1, 1);
    EXPECT_EQ(HitAt(50, 0), &everywhere);
    EXPECT_EQ(HitAt(49, 0), nullptr);
}
} // namespace
