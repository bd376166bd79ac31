// The graphic and physics raycasters over real canvases, rect transforms and cameras: what
// each finds under a pointer, in which order, and what it skips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Events/PhysicsRaycaster.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/RebuildProbes.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Names = std::vector<std::string>;
using RaycasterTest = CanvasWorldTest;

// All three graphics share the centre, so only depth and the raycast flag decide what comes back.
// Front is 100 wide and reaches 50 from the centre, Back is 300 wide and reaches 150; a pointer
// 100 to the right is therefore over Back alone.
TEST_F(RaycasterTest, AnOverlayCanvasHitsAtDistanceZeroDeepestFirstAndSkipsGraphicsTakingNoRaycasts)
{
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas);
    // Blockers are never asked about on an overlay canvas: no physics scene exists here.
    UI::GraphicRaycaster_get_canvas(raycaster);
    raycaster->m_BlockingObjects = int32_t(UI::BlockingKind::All);
    MakeGraphic("Back", *canvas, 300);
    MakeGraphic("Front", *canvas, 100);
    // Mute is added last and lies over the others, so it would head the list if its flag were
    // ignored.
    AddGraphic(MakeUIObject("Mute", 100, 100, canvas))->m_RaycastTarget = false;
    Frame();

    QuarnList* hits = Cast(raycaster, Centre());
    EXPECT_EQ(HitNames(hits), (Names{"Front", "Back"}));
    for (int i = 0; i < hits->size; ++i)
    {
        EXPECT_EQ(Hit(hits, i).distance, 0.0f);
        // The index is the hit's place in the result list, counted from 0 and stored as a float.
        EXPECT_EQ(Hit(hits, i).index, float(i));
        EXPECT_EQ(Hit(hits, i).raycaster, raycaster);
    }
    EXPECT_GT(Hit(hits, 0).depth, Hit(hits, 1).depth);
    EXPECT_EQ(HitNames(Cast(raycaster, M::Vector2{Centre().x + 100, Centre().y})), (Names{"Back"}));
    EXPECT_EQ(HitNames(Cast(raycaster, M::Vector2{-1, Centre().y})), Names{}) << "outside the screen";
    EXPECT_EQ(UI::UIRaycaster_get_rayCamera(raycaster), nullptr);
    EXPECT_EQ(UI::UIRaycaster_get_sortOrderPriority(raycaster), 0) << "the canvas's sorting order";
}

TEST_F(RaycasterTest, AFilterThatCastsAgainLeavesTheOuterCastsHitsWhole)
{
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas);
    MakeGraphic("Back", *canvas, 300);
    GameObject& middle = MakeGraphic("Middle", *canvas, 200);
    // The filter accepts, so it takes nothing out of the result; it is here only for the call it
    // makes in the middle of the outer cast.
    Wrapper<RaycastRefuser>(AddToolkitComponent(middle, TestClass("RaycastRefuser")))->accepts = true;
    MakeGraphic("Front", *canvas, 100);
    Frame();
    // The middle graphic's filter, asked after the back one was hit, collects the hits under
    // the same point again (once: the inner collection asks it too).
    static M::Canvas* s_Canvas;
    // The hook is a plain function pointer, which a capturing lambda cannot convert to, so its
    // state lives in statics. They outlast the test and are therefore set afresh before each use.
    static QuarnList* s_Inner;
    static bool s_Nested;
    s_Canvas = UI::GraphicRaycaster_get_canvas(raycaster);
    s_Inner = quarn_list_new(quarn_list_class(QuarnClassOf<UI::Graphic>), 0);
    s_Nested = false;
    g_RaycastRefuserAsked = []
    {
        // The exchange returns the old value and sets the flag in one step. The first call gets
        // false and goes on to collect; the call made from within that collection gets true and
        // returns, which ends the recursion.
        if (std::exchange(s_Nested, true))
            return;
        UI::GraphicRaycaster_CollectGraphicHits(s_Canvas, nullptr, Centre(), s_Inner);
    };
    QuarnList* hits = Cast(raycaster, Centre());
    // The hook is global and would otherwise stay set for the casts of later tests.
    g_RaycastRefuserAsked = nullptr;
    EXPECT_EQ(HitNames(hits), (Names{"Front", "Middle", "Back"}));
    // The inner collection must be complete as well: all three graphics, with none lost to the
    // outer one in progress.
    EXPECT_EQ(s_Inner->size, 3);
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Front", "Middle", "Back"})) << "nothing left behind";
}

// Each step changes the rect in another way, through the parent, size, rotation, hierarchy, a
// deferred write or while disabled, then probes single points and compares a whole grid. The steps
// build on one another: the position, size and turn left by one are the starting point of the
// next, so their order matters.
TEST_F(RaycasterTest, TheRaycastFollowsEveryChangeToAGraphicsRectAndMatchesAFreshTest)
{
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas);
    GameObject& parent = MakeUIObject("Parent", 100, 100, canvas);
    GameObject& target = MakeGraphic("Target", parent);
    UI::Graphic* graphic = Wrapper<UI::Graphic>(*target.FindComponentDerivedFrom(ClassID(MonoBehaviour)));
    Frame();
    const M::Vector2 c = Centre();
    const auto hits = [&](float dx, float dy) {
        return HitNames(Cast(raycaster, M::Vector2{c.x + dx, c.y + dy})) == Names{"Target"};
    };
    // Each point of a grid over the region, through the kept corners and through a fresh test.
    const auto matchesFresh = [&]
    {
        // The grid takes in the places the target passes through, from x -100 to 200 with its
        // extent. A step of 2.5 is exact in binary, so the points fall exactly on edges such as 50
        // and 10, where the two tests are likeliest to differ.
        for (float y = -130; y <= 130; y += 2.5f)
            for (float x = -130; x <= 330; x += 2.5f)
            {
                const M::Vector2 p{c.x + x, c.y + y};
                if (UI::Graphic_RectContainsScreenPoint(graphic, p, nullptr) !=
                    M::RectTransformUtility_RectangleContainsScreenPoint(RectOf(target), p, nullptr))
                    return false;
            }
        return true;
    };
    ASSERT_TRUE(hits(0, 0));
    ASSERT_TRUE(hits(50, 50)) << "the outline counts as in";

    M::RectTransform_set_anchoredPosition(RectOf(parent), M::Vector2{200, 0});
    EXPECT_FALSE(hits(0, 0)) << "a moved parent";
    EXPECT_TRUE(hits(200, 0));
    EXPECT_TRUE(matchesFresh());

    // At 20 x 20 the target reaches from 190 to 210 along x. The point at 230 was inside the old
    // extent, which ended at 250, and so exposes corners kept from before the resize.
    M::RectTransform_set_sizeDelta(RectOf(target), M::Vector2{20, 20});
    EXPECT_FALSE(hits(230, 0)) << "a resized target";
    EXPECT_TRUE(hits(210, 10));
    EXPECT_TRUE(matchesFresh());

    // A half size of 10 turned by 45 degrees puts the corners 10 * 1.414 = 14.1 from the centre
    // along the axes. The point at 212 is now inside, while the former corner at 210, 10 is
    // outside.
    M::Transform_set_localRotation(RectOf(parent), M::Quaternion_Euler(0, 0, 45));
    EXPECT_TRUE(hits(212, 0)) << "a turned parent: the corner reaches 14.1 along x";
    EXPECT_FALSE(hits(210, 10));
    EXPECT_TRUE(matchesFresh());

    // The target keeps its world position and its turn under the new parent. Moving the old parent
    // afterwards shows that changes there no longer reach it.
    target.GetTransform().SetParent(&canvas->GetTransform());
    EXPECT_TRUE(hits(212, 0)) << "re-parented where it stood";
    M::RectTransform_set_anchoredPosition(RectOf(parent), M::Vector2{0, 0});
    EXPECT_TRUE(hits(212, 0)) << "the former parent no longer moves it";
    EXPECT_TRUE(matchesFresh());

    // A deferred write moves nothing until it is sent; the test follows the transform each way.
    Transform& t = target.GetTransform();
    // The wait is checked only against the fresh test, and single points are probed after sending.
    // The target then sits at 0 and is still turned, so a point 12 to the right is inside its 14.1
    // reach.
    t.SetLocalPositionDeferred(t.GetLocalPosition() + Vector3f(-200, 0, 0));
    EXPECT_TRUE(matchesFresh()) << "while the write waits";
    t.SendPendingChanges();
    EXPECT_TRUE(hits(12, 0)) << "once sent";
    EXPECT_FALSE(hits(212, 0));
    EXPECT_TRUE(matchesFresh());

    // The move happens while the graphic is disabled, so corners kept from before would be stale
    // once it is enabled again. A point 12 right of the centre belongs to the old place and must
    // miss.
    M::Behaviour_set_enabled(graphic, false);
    M::RectTransform_set_anchoredPosition(RectOf(target), M::Vector2{-100, 0});
    EXPECT_FALSE(hits(-100, 0)) << "disabled";
    M::Behaviour_set_enabled(graphic, true);
    Frame();
    EXPECT_TRUE(hits(-100, 0)) << "moved while disabled";
    EXPECT_FALSE(hits(12, 0));
    EXPECT_TRUE(matchesFresh());
}

// Inner lies under the same point as Outer but belongs to the nested canvas. That canvas is given
// no raycaster of its own, so the outer cast alone decides the result.
TEST_F(RaycasterTest, ANestedCanvasKeepsItsGraphicsFromTheOuterRaycaster)
{
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* outer = MakeCanvas(canvas);
    MakeGraphic("Outer", *canvas);
    GameObject& nested = MakeUIObject("Nested", 640, 480, canvas);
    AddComponentByName(nested, "Canvas", nullptr);
    MakeGraphic("Inner", nested);
    Frame();
    EXPECT_EQ(HitNames(Cast(outer, Centre())), (Names{"Outer"}));
}

TEST_F(RaycasterTest, AWorldCanvasHitsAtItsPlaneDistanceUnlessTheGraphicFacesAway)
{
    ::Camera& camera = MakeCamera(-10);
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas, kCanvasWorld, &camera);
    GameObject& button = MakeGraphic("Button", *canvas);
    Frame();
    ASSERT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Button"}));
    // The camera stands at z -10 and the canvas plane at 0, 10 units ahead. The ray starts on the
    // near plane, so the near distance comes off the 10.
    EXPECT_NEAR(Hit(Cast(raycaster, Centre()), 0).distance, 10.0f - camera.GetNear(), 1e-4f)
        << "from the near plane";
    EXPECT_EQ(UI::UIRaycaster_get_sortOrderPriority(raycaster), INT32_MIN);

    // Turned 180 degrees about y: it faces away from the camera.
    button.GetTransform().SetLocalRotation(Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), Names{});
    // The turn leaves the button covering the same spot, so finding it again with this flag off
    // shows that facing alone had removed it.
    raycaster->m_IgnoreReversedGraphics = false;
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Button"}));
}

// The camera stands at z 10, beyond the canvas plane. The reversed-graphic check is off and the
// button is 10000 wide, so neither facing nor a miss beside the rect can explain the empty result.
TEST_F(RaycasterTest, AWorldCanvasBehindTheCameraIsSkipped)
{
    ::Camera& camera = MakeCamera(10);
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas, kCanvasWorld, &camera);
    raycaster->m_IgnoreReversedGraphics = false;
    MakeGraphic("Button", *canvas, 10000);
    Frame();
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), Names{});
}

TEST_F(RaycasterTest, APhysicsRaycasterFallsBackToTheMainCameraAndWithoutOneFindsNothing)
{
    GameObject& holder = MakeObject("Holder");
    auto* raycaster =
        Wrapper<UI::PhysicsRaycaster>(AddToolkitComponent(holder, QuarnClassOf<UI::PhysicsRaycaster>));
    EXPECT_EQ(UI::UIRaycaster_get_rayCamera(raycaster), nullptr);
    EXPECT_EQ(UI::PhysicsRaycaster_get_cameraDepth(raycaster), 16777215);
    // Without a camera there is no culling mask to narrow the result, and -1 has every layer bit
    // set.
    EXPECT_EQ(UI::PhysicsRaycaster_get_effectiveMask(raycaster), -1);
    EXPECT_EQ(Cast(raycaster, Centre())->size, 0);

    ::Camera& main = MakeCamera(-10, true);
    main.SetCullingMask(0xF0);
    raycaster->m_HitMask = 0x3C;
    EXPECT_EQ(UI::UIRaycaster_get_rayCamera(raycaster), Wrapper<M::Camera>(main));
    // Only layers in both masks remain: 0xF0 & 0x3C = 0x30, which is bits 4 and 5.
    EXPECT_EQ(UI::PhysicsRaycaster_get_effectiveMask(raycaster), 0x30);
    EXPECT_EQ(UI::PhysicsRaycaster_get_cameraDepth(raycaster), int32_t(main.GetDepth()));
}

TEST_F(RaycasterTest, GraphicHitsReachTheEventSystemsRaycastInItsOrder)
{
    GameObject* low = nullptr;
    GameObject* high = nullptr;
    MakeCanvas(low);
    UI::GraphicRaycaster* second = MakeCanvas(high);
    // Both graphics are under the pointer at distance 0, so the canvases' sorting order has to put
    // HighGraphic first.
    static_cast<::Canvas*>(high->FindComponentDerivedFrom(ClassID(Canvas)))->SetSortingOrder(5);
    UI::GraphicRaycaster_get_canvas(second);
    MakeGraphic("LowGraphic", *low);
    MakeGraphic("HighGraphic", *high);
    Frame();
    GameObject& systemObject = MakeObject("EventSystem");
    UI::EventSystem* system = AddEventSystem(systemObject);
    QuarnList* hits = NewHitList();
    UI::PointerEventRecord* record = Pointer();
    record->position = Centre();
    UI::EventSystem_RaycastAllRaycasters(system, record, hits);
    EXPECT_EQ(HitNames(hits), (Names{"HighGraphic", "LowGraphic"}));
}
/// The canvas world with a physics scene over real Bullet.
class PhysicsRaycastTest : public CanvasWorldTest
{
protected:
    void InitializeMoreClasses() override { InitializeClass_Collider(); }
    // The canvas world comes first, then the physics module, and only then the manager, which is
    // published in the manager context after it has been reset and awakened.
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        InitializePhysics();
        m_Physics = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Physics->Reset();
        m_Physics->AwakeAfterLoad(0);
        SetManagerByIndex(ManagerContext::kPhysicsManager, m_Physics);
    }
    // This undoes SetUp in reverse. The boxes go while the physics manager still exists, and the
    // context slot is emptied before the manager is deleted so that it is not left pointing at
    // freed memory.
    void TearDown() override
    {
        for (GameObject* go : m_Boxes)
            DestroyObjectImmediate(go);
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        DeleteObject(m_Physics);
        CleanupPhysics();
        CanvasWorldTest::TearDown();
    }
    /// A unit cube at z on the axis of the screen's centre.
    void MakeCube(const char* name, float z)
    {
        // The component names form a variadic list, and the closing nullptr marks its end.
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", "BoxCollider", nullptr);
        go.GetTransform().SetPosition(Vector3f(0, 0, z));
        // TearDown destroys everything listed here, so a test must not destroy a cube itself.
        m_Boxes.push_back(&go);
    }

private:
    PhysicsManager* m_Physics = nullptr;
    std::vector<GameObject*> m_Boxes;
};

// The button lies in the plane z 0, seen from z -10. The cube at 3 starts at 2.5, beyond the
// plane, and does not block. The cube at -3 starts at -3.5, in front of it, and does. The cubes
// add up, so the harmless one has to be tried first.
TEST_F(PhysicsRaycastTest, ACubeBlocksAWorldCanvasButtonUnlessItLiesBehindThePlane)
{
    ::Camera& camera = MakeCamera(-10);
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas, kCanvasWorld, &camera);
    MakeGraphic("Button", *canvas);
    Frame();
    raycaster->m_BlockingObjects = int32_t(UI::BlockingKind::Colliders3D);
    MakeCube("Behind", 3);
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Button"})) << "the cube lies beyond the button";
    MakeCube("Before", -3);
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), Names{});
    // Both cubes are still in the scene, so the button returns only because blockers are no longer
    // asked about.
    raycaster->m_BlockingObjects = int32_t(UI::BlockingKind::None);
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Button"}));
}

TEST_F(PhysicsRaycastTest, APhysicsRaycasterReportsEveryColliderNearestFirst)
{
    GameObject& cameraObject = MakeCamera(-10).GetGameObject();
    auto* raycaster =
        Wrapper<UI::PhysicsRaycaster>(AddToolkitComponent(cameraObject, QuarnClassOf<UI::PhysicsRaycaster>));
    // The far cube is made first, so creation order would give the wrong list.
    MakeCube("Far", 5);
    MakeCube("Near", 0);
    QuarnList* hits = Cast(raycaster, Centre());
    ASSERT_EQ(HitNames(hits), (Names{"Near", "Far"}));
    EXPECT_LT(Hit(hits, 0).distance, Hit(hits, 1).distance);
    EXPECT_EQ(Hit(hits, 1).index, 1.0f);
    // The hit is on the surface and not at the centre: the cube at z 0 is 1 deep, so its face
    // towards the camera is at -0.5.
    EXPECT_NEAR(Hit(hits, 0).worldPosition.z, -0.5f, 1e-4f);
    raycaster->m_HitMask = 0;
    EXPECT_EQ(Cast(raycaster, Centre())->size, 0) << "no layer left";
}
} // namespace
