/*
 * Gives the managed test classes their behaviour and declares them in the test image, so that the
 * event system reaches them through ordinary virtual and interface calls. Modules and probes write
 * what they receive into the shared ReceiverCalls list, which tests compare in order, while
 * raycasters answer from hits prepared beforehand. Probes can also reparent an object, disable a
 * behaviour or change the selection from inside a handler, which exercises changes made in the
 * middle of a dispatch. The classes must be declared before a fixture looks them up by name to add
 * them as components.
 */
#include "Managed/OrvexEngine.UI/Tests/EventSystemWorld.h"

#include <cfloat>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/ListAppend.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Transform.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

// A null pointer and a wrapper whose object was destroyed both give "none", so a probe can still
// be recorded when its object is gone. The liveness check comes before the name is asked for.
std::string ObjectName(M::Object* object)
{
    if (!object || !M::Object_op_Implicit(object))
        return "none";
    char* text = quarn_string_to_utf8(M::Object_get_name(object));
    std::string name = text ? text : "";
    quarn_free(text);
    return name;
}

void Note(TestModule* self, const char* what)
{
    if (!self->quiet)
        ReceiverCalls().push_back(std::string(what) + " " + std::to_string(self->id));
}

void Module_ctor(TestModule* self)
{
    UI::PointerModule_ctor(self);
    // The base constructor runs first. Support then defaults to true, while wants stays false
    // until a test sets it; AddModule overwrites both with its arguments.
    self->supported = true;
}
bool Module_ShouldActivate(TestModule* self)
{
    return self->wants;
}
bool Module_IsSupported(TestModule* self)
{
    return self->supported;
}
void Module_UpdateModule(TestModule* self)
{
    Note(self, "update");
}
void Module_Activate(TestModule* self)
{
    Note(self, "activate");
}
void Module_Deactivate(TestModule* self)
{
    Note(self, "deactivate");
}
void Module_Process(TestModule* self)
{
    // Recorded before the touching check, so a processing call shows up whether or not the module
    // simulates a finger.
    Note(self, "process");
    if (!self->touching)
        return;
    // The zeroed touch has finger id 0, so repeated calls work on the same pointer and hover can
    // be followed from one frame to the next.
    M::Touch touch{};
    touch.m_Position = self->fingerPosition;
    touch.m_Phase = 1;
    // The call needs both flags as outputs, but only the record is used: this module moves the
    // pointer and handles no press or release.
    bool pressed = false, released = false;
    UI::PointerEventRecord* record = UI::PointerModule_GetTouchRecord(self, touch, &pressed, &released);
    UI::PointerModule_ProcessPointerMove(self, record);
}

void Raycaster_ctor(FakeRaycaster* self)
{
    // The list has to exist from construction on, because AddHit appends to it straight away.
    self->hits = quarn_list_new(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>), 0);
    // The widest possible bounds let a raycaster answer at any ordinary position until a test
    // narrows them.
    self->minX = self->minY = -FLT_MAX;
    self->maxX = self->maxY = FLT_MAX;
}
void Raycaster_Cast(FakeRaycaster* self, UI::PointerEventRecord* record, QuarnList* results)
{
    const M::Vector2 p = record->position;
    // The lower edge belongs to the area and the upper edge does not. With minX 0 and maxX 10, x =
    // 0 hits and x = 10 misses, so two areas sharing an edge never both answer there.
    if (p.x < self->minX || p.x >= self->maxX || p.y < self->minY || p.y >= self->maxY)
        return;
    for (int32_t i = 0; i < self->hits->size; ++i)
    {
        // Works on a copy, so the prepared hit keeps its own values and can be cast again.
        UI::UIRaycastHit hit = self->hits->items->Data<UI::UIRaycastHit>()[i];
        hit.raycaster = self;
        // The index is the result count before this hit is appended. If earlier raycasters left
        // two hits, this one gets 2, so indices keep rising across raycasters that share the list.
        hit.index = float(results->size);
        UI::ListAppend(results, hit);
    }
}
M::Camera* Raycaster_Camera(FakeRaycaster* self)
{
    return self->camera;
}
int32_t Raycaster_SortOrder(FakeRaycaster* self)
{
    return self->sortOrder;
}
int32_t Raycaster_RenderOrder(FakeRaycaster* self)
{
    return self->renderOrder;
}

} // namespace

std::function<void(HoverProbe*)>& HoverProbeEnterHook()
{
    // One hook serves all probes and outlives a single test, so a test that sets it must also
    // empty it afterwards.
    static std::function<void(HoverProbe*)> s_Hook;
    return s_Hook;
}

namespace
{
void Hover(HoverProbe* self, const char* operation)
{
    // Counted before the quiet check, so calls stays right for probes that record nothing.
    ++self->calls;
    if (self->quiet)
        return;
    ReceiverCalls().push_back(std::string(operation) + " " + ObjectName(self));
}
// Reparenting comes before disabling, and either step is skipped when its field is null.
void ProbeAct(HoverProbe* self)
{
    if (self->moveUnder)
        M::Transform_SetParent(M::Component_get_transform(self), self->moveUnder);
    if (self->disable)
        M::Behaviour_set_enabled(self->disable, false);
}
void Probe_Enter(HoverProbe* self, UI::PointerEventRecord*)
{
    Hover(self, "enter");
    // The probe acts on enter or on exit, never on both. The hook runs last, so it already sees
    // the changed hierarchy.
    if (!self->actOnExit)
        ProbeAct(self);
    if (HoverProbeEnterHook())
        HoverProbeEnterHook()(self);
}
void Probe_Exit(HoverProbe* self, UI::PointerEventRecord*)
{
    Hover(self, "exit");
    if (self->actOnExit)
        ProbeAct(self);
}
void Probe_Up(HoverProbe* self, UI::PointerEventRecord*)
{
    Hover(self, "up");
}
void Probe_DragBegin(HoverProbe* self, UI::PointerEventRecord*)
{
    Hover(self, "dragBegin");
}
void Probe_Drag(HoverProbe* self, UI::PointerEventRecord*)
{
    Hover(self, "drag");
}
void Probe_Select(HoverProbe* self, UI::SystemEventRecord*)
{
    Hover(self, "select");
    // The nested request goes to the current event system, not to the one in the record. It comes
    // after recording, so the outer select is listed first.
    if (self->reselect)
        UI::EventSystem_SelectObject(UI::EventSystem_get_current(), self->reselect);
}
void Probe_Deselect(HoverProbe* self, UI::SystemEventRecord*)
{
    Hover(self, "deselect");
}
} // namespace

void DeclareEventSystemTestClasses(QuarnImage* tests)
{
    // The virtual names must match those of the base module, since that is how these functions
    // replace its behaviour. The class name is the string that TestClass looks up.
    QuarnDeclareClass<TestModule>(tests, "Tests", "TestModule")
        .Parent(QuarnClassOf<UI::PointerModule>)
        .Field("id", &TestModule::id)
        .Field("wants", &TestModule::wants)
        .Field("supported", &TestModule::supported)
        .Field("touching", &TestModule::touching)
        .Field("quiet", &TestModule::quiet)
        .Field("fingerPosition", &TestModule::fingerPosition)
        .Method(".ctor", &Module_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Virtual("ShouldActivate", &Module_ShouldActivate)
        .Virtual("IsSupported", &Module_IsSupported)
        .Virtual("UpdateModule", &Module_UpdateModule)
        .Virtual("Activate", &Module_Activate)
        .Virtual("Deactivate", &Module_Deactivate)
        .Virtual("Process", &Module_Process);
    // The hits field and the Cast method spell out List<UIRaycastHit> because a plain QuarnList
    // pointer does not tell the element type. Without it, Cast would not match the signature of
    // the method it overrides.
    QuarnDeclareClass<FakeRaycaster>(tests, "Tests", "FakeRaycaster")
        .Parent(QuarnClassOf<UI::UIRaycaster>)
        .Field("hits", QUARN_OFFSETOF(FakeRaycaster, hits),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>)))
        .Field("camera", &FakeRaycaster::camera)
        .Field("sortOrder", &FakeRaycaster::sortOrder)
        .Field("renderOrder", &FakeRaycaster::renderOrder)
        .Field("minX", &FakeRaycaster::minX)
        .Field("maxX", &FakeRaycaster::maxX)
        .Field("minY", &FakeRaycaster::minY)
        .Field("maxY", &FakeRaycaster::maxY)
        .Method(".ctor", &Raycaster_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .AddMethod("Cast",
                   OrvexEngine::UI::ClosedTypeSignature(
                       &Raycaster_Cast, true, QuarnTypeRef{},
                       {QuarnTypeRefOf<UI::PointerEventRecord*>(),
                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UI::UIRaycastHit>))}),
                   kQuarnMethodPublic | kQuarnMethodVirtual)
        .Virtual("get_rayCamera", &Raycaster_Camera)
        .Virtual("get_sortOrderPriority", &Raycaster_SortOrder)
        .Virtual("get_renderOrderPriority", &Raycaster_RenderOrder);
    // The interfaces decide which events reach a probe. A new handler needs both its interface and
    // its method here; click and submit, for example, are not declared.
    QuarnDeclareClass<HoverProbe>(tests, "Tests", "HoverProbe")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Interface(QuarnClassOf<UI::IPointerEnterReceiver>)
        .Interface(QuarnClassOf<UI::IPointerExitReceiver>)
        .Interface(QuarnClassOf<UI::IPointerUpReceiver>)
        .Interface(QuarnClassOf<UI::IDragBeginReceiver>)
        .Interface(QuarnClassOf<UI::IDragReceiver>)
        .Interface(QuarnClassOf<UI::ISelectReceiver>)
        .Interface(QuarnClassOf<UI::IDeselectReceiver>)
        .Field("reselect", &HoverProbe::reselect)
        .Field("quiet", &HoverProbe::quiet)
        .Field("calls", &HoverProbe::calls)
        .Field("moveUnder", &HoverProbe::moveUnder)
        .Field("disable", &HoverProbe::disable)
        .Field("actOnExit", &HoverProbe::actOnExit)
        .Virtual("OnPointerEntered", &Probe_Enter)
        .Virtual("OnPointerExited", &Probe_Exit)
        .Virtual("OnPointerReleased", &Probe_Up)
        .Virtual("OnDragBegun", &Probe_DragBegin)
        .Virtual("OnDragged", &Probe_Drag)
        .Virtual("OnSelected", &Probe_Select)
        .Virtual("OnDeselected", &Probe_Deselect);
}
