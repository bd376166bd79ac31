/*
 * Drives UI input: it chooses and runs an input module, keeps the selected object and tells
 * objects when they lose or gain selection, and collects and sorts raycast hits. RefreshModules
 * fills the module list that Update walks, and Update works just for the system stored in the
 * shared static current. Both SelectObject overloads and the record's set_selection end in one
 * guarded function, which refuses a selection made while another is being sent. Raycasts gather
 * hits from the registered raycasters and order them with EventSystem_CompareRaycastHits.
 */
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"

#include <algorithm>
#include <string>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Events/InputModule.h"
#include "Managed/OrvexEngine.UI/Events/RaycasterRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/SortingLayer.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine::UI
{
namespace
{
// Mirrors the static storage of the EventSystem class; StaticField in DeclareEventSystem registers
// its member by offset.
struct EventSystemStatics
{
    EventSystem* current;
};

// DeclareEventSystem declares these literals; that has to happen before Get is called on them.
QuarnStringLiteral s_NestedSelection("Cannot select {0}: another selection is still being sent.");
QuarnStringLiteral s_SelectedLabel("Selected: ");
QuarnStringLiteral s_NoModule("No input module is active.");

EventSystemStatics* Statics()
{
    // The class is initialised and its static block located on the first call, and the pointer is
    // then kept. The first call must therefore come after EventSystem has been declared.
    static EventSystemStatics* s_Statics = []
    {
        quarn_class_init(QuarnClassOf<EventSystem>);
        return QuarnStatics<EventSystemStatics>(QuarnClassOf<EventSystem>);
    }();
    return s_Statics;
}

// Shared by the constructor and the field declaration, so the list object and its declared type
// match.
QuarnClass* ModuleListClass()
{
    return quarn_list_class(QuarnClassOf<InputModule>);
}

/// Clears the guard however the sends end.
struct SelectingScope
{
    EventSystem* system;
    explicit SelectingScope(EventSystem* s) : system(s) { system->isSelecting = true; }
    ~SelectingScope() { system->isSelecting = false; }
    // A copy would clear the flag in its own destructor while the first scope is still sending, so
    // copying is ruled out.
    SelectingScope(const SelectingScope&) = delete;
    SelectingScope& operator=(const SelectingScope&) = delete;
};

// Calls ToString through the slot of the root object class, so an override in the object's own
// class is the one that runs.
QuarnString* DescriptionOf(QuarnObject* object)
{
    static const int32_t s_Slot = quarn_virtual_slot(quarn_corlib().objectClass, "ToString", 0);
    return quarn_call_virtual<QuarnString*>(s_Slot, object);
}

QuarnString* NameOrNull(GameObject* go)
{
    return IsNullObject(go) ? quarn_string_new("Null") : Object_get_name(go);
}

// Sorts larger values to the front: 5 against 2 gives -1, 2 against 5 gives 1. Equal values give
// 0, which lets the caller go on to its next criterion.
template <class T> int32_t GreaterFirst(T a, T b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

bool LessHit(const UIRaycastHit& a, const UIRaycastHit& b)
{
    return EventSystem_CompareRaycastHits(a, b) < 0;
}

// This and the next three functions give each overload a name of its own, since the address of an
// overloaded function would be ambiguous in the .Method calls below.
void SelectWithOwnRecord(EventSystem* self, GameObject* selected)
{
    EventSystem_SelectObject(self, selected);
}
void SelectWithRecord(EventSystem* self, GameObject* selected, SystemEventRecord* record)
{
    EventSystem_SelectObject(self, selected, record);
}
bool IsLeftOverObject(EventSystem* self)
{
    return EventSystem_IsPointerOverObject(self);
}
bool IsKeyOverObject(EventSystem* self, int32_t key)
{
    return EventSystem_IsPointerOverObject(self, key);
}
// Takes the hits by value for the managed signature, while native callers use the version with
// references.
int32_t CompareByValue(UIRaycastHit a, UIRaycastHit b)
{
    return EventSystem_CompareRaycastHits(a, b);
}
} // namespace

void EventSystem_ctor(EventSystem* self)
{
    // The list must exist from the start: RefreshModules fills it and Update reads its size
    // without a null check.
    self->inputModules = quarn_list_new(ModuleListClass(), 0);
    self->navigationEventsEnabled = true;
    self->dragThreshold = 5;
}

EventSystem* EventSystem_get_current()
{
    return Statics()->current;
}
// Replaces the current system without telling either one. The old system stops working at its next
// Update, which compares itself with this value.
void EventSystem_set_current(EventSystem* value)
{
    Statics()->current = value;
}

InputModule* EventSystem_get_currentModule(EventSystem* self)
{
    return self->currentModule;
}
GameObject* EventSystem_get_currentSelection(EventSystem* self)
{
    return self->currentSelection;
}
bool EventSystem_get_isSelecting(EventSystem* self)
{
    return self->isSelecting;
}
int32_t EventSystem_get_dragThreshold(EventSystem* self)
{
    return self->dragThreshold;
}
void EventSystem_set_dragThreshold(EventSystem* self, int32_t value)
{
    self->dragThreshold = value;
}
GameObject* EventSystem_get_firstSelected(EventSystem* self)
{
    return self->firstSelected;
}
void EventSystem_set_firstSelected(EventSystem* self, GameObject* value)
{
    self->firstSelected = value;
}
bool EventSystem_get_navigationEventsEnabled(EventSystem* self)
{
    return self->navigationEventsEnabled;
}
void EventSystem_set_navigationEventsEnabled(EventSystem* self, bool value)
{
    self->navigationEventsEnabled = value;
}
GameObject* EventSystem_get_lastSelectedGameObject(EventSystem*)
{
    return nullptr;
}

// Created on first use and then reused for later selections, so a receiver should not keep it as a
// snapshot of one selection.
SystemEventRecord* EventSystem_get_selectionRecord(EventSystem* self)
{
    if (!self->selectionRecord)
        self->selectionRecord = NewSystemEventRecord(self);
    return self->selectionRecord;
}

// Collects the modules on this object again and keeps the active ones. The existing list is
// refilled, not replaced, so the list pointer held by a running Update stays valid.
void EventSystem_RefreshModules(EventSystem* self)
{
    if (!self)
        quarn_throw_null_reference();
    Component_GetComponents<InputModule>(self, self->inputModules);
    // Runs backwards because a removal shifts later items down. In [A, inactive, B], removing
    // index 1 moves B to index 1, but B was already checked at index 2.
    for (int32_t i = self->inputModules->size - 1; i >= 0; --i)
    {
        auto* module = self->inputModules->items->Data<InputModule*>()[i];
        if (IsNullObject(module) || !UIComponent_IsActive(module))
            quarn_list_remove_at(self->inputModules, i);
    }
}

// A null module is accepted and just deactivates the current one.
void EventSystem_SwitchModule(EventSystem* self, InputModule* module)
{
    if (module == self->currentModule)
        return;
    if (!IsNullObject(self->currentModule))
        InputModule_Deactivate(self->currentModule);
    if (!IsNullObject(module))
        InputModule_Activate(module);
    // Set last, so code run by Deactivate and Activate still sees the old module through
    // get_currentModule.
    self->currentModule = module;
}

// Sends deselect to the old object and select to the new one, with the same record for both. A
// null selected clears the selection.
void EventSystem_SelectObject(EventSystem* self, GameObject* selected, SystemEventRecord* record)
{
    // Reached when a receiver changes the selection during a send. If B's OnSelected asks for C,
    // the request is logged and dropped, and B stays selected.
    if (self->isSelecting)
    {
        QuarnArray* parts = quarn_array_new(quarn_corlib().objectClass, 1);
        parts->Data<QuarnObject*>()[0] = NameOrNull(selected);
        Debug_LogError(quarn_string_format(s_NestedSelection.Get(), parts), self);
        return;
    }
    SelectingScope selecting(self);
    // Selecting the same object again sends no events. The scope already exists here, so this
    // return clears the flag too.
    if (Object_op_Equality(selected, self->currentSelection))
        return;
    // Sent before the assignment, so a receiver that reads the selection here still finds the old
    // object; in the select send below it finds the new one.
    DispatchEvent<IDeselectReceiver>(self->currentSelection, record, EventDispatch_get_deselectFunctor());
    self->currentSelection = selected;
    DispatchEvent<ISelectReceiver>(self->currentSelection, record, EventDispatch_get_selectFunctor());
}

void EventSystem_SelectObject(EventSystem* self, GameObject* selected)
{
    EventSystem_SelectObject(self, selected, EventSystem_get_selectionRecord(self));
}

// A negative result puts a in front of b. The criteria run from the raycaster down to the single
// hit, and the first difference decides: a hit with sortingOrder 3 comes before one with 1 even if
// it is farther away.
int32_t EventSystem_CompareRaycastHits(const UIRaycastHit& a, const UIRaycastHit& b)
{
    // Hits from the same raycaster share its camera and priorities, so these criteria are skipped
    // for them.
    if (!Object_op_Equality(a.raycaster, b.raycaster))
    {
        Camera* cameraA = UIRaycaster_get_rayCamera(a.raycaster);
        Camera* cameraB = UIRaycaster_get_rayCamera(b.raycaster);
        // Camera depth counts just when both raycasters have a camera; otherwise the priorities
        // below decide.
        if (!IsNullObject(cameraA) && !IsNullObject(cameraB))
        {
            const float depthA = Camera_get_depth(cameraA), depthB = Camera_get_depth(cameraB);
            if (depthA != depthB)
                return GreaterFirst(depthA, depthB);
        }
        if (int32_t c = GreaterFirst(UIRaycaster_get_sortOrderPriority(a.raycaster),
                                     UIRaycaster_get_sortOrderPriority(b.raycaster)))
            return c;
        if (int32_t c = GreaterFirst(UIRaycaster_get_renderOrderPriority(a.raycaster),
                                     UIRaycaster_get_renderOrderPriority(b.raycaster)))
            return c;
    }
    // The layer fields hold IDs, not ranks, so they are turned into layer values before comparing.
    // Two different IDs with equal values fall through to the sorting order.
    if (a.sortingLayer != b.sortingLayer)
        if (int32_t c = GreaterFirst(SortingLayer_GetLayerValueFromID(a.sortingLayer),
                                     SortingLayer_GetLayerValueFromID(b.sortingLayer)))
            return c;
    if (int32_t c = GreaterFirst(a.sortingOrder, b.sortingOrder))
        return c;
    if (int32_t c = GreaterFirst(a.depth, b.depth))
        return c;
    // From here the smaller value wins: the nearer hit comes first, and at equal distance the
    // lower index.
    if (a.distance != b.distance)
        return a.distance < b.distance ? -1 : 1;
    if (a.index != b.index)
        return a.index < b.index ? -1 : 1;
    return 0;
}

void EventSystem_RaycastAllRaycasters(EventSystem*, PointerEventRecord* record, QuarnList* results)
{
    if (!results)
        quarn_throw_null_reference();
    // Hits of an earlier raycast are dropped first, because the raycasters below share this one
    // list for their results.
    quarn_list_clear(results);
    QuarnList* raycasters = RaycasterRegistry_get_Raycasters();
    // By position: a raycaster's cast may enable or disable others.
    for (int32_t i = 0; i < raycasters->size; ++i)
    {
        // The items array is read again on each pass, since a cast that changes the registry may
        // also change the array behind it.
        UIRaycaster* raycaster = raycasters->items->Data<UIRaycaster*>()[i];
        if (!IsNullObject(raycaster) && UIComponent_IsActive(raycaster))
            UIRaycaster_Cast(raycaster, record, results);
    }
    if (results->size > 1)
    {
        UIRaycastHit* hits = results->items->Data<UIRaycastHit>();
        // Sorts inside the list's own storage. std::sort is not stable, so hits that compare equal
        // have no guaranteed order.
        std::sort(hits, hits + results->size, &LessHit);
        // The sort bypasses the list's own functions, so the version is raised by hand to mark the
        // list as changed.
        ++results->version;
    }
}

// The answer comes from the current module; without one, no pointer counts as over an object.
bool EventSystem_IsPointerOverObject(EventSystem* self, int32_t pointerKey)
{
    if (IsNullObject(self->currentModule))
        return false;
    return InputModule_IsPointerOverObject(self->currentModule, pointerKey);
}

bool EventSystem_IsPointerOverObject(EventSystem* self)
{
    return EventSystem_IsPointerOverObject(self, -1);
}

namespace
{
/// A record made without an event system raises null-reference, as a member call on null would.
EventSystem* SystemOf(SystemEventRecord* self)
{
    if (!self->m_EventSystem)
        quarn_throw_null_reference();
    // The field is typed as UIComponent and this cast is unchecked, so a record must be created
    // with an EventSystem for these accessors to work.
    return static_cast<EventSystem*>(self->m_EventSystem);
}
} // namespace

InputModule* SystemEventRecord_get_currentModule(SystemEventRecord* self)
{
    return EventSystem_get_currentModule(SystemOf(self));
}
GameObject* SystemEventRecord_get_selection(SystemEventRecord* self)
{
    return EventSystem_get_currentSelection(SystemOf(self));
}
void SystemEventRecord_set_selection(SystemEventRecord* self, GameObject* value)
{
    // The record passes itself on, so the receivers get this same record. Inside a running
    // selection send, the call ends at the isSelecting guard.
    EventSystem_SelectObject(SystemOf(self), value, self);
}

// The first enabled system becomes current, and one enabled later does not displace it.
void EventSystem_OnEnable(EventSystem* self)
{
    if (IsNullObject(Statics()->current))
        Statics()->current = self;
}

void EventSystem_OnDisable(EventSystem* self)
{
    if (!IsNullObject(self->currentModule))
        InputModule_Deactivate(self->currentModule);
    self->currentModule = nullptr;
    // Gives up the role just when this system holds it. No other enabled system is promoted here;
    // one takes over when it is next enabled or set through set_current.
    if (Statics()->current == self)
        Statics()->current = nullptr;
}

// Works in three steps: update every module in the list, choose the current one, then process it.
void EventSystem_Update(EventSystem* self)
{
    if (Statics()->current != self)
        return;
    QuarnList* modules = self->inputModules;
    // By position throughout: a module may refresh the list from inside its own calls.
    for (int32_t i = 0; i < modules->size; ++i)
    {
        // Modules that are not current are updated too, before any of them is asked whether it
        // should activate.
        InputModule* module = modules->items->Data<InputModule*>()[i];
        if (!IsNullObject(module))
            InputModule_UpdateModule(module);
    }
    bool changed = false;
    // List order is the priority: the first supported module that wants to be active wins, even
    // over the current one. With [A, B] and B current, A takes over as soon as its ShouldActivate
    // returns true.
    for (int32_t i = 0; i < modules->size; ++i)
    {
        InputModule* module = modules->items->Data<InputModule*>()[i];
        if (IsNullObject(module) || !InputModule_IsSupported(module) || !InputModule_ShouldActivate(module))
            continue;
        if (module != self->currentModule)
        {
            EventSystem_SwitchModule(self, module);
            changed = true;
        }
        // Stops even if the winner was already current, so modules later in the list are not
        // asked.
        break;
    }
    // With no current module and none asking to activate, the first supported one is taken without
    // consulting ShouldActivate.
    if (IsNullObject(self->currentModule))
    {
        for (int32_t i = 0; i < modules->size; ++i)
        {
            InputModule* module = modules->items->Data<InputModule*>()[i];
            if (!IsNullObject(module) && InputModule_IsSupported(module))
            {
                EventSystem_SwitchModule(self, module);
                changed = true;
                break;
            }
        }
    }
    // A module switched in during this update is not processed until the next one, so its
    // activation and first processing fall in separate updates.
    if (!changed && !IsNullObject(self->currentModule))
        InputModule_Process(self->currentModule);
}

// With nothing selected and no module, the text is "Selected: Null", three line breaks and "No
// input module is active."
QuarnString* EventSystem_ToString(EventSystem* self)
{
    QuarnStringBuilder* sb = quarn_string_builder_new(64);
    quarn_string_builder_append(sb, s_SelectedLabel.Get());
    quarn_string_builder_append(sb, NameOrNull(self->currentSelection));
    quarn_string_builder_append_utf8(sb, "\n\n\n");
    if (self->currentModule)
        quarn_string_builder_append(sb, DescriptionOf(self->currentModule));
    else
        quarn_string_builder_append(sb, s_NoModule.Get());
    return quarn_string_builder_to_string(sb);
}

void DeclareEventSystem(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_NestedSelection, &s_SelectedLabel, &s_NoModule})
        literal->Declare();
    // Each MemberAttribute applies to the field declared just before it. inputModules and the
    // results list of RaycastAllRaycasters get explicit types, because QuarnList* does not reveal
    // the element type.
    QuarnDeclareClass<EventSystem>(image, "OrvexEngine.UI", "EventSystem")
        .Parent(QuarnClassOf<UIComponent>)
        .AddField("inputModules", QUARN_OFFSETOF(EventSystem, inputModules),
                  QuarnTypeRefOfClass(ModuleListClass()), kQuarnFieldPrivate)
        .Field("currentModule", &EventSystem::currentModule, kQuarnFieldPrivate)
        .Field("firstSelected", &EventSystem::firstSelected, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a)
                         {
                             // Lets data saved under the field name m_Selected load into
                             // firstSelected.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_Selected");
                         })
        .Field("navigationEventsEnabled", &EventSystem::navigationEventsEnabled, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("dragThreshold", &EventSystem::dragThreshold, kQuarnFieldPrivate)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("currentSelection", &EventSystem::currentSelection, kQuarnFieldPrivate)
        .Field("isSelecting", &EventSystem::isSelecting, kQuarnFieldPrivate)
        .Field("selectionRecord", &EventSystem::selectionRecord, kQuarnFieldPrivate)
        .StaticField("current", &EventSystemStatics::current, kQuarnFieldPrivate)
        .Method(".ctor", &EventSystem_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
        .StaticMethod("get_current", &EventSystem_get_current)
        .StaticMethod("set_current", &EventSystem_set_current)
        .Method("get_currentModule", &EventSystem_get_currentModule)
        .Method("get_firstSelected", &EventSystem_get_firstSelected)
        .Method("set_firstSelected", &EventSystem_set_firstSelected)
        .Method("get_navigationEventsEnabled", &EventSystem_get_navigationEventsEnabled)
        .Method("set_navigationEventsEnabled", &EventSystem_set_navigationEventsEnabled)
        .Method("get_dragThreshold", &EventSystem_get_dragThreshold)
        .Method("set_dragThreshold", &EventSystem_set_dragThreshold)
        .Method("get_currentSelection", &EventSystem_get_currentSelection)
        .Method("get_isSelecting", &EventSystem_get_isSelecting)
        .Method("get_lastSelectedGameObject", &EventSystem_get_lastSelectedGameObject)
        .Method("get_selectionRecord", &EventSystem_get_selectionRecord, kQuarnMethodPrivate)
        .Method("RefreshModules", &EventSystem_RefreshModules)
        .Method("SwitchModule", &EventSystem_SwitchModule, kQuarnMethodPrivate)
        .Method("SelectObject", &SelectWithRecord)
        .Method("SelectObject", &SelectWithOwnRecord)
        .AddMethod("RaycastAllRaycasters",
                   ClosedTypeSignature(&EventSystem_RaycastAllRaycasters, true, QuarnTypeRef{},
                                       {QuarnTypeRefOf<PointerEventRecord*>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<UIRaycastHit>))}),
                   kQuarnMethodPublic)
        .StaticMethod("CompareRaycastHits", &CompareByValue, kQuarnMethodPrivate)
        .Method("IsPointerOverObject", &IsLeftOverObject)
        .Method("IsPointerOverObject", &IsKeyOverObject)
        .Virtual("OnEnable", &EventSystem_OnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &EventSystem_OnDisable, kQuarnMethodFamily)
        .Method("Update", &EventSystem_Update, kQuarnMethodFamily)
        .Virtual("ToString", &EventSystem_ToString);
    // Extends the class that DeclareEventRecords registered, so that function must run first.
    // These accessors are added here because their bodies need EventSystem.
    QuarnClassBuilder(QuarnClassOf<SystemEventRecord>)
        .Method("get_currentModule", &SystemEventRecord_get_currentModule)
        .Method("get_selection", &SystemEventRecord_get_selection)
        .Method("set_selection", &SystemEventRecord_set_selection);
}
} // namespace OrvexEngine::UI
