/*
 * Finds what lies under the pointer for three kinds of target and turns the changes since the
 * previous pass into messages. A pass refreshes the camera list, empties the current hits, lets
 * each eligible camera write into them, then hands each slot to SendEvents. That compares the slot
 * with the last hit and the pressed hit, which live in the class's statics and carry over between
 * passes. SetMouseMoved has to come before a pass to affect it, since each pass ends by clearing
 * the flag.
 */
#include "Managed/OrvexEngine/SendMouseEvents.h"

#include <limits>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/GUIElement.h"
#include "Managed/OrvexEngine/GUILayer.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
namespace
{
// Sizes the hit arrays and bounds the loops over them; the fixed indices 0 to 2 in
// LookThroughCamera must stay below it.
constexpr int32_t kTargetKinds = 3;

QuarnStringLiteral s_OnMouseDown("OnMouseDown");
QuarnStringLiteral s_OnMouseUp("OnMouseUp");
QuarnStringLiteral s_OnMouseUpAsButton("OnMouseUpAsButton");
QuarnStringLiteral s_OnMouseDrag("OnMouseDrag");
QuarnStringLiteral s_OnMouseEnter("OnMouseEnter");
QuarnStringLiteral s_OnMouseOver("OnMouseOver");
QuarnStringLiteral s_OnMouseExit("OnMouseExit");

HitInfo* Entries(QuarnArray* array)
{
    return array->Data<HitInfo>();
}

// The camera array is not made here; the first pass finds it null and allocates it.
void SendMouseEvents_cctor()
{
    auto* statics = QuarnStatics<SendMouseEventsStatics>(QuarnClassOf<SendMouseEvents>);
    statics->s_MouseUsed = false;
    statics->m_LastHit = quarn_array_new(QuarnClassOf<HitInfo>, kTargetKinds);
    statics->m_MouseDownHit = quarn_array_new(QuarnClassOf<HitInfo>, kTargetKinds);
    statics->m_CurrentHit = quarn_array_new(QuarnClassOf<HitInfo>, kTargetKinds);
}

// Cameras run in list order over the same slots, so a later camera's hit replaces an earlier
// one's.
void LookThroughCamera(Camera* camera, Vector3 mouse, HitInfo* current)
{
    if (GUILayer* layer = Component_GetComponent<GUILayer>(camera); Object_op_Implicit(layer))
    {
        GUIElement* element = GUILayer_HitTest(layer, mouse);
        // A layer with nothing under the pointer empties slot 0, even if an earlier camera filled
        // it; a camera without a layer leaves it alone.
        current[0] = Object_op_Implicit(element) ? HitInfo{Component_get_gameObject(element), camera} : HitInfo{};
    }
    const int32_t eventMask = Camera_get_eventMask(camera);
    // Without event layers there is no raycast, and slots 1 and 2 keep what earlier cameras found.
    if (eventMask == 0)
        return;
    const Ray ray = Camera_ScreenPointToRay(camera, mouse);
    const float z = ray.m_Direction.z;
    // The clip range divided by the ray's z: planes at 0 and 100 with z -0.5 give -200, made 200
    // by Abs. A z near 0 takes infinity instead of the division.
    const float distance = Mathf_Approximately(0.0f, z)
                               ? std::numeric_limits<float>::infinity()
                               : Mathf_Abs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / z);
    // A layer must be in both masks: 0b0110 and 0b0011 leave 0b0010.
    const int32_t mask = Camera_get_cullingMask(camera) & eventMask;
    const int32_t clearFlags = Camera_get_clearFlags(camera);
    // With these flags a miss empties the slot, dropping an earlier camera's hit; with others that
    // hit stays.
    const bool clears = clearFlags == 1 || clearFlags == 2;
    if (GameObject* hit = Camera_RaycastTry(camera, ray, distance, mask); Object_op_Implicit(hit))
        current[1] = HitInfo{hit, camera};
    else if (clears)
        current[1] = HitInfo{};
    if (GameObject* hit = Camera_RaycastTry2D(camera, ray, distance, mask); Object_op_Implicit(hit))
        current[2] = HitInfo{hit, camera};
    else if (clears)
        current[2] = HitInfo{};
}

// Button messages go out before hover messages, so a press on a newly entered target sends
// OnMouseDown ahead of OnMouseEnter.
void SendEvents(int32_t i, HitInfo hit)
{
    SendMouseEventsStatics* statics = SendMouseEvents_Statics();
    HitInfo* down = Entries(statics->m_MouseDownHit);
    HitInfo* last = Entries(statics->m_LastHit);
    const bool pressed = Input_GetMouseButtonDown(0);
    const bool held = Input_GetMouseButton(0);
    if (pressed)
    {
        if (HitInfo_op_Implicit(hit))
        {
            // Remembering the pressed target lets drag and release reach it after the pointer has
            // moved elsewhere.
            down[i] = hit;
            HitInfo_SendMessage(&down[i], s_OnMouseDown.Get());
        }
    }
    else if (!held)
    {
        if (HitInfo_op_Implicit(down[i]))
        {
            // The button message needs the pointer still on the pressed target through the same
            // camera, and it precedes OnMouseUp, which is sent either way.
            if (HitInfo_Compare(hit, down[i]))
                HitInfo_SendMessage(&down[i], s_OnMouseUpAsButton.Get());
            HitInfo_SendMessage(&down[i], s_OnMouseUp.Get());
            // This branch runs in every pass with the button up; emptying the entry makes the
            // release messages go out once.
            down[i] = HitInfo{};
        }
    }
    else if (HitInfo_op_Implicit(down[i]))
    {
        HitInfo_SendMessage(&down[i], s_OnMouseDrag.Get());
    }

    // Two empty hits also compare equal, hence the inner test. Moving from A to B sends exit to A,
    // then enter and over to B; staying on B sends over alone.
    if (HitInfo_Compare(hit, last[i]))
    {
        if (HitInfo_op_Implicit(hit))
            HitInfo_SendMessage(&hit, s_OnMouseOver.Get());
    }
    else
    {
        if (HitInfo_op_Implicit(last[i]))
            HitInfo_SendMessage(&last[i], s_OnMouseExit.Get());
        if (HitInfo_op_Implicit(hit))
        {
            HitInfo_SendMessage(&hit, s_OnMouseEnter.Get());
            HitInfo_SendMessage(&hit, s_OnMouseOver.Get());
        }
    }
    // Stored last, because the comparison above needs the previous pass's hit.
    last[i] = hit;
}
} // namespace

SendMouseEventsStatics* SendMouseEvents_Statics()
{
    return ReadyStatics<SendMouseEventsStatics, SendMouseEvents>();
}

void SendMouseEvents_DoSendMouseEvents(int32_t skipRTCameras)
{
    SendMouseEventsStatics* statics = SendMouseEvents_Statics();
    const Vector3 mouse = Input_get_mousePosition();
    const int32_t count = Camera_get_allCamerasCount();
    // Reallocated only when the camera count changes, so passes with a steady count reuse the
    // array.
    if (!statics->m_Cameras || statics->m_Cameras->length != count)
        statics->m_Cameras = quarn_array_new(QuarnClassOf<Camera>, count);
    Camera_GetAllCameras(statics->m_Cameras);

    HitInfo* current = Entries(statics->m_CurrentHit);
    // Cameras do not write every slot, so a leftover from the previous pass would count as a hit.
    for (int32_t i = 0; i < kTargetKinds; ++i)
        current[i] = HitInfo{};
    // When the flag is set the slots stay empty: hovered targets get OnMouseExit and no press
    // registers, but drag and release still reach a target pressed earlier.
    if (!statics->s_MouseUsed)
    {
        for (int32_t c = 0; c < statics->m_Cameras->length; ++c)
        {
            Camera* camera = statics->m_Cameras->Data<Camera*>()[c];
            if (Object_op_Equality(camera, nullptr))
                continue;
            if (skipRTCameras != 0 && Object_op_Inequality(Camera_get_targetTexture(camera), nullptr))
                continue;
            Rect pixelRect = Camera_get_pixelRect(camera);
            // A pointer outside the camera's pixel area leaves the slots to the other cameras.
            if (!Rect_Contains(&pixelRect, Vector2{mouse.x, mouse.y}))
                continue;
            LookThroughCamera(camera, mouse, current);
        }
    }
    for (int32_t i = 0; i < kTargetKinds; ++i)
        SendEvents(i, current[i]);
    statics->s_MouseUsed = false;
}

void SendMouseEvents_SetMouseMoved()
{
    SendMouseEvents_Statics()->s_MouseUsed = true;
}

bool HitInfo_op_Implicit(HitInfo exists)
{
    return Object_op_Inequality(exists.target, nullptr) && Object_op_Inequality(exists.camera, nullptr);
}

// The camera counts too: the same object seen through another camera is a change, giving exit and
// then enter.
bool HitInfo_Compare(HitInfo a, HitInfo b)
{
    return Object_op_Equality(a.target, b.target) && Object_op_Equality(a.camera, b.camera);
}

// The target is used unchecked, so callers test the hit first; an object without a handler for the
// message is accepted.
void HitInfo_SendMessage(HitInfo* self, QuarnString* name)
{
    GameObject_SendMessage(self->target, name, nullptr, kSendMessageDontRequireReceiver);
}

void DeclareSendMouseEvents(QuarnImage* image)
{
    // SendEvents reads these literals, so a new message name has to join this list.
    for (QuarnStringLiteral* s : {&s_OnMouseDown, &s_OnMouseUp, &s_OnMouseUpAsButton, &s_OnMouseDrag, &s_OnMouseEnter,
                                  &s_OnMouseOver, &s_OnMouseExit})
        s->Declare();
    // Kept in a variable because HitInfo needs it as its declaring class before the remaining
    // members are added.
    QuarnClassBuilder events = QuarnDeclareClass<SendMouseEvents>(image, "OrvexEngine", "SendMouseEvents");
    QuarnDeclareValueType<HitInfo>(image, "OrvexEngine", "HitInfo")
        .DeclaringClass(events)
        .Field("target", &HitInfo::target)
        .Field("camera", &HitInfo::camera)
        .StaticMethod("op_Implicit", &HitInfo_op_Implicit)
        .StaticMethod("Compare", &HitInfo_Compare)
        .Method("SendMessage", &HitInfo_SendMessage);
    events.Flags(kQuarnTypeSealed)
        .StaticField("s_MouseUsed", &SendMouseEventsStatics::s_MouseUsed, kQuarnFieldPrivate)
        .StaticField("m_LastHit", &SendMouseEventsStatics::m_LastHit, kQuarnFieldPrivate)
        .StaticField("m_MouseDownHit", &SendMouseEventsStatics::m_MouseDownHit, kQuarnFieldPrivate)
        .StaticField("m_CurrentHit", &SendMouseEventsStatics::m_CurrentHit, kQuarnFieldPrivate)
        .StaticField("m_Cameras", &SendMouseEventsStatics::m_Cameras, kQuarnFieldPrivate)
        .StaticConstructor(&SendMouseEvents_cctor)
        .StaticMethod("DoSendMouseEvents", &SendMouseEvents_DoSendMouseEvents)
        .StaticMethod("SetMouseMoved", &SendMouseEvents_SetMouseMoved);
}
} // namespace OrvexEngine
