/*
 * Implements an on/off control and the group that lets at most one active member stay on. Changes
 * of state go through Toggle_Set, which stores the value, applies the group's rule, fades the
 * checkmark graphic and fires the event; clicks, submits and animation all end there. The group
 * lists only toggles that are active, because enabling registers a toggle and disabling removes it
 * while its group reference stays. Turning one member on calls back into Toggle_Set for the
 * others, so the order of steps in that function matters.
 */
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"

#include <cstdlib>
#include <string>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/TooltipAttribute.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
// Named arrays, because these texts are passed as template arguments below and a string literal
// cannot be one.
constexpr char kToggleMenuPath[] = "UI/Toggle";
constexpr char kToggleGroupMenuPath[] = "UI/Toggle Group";
constexpr char kIsOnTooltip[] = "Is the toggle currently on or off?";
// Length of the checkmark's fade when a change is not shown instantly.
constexpr float kFadeSeconds = 0.1f;
using BaseToggleEvent = Events::SerializableEvent<bool>;

// Runs the generic base event's constructor through the runtime. The method is looked up on the
// first call and kept, so the base class must be declared before the first toggle is made.
void ToggleEvent_ctor(ToggleEvent* self)
{
    static const QuarnMethod* s_Base = quarn_class_method_from_name(QuarnClassOf<BaseToggleEvent>, ".ctor", 0);
    // The constructor takes no arguments; the single null entry is there because C++ has no
    // zero-length arrays.
    void* none[1] = {nullptr};
    quarn_invoke(s_Base, self, none, nullptr);
}

/// The lazy walk of TogglesThatAreOn: each step reads the list as it stands then.
struct TogglesOnRoutine : QuarnObject
{
    QuarnObject* current;
    ToggleGroup* group;
    // The position to read next, not that of the toggle last returned.
    int32_t index;
};

// Steps past toggles that are off and stops at the next one that is on. With off, on, on, the
// first call returns the toggle at 1 and leaves the index at 2. Removing an earlier member during
// the walk moves the rest down, so one can be passed over.
bool TogglesOn_MoveNext(TogglesOnRoutine* self)
{
    QuarnList* list = self->group->m_Toggles;
    while (self->index < quarn_list_count(list))
    {
        Toggle* toggle = QuarnListGet<Toggle*>(list, self->index++);
        if (Toggle_get_isOn(toggle))
        {
            self->current = toggle;
            return true;
        }
    }
    self->current = nullptr;
    return false;
}
QuarnObject* TogglesOn_get_Current(TogglesOnRoutine* self)
{
    return self->current;
}
void TogglesOn_Dispose(TogglesOnRoutine* self)
{
    // Moves the index to the end as it is now, so the next step finds nothing unless toggles are
    // added afterwards.
    self->index = quarn_list_count(self->group->m_Toggles);
}
void TogglesOn_Reset(TogglesOnRoutine* self)
{
    self->index = 0;
    self->current = nullptr;
}
QuarnObject* TogglesOn_GetEnumerator(TogglesOnRoutine* self)
{
    // The routine is its own enumerator, so two loops over one result share a position; call
    // TogglesThatAreOn again for a separate walk.
    return self;
}

// Compares by reference, front to back, and gives -1 when the toggle is not listed.
int32_t IndexOfToggle(ToggleGroup* group, Toggle* toggle)
{
    QuarnList* list = group->m_Toggles;
    for (int32_t i = 0; i < quarn_list_count(list); ++i)
        if (QuarnListGet<Toggle*>(list, i) == toggle)
            return i;
    return -1;
}

std::string Described(Object* object)
{
    if (IsNullObject(object))
        return "null";
    // The runtime returns a buffer that the caller must free, so the text is copied into the
    // string first.
    char* text = quarn_string_to_utf8(Object_ToString(object));
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

// Raises an argument exception for a null toggle or one that is not registered, with both objects
// named in the message.
void EnsureMember(ToggleGroup* self, Toggle* toggle)
{
    if (!IsNullObject(toggle) && IndexOfToggle(self, toggle) >= 0)
        return;
    const std::string message =
        "Toggle " + Described(toggle) + " is not part of ToggleGroup " + Described(self);
    quarn_raise_exception(quarn_argument_exception("toggle", message.c_str()));
}

// Leaves the current group and joins the one in m_Group, which is replaced by newGroup only when
// store is set. The setter stores; enabling passes the held group without storing; disabling
// passes null without storing, so the toggle is unlisted but remembers its group for the next
// enable.
void ChangeGroup(Toggle* self, ToggleGroup* newGroup, bool store)
{
    // Kept before the store, because the last test must tell a real change of group from a rejoin.
    ToggleGroup* old = self->m_Group;
    if (!IsNullObject(self->m_Group))
        ToggleGroup_UnregisterToggle(self->m_Group, self);
    if (store)
        self->m_Group = newGroup;
    const bool active = UIComponent_IsActive(self);
    // On disable m_Group is still set, so this check is what keeps the toggle from being
    // registered again; it depends on the toggle already counting as inactive.
    if (!IsNullObject(self->m_Group) && active)
        ToggleGroup_RegisterToggle(self->m_Group, self);
    // A toggle that is on when it enters a different group turns the other members off. OnEnable
    // passes the group it already holds, so this does not run there.
    if (!IsNullObject(newGroup) && newGroup != old && self->m_IsOn && active)
        ToggleGroup_MemberTurnedOn(self->m_Group, self);
}

// A toggle has nothing to rebuild; these empty bodies fulfil the canvas rebuild interface, and
// ToggleNothing serves two of its methods.
void ToggleNothingToRebuild(Toggle*, CanvasUpdatePhase) {}
void ToggleNothing(Toggle*) {}
Transform* ToggleTransform(Toggle* self)
{
    return Component_get_transform(self);
}
bool ToggleIsDestroyed(Toggle* self)
{
    return UIComponent_IsDestroyed(self);
}
void ToggleSetNotifying(Toggle* self, bool value)
{
    Toggle_Set(self, value, true);
}
} // namespace

void Toggle_ctor(Toggle* self)
{
    self->toggleTransition = ToggleTransition::Fade;
    self->onValueChanged = static_cast<ToggleEvent*>(quarn_object_new(QuarnClassOf<ToggleEvent>));
    // Allocating the event does not construct it, so its constructor must be run by hand before
    // the event is used.
    ToggleEvent_ctor(self->onValueChanged);
    Selectable_ctor(self);
}

ToggleGroup* Toggle_get_group(Toggle* self)
{
    return self->m_Group;
}
void Toggle_set_group(Toggle* self, ToggleGroup* value)
{
    ChangeGroup(self, value, true);
    // Shown at once, without a fade, so the graphic agrees with the state after the move.
    Toggle_ShowState(self, true);
}
bool Toggle_get_isOn(Toggle* self)
{
    return self->m_IsOn;
}
void Toggle_set_isOn(Toggle* self, bool value)
{
    Toggle_Set(self, value, true);
}

// The one path for a change of state. The event reports the final state, which can differ from the
// value asked for when the group refuses to have no member on.
void Toggle_Set(Toggle* self, bool value, bool sendCallback)
{
    // Setting the same value neither fades nor notifies. It also ends the round trip through the
    // group, where members that are already off return here.
    if (self->m_IsOn == value)
        return;
    // Must be stored before the group is asked, since ToggleGroup_AnyTogglesOn reads this field of
    // every member, this toggle included.
    self->m_IsOn = value;
    if (!IsNullObject(self->m_Group) && UIComponent_IsActive(self))
    {
        // Take A on and B off in a group that forbids switching off. Clearing A leaves none on, so
        // A goes back on. Setting B stores B first and then clears A; A finds B on and stays off.
        if (self->m_IsOn ||
            (!ToggleGroup_AnyTogglesOn(self->m_Group) && !self->m_Group->m_AllowSwitchOff))
        {
            self->m_IsOn = true;
            ToggleGroup_MemberTurnedOn(self->m_Group, self);
        }
    }
    Toggle_ShowState(self, self->toggleTransition == ToggleTransition::None);
    if (sendCallback)
        Events::SerializableEvent_Invoke<bool>(self->onValueChanged, self->m_IsOn);
}

// Fades the graphic to alpha 1 or 0; an instant change uses a duration of 0. A toggle without a
// graphic keeps its state and shows nothing.
void Toggle_ShowState(Toggle* self, bool instant)
{
    if (IsNullObject(self->graphic))
        return;
    Graphic_CrossFadeAlpha(self->graphic, self->m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : kFadeSeconds, true);
}

// The path for user input, which needs the toggle to be active and interactable. Code calling
// Toggle_set_isOn is not held to that.
void Toggle_FlipState(Toggle* self)
{
    if (UIComponent_IsActive(self) && Selectable_IsInteractable(self))
        Toggle_set_isOn(self, !self->m_IsOn);
}

void Toggle_OnPointerClicked(Toggle* self, PointerEventRecord* data)
{
    if (!data)
        quarn_throw_null_reference();
    if (data->button == PointerButton::Left)
        Toggle_FlipState(self);
}
// The event record is not read, so a null one does no harm here.
void Toggle_OnSubmitted(Toggle* self, SystemEventRecord*)
{
    Toggle_FlipState(self);
}

// The base is enabled first and disabled last, so the toggle joins and leaves its group inside the
// base's active span.
void Toggle_OnEnable(Toggle* self)
{
    Selectable_OnEnable(self);
    ChangeGroup(self, self->m_Group, false);
    Toggle_ShowState(self, true);
}
void Toggle_OnDisable(Toggle* self)
{
    ChangeGroup(self, nullptr, false);
    Selectable_OnDisable(self);
}
void Toggle_Start(Toggle* self)
{
    Toggle_ShowState(self, true);
}

// An animation can write m_IsOn directly and so bypass Toggle_Set. The graphic still shows the
// earlier state, and comparing its alpha with the field reveals the change.
void Toggle_OnDidApplyAnimationProperties(Toggle* self)
{
    if (!IsNullObject(self->graphic))
    {
        const bool shown = !Mathf_Approximately(CanvasRenderer_GetColor(Graphic_get_canvasRenderer(self->graphic)).a, 0);
        if (self->m_IsOn != shown)
        {
            // Puts the earlier state back so that Toggle_Set sees a real change. If the animation
            // wrote true while the alpha is 0, the field becomes false and is then set to true,
            // with the group's rule, the fade and the event applied.
            self->m_IsOn = shown;
            Toggle_Set(self, !shown, true);
        }
    }
    Selectable_BaseOnDidApplyAnimationProperties(self);
}

void ToggleGroup_ctor(ToggleGroup* self)
{
    self->m_Toggles = static_cast<ToggleList*>(quarn_list_new(QuarnClassOf<ToggleList>, 0));
}
bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self)
{
    return self->m_AllowSwitchOff;
}
void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value)
{
    self->m_AllowSwitchOff = value;
}
void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle)
{
    // Enabling and changing groups can both register a toggle; the check keeps it listed once.
    if (IndexOfToggle(self, toggle) < 0)
        QuarnListAdd<Toggle*>(self->m_Toggles, toggle);
}
void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle)
{
    const int32_t at = IndexOfToggle(self, toggle);
    if (at >= 0)
        quarn_list_remove_at(self->m_Toggles, at);
}
// Clears all members but the given one, which must be registered or an exception is raised. Those
// that were on fire their own events, before the event of the toggle that caused it.
void ToggleGroup_MemberTurnedOn(ToggleGroup* self, Toggle* toggle)
{
    EnsureMember(self, toggle);
    // Turning a member off never turns another on, so the list keeps its shape.
    for (int32_t i = 0; i < quarn_list_count(self->m_Toggles); ++i)
    {
        Toggle* other = QuarnListGet<Toggle*>(self->m_Toggles, i);
        if (other != toggle)
            Toggle_set_isOn(other, false);
    }
}
bool ToggleGroup_AnyTogglesOn(ToggleGroup* self)
{
    for (int32_t i = 0; i < quarn_list_count(self->m_Toggles); ++i)
        if (Toggle_get_isOn(QuarnListGet<Toggle*>(self->m_Toggles, i)))
            return true;
    return false;
}
// Nothing is searched until the first step. The index is not set here, as a new managed object
// starts zeroed.
QuarnObject* ToggleGroup_TogglesThatAreOn(ToggleGroup* self)
{
    auto* routine = static_cast<TogglesOnRoutine*>(quarn_object_new(QuarnClassOf<TogglesOnRoutine>));
    routine->group = self;
    return routine;
}
void ToggleGroup_SetAllTogglesOff(ToggleGroup* self)
{
    const bool previous = self->m_AllowSwitchOff;
    // Without this the last member to be cleared would find no other on and switch itself back on.
    // The previous setting returns after the loop.
    self->m_AllowSwitchOff = true;
    for (int32_t i = 0; i < quarn_list_count(self->m_Toggles); ++i)
        Toggle_set_isOn(QuarnListGet<Toggle*>(self->m_Toggles, i), false);
    self->m_AllowSwitchOff = previous;
}

void DeclareToggle(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    // Receiver methods are public and final, so subclasses cannot override them, while the
    // lifecycle hooks stay protected.
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    const uint32_t ctor = kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    using T = Toggle;
    QuarnDeclareEnum<ToggleTransition>(image, "OrvexEngine.UI", "Toggle/ToggleTransition");
    // The group first: the toggle's field refers to it.
    QuarnClassBuilder group = QuarnDeclareClass<ToggleGroup>(image, "OrvexEngine.UI", "ToggleGroup");
    QuarnClassBuilder toggle = QuarnDeclareClass<Toggle>(image, "OrvexEngine.UI", "Toggle");
    // Needs the toggle's class, so it follows that declaration; ToggleGroup_ctor creates its list
    // from it.
    QuarnClassOf<ToggleList> = quarn_list_class(QuarnClassOf<Toggle>);
    QuarnDeclareClass<ToggleEvent>(image, "OrvexEngine.UI", "Toggle/ToggleEvent")
        .DeclaringClass(toggle)
        .Parent(QuarnClassOf<BaseToggleEvent>)
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Method(".ctor", &ToggleEvent_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName);
    toggle.Parent(QuarnClassOf<Selectable>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kToggleMenuPath>)
        .Interface(QuarnClassOf<IPointerClickReceiver>)
        .Interface(QuarnClassOf<ISubmitReceiver>)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("toggleTransition", &T::toggleTransition, kQuarnFieldPublic)
        .Field("graphic", &T::graphic, kQuarnFieldPublic)
        .Field("m_Group", &T::m_Group, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("onValueChanged", &T::onValueChanged, kQuarnFieldPublic)
        .Field("m_IsOn", &T::m_IsOn, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kIsOnTooltip>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Data saved under the name m_IsActive is still read into m_IsOn;
                             // dropping this would lose that state.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_IsActive");
                         })
        .Method(".ctor", &Toggle_ctor, ctor)
        .Method("get_group", &Toggle_get_group)
        .Method("set_group", &Toggle_set_group)
        .Method("get_isOn", &Toggle_get_isOn)
        .Method("set_isOn", &Toggle_set_isOn)
        .Method("Set", &ToggleSetNotifying, kQuarnMethodPrivate)
        .Method("Set", &Toggle_Set, kQuarnMethodPrivate)
        .Method("ShowState", &Toggle_ShowState, kQuarnMethodPrivate)
        .Method("FlipState", &Toggle_FlipState, kQuarnMethodPrivate)
        .Virtual("OnEnable", &Toggle_OnEnable, hook)
        .Virtual("OnDisable", &Toggle_OnDisable, hook)
        .Virtual("Start", &Toggle_Start, hook)
        .Virtual("OnDidApplyAnimationProperties", &Toggle_OnDidApplyAnimationProperties, hook)
        .Virtual("OnPointerClicked", &Toggle_OnPointerClicked, receiver)
        .Virtual("OnSubmitted", &Toggle_OnSubmitted, receiver)
        .Virtual("Rebuild", &ToggleNothingToRebuild, receiver)
        .Virtual("get_transform", &ToggleTransform, receiver)
        .Virtual("OnLayoutDone", &ToggleNothing, receiver)
        .Virtual("OnGraphicUpdateDone", &ToggleNothing, receiver)
        .Virtual("IsDestroyed", &ToggleIsDestroyed, receiver);

    // Implements enumerable and enumerator in one class, which is why GetEnumerator can return the
    // routine itself.
    QuarnDeclareClass<TogglesOnRoutine>(image, "OrvexEngine.UI", "<TogglesThatAreOn>c__Iterator0")
        .DeclaringClass(group)
        .Flags(kQuarnTypeSealed)
        .Interface(c.enumerableInterface)
        .Interface(c.enumeratorInterface)
        .Interface(c.disposableInterface)
        .Field("$current", &TogglesOnRoutine::current, kQuarnFieldPrivate)
        .Field("$this", &TogglesOnRoutine::group, kQuarnFieldPrivate)
        .Field("$index", &TogglesOnRoutine::index, kQuarnFieldPrivate)
        .Virtual("MoveNext", &TogglesOn_MoveNext, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("get_Current", &TogglesOn_get_Current,
                 kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot)
        .Virtual("Dispose", &TogglesOn_Dispose, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("Reset", &TogglesOn_Reset, kQuarnMethodPublic | kQuarnMethodFinal)
        .Virtual("GetEnumerator", &TogglesOn_GetEnumerator,
                 kQuarnMethodPrivate | kQuarnMethodFinal | kQuarnMethodHideBySig | kQuarnMethodNewSlot);
    // Completes the group's class, opened at the top so that the toggle's field could refer to it.
    group.Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kToggleGroupMenuPath>)
        .Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_Toggles", &ToggleGroup::m_Toggles, hidden)
        .Method(".ctor", &ToggleGroup_ctor, ctor)
        .Method("get_allowSwitchOff", &ToggleGroup_get_allowSwitchOff)
        .Method("set_allowSwitchOff", &ToggleGroup_set_allowSwitchOff)
        .Method("RegisterToggle", &ToggleGroup_RegisterToggle)
        .Method("UnregisterToggle", &ToggleGroup_UnregisterToggle)
        .Method("MemberTurnedOn", &ToggleGroup_MemberTurnedOn)
        .Method("AnyTogglesOn", &ToggleGroup_AnyTogglesOn)
        .Method("TogglesThatAreOn", &ToggleGroup_TogglesThatAreOn)
        .Method("SetAllTogglesOff", &ToggleGroup_SetAllTogglesOff);
}
} // namespace OrvexEngine::UI
