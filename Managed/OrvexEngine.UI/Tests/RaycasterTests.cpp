// The graphic and physics raycasters over real canvases, rect transforms and cameras: what
// each finds under a pointer, in which order, and what it skips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Events/PhysicsRaycaster.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Tests/EventSystemWorld.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
using Names = std::vector<std::string>;

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

class RaycasterTest : public EventSystemWorldTest
{
protected:
    void SetUp() override
    {
        EventSystemWorldTest::SetUp();
        SetScreenManagerFactory([]() -> ScreenManager* { return new FixedScreen(); });
        CreateScreenManager();
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        InitializeFastPropertyNames();
        InitializeClass_RectTransform();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        InitializeClass_MonoBehaviour();
        GetMessageHandler().ResolveCallbacks();
        M::Canvas_SendWillRenderCanvases();
    }
    void TearDown() override
    {
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectImmediate(o);
        m_Owned.clear();
        M::Canvas_SendWillRenderCanvases();
        EventSystemWorldTest::TearDown();
        CleanupClass_Canvas();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        SetGfxDevice(m_PreviousDevice);
    }

    GameObject& MakeUIObject(const char* name, float width, float height, GameObject* parent = nullptr)
    {
        GameObject& go =
            CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
        m_Owned.push_back(go.GetInstanceID());
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform(), false);
        M::RectTransform_set_sizeDelta(RectOf(go), M::Vector2{width, height});
        return go;
    }
    /// A root canvas of the mode with a graphic raycaster; world canvases get camera.
    UI::GraphicRaycaster* MakeCanvas(GameObject*& canvasObject, int mode = kCanvasOverlay,
                                     ::Camera* camera = nullptr)
    {
        canvasObject = &MakeUIObject("Canvas", 640, 480);
        auto* canvas = static_cast<::Canvas*>(AddComponentByName(*canvasObject, "Canvas", nullptr));
        canvas->SetRenderMode(mode);
        if (camera)
            canvas->SetCameraReference(PPtr<::Camera>(camera));
        return Wrapper<UI::GraphicRaycaster>(
            AddToolkitComponent(*canvasObject, QuarnClassOf<UI::GraphicRaycaster>));
    }
    UI::Graphic* AddGraphic(GameObject& go)
    {
        return Wrapper<UI::Graphic>(AddToolkitComponent(go, TestClass("TestGraphic")));
    }
    /// A graphic of the size under parent, drawn once so that it has a depth.
    GameObject& MakeGraphic(const char* name, GameObject& parent, float size = 100)
    {
        GameObject& go = MakeUIObject(name, size, size, &parent);
        AddGraphic(go);
        return go;
    }
    /// A camera at z, looking along +z.
    ::Camera& MakeCamera(float z, bool main = false)
    {
        GameObject& go =
            CreateGameObjectWithHideFlags(main ? "Main" : "Camera", true, 0, "Transform", "Camera", nullptr);
        m_Owned.push_back(go.GetInstanceID());
        go.GetTransform().SetPosition(Vector3f(0, 0, z));
        if (main)
            go.SetTag(5);
        return *static_cast<::Camera*>(go.FindComponentDerivedFrom(ClassID(Camera)));
    }
    static M::RectTransform* RectOf(GameObject& go)
    {
        return static_cast<M::RectTransform*>(M::GameObject_get_transform(Wrapper<M::GameObject>(go)));
    }
    static void Frame() { GetCanvasManager().WillRenderCanvases(); }
    static M::Vector2 Centre()
    {
        return M::Vector2{M::Screen_get_width() * 0.5f, M::Screen_get_height() * 0.5f};
    }
    static QuarnList* Cast(UI::UIRaycaster* raycaster, M::Vector2 position)
    {
        QuarnList* hits = NewHitList();
        UI::PointerEventRecord* record = Pointer();
        record->position = position;
        UI::UIRaycaster_Cast(raycaster, record, hits);
        return hits;
    }
    static const UI::UIRaycastHit& Hit(QuarnList* hits, int i)
    {
        return hits->items->Data<UI::UIRaycastHit>()[i];
    }

private:
    std::vector<int> m_Owned;
    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(RaycasterTest, AnOverlayCanvasHitsAtDistanceZeroDeepestFirstAndSkipsGraphicsTakingNoRaycasts)
{
    GameObject* canvas = nullptr;
    UI::GraphicRaycaster* raycaster = MakeCanvas(canvas);
    // Blockers are never asked about on an overlay canvas: no physics scene exists here.
    UI::GraphicRaycaster_get_canvas(raycaster);
    raycaster->m_BlockingObjects = int32_t(UI::BlockingKind::All);
    MakeGraphic("Back", *canvas, 300);
    MakeGraphic("Front", *canvas, 100);
    AddGraphic(MakeUIObject("Mute", 100, 100, canvas))->m_RaycastTarget = false;
    Frame();

    QuarnList* hits = Cast(raycaster, Centre());
    EXPECT_EQ(HitNames(hits), (Names{"Front", "Back"}));
    for (int i = 0; i < hits->size; ++i)
    {
        EXPECT_EQ(Hit(hits, i).distance, 0.0f);
        EXPECT_EQ(Hit(hits, i).index, float(i));
        EXPECT_EQ(Hit(hits, i).raycaster, raycaster);
    }
    EXPECT_GT(Hit(hits, 0).depth, Hit(hits, 1).depth);
    EXPECT_EQ(HitNames(Cast(raycaster, M::Vector2{Centre().x + 100, Centre().y})), (Names{"Back"}));
    EXPECT_EQ(HitNames(Cast(raycaster, M::Vector2{-1, Centre().y})), Names{}) << "outside the screen";
    EXPECT_EQ(UI::UIRaycaster_get_rayCamera(raycaster), nullptr);
    EXPECT_EQ(UI::UIRaycaster_get_sortOrderPriority(raycaster), 0) << "the canvas's sorting order";
}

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
    EXPECT_NEAR(Hit(Cast(raycaster, Centre()), 0).distance, 10.0f - camera.GetNear(), 1e-4f)
        << "from the near plane";
    EXPECT_EQ(UI::UIRaycaster_get_sortOrderPriority(raycaster), INT32_MIN);

    // Turned 180 degrees about y: it faces away from the camera.
    button.GetTransform().SetLocalRotation(Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), Names{});
    raycaster->m_IgnoreReversedGraphics = false;
    EXPECT_EQ(HitNames(Cast(raycaster, Centre())), (Names{"Button"}));
}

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
    EXPECT_EQ(UI::PhysicsRaycaster_get_effectiveMask(raycaster), -1);
    EXPECT_EQ(Cast(raycaster, Centre())->size, 0);

    ::Camera& main = MakeCamera(-10, true);
    main.SetCullingMask(0xF0);
    raycaster->m_HitMask = 0x3C;
    EXPECT_EQ(UI::UIRaycaster_get_rayCamera(raycaster), Wrapper<M::Camera>(main));
    EXPECT_EQ(UI::PhysicsRaycaster_get_effectiveMask(raycaster), 0x30);
    EXPECT_EQ(UI::PhysicsRaycaster_get_cameraDepth(raycaster), int32_t(main.GetDepth()));
}

TEST_F(RaycasterTest, GraphicHitsReachTheEventSystemsRaycastInItsOrder)
{
    GameObject* low = nullptr;
    GameObject* high = nullptr;
    MakeCanvas(low);
    UI::GraphicRaycaster* second = MakeCanvas(high);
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
} // namespace
