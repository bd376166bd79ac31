/*
 * Creates, reads and describes UI event records and raycast hits, and registers their types with
 * the Quarn runtime. New records pass through NewRecord, which allocates them and stores the event
 * system; move and pointer records then run their constructor body for further defaults. Reset,
 * Use and IsUsed go through virtual slots, so a derived class can replace the base bodies kept in
 * the anonymous namespace. A pointer record holds two hits, one current and one from the press,
 * and its cameras and most of its raycast text come from them.
 */
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Events/UIRaycaster.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
std::string NameOf(Object* object)
{
    if (IsNullObject(object))
        return "Null";
    // The UTF-8 text is a separate buffer that must be freed here, so it is copied into the string
    // first. A null conversion gives an empty name.
    char* text = quarn_string_to_utf8(Object_get_name(object));
    std::string name = text ? text : "";
    quarn_free(text);
    return name;
}
std::string Text(Vector2 v)
{
    // Two very large floats can need more than 63 characters; snprintf then cuts the text to fit
    // and still terminates it. Normal values print with one decimal, so 12.34 and 5 give "(12.3,
    // 5.0)".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f)", v.x, v.y);
    return buffer;
}
std::string Text(Vector3 v)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return buffer;
}
// Uses up to six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06".
std::string Text(float f)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", f);
    return buffer;
}
std::string Text(bool b)
{
    return b ? "True" : "False";
}
std::string Line(const char* label, const std::string& value)
{
    return std::string(label) + ": " + value + "\n";
}

// The target check does more than keep the text empty: it also ensures that the raycaster is
// present before its priorities are read further down.
std::string Describe(UIRaycastHit* hit)
{
    if (!UIRaycastHit_HasTarget(hit))
        return std::string();
    UIRaycaster* raycaster = hit->raycaster;
    std::string s;
    s += Line("Name", NameOf(hit->m_GameObject));
    s += Line("module", NameOf(raycaster));
    // This looks for a Camera component through the raycaster, unlike CameraOf, which asks
    // UIRaycaster_get_rayCamera.
    s += Line("module camera", NameOf(Component_GetComponent<Camera>(raycaster)));
    s += Line("distance", Text(hit->distance));
    s += Line("index", Text(hit->index));
    s += Line("depth", std::to_string(hit->depth));
    s += Line("worldNormal", Text(hit->worldNormal));
    s += Line("worldPosition", Text(hit->worldPosition));
    s += Line("screenPosition", Text(hit->screenPoint));
    s += Line("module.sortOrderPriority", std::to_string(UIRaycaster_get_sortOrderPriority(raycaster)));
    s += Line("module.renderOrderPriority", std::to_string(UIRaycaster_get_renderOrderPriority(raycaster)));
    s += Line("sortingLayer", std::to_string(hit->sortingLayer));
    s += Line("sortingOrder", std::to_string(hit->sortingOrder));
    return s;
}

// Base body behind EventRecord_Reset. Callers should use the EventRecord_ functions, because a
// direct call to this one, MarkUsed or Used would skip an override in a derived class.
void ResetUsed(EventRecord* self)
{
    self->m_Used = false;
}
void MarkUsed(EventRecord* self)
{
    self->m_Used = true;
}
bool Used(EventRecord* self)
{
    return self->m_Used;
}

// Finds a slot by its managed name, so the name must match the one passed to .Virtual in
// DeclareEventRecords.
int32_t RecordSlot(const char* name)
{
    return quarn_virtual_slot(QuarnClassOf<EventRecord>, name, 0);
}

// Allocates a record and sets its event system without running a constructor body. R must derive
// from SystemEventRecord, and a type with further defaults needs its constructor function called
// afterwards.
template <class R> R* NewRecord(UIComponent* eventSystem)
{
    auto* r = static_cast<R*>(quarn_object_new(QuarnClassOf<R>));
    r->m_EventSystem = eventSystem;
    return r;
}

void SystemEventRecord_ctor(SystemEventRecord* self, UIComponent* eventSystem)
{
    self->m_EventSystem = eventSystem;
}
void MoveEventRecord_ctor(MoveEventRecord* self, UIComponent* eventSystem)
{
    SystemEventRecord_ctor(self, eventSystem);
    // None is 4 while 0 is Left, so a direction left at zero would read as a move to the left.
    self->direction = MoveDirection::None;
}
void PointerEventRecord_ctor(PointerEventRecord* self, UIComponent* eventSystem)
{
    SystemEventRecord_ctor(self, eventSystem);
    // Each pointer record gets its own empty list. The list class is built from GameObject here
    // and in the field declaration, so the two agree.
    self->hoveredObjects = quarn_list_new(quarn_list_class(QuarnClassOf<GameObject>), 0);
    // EventSystem_IsPointerOverObject also passes -1 when its caller names no pointer.
    self->pointerKey = -1;
    self->dragThresholdApplies = true;
    self->button = PointerButton::Left;
}

// Gives null when the hit has no raycaster. The hit object is not looked at, so a hit with a
// raycaster but no object can still give a camera.
Camera* CameraOf(UIRaycastHit& hit)
{
    return IsNullObject(hit.raycaster) ? nullptr : UIRaycaster_get_rayCamera(hit.raycaster);
}

MoveDirection MoveEventRecord_get_direction(MoveEventRecord* self)
{
    return self->direction;
}
void MoveEventRecord_set_direction(MoveEventRecord* self, MoveDirection value)
{
    self->direction = value;
}
Vector2 MoveEventRecord_get_vector(MoveEventRecord* self)
{
    return self->vector;
}
void MoveEventRecord_set_vector(MoveEventRecord* self, Vector2 value)
{
    self->vector = value;
}
} // namespace

// Both the raycaster and the object must be present; either one alone does not count as a hit.
bool UIRaycastHit_HasTarget(UIRaycastHit* self)
{
    return !IsNullObject(self->raycaster) && !IsNullObject(self->m_GameObject);
}

void UIRaycastHit_Clear(UIRaycastHit* self)
{
    *self = UIRaycastHit{};
    // This must follow the whole-struct assignment, which would overwrite it. A cleared hit
    // therefore has the normal (0, 1, 0) and differs from a plain UIRaycastHit{}.
    self->worldNormal = Vector3{0.0f, 1.0f, 0.0f};
}

GameObject* UIRaycastHit_get_gameObject(UIRaycastHit* self)
{
    return self->m_GameObject;
}
void UIRaycastHit_set_gameObject(UIRaycastHit* self, GameObject* value)
{
    self->m_GameObject = value;
}

QuarnString* UIRaycastHit_ToString(UIRaycastHit* self)
{
    return quarn_string_new(Describe(self).c_str());
}

// The slot is looked up on the first call and kept for the life of the process, so EventRecord
// must be declared before this runs. Use and IsUsed below work the same way.
void EventRecord_Reset(EventRecord* self)
{
    static const int32_t s_Slot = RecordSlot("Reset");
    quarn_call_virtual<void>(s_Slot, self);
}
void EventRecord_Use(EventRecord* self)
{
    static const int32_t s_Slot = RecordSlot("Use");
    quarn_call_virtual<void>(s_Slot, self);
}
bool EventRecord_IsUsed(EventRecord* self)
{
    static const int32_t s_Slot = RecordSlot("IsUsed");
    return quarn_call_virtual<bool>(s_Slot, self);
}

SystemEventRecord* NewSystemEventRecord(UIComponent* eventSystem)
{
    // No constructor call is needed: SystemEventRecord_ctor would just store the event system,
    // which NewRecord has already done.
    return NewRecord<SystemEventRecord>(eventSystem);
}
MoveEventRecord* NewMoveEventRecord(UIComponent* eventSystem)
{
    auto* r = NewRecord<MoveEventRecord>(eventSystem);
    // Stores the same event system again, but is needed for the None direction.
    MoveEventRecord_ctor(r, eventSystem);
    return r;
}
PointerEventRecord* NewPointerEventRecord(UIComponent* eventSystem)
{
    auto* r = NewRecord<PointerEventRecord>(eventSystem);
    // Without this call the record would have no hover list, and its key and drag threshold flag
    // would lack their defaults.
    PointerEventRecord_ctor(r, eventSystem);
    return r;
}

GameObject* PointerEventRecord_get_pressedObject(PointerEventRecord* self)
{
    return self->m_PressedObject;
}
// The previous value may be null and is still moved along. Going from A to null makes A the last
// object; going on from null to B makes the last object null.
void PointerEventRecord_set_pressedObject(PointerEventRecord* self, GameObject* value)
{
    // Without this return, setting A over A would put A into lastPressedObject and lose the object
    // pressed before it.
    if (Object_op_Equality(self->m_PressedObject, value))
        return;
    // The old object must be saved before the next line overwrites it.
    self->lastPressedObject = self->m_PressedObject;
    self->m_PressedObject = value;
}
// Compares the squared length, so direction does not matter: a delta of (-3, 0) gives 9 and counts
// as moved, while (0, 0) does not. HasScrolled applies the same test to the scroll amount.
bool PointerEventRecord_HasMoved(PointerEventRecord* self)
{
    return Vector2_get_sqrMagnitude(&self->delta) > 0.0f;
}
bool PointerEventRecord_HasScrolled(PointerEventRecord* self)
{
    return Vector2_get_sqrMagnitude(&self->scrollAmount) > 0.0f;
}
// Follows the hit under the pointer now, while get_pressCamera uses the hit stored for the press,
// so the two can differ during a drag across cameras.
Camera* PointerEventRecord_get_hoverCamera(PointerEventRecord* self)
{
    return CameraOf(self->pointerCurrentRaycast);
}
Camera* PointerEventRecord_get_pressCamera(PointerEventRecord* self)
{
    return CameraOf(self->pointerPressRaycast);
}

QuarnString* PointerEventRecord_ToString(PointerEventRecord* self)
{
    std::string s;
    s += Line("<b>Position</b>", Text(self->position));
    s += Line("<b>delta</b>", Text(self->delta));
    s += Line("<b>eligibleForClick</b>", Text(self->clickEligible));
    s += Line("<b>pointerEnter</b>", NameOf(self->enteredObject));
    s += Line("<b>pointerPress</b>", NameOf(self->m_PressedObject));
    s += Line("<b>lastPointerPress</b>", NameOf(self->lastPressedObject));
    s += Line("<b>pointerDrag</b>", NameOf(self->dragObject));
    s += Line("<b>Use Drag Threshold</b>", Text(self->dragThresholdApplies));
    // Without a target, Describe returns empty text and the heading stands alone. The same holds
    // for the press hit below.
    s += "<b>Current Rayast:</b>\n" + Describe(&self->pointerCurrentRaycast) + "\n";
    s += "<b>Press Rayast:</b>\n" + Describe(&self->pointerPressRaycast);
    return quarn_string_new(s.c_str());
}

// Accepts null, so an error message can be built for a missing record. Otherwise the name is that
// of the object's runtime class, which may be derived from EventRecord.
const char* EventRecordClassName(EventRecord* record)
{
    return record ? quarn_class_name(quarn_object_class(record)) : "null";
}

// The strings are the names managed code sees, and the member pointers tie each one to the C++
// struct. Renaming a C++ member does not rename the managed field.
void DeclareUIRaycastHit(QuarnImage* image)
{
    QuarnDeclareValueType<UIRaycastHit>(image, "OrvexEngine.UI", "UIRaycastHit")
        .Field("m_GameObject", &UIRaycastHit::m_GameObject, kQuarnFieldPrivate)
        .Field("raycaster", &UIRaycastHit::raycaster)
        .Field("distance", &UIRaycastHit::distance)
        .Field("index", &UIRaycastHit::index)
        .Field("depth", &UIRaycastHit::depth)
        .Field("sortingLayer", &UIRaycastHit::sortingLayer)
        .Field("sortingOrder", &UIRaycastHit::sortingOrder)
        .Field("worldPosition", &UIRaycastHit::worldPosition)
        .Field("worldNormal", &UIRaycastHit::worldNormal)
        .Field("screenPoint", &UIRaycastHit::screenPoint)
        .Method("get_gameObject", &UIRaycastHit_get_gameObject)
        .Method("set_gameObject", &UIRaycastHit_set_gameObject)
        .Method("get_HasTarget", &UIRaycastHit_HasTarget)
        .Method("Clear", &UIRaycastHit_Clear)
        .Virtual("ToString", &UIRaycastHit_ToString);
}

// Base classes are declared before the classes derived from them, because .Parent reads the class
// slot of the base: EventRecord, then SystemEventRecord, then the move and pointer records.
void DeclareEventRecords(QuarnImage* image)
{
    QuarnDeclareEnum<MoveDirection>(image, "OrvexEngine.UI", "MoveDirection");
    QuarnDeclareEnum<PointerButton>(image, "OrvexEngine.UI", "PointerButton");
    QuarnDeclareClass<EventRecord>(image, "OrvexEngine.UI", "EventRecord")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Field("m_Used", &EventRecord::m_Used, kQuarnFieldPrivate)
        .Virtual("Reset", &ResetUsed)
        .Virtual("Use", &MarkUsed)
        .Virtual("IsUsed", &Used);
    QuarnDeclareClass<SystemEventRecord>(image, "OrvexEngine.UI", "SystemEventRecord")
        .Parent(QuarnClassOf<EventRecord>)
        .Field("m_EventSystem", &SystemEventRecord::m_EventSystem, kQuarnFieldPrivate)
        .Method(".ctor", &SystemEventRecord_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    QuarnDeclareClass<MoveEventRecord>(image, "OrvexEngine.UI", "MoveEventRecord")
        .Parent(QuarnClassOf<SystemEventRecord>)
        .Field("<moveVector>k__BackingField", &MoveEventRecord::vector, kQuarnFieldPrivate)
        .Field("<moveDir>k__BackingField", &MoveEventRecord::direction, kQuarnFieldPrivate)
        .Method(".ctor", &MoveEventRecord_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Method("get_vector", &MoveEventRecord_get_vector)
        .Method("set_vector", &MoveEventRecord_set_vector)
        .Method("get_direction", &MoveEventRecord_get_direction)
        .Method("set_direction", &MoveEventRecord_set_direction);
    // hoveredObjects is registered by offset with an explicit type, because the C++ type
    // QuarnList* does not say that the elements are GameObjects.
    QuarnDeclareClass<PointerEventRecord>(image, "OrvexEngine.UI", "PointerEventRecord")
        .Parent(QuarnClassOf<SystemEventRecord>)
        .Field("m_PressedObject", &PointerEventRecord::m_PressedObject, kQuarnFieldPrivate)
        .Field("hoveredObjects", QUARN_OFFSETOF(PointerEventRecord, hoveredObjects),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<GameObject>)))
        .Field("enteredObject", &PointerEventRecord::enteredObject)
        .Field("lastPressedObject", &PointerEventRecord::lastPressedObject)
        .Field("rawPressedObject", &PointerEventRecord::rawPressedObject)
        .Field("dragObject", &PointerEventRecord::dragObject)
        .Field("pointerCurrentRaycast", &PointerEventRecord::pointerCurrentRaycast)
        .Field("pointerPressRaycast", &PointerEventRecord::pointerPressRaycast)
        .Field("clickEligible", &PointerEventRecord::clickEligible)
        .Field("pointerKey", &PointerEventRecord::pointerKey)
        .Field("position", &PointerEventRecord::position)
        .Field("delta", &PointerEventRecord::delta)
        .Field("pressPoint", &PointerEventRecord::pressPoint)
        .Field("worldPosition", &PointerEventRecord::worldPosition)
        .Field("worldNormal", &PointerEventRecord::worldNormal)
        .Field("lastPressTime", &PointerEventRecord::lastPressTime)
        .Field("pressCount", &PointerEventRecord::pressCount)
        .Field("scrollAmount", &PointerEventRecord::scrollAmount)
        .Field("dragThresholdApplies", &PointerEventRecord::dragThresholdApplies)
        .Field("isDragging", &PointerEventRecord::isDragging)
        .Field("button", &PointerEventRecord::button)
        .Method(".ctor", &PointerEventRecord_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .Method("get_pressedObject", &PointerEventRecord_get_pressedObject)
        .Method("set_pressedObject", &PointerEventRecord_set_pressedObject)
        .Method("HasMoved", &PointerEventRecord_HasMoved)
        .Method("HasScrolled", &PointerEventRecord_HasScrolled)
        .Method("get_hoverCamera", &PointerEventRecord_get_hoverCamera)
        .Method("get_pressCamera", &PointerEventRecord_get_pressCamera)
        .Virtual("ToString", &PointerEventRecord_ToString);
}
} // namespace OrvexEngine::UI
