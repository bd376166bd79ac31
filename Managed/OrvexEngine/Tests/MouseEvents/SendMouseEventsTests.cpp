// SendMouseEvents over stand-in cameras, GUI layers, input and messaging. A process of its own:
// a binding slot keeps the first function it resolved, and the camera, GUI-layer and component
// calls here answer differently from the engine API tests' stand-ins for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GUIElement.h"
#include "Managed/OrvexEngine/GUILayer.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/SendMouseEvents.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// State behind one test camera. The managed wrapper's m_CachedPtr points at this struct, so the
// fake calls read it afresh each time and a test can change a field between two passes without
// touching the wrapper. The struct has to outlive every pass that runs while its wrapper is in
// g_Cameras.
struct FakeCamera
{
    M::Rect pixelRect{0, 0, 100, 100};
    // With all bits set in both masks the AND of the two is -1, so by default nothing is filtered
    // out.
    int32_t eventMask = -1;
    int32_t cullingMask = -1;
    int32_t clearFlags = 1;
    bool rendersToTexture = false;
    // Null means the camera has no GUI layer; FastPath then writes null as the component lookup's
    // result.
    M::GUILayer* layer = nullptr;
    M::GameObject* hit3D = nullptr;
    M::GameObject* hit2D = nullptr;
};
struct FakeLayer
{
    M::GUIElement* element = nullptr; ///< under the pointer, or none
};

std::vector<M::Camera*> g_Cameras;
// No test moves the pointer. It lies inside the default 100 by 100 rectangle, and the case that
// needs it outside moves the rectangle instead.
M::Vector3 g_Mouse{50, 50, 0};
bool g_Down = false;
bool g_Held = false;
std::vector<std::string> g_Messages;
// Only the address matters: it gives the texture wrapper a non-null native pointer, since a
// wrapper without one compares equal to null.
int32_t g_RenderTexture[1];

// Reads the native pointer back as T with no check, so T must be the type whose address was handed
// to NewObject for that object.
template <class T> T* Native(QuarnObject* o) { return static_cast<T*>(static_cast<M::Object*>(o)->m_CachedPtr.value); }
FakeCamera& CameraOf(M::Camera* c) { return *Native<FakeCamera>(c); }

int32_t CameraCount() { return int32_t(g_Cameras.size()); }
// Fills no more slots than the array has but returns the full number of cameras, so the result can
// exceed what was written.
int32_t AllCameras(QuarnArray* into)
{
    for (size_t i = 0; i < g_Cameras.size() && int32_t(i) < into->length; ++i)
        into->Data<M::Camera*>()[i] = g_Cameras[i];
    return int32_t(g_Cameras.size());
}
QuarnObject* TargetTexture(M::Camera* c)
{
    if (!CameraOf(c).rendersToTexture)
        return nullptr;
    auto* texture = static_cast<M::Object*>(quarn_object_new(QuarnClassOf<M::RenderTexture>));
    texture->m_InstanceID = 900;
    texture->m_CachedPtr.value = g_RenderTexture;
    return texture;
}
void PixelRect(M::Camera* c, M::Rect* out) { *out = CameraOf(c).pixelRect; }
int32_t EventMask(M::Camera* c) { return CameraOf(c).eventMask; }
int32_t CullingMask(M::Camera* c) { return CameraOf(c).cullingMask; }
int32_t ClearFlags(M::Camera* c) { return CameraOf(c).clearFlags; }
float Near(M::Camera*) { return 1; }
// Together with Near and the ray direction of z = 1 this gives the distance Raycast expects: (101
// - 1) / 1 = 100.
float Far(M::Camera*) { return 101; }
void ScreenRay(M::Camera*, M::Vector3* p, M::Ray* out) { *out = M::Ray{{p->x, p->y, 0}, {0, 0, 1}}; }
// The expectations run on every 3D query, so each test that reaches a camera's raycast also checks
// the distance and the combined mask. The hit is returned whatever the mask is; the fake does no
// filtering of its own.
M::GameObject* Raycast(M::Camera* c, M::Ray*, float distance, int32_t mask, int32_t)
{
    EXPECT_FLOAT_EQ(distance, 100) << "(far - near) / z";
    EXPECT_EQ(mask, CameraOf(c).cullingMask & CameraOf(c).eventMask);
    return CameraOf(c).hit3D;
}
M::GameObject* Raycast2D(M::Camera* c, M::Ray*, float, int32_t) { return CameraOf(c).hit2D; }
// The caller passes the address one pointer past its result slot, so index -1 is the slot itself.
// The requested type is ignored: the camera's GUI layer is the answer to any component lookup.
void FastPath(M::Component* self, QuarnObject*, QuarnIntPtr oneFurther)
{
    static_cast<QuarnObject**>(oneFurther.value)[-1] = CameraOf(static_cast<M::Camera*>(self)).layer;
}
// The position is ignored; the layer's element counts as being under the pointer wherever that is.
M::GUIElement* HitTest(M::GUILayer* layer, M::Vector3*) { return Native<FakeLayer>(layer)->element; }
// A GUI element is created with its game object's wrapper as the native pointer, so the cast gives
// that object back. It holds for elements made that way and for no other component here.
M::GameObject* GameObjectOf(M::Component* element) { return static_cast<M::GameObject*>(Native<QuarnObject>(element)); }
void MousePosition(M::Vector3* out) { *out = g_Mouse; }
// Buttons other than 0 always read as up, so messages in these tests can come from the first
// button alone.
bool ButtonDown(int32_t button) { return button == 0 && g_Down; }
bool Button(int32_t button) { return button == 0 && g_Held; }
// Records "message target" in sending order. The target's native pointer is its name as a C
// string, which is why the test objects are created over string literals.
void SendMessage(M::GameObject* target, QuarnString* name, QuarnObject* value, int32_t options)
{
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(options, 1) << "no receiver required";
    g_Messages.push_back(ManagedText(name) + " " + Native<const char>(target));
}

// Keeps counting across tests. Engine objects compare by instance ID, so two wrappers sharing one
// would be taken for the same target and lose their enter and exit messages.
int32_t g_NextID = 1;
// Makes a managed wrapper over a native address without running a constructor. The wrapper does
// not own the address; the caller keeps it valid for as long as the object is used.
template <class T> T* NewObject(void* native)
{
    auto* o = static_cast<M::Object*>(quarn_object_new(QuarnClassOf<T>));
    o->m_InstanceID = g_NextID++;
    o->m_CachedPtr.value = native;
    quarn_gc_handle_new(o, false); // held by test memory the collector does not scan
    return static_cast<T*>(o);
}

// Drives the pass frame by frame. The pressed and hovered objects are remembered by
// SendMouseEvents between calls, so the order of the Frame calls within a test is part of what it
// checks.
class SendMouseEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // The static makes registration happen once per process. If loading the metadata fails the
        // value stays false, and the assertion below then stops every test's set-up.
        static const bool s_Registered = [] {
            RegisterFakeInternalCalls(
                {{"OrvexEngine.Camera::get_allCamerasCount()", (const void*)&CameraCount},
                 {"OrvexEngine.Camera::GetAllCameras(OrvexEngine.Camera[])", (const void*)&AllCameras},
                 {"OrvexEngine.Camera::get_targetTexture()", (const void*)&TargetTexture},
                 {"OrvexEngine.Camera::INTERNAL_get_pixelRect(OrvexEngine.Rect&)", (const void*)&PixelRect},
                 {"OrvexEngine.Camera::get_eventMask()", (const void*)&EventMask},
                 {"OrvexEngine.Camera::get_cullingMask()", (const void*)&CullingMask},
                 {"OrvexEngine.Camera::get_clearFlags()", (const void*)&ClearFlags},
                 {"OrvexEngine.Camera::get_nearClipPlane()", (const void*)&Near},
                 {"OrvexEngine.Camera::get_farClipPlane()", (const void*)&Far},
                 {"OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay(OrvexEngine.Camera,OrvexEngine.Vector3&,"
                  "OrvexEngine.Ray&)",
                  (const void*)&ScreenRay},
                 {"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"
                  "System.Int32,OrvexEngine.QueryTriggerInteraction)",
                  (const void*)&Raycast},
                 {"OrvexEngine.Camera::INTERNAL_CALL_RaycastTry2D(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,"
                  "System.Int32)",
                  (const void*)&Raycast2D},
                 {"OrvexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", (const void*)&FastPath},
                 {"OrvexEngine.Component::get_gameObject()", (const void*)&GameObjectOf},
                 {"OrvexEngine.GUILayer::INTERNAL_CALL_HitTest(OrvexEngine.GUILayer,OrvexEngine.Vector3&)",
                  (const void*)&HitTest},
                 {"OrvexEngine.Input::INTERNAL_get_mousePosition(OrvexEngine.Vector3&)", (const void*)&MousePosition},
                 {"OrvexEngine.Input::GetMouseButtonDown(System.Int32)", (const void*)&ButtonDown},
                 {"OrvexEngine.Input::GetMouseButton(System.Int32)", (const void*)&Button},
                 {"OrvexEngine.GameObject::SendMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)",
                  (const void*)&SendMessage}});
            return LoadDeclaredMetadata(); // the message names are literals
        }();
        ASSERT_TRUE(s_Registered);
        // The literal is the object's native pointer and, through SendMessage, its name in the
        // recorded lines.
        m_Cube = NewObject<M::GameObject>(const_cast<char*>("cube"));
        m_Other = NewObject<M::GameObject>(const_cast<char*>("other"));
        // A fresh pass state: nothing pressed or hovered, no camera.
        g_Cameras.clear();
        // The camera list has to be empty before the pass below, because its wrappers may still
        // point at structs that were locals of the previous test.
        g_Down = g_Held = false;
        // A pass without cameras or buttons finds no target, so it releases and leaves whatever
        // the previous test had pressed or hovered. The messages this causes are thrown away on
        // the next line.
        Frame();
        g_Messages.clear();
    }

    // Takes the struct by reference and stores its address, so later edits to it are seen. Cameras
    // are visited in the order they were added, which matters where one overlays another.
    M::Camera* AddCamera(FakeCamera& fake)
    {
        g_Cameras.push_back(NewObject<M::Camera>(&fake));
        return g_Cameras.back();
    }
    /// One pass as the player loop runs it; the messages it sent.
    static std::vector<std::string> Frame(bool down = false, bool held = false)
    {
        g_Messages.clear();
        g_Down = down;
        g_Held = held;
        // The argument 1 makes the pass skip cameras that render into a texture; one test calls
        // the function directly with 0 to look through them.
        M::SendMouseEvents_DoSendMouseEvents(1);
        return g_Messages;
    }

    using Lines = std::vector<std::string>;
    FakeCamera m_Camera;
    FakeLayer m_Layer;
    M::GameObject* m_Cube = nullptr;
    M::GameObject* m_Other = nullptr;
};

// Runs one script of frames for GUI elements (kind 0), 3D hits (1) and 2D hits (2), expecting the
// same messages from each. Every frame builds on the state left by the one before, so steps cannot
// be reordered.
TEST_F(SendMouseEventsTest, EachTargetKindGetsThePressDragHoverAndReleaseMessages)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        FakeCamera camera;
        FakeLayer layer;
        AddCamera(camera);
        // Points exactly one kind at the target and leaves the others null. For the GUI kind each
        // call makes new wrappers with new IDs, yet hover and press still match, because they
        // follow the element's game object.
        auto aim = [&](M::GameObject* target) {
            camera.hit3D = kind == 1 ? target : nullptr;
            camera.hit2D = kind == 2 ? target : nullptr;
            layer.element = kind == 0 && target ? NewObject<M::GUIElement>(target) : nullptr;
            camera.layer = kind == 0 ? NewObject<M::GUILayer>(&layer) : nullptr;
        };
        aim(m_Cube);
        EXPECT_EQ(Frame(), (Lines{"OnMouseEnter cube", "OnMouseOver cube"}));
        EXPECT_EQ(Frame(true, true), (Lines{"OnMouseDown cube", "OnMouseOver cube"}));
        aim(nullptr);
        // The drag goes to the object that was pressed although nothing is under the pointer any
        // more, and it is sent before the exit.
        EXPECT_EQ(Frame(false, true), (Lines{"OnMouseDrag cube", "OnMouseExit cube"})) << "dragged off";
        aim(m_Other);
        // The release also belongs to the pressed cube. It comes before the hover change, and the
        // button message is missing because the pointer is now over another object.
        EXPECT_EQ(Frame(false, false), (Lines{"OnMouseUp cube", "OnMouseEnter other", "OnMouseOver other"}))
            << "released over another object: no click";
        aim(m_Cube);
        Frame(true, true);
        // Here press and release meet the same object, so OnMouseUpAsButton precedes OnMouseUp.
        // There is no enter message, since the press frame already hovered the cube.
        EXPECT_EQ(Frame(false, false), (Lines{"OnMouseUpAsButton cube", "OnMouseUp cube", "OnMouseOver cube"}));
        aim(nullptr);
        // Takes the hover off the cube first; otherwise the press on nothing would report an exit
        // and the list would not be empty.
        Frame();
        EXPECT_EQ(Frame(true, true), Lines{}) << "pressing on nothing";
        aim(m_Cube);
        EXPECT_EQ(Frame(false, false), (Lines{"OnMouseEnter cube", "OnMouseOver cube"})) << "released, never pressed";
        // The camera and layer are locals of this loop body, so the wrapper must leave the list
        // before they go. The empty pass then ends the hover on the cube.
        g_Cameras.clear();
        Frame();
    }
}

// One camera offers a target of each kind. The messages come in the order GUI, 3D, 2D, and m_Other
// gets its pair twice because being hovered as a GUI target does not count for the 2D one.
TEST_F(SendMouseEventsTest, TheKindsAreTrackedSeparatelyInTheirOrder)
{
    m_Camera.hit3D = m_Cube;
    m_Camera.hit2D = m_Other;
    m_Layer.element = NewObject<M::GUIElement>(m_Other);
    m_Camera.layer = NewObject<M::GUILayer>(&m_Layer);
    AddCamera(m_Camera);
    EXPECT_EQ(Frame(), (Lines{"OnMouseEnter other", "OnMouseOver other", "OnMouseEnter cube", "OnMouseOver cube",
                              "OnMouseEnter other", "OnMouseOver other"}));
}

TEST_F(SendMouseEventsTest, AUsedGUIEventEmptiesThePassButTheDragGoesOn)
{
    m_Camera.hit3D = m_Cube;
    AddCamera(m_Camera);
    Frame(true, true);
    // The camera still hits the cube, but the next pass ignores it and reports an exit. The pass
    // after that finds it again, hence the second OnMouseEnter.
    M::SendMouseEvents_SetMouseMoved();
    EXPECT_EQ(Frame(false, true), (Lines{"OnMouseDrag cube", "OnMouseExit cube"}));
    EXPECT_EQ(Frame(false, true), (Lines{"OnMouseDrag cube", "OnMouseEnter cube", "OnMouseOver cube"}))
        << "the flag lasts one pass";
}

TEST_F(SendMouseEventsTest, CamerasThatGiveNoTarget)
{
    m_Camera.hit3D = m_Cube;
    AddCamera(m_Camera);
    // Each case changes one property that should make the camera yield nothing. In the second the
    // rectangle starts at x = 60 while the pointer is at 50.
    struct Case
    {
        const char* what;
        void (*change)(FakeCamera&);
    } cases[] = {
        {"renders into a texture", [](FakeCamera& c) { c.rendersToTexture = true; }},
        {"pointer outside its pixels", [](FakeCamera& c) { c.pixelRect = M::Rect{60, 0, 40, 100}; }},
        {"no event layers", [](FakeCamera& c) { c.eventMask = 0; }},
    };
    for (const Case& c : cases)
    {
        // Assigning in place keeps the address the camera wrapper holds, so one AddCamera serves
        // all cases. The hit is set again each time, so an empty result comes from the changed
        // property and not from a missing target.
        m_Camera = FakeCamera{};
        m_Camera.hit3D = m_Cube;
        c.change(m_Camera);
        EXPECT_EQ(Frame(), Lines{}) << c.what;
    }
    m_Camera = FakeCamera{};
    m_Camera.hit3D = m_Cube;
    m_Camera.rendersToTexture = true;
    g_Messages.clear();
    // Called directly because Frame passes 1. The button globals are still false from the last
    // Frame, and the messages had to be cleared by hand.
    M::SendMouseEvents_DoSendMouseEvents(0);
    EXPECT_EQ(g_Messages, (Lines{"OnMouseEnter cube", "OnMouseOver cube"})) << "render-texture cameras looked through";
}

TEST_F(SendMouseEventsTest, ALaterCameraOnlyErasesAnEarlierTargetWhenItClears)
{
    m_Camera.hit3D = m_Cube;
    AddCamera(m_Camera);
    // A local that stays in g_Cameras when the test ends; the next SetUp empties the list before
    // running a pass.
    FakeCamera overlay;
    overlay.clearFlags = 3;
    AddCamera(overlay);
    EXPECT_EQ(Frame(), (Lines{"OnMouseEnter cube", "OnMouseOver cube"})) << "depth-only overlay keeps the cube";
    // With this value the overlay hides what lies behind it even though it hits nothing, so the
    // cube found by the first camera is dropped.
    overlay.clearFlags = 2;
    EXPECT_EQ(Frame(), (Lines{"OnMouseExit cube"}));
    // The exit for the cube was sent in the frame before, so the new target brings just its own
    // enter and over.
    overlay.hit3D = m_Other;
    EXPECT_EQ(Frame(), (Lines{"OnMouseEnter other", "OnMouseOver other"})) << "a hit overrides";
}
} // namespace
