/*
 * Extends the event system fixture with a replaced screen manager and graphics device, registers
 * the UI component classes, and offers helpers that build canvases, graphics and cameras and cast
 * rays at them. Objects made by the helpers are noted by instance ID in a shared list, which the
 * teardown uses to destroy whatever is left before the screen and device are put back. A derived
 * fixture must run the base SetUp before it calls a helper, and can add classes through the
 * virtual hook.
 */
#pragma once
// Canvases, rect transforms, canvas renderers and cameras made in code over a fixed 640 x 480
// screen and a device that draws nothing, for the raycaster and image tests.
#include <vector>

#include "Managed/OrvexEngine.UI/Events/GraphicRaycaster.h"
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

class CanvasWorldScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

class CanvasWorldTest : public EventSystemWorldTest
{
protected:
    void SetUp() override
    {
        EventSystemWorldTest::SetUp();
        // The factory has to be in place before the manager is created on the next line.
        SetScreenManagerFactory([]() -> ScreenManager* { return new CanvasWorldScreen(); });
        CreateScreenManager();
        // Kept so that TearDown can put it back; the replacement is a member of the fixture and
        // must not stay installed after the fixture is gone.
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        InitializeFastPropertyNames();
        InitializeClass_RectTransform();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        InitializeClass_MonoBehaviour();
        InitializeMoreClasses();
        GetMessageHandler().ResolveCallbacks();
        OrvexEngine::Canvas_SendWillRenderCanvases();
    }
    /// Message handlers a suite adds before they resolve.
    virtual void InitializeMoreClasses() {}
    void TearDown() override
    {
        // Runs backwards, so objects made later, such as children, go before the parents they were
        // attached to. The lookup by ID skips those a test or a parent's destruction has already
        // removed.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectImmediate(o);
        m_Owned.clear();
        // Sent after the objects are destroyed but while the screen, device and base world still
        // exist, so canvas work left pending is handled here and not in the next test.
        OrvexEngine::Canvas_SendWillRenderCanvases();
        EventSystemWorldTest::TearDown();
        CleanupClass_Canvas();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        SetGfxDevice(m_PreviousDevice);
    }

    GameObject& MakeUIObject(const char* name, float width, float height, GameObject* parent = nullptr)
    {
        // The null pointer ends the variable list of component names and must stay last.
        GameObject& go =
            CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
        m_Owned.push_back(go.GetInstanceID());
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform(), false);
        OrvexEngine::RectTransform_set_sizeDelta(RectOf(go), OrvexEngine::Vector2{width, height});
        return go;
    }
    /// A root canvas of the mode with a graphic raycaster; world canvases get camera.
    OrvexEngine::UI::GraphicRaycaster* MakeCanvas(GameObject*& canvasObject, int mode = kCanvasOverlay,
                                                  ::Camera* camera = nullptr)
    {
        // Sized like the 640 x 480 screen, and handed back through the reference parameter so that
        // tests can parent objects to it.
        canvasObject = &MakeUIObject("Canvas", 640, 480);
        auto* canvas = static_cast<::Canvas*>(AddComponentByName(*canvasObject, "Canvas", nullptr));
        canvas->SetRenderMode(mode);
        // Without a camera the canvas keeps its reference unset, whatever the mode.
        if (camera)
            canvas->SetCameraReference(PPtr<::Camera>(camera));
        return Wrapper<OrvexEngine::UI::GraphicRaycaster>(
            AddToolkitComponent(*canvasObject, QuarnClassOf<OrvexEngine::UI::GraphicRaycaster>));
    }
    OrvexEngine::UI::Graphic* AddGraphic(GameObject& go)
    {
        // Looked up by name, so a class called TestGraphic must have been declared among the test
        // classes before this is called.
        return Wrapper<OrvexEngine::UI::Graphic>(AddToolkitComponent(go, TestClass("TestGraphic")));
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
    // The cast is unchecked. It holds for objects from MakeUIObject, which are made with a
    // RectTransform, but not for those from MakeCamera, which have a plain Transform.
    static OrvexEngine::RectTransform* RectOf(GameObject& go)
    {
        return static_cast<OrvexEngine::RectTransform*>(
            OrvexEngine::GameObject_get_transform(Wrapper<OrvexEngine::GameObject>(go)));
    }
    static void Frame() { GetCanvasManager().WillRenderCanvases(); }
    // With the fixed screen this is (320, 240).
    static OrvexEngine::Vector2 Centre()
    {
        return OrvexEngine::Vector2{OrvexEngine::Screen_get_width() * 0.5f,
                                    OrvexEngine::Screen_get_height() * 0.5f};
    }
    static QuarnList* Cast(OrvexEngine::UI::UIRaycaster* raycaster, OrvexEngine::Vector2 position)
    {
        // A new list for each cast, so hits from separate casts do not mix.
        QuarnList* hits = NewHitList();
        OrvexEngine::UI::PointerEventRecord* record = Pointer();
        record->position = position;
        OrvexEngine::UI::UIRaycaster_Cast(raycaster, record, hits);
        return hits;
    }
    // Returns a reference into the list's own storage. The index is not checked against the size,
    // so compare the count first, and do not hold the reference while adding to the list.
    static const OrvexEngine::UI::UIRaycastHit& Hit(QuarnList* hits, int i)
    {
        return hits->items->Data<OrvexEngine::UI::UIRaycastHit>()[i];
    }

protected:
    // IDs and not pointers, because an object may be destroyed before the teardown reaches it.
    std::vector<int> m_Owned;

private:
    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};
