/*
 * Keeps the state of a selectable UI control, shows it, and moves the selection from one control
 * to another. Input events arrive through the receiver operations, which call virtual handlers;
 * these update the pointer and selection flags, from which one state is computed and then shown as
 * a tint, a sprite or an animator trigger. Directional moves search a static list that controls
 * join in OnEnable and leave in OnDisable. Overridable operations are called through virtual slots
 * looked up by name, so DeclareSelectable has to run before the first such call.
 */
#include "Managed/OrvexEngine.UI/Controls/Selectable.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <iterator>
#include <limits>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/ObsoleteNote.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/TooltipAttribute.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

// The attribute's argument is fixed per member, so each former name gets its own initialiser.
#define ORVEX_SELECTABLE_FORMER_NAME(oldName)                                                                \
    MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>, [](QuarnObject* a) {         \
        static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName = quarn_string_new(oldName); \
    })

namespace OrvexEngine::UI
{
namespace
{
// A named array with static storage, because ComponentMenuAt takes it as a template argument and a
// string literal can't be one. The tooltip text below follows the same pattern.
constexpr char kSelectableMenuPath[] = "UI/Selectable";
constexpr char kInteractableTooltip[] = "Can the Selectable be interacted with?";
// Used as a template argument of ObsoleteNote. DeclareSelectable calls Declare on it before
// anything else, ahead of the attribute that refers to it.
QuarnStringLiteral s_PressedNeedsNoData("Is Pressed no longer requires eventData");

// Indexed by the numeric value of SelectableSlot, so the order here must follow the enum. Each
// name must also equal the one DeclareSelectable registers, since the slot is found by that
// string.
const char* const kSelectableSlotNames[] = {
    "IsInteractable",     "ResetStateInstantly", "ApplyStateTransition", "FindNeighbourLeft", "FindNeighbourRight",
    "FindNeighbourUp",    "FindNeighbourDown",   "HandleMove",           "HandlePointerDown", "HandlePointerUp",
    "HandlePointerEnter", "HandlePointerExit",   "HandleSelect",         "HandleDeselect"};
// Parameter counts paired by position with the names above, without counting self:
// ApplyStateTransition has 2 (state and instant), and the handlers have 1 (the event record). The
// assertion below compares only the lengths, so a swapped pair would still compile.
const int kSelectableSlotParams[] = {0, 0, 2, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
static_assert(std::size(kSelectableSlotNames) == std::size(kSelectableSlotParams));

// R comes first so that a caller names only the return type while the argument types are deduced.
// The call lands in the most derived override, which is why other code here uses it in place of
// the bodies.
template <class R = void, class... A> R CallSelectableSlot(SelectableSlot slot, Selectable* self, A... args)
{
    return quarn_call_virtual<R>(Selectable_Slot(slot), self, args...);
}

// The way to the shared list for everything except the static constructor, which creates the list
// and so writes to the raw statics.
SelectableStatics* EnabledStatics()
{
    return ReadyStatics<SelectableStatics, Selectable>();
}

// Starts the shared list empty; OnEnable and OnDisable are what change its contents afterwards.
void Selectable_cctor()
{
    QuarnStatics<SelectableStatics>(QuarnClassOf<Selectable>)->s_EnabledSelectables =
        static_cast<SelectableList*>(quarn_list_new(QuarnClassOf<SelectableList>, 0));
}

bool ActiveAndEnabled(Selectable* self)
{
    return UIComponent_IsActive(self);
}

GameObject* OwnGameObject(Selectable* self)
{
    return Component_RequireGameObject(self);
}

// Shows the stored state again after a setting changed, without recomputing it from the flags.
// Passing false lets a tint fade over m_FadeDuration instead of jumping.
void RefreshAfterPropertyChange(Selectable* self)
{
    Selectable_RefreshSelectionStateFromEvent(self, false);
}

// The animator's calls are bound by name: the engine API assembly declares them with the
// animator's natives, and an assembly without them leaves the animation transition idle.
struct AnimatorCalls
{
    // Each pointer is null when the class has no method of that name and parameter count. Usable
    // demands all three, so a trigger is never set without the matching reset.
    const QuarnMethod* controller;
    const QuarnMethod* reset;
    const QuarnMethod* set;
    bool Usable() const { return controller && reset && set; }
};
// The lookup runs once, on the first trigger, and its outcome is kept for good, including a failed
// one. The Animator class therefore has to be known to the runtime before any control first plays
// an animation transition.
const AnimatorCalls& AnimatorCallsOnce()
{
    static const AnimatorCalls s_Calls{
        quarn_class_method_from_name(QuarnClassOf<Animator>, "get_runtimeAnimatorController", 0),
        quarn_class_method_from_name(QuarnClassOf<Animator>, "ResetTrigger", 1),
        quarn_class_method_from_name(QuarnClassOf<Animator>, "SetTrigger", 1)};
    return s_Calls;
}
// The argument array holds the string pointer itself, not the address of the pointer, as the
// argument is a reference type.
void CallTrigger(const QuarnMethod* method, Animator* animator, QuarnString* name)
{
    void* args[1] = {name};
    quarn_invoke(method, animator, args, nullptr);
}

// A control without a target graphic simply shows no tint. The instant case is an ordinary
// cross-fade with a duration of 0, so both cases take the same path.
void TintTargetTo(Selectable* self, Color color, bool instant)
{
    if (IsNullObject(self->m_TargetGraphic))
        return;
    const float duration = instant ? 0.0f : self->m_Colors.m_FadeDuration;
    Graphic_CrossFadeColor(self->m_TargetGraphic, color, duration, true, true, true);
}

// A null sprite is a normal argument: it is passed for the Normal state and on reset, so that no
// replacement stays in place. When the target graphic is not an Image, nothing happens.
void SwapSprite(Selectable* self, Sprite* sprite)
{
    Image* image = Selectable_get_image(self);
    if (!IsNullObject(image))
        Image_set_replacementSprite(image, sprite);
}

// Fires one trigger on the control's animator, or does nothing if the animator is missing or
// inactive, the calls are not bound or the name is null or has no length.
void TriggerAnimation(Selectable* self, QuarnString* name)
{
    Animator* animator = Selectable_get_animator(self);
    const AnimatorCalls& calls = AnimatorCallsOnce();
    if (IsNullObject(animator) || !Behaviour_get_isActiveAndEnabled(animator) || !calls.Usable() || !name ||
        quarn_string_length(name) == 0)
        return;
    // An animator can exist without a controller, and then there are no triggers to set. The
    // result is cast to Object so that the engine's own null test applies to it.
    QuarnObject* controller = quarn_invoke(calls.controller, animator, nullptr, nullptr);
    if (IsNullObject(static_cast<Object*>(controller)))
        return;
    // Needs no null test: the callers take the name from this same object, so a missing
    // m_AnimationTriggers has already led to a null name and an early return.
    TransitionTriggers* triggers = self->m_AnimationTriggers;
    // An animator trigger stays set until a transition consumes it. Clearing all four first keeps
    // an earlier one, such as Highlighted just before a quick press, from firing after or instead
    // of the new one.
    for (QuarnString* each : {triggers->m_NormalTrigger, triggers->m_PressedTrigger, triggers->m_HighlightedTrigger,
                              triggers->m_DisabledTrigger})
        CallTrigger(calls.reset, animator, each);
    CallTrigger(calls.set, animator, name);
}

// The virtual bodies.
bool IsInteractableBody(Selectable* self)
{
    // Both must hold: the control's own setting and the verdict that OnCanvasGroupChanged reached
    // from the canvas groups above it.
    return self->m_GroupsAllowInteraction && self->m_Interactable;
}

// Clears the three input flags and takes away the visible effect of the current transition kind.
// m_CurrentSelectionState is left alone; OnEnable sets it again from hasSelection.
void ResetStateInstantlyBody(Selectable* self)
{
    QuarnString* normalTrigger = self->m_AnimationTriggers ? self->m_AnimationTriggers->m_NormalTrigger : nullptr;
    self->isPointerInside = false;
    self->isPointerDown = false;
    self->hasSelection = false;
    switch (self->m_Transition)
    {
    case TransitionKind::ColorTint:
        // White is the neutral tint, so the graphic returns to its own colour and not to
        // m_NormalColor, and it does so at once.
        TintTargetTo(self, Color{1, 1, 1, 1}, true);
        break;
    case TransitionKind::SpriteSwap:
        SwapSprite(self, nullptr);
        break;
    case TransitionKind::Animation:
        TriggerAnimation(self, normalTrigger);
        break;
    default:
        break;
    }
}

// First picks a colour, a sprite and a trigger for the state, then uses just the one that the
// transition kind calls for. Normal leaves the sprite null, which removes any replacement sprite.
void ApplyStateTransitionBody(Selectable* self, SelectionState state, bool instant)
{
    Color color{0, 0, 0, 1};
    Sprite* sprite = nullptr;
    QuarnString* trigger = nullptr;
    TransitionTriggers* triggers = self->m_AnimationTriggers;
    switch (state)
    {
    case SelectionState::Normal:
        color = self->m_Colors.m_NormalColor;
        trigger = triggers ? triggers->m_NormalTrigger : nullptr;
        break;
    case SelectionState::Highlighted:
        color = self->m_Colors.m_HighlightedColor;
        sprite = self->m_SpriteState.m_HighlightedSprite;
        trigger = triggers ? triggers->m_HighlightedTrigger : nullptr;
        break;
    case SelectionState::Pressed:
        color = self->m_Colors.m_PressedColor;
        sprite = self->m_SpriteState.m_PressedSprite;
        trigger = triggers ? triggers->m_PressedTrigger : nullptr;
        break;
    case SelectionState::Disabled:
        color = self->m_Colors.m_DisabledColor;
        sprite = self->m_SpriteState.m_DisabledSprite;
        trigger = triggers ? triggers->m_DisabledTrigger : nullptr;
        break;
    default:
        trigger = quarn_string_empty();
        break;
    }
    // An object that is inactive in the hierarchy is not drawn and can't run a fade. OnEnable
    // applies the state again once the control comes back.
    if (!GameObject_get_activeInHierarchy(OwnGameObject(self)))
        return;
    switch (self->m_Transition)
    {
    case TransitionKind::ColorTint:
    {
        // The multiplier scales alpha along with the colour channels: (0.5, 0.5, 0.5, 1) with a
        // multiplier of 2 becomes (1, 1, 1, 2).
        const float m = self->m_Colors.m_ColorMultiplier;
        TintTargetTo(self, Color{color.r * m, color.g * m, color.b * m, color.a * m}, instant);
        break;
    }
    case TransitionKind::SpriteSwap:
        SwapSprite(self, sprite);
        break;
    case TransitionKind::Animation:
        TriggerAnimation(self, trigger);
        break;
    default:
        break;
    }
}

using WorldRectCentreFunction = void (*)(Selectable*, Vector3*);
// The engine function is found by this full signature text, so the text must match the engine's
// registration exactly. Its Vector3& parameter is the Vector3* of the function type and receives
// the result.
ORVEX_INTERNAL_CALL_ACCESSOR(WorldRectCentreCall,
                             "OrvexEngine.UI.Selectable::INTERNAL_CALL_WorldRectCentre(OrvexEngine.Component,"
                             "OrvexEngine.Vector3&)",
                             WorldRectCentreFunction)

/// The explicit neighbour, or the search along the axis when the mode has its bit.
Selectable* NeighbourAlong(Selectable* self, Selectable* named, NavigationMode bit, Vector3 local)
{
    // Explicit is compared as a whole value before the bit test, so the named neighbour is
    // returned as it is, even when null. Navigate later checks that the target can be used. In
    // other modes a missing axis bit means no neighbour.
    const NavigationMode mode = self->m_Navigation.m_Mode;
    if (mode == NavigationMode::Explicit)
        return named;
    if ((int32_t(mode) & int32_t(bit)) == 0)
        return nullptr;
    // The direction is turned with the control, so "right" means the control's own right. For a
    // control rotated 90 degrees about z, local (1, 0, 0) becomes world (0, 1, 0) and the search
    // runs upwards.
    const Quaternion rotation = Transform_get_rotation(Component_get_transform(self));
    return Selectable_FindNeighbour(self, Quaternion_op_Multiply(rotation, local));
}
// Left and right share the Horizontal bit, as up and down share Vertical, so automatic search is
// switched on or off for a whole axis. Only Explicit mode can treat the two ends of an axis
// differently.
Selectable* FindLeftBody(Selectable* self)
{
    return NeighbourAlong(self, self->m_Navigation.m_SelectOnLeft, NavigationMode::Horizontal, Vector3{-1, 0, 0});
}
Selectable* FindRightBody(Selectable* self)
{
    return NeighbourAlong(self, self->m_Navigation.m_SelectOnRight, NavigationMode::Horizontal, Vector3{1, 0, 0});
}
Selectable* FindUpBody(Selectable* self)
{
    return NeighbourAlong(self, self->m_Navigation.m_SelectOnUp, NavigationMode::Vertical, Vector3{0, 1, 0});
}
Selectable* FindDownBody(Selectable* self)
{
    return NeighbourAlong(self, self->m_Navigation.m_SelectOnDown, NavigationMode::Vertical, Vector3{0, -1, 0});
}

// The flag is stored before the refresh because the refresh reads it. It is also stored when the
// control is inactive, in which case the refresh returns early.
void PointerEnterBody(Selectable* self, PointerEventRecord* data)
{
    self->isPointerInside = true;
    Selectable_RefreshSelectionState(self, data);
}
void PointerExitBody(Selectable* self, PointerEventRecord* data)
{
    self->isPointerInside = false;
    Selectable_RefreshSelectionState(self, data);
}

// The receiver operations: each calls its handler's slot, which controls may replace.
void ReceiveMove(Selectable* self, MoveEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleMove, self, data);
}
void ReceivePointerDown(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerDown, self, data);
}
void ReceivePointerUp(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerUp, self, data);
}
void ReceivePointerEnter(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerEnter, self, data);
}
void ReceivePointerExit(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerExit, self, data);
}
void ReceiveSelect(Selectable* self, SystemEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleSelect, self, data);
}
void ReceiveDeselect(Selectable* self, SystemEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleDeselect, self, data);
}

// Backs the second, obsolete overload of IsPressed, which still accepts an event record but gives
// the same answer as the one without.
bool IsPressedIgnoringData(Selectable* self, SystemEventRecord*)
{
    return Selectable_IsPressed(self);
}


// Property accessors of the value records, which only read and store.
NavigationMode Navigation_get_mode(SelectableNavigation* self)
{
    return self->m_Mode;
}
void Navigation_set_mode(SelectableNavigation* self, NavigationMode value)
{
    self->m_Mode = value;
}
// Builds a getter and setter pair whose names join the record and the stem, for example
// SpriteState_get_pressedSprite. DeclareSelectable refers to the functions by these names, so a
// changed stem must be changed there too.
#define ORVEX_SELECTABLE_ACCESSORS(Record, Type, member, stem)                                               \
    Type Record##_get_##stem(Record* self) { return self->member; }                                          \
    void Record##_set_##stem(Record* self, Type value) { self->member = value; }
ORVEX_SELECTABLE_ACCESSORS(SelectableNavigation, Selectable*, m_SelectOnUp, selectOnUp)
ORVEX_SELECTABLE_ACCESSORS(SelectableNavigation, Selectable*, m_SelectOnDown, selectOnDown)
ORVEX_SELECTABLE_ACCESSORS(SelectableNavigation, Selectable*, m_SelectOnLeft, selectOnLeft)
ORVEX_SELECTABLE_ACCESSORS(SelectableNavigation, Selectable*, m_SelectOnRight, selectOnRight)
ORVEX_SELECTABLE_ACCESSORS(SpriteState, Sprite*, m_HighlightedSprite, highlightedSprite)
ORVEX_SELECTABLE_ACCESSORS(SpriteState, Sprite*, m_PressedSprite, pressedSprite)
ORVEX_SELECTABLE_ACCESSORS(SpriteState, Sprite*, m_DisabledSprite, disabledSprite)
#undef ORVEX_SELECTABLE_ACCESSORS

SelectableNavigation Navigation_get_defaultNavigation()
{
    // The explicit neighbours stay null because they are read only in Explicit mode.
    return SelectableNavigation{NavigationMode::Automatic, nullptr, nullptr, nullptr, nullptr};
}
bool IsPointerInside(Selectable* self)
{
    return self->isPointerInside;
}
// Stores the flag without a refresh, as do the two other flag setters below. The look follows at
// the next refresh, so code that sets a flag and wants it shown must ask for one.
void SetPointerInside(Selectable* self, bool value)
{
    self->isPointerInside = value;
}
bool IsPointerDown(Selectable* self)
{
    return self->isPointerDown;
}
void SetPointerDown(Selectable* self, bool value)
{
    self->isPointerDown = value;
}
bool HasSelection(Selectable* self)
{
    return self->hasSelection;
}
void SetHasSelection(Selectable* self, bool value)
{
    self->hasSelection = value;
}
} // namespace

// Reaches the base behaviour without a slot call. An override that wants it must use this
// function, because Selectable_FindNeighbourLeft would dispatch straight back to the override and
// recurse. The three below serve the other directions in the same way.
Selectable* Selectable_BaseFindNeighbourLeft(Selectable* self)
{
    return FindLeftBody(self);
}
Selectable* Selectable_BaseFindNeighbourRight(Selectable* self)
{
    return FindRightBody(self);
}
Selectable* Selectable_BaseFindNeighbourUp(Selectable* self)
{
    return FindUpBody(self);
}
Selectable* Selectable_BaseFindNeighbourDown(Selectable* self)
{
    return FindDownBody(self);
}
// Does what the property setters do after a change, for values that reach the fields without going
// through a setter.
void Selectable_BaseOnDidApplyAnimationProperties(Selectable* self)
{
    RefreshAfterPropertyChange(self);
}

// Turns the enum value into the runtime's slot number. All slots are looked up together on the
// first call and kept.
int32_t Selectable_Slot(SelectableSlot slot)
{
    static int32_t s_Slots[std::size(kSelectableSlotNames)] = {};
    // Initialising a function-local static happens once and other threads wait for it, so nobody
    // reads s_Slots half filled. Selectable must be declared by then, since the numbers are not
    // looked up again.
    static const bool s_Found = [] {
        for (size_t i = 0; i < std::size(kSelectableSlotNames); ++i)
            s_Slots[i] =
                quarn_virtual_slot(QuarnClassOf<Selectable>, kSelectableSlotNames[i], kSelectableSlotParams[i]);
        return true;
    }();
    (void)s_Found;
    return s_Slots[static_cast<size_t>(slot)];
}

// Sets the defaults of a new control: automatic navigation, colour tint, interactable and Normal.
// m_TargetGraphic is not chosen here; Awake looks for one if none has been assigned.
void Selectable_ctor(Selectable* self)
{
    EnabledStatics(); // the list exists before the first selectable
    self->m_Navigation = Navigation_get_defaultNavigation();
    self->m_Transition = TransitionKind::ColorTint;
    self->m_Colors = TransitionColors_get_defaultColorBlock();
    self->m_AnimationTriggers = NewTransitionTriggers();
    self->m_Interactable = true;
    // Assumed true until OnCanvasGroupChanged has walked the parents and found otherwise.
    self->m_GroupsAllowInteraction = true;
    self->m_CurrentSelectionState = SelectionState::Normal;
    // One list per control, created here and filled again on each walk, so that a canvas group
    // change does not need a new list.
    self->m_CanvasGroupCache = quarn_list_new(quarn_list_class(QuarnClassOf<CanvasGroup>), 0);
}

// Returns the live list, not a copy. It grows and shrinks as controls are enabled and disabled,
// and a change made by a caller affects the neighbour search directly.
SelectableList* Selectable_get_enabledSelectables()
{
    return EnabledStatics()->s_EnabledSelectables;
}

SelectableNavigation Selectable_get_navigation(Selectable* self)
{
    return self->m_Navigation;
}
// The getter returns a copy of the record, so a caller who edits one field must assign the whole
// record back here. Storing an equal value causes no refresh, which avoids restarting a
// transition. The setters below follow this pattern.
void Selectable_set_navigation(Selectable* self, SelectableNavigation value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Navigation, value))
        RefreshAfterPropertyChange(self);
}
TransitionKind Selectable_get_transition(Selectable* self)
{
    return self->m_Transition;
}
void Selectable_set_transition(Selectable* self, TransitionKind value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Transition, value))
        RefreshAfterPropertyChange(self);
}
TransitionColors Selectable_get_colors(Selectable* self)
{
    return self->m_Colors;
}
void Selectable_set_colors(Selectable* self, TransitionColors value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Colors, value))
        RefreshAfterPropertyChange(self);
}
SpriteState Selectable_get_spriteState(Selectable* self)
{
    return self->m_SpriteState;
}
void Selectable_set_spriteState(Selectable* self, SpriteState value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_SpriteState, value))
        RefreshAfterPropertyChange(self);
}
TransitionTriggers* Selectable_get_animationTriggers(Selectable* self)
{
    return self->m_AnimationTriggers;
}
// Notices a different trigger object, but not a new name written into the present one: the getter
// hands out the object itself, and such an edit takes effect at the next trigger.
void Selectable_set_animationTriggers(Selectable* self, TransitionTriggers* value)
{
    if (PropertySetter_SetReferenceIfChanged(&self->m_AnimationTriggers, value))
        RefreshAfterPropertyChange(self);
}
Graphic* Selectable_get_targetGraphic(Selectable* self)
{
    return self->m_TargetGraphic;
}
void Selectable_set_targetGraphic(Selectable* self, Graphic* value)
{
    if (PropertySetter_SetReferenceIfChanged(&self->m_TargetGraphic, value))
        RefreshAfterPropertyChange(self);
}
bool Selectable_get_interactable(Selectable* self)
{
    return self->m_Interactable;
}
// Switching this off makes the refresh show Disabled while m_CurrentSelectionState keeps its
// value, so switching it on again brings back the earlier look.
void Selectable_set_interactable(Selectable* self, bool value)
{
    if (PropertySetter_SetValueIfChanged(&self->m_Interactable, value))
        RefreshAfterPropertyChange(self);
}
// The target can be any Graphic, so the type is tested before the cast; anything that is not an
// Image yields null, and SwapSprite then does nothing.
Image* Selectable_get_image(Selectable* self)
{
    Graphic* graphic = self->m_TargetGraphic;
    return graphic && quarn_object_is_instance(graphic, QuarnClassOf<Image>) ? static_cast<Image*>(graphic) : nullptr;
}
// Stores the image without a refresh, unlike set_targetGraphic. The image takes on the state's
// look the next time a state is applied.
void Selectable_set_image(Selectable* self, Image* value)
{
    self->m_TargetGraphic = value;
}
// Looked up on each call and not cached, so an animator added or removed later is taken into
// account.
Animator* Selectable_get_animator(Selectable* self)
{
    return Component_GetComponent<Animator>(self);
}
// Gives the state from before interactability is considered. Disabled is never stored in this
// field here; it is substituted when the state is shown.
SelectionState Selectable_get_currentSelectionState(Selectable* self)
{
    return self->m_CurrentSelectionState;
}

// Asks through the slot, so a control that overrides IsInteractable is respected by the press,
// refresh and search code alike. The forwarders down to Selectable_HandleDeselect do the same for
// their operations.
bool Selectable_IsInteractable(Selectable* self)
{
    return CallSelectableSlot<bool>(SelectableSlot::IsInteractable, self);
}
void Selectable_ResetStateInstantly(Selectable* self)
{
    CallSelectableSlot(SelectableSlot::ResetStateInstantly, self);
}
void Selectable_ApplyStateTransition(Selectable* self, SelectionState state, bool instant)
{
    CallSelectableSlot(SelectableSlot::ApplyStateTransition, self, state, instant);
}
Selectable* Selectable_FindNeighbourLeft(Selectable* self)
{
    return CallSelectableSlot<Selectable*>(SelectableSlot::FindNeighbourLeft, self);
}
Selectable* Selectable_FindNeighbourRight(Selectable* self)
{
    return CallSelectableSlot<Selectable*>(SelectableSlot::FindNeighbourRight, self);
}
Selectable* Selectable_FindNeighbourUp(Selectable* self)
{
    return CallSelectableSlot<Selectable*>(SelectableSlot::FindNeighbourUp, self);
}
Selectable* Selectable_FindNeighbourDown(Selectable* self)
{
    return CallSelectableSlot<Selectable*>(SelectableSlot::FindNeighbourDown, self);
}
void Selectable_HandleMove(Selectable* self, MoveEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleMove, self, data);
}
void Selectable_HandlePointerDown(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerDown, self, data);
}
void Selectable_HandlePointerUp(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerUp, self, data);
}
void Selectable_HandlePointerEnter(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerEnter, self, data);
}
void Selectable_HandlePointerExit(Selectable* self, PointerEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandlePointerExit, self, data);
}
void Selectable_HandleSelect(Selectable* self, SystemEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleSelect, self, data);
}
void Selectable_HandleDeselect(Selectable* self, SystemEventRecord* data)
{
    CallSelectableSlot(SelectableSlot::HandleDeselect, self, data);
}

// Asks for the neighbour through the virtual finders, so a control can redirect one direction by
// overriding only that finder. A direction outside the four leaves the selection alone.
void Selectable_BaseHandleMove(Selectable* self, MoveEventRecord* data)
{
    switch (data->direction)
    {
    case MoveDirection::Left:
        Selectable_Navigate(self, data, Selectable_FindNeighbourLeft(self));
        break;
    case MoveDirection::Up:
        Selectable_Navigate(self, data, Selectable_FindNeighbourUp(self));
        break;
    case MoveDirection::Right:
        Selectable_Navigate(self, data, Selectable_FindNeighbourRight(self));
        break;
    case MoveDirection::Down:
        Selectable_Navigate(self, data, Selectable_FindNeighbourDown(self));
        break;
    default:
        break;
    }
}

// Selects the control and records the press. Other mouse buttons are ignored entirely.
void Selectable_BaseHandlePointerDown(Selectable* self, PointerEventRecord* data)
{
    if (data->button != PointerButton::Left)
        return;
    // Only the selection depends on these conditions. A control that is not interactable, or has
    // navigation mode None, still records the press below.
    if (Selectable_IsInteractable(self) && self->m_Navigation.m_Mode != NavigationMode::None)
    {
        // No event system: nothing to select through, the press still counts.
        if (EventSystem* system = EventSystem_get_current(); !IsNullObject(system))
            EventSystem_SelectObject(system, OwnGameObject(self), data);
    }
    // Set after the selection, so that the last refresh sees both and Pressed wins over the
    // highlight that selection gives.
    self->isPointerDown = true;
    Selectable_RefreshSelectionState(self, data);
}

// Clears only the press. The control stays selected, so it normally goes from Pressed to
// Highlighted and not to Normal, even when the pointer was released elsewhere.
void Selectable_BaseHandlePointerUp(Selectable* self, PointerEventRecord* data)
{
    if (data->button != PointerButton::Left)
        return;
    self->isPointerDown = false;
    Selectable_RefreshSelectionState(self, data);
}

void Selectable_BaseHandleSelect(Selectable* self, SystemEventRecord* data)
{
    self->hasSelection = true;
    Selectable_RefreshSelectionState(self, data);
}

// Losing the selection does not always mean Normal: with the pointer still over the control it can
// stay Highlighted.
void Selectable_BaseHandleDeselect(Selectable* self, SystemEventRecord* data)
{
    self->hasSelection = false;
    Selectable_RefreshSelectionState(self, data);
}

// Needs the pointer both down and inside. Dragging off the control ends the pressed state while
// isPointerDown stays set, so dragging back on restores it without a new press.
bool Selectable_IsPressed(Selectable* self)
{
    return ActiveAndEnabled(self) && self->isPointerInside && self->isPointerDown;
}

// Pressed excludes highlighted, so at most one of the two holds. A selected control counts as
// highlighted wherever the pointer is; the rest only adds pointer cases.
bool Selectable_IsHighlighted(Selectable* self, SystemEventRecord* data)
{
    if (!ActiveAndEnabled(self) || Selectable_IsPressed(self))
        return false;
    bool highlighted = self->hasSelection;
    // A pointer event also tells which object is being pressed, which the flags alone can't. With
    // null or another kind of event, isPointerInside decides by itself.
    if (data && quarn_object_is_instance(data, QuarnClassOf<PointerEventRecord>))
    {
        GameObject* pressed = PointerEventRecord_get_pressedObject(static_cast<PointerEventRecord*>(data));
        GameObject* own = OwnGameObject(self);
        const bool pressedHere = Object_op_Equality(pressed, own);
        const bool nothingPressed = Object_op_Equality(pressed, nullptr);
        // Three cases count: pressed here and dragged off, pressed here with the pointer inside
        // but not down, and plain hovering with nothing pressed. If control A is held and the
        // pointer is dragged over B, B has inside true and down false but the pressed object is A,
        // so all three fail and B does not light up.
        highlighted |= self->isPointerDown && !self->isPointerInside && pressedHere;
        highlighted |= !self->isPointerDown && self->isPointerInside && pressedHere;
        highlighted |= !self->isPointerDown && self->isPointerInside && nothingPressed;
    }
    else
        highlighted |= self->isPointerInside;
    return highlighted;
}

// The order of the tests is the priority: Pressed, then Highlighted, then Normal. Disabled is not
// decided here.
void Selectable_ComputeSelectionState(Selectable* self, SystemEventRecord* data)
{
    if (Selectable_IsPressed(self))
        self->m_CurrentSelectionState = SelectionState::Pressed;
    else if (Selectable_IsHighlighted(self, data))
        self->m_CurrentSelectionState = SelectionState::Highlighted;
    else
        self->m_CurrentSelectionState = SelectionState::Normal;
}

// The path of every pointer and selection handler: recompute from the flags, then show with a
// fade. While the control is inactive the stored state stays as it is, and OnEnable works it out
// afresh.
void Selectable_RefreshSelectionState(Selectable* self, SystemEventRecord* data)
{
    if (!ActiveAndEnabled(self))
        return;
    Selectable_ComputeSelectionState(self, data);
    Selectable_RefreshSelectionStateFromEvent(self, false);
}

// Takes no event, whatever the name suggests: it shows the stored state. Disabled replaces it only
// in the local copy, so the real state survives a spell of being not interactable.
void Selectable_RefreshSelectionStateFromEvent(Selectable* self, bool instant)
{
    SelectionState shown = self->m_CurrentSelectionState;
    if (ActiveAndEnabled(self) && !Selectable_IsInteractable(self))
        shown = SelectionState::Disabled;
    Selectable_ApplyStateTransition(self, shown, instant);
}

// Finds the point on the rect's border in direction dir, in the rect's local space. Without a rect
// it returns the local origin.
Vector3 Selectable_RectEdgePoint(RectTransform* rect, Vector2 dir)
{
    if (!rect)
        return Vector3{0, 0, 0};
    // Dividing by the larger component stretches dir until it touches the border; a zero dir skips
    // this, avoiding 0/0, and gives the centre. For a rect from (-50, -10) sized 100 by 20, dir
    // (0.5, 0.25) becomes (1, 0.5) and the point is (50, 5).
    if (dir.x != 0 || dir.y != 0)
    {
        const float larger = std::max(std::fabs(dir.x), std::fabs(dir.y));
        dir = Vector2{dir.x / larger, dir.y / larger};
    }
    const Rect r = RectTransform_get_rect(rect);
    return Vector3{r.m_XMin + r.m_Width * 0.5f + r.m_Width * dir.x * 0.5f,
                   r.m_YMin + r.m_Height * 0.5f + r.m_Height * dir.y * 0.5f, 0.0f};
}

// Picks the best interactable control in a world-space direction, or null if none lies that way.
// Distances run from the edge of this control to the centre of each candidate.
Selectable* Selectable_FindNeighbour(Selectable* self, Vector3 dir)
{
    dir = Vector3_Normalize(dir);
    Transform* own = Component_get_transform(self);
    // The border point is computed in local space, so the world direction is first turned back by
    // the control's rotation. The point found is then transformed to world space, where the
    // candidates are compared.
    const Vector3 localDir = Quaternion_op_Multiply(Quaternion_Inverse(Transform_get_rotation(own)), dir);
    const Vector3 pos = Transform_TransformPoint(
        own, Selectable_RectEdgePoint(AsExistingRectTransform(own), Vector2{localDir.x, localDir.y}));
    float bestScore = -std::numeric_limits<float>::infinity();
    Selectable* best = nullptr;
    // The engine function and the slot number are the same for every candidate, so both are
    // fetched once before the loop.
    const WorldRectCentreFunction worldCentre = WorldRectCentreCall();
    const int32_t interactableSlot = Selectable_Slot(SelectableSlot::IsInteractable);
    QuarnList* list = EnabledStatics()->s_EnabledSelectables;
    // The size is read again on each round because the virtual IsInteractable call below can run a
    // control's own code, which might change the list.
    for (int32_t i = 0; i < list->size; ++i)
    {
        Selectable* candidate = list->items->Data<Selectable*>()[i];
        if (candidate == self || IsNullObject(candidate))
            continue;
        // Mode None keeps a control out of the search as well as from searching itself. It can
        // still be reached when another control names it as an explicit neighbour.
        if (!quarn_call_virtual<bool>(interactableSlot, candidate) ||
            candidate->m_Navigation.m_Mode == NavigationMode::None)
            continue;
        // The rect's centre (the origin without a rect) in world space, in one engine call.
        Vector3 centre{0, 0, 0};
        worldCentre(candidate, &centre);
        const Vector3 v = Vector3_op_Subtraction(centre, pos);
        const float d = Vector3_Dot(dir, v);
        // Drops candidates behind or exactly beside the start point. It also protects the division
        // below: a centre that coincides with pos gives d = 0 and never gets there.
        if (d <= 0)
            continue;
        // Equals the cosine of the angle divided by the distance, so near and well-aligned
        // controls win. Moving right, an offset of (100, 0) scores 100/10000 = 0.01 and (40, 20)
        // scores 40/2000 = 0.02, so the nearer one is chosen although it is off the axis.
        const float score = d / Vector3_SqrMagnitude(v);
        // Strictly greater, so on a tie the control earlier in the list is kept. Offsets (100, 0)
        // and (50, 50) both score 0.01, for instance.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

// Passes the target's game object to the event record. A null or inactive target is skipped, so a
// move with nowhere to go leaves the selection where it is. Explicit neighbours get their only
// check here.
void Selectable_Navigate(Selectable* self, SystemEventRecord* data, Selectable* target)
{
    (void)self;
    if (!IsNullObject(target) && ActiveAndEnabled(target))
        SystemEventRecord_set_selection(data, Component_RequireGameObject(target));
}

void Selectable_Select(Selectable* self)
{
    EventSystem* system = EventSystem_get_current();
    // A selection change already under way must not start another from inside it, so a call made
    // from a select or deselect handler is ignored.
    if (IsNullObject(system) || EventSystem_get_isSelecting(system))
        return;
    EventSystem_SelectObject(system, OwnGameObject(self));
}

// Falls back to a graphic on the same object only when none is assigned, so a target chosen
// beforehand is kept.
void Selectable_Awake(Selectable* self)
{
    if (IsNullObject(self->m_TargetGraphic))
        self->m_TargetGraphic = Component_GetComponent<Graphic>(self);
}

// Makes the control findable and shows its starting state. It joins at the end of the list, and
// that order decides ties in the neighbour search.
void Selectable_OnEnable(Selectable* self)
{
    QuarnListAdd<Selectable*>(EnabledStatics()->s_EnabledSelectables, self);
    // Only the selection is consulted, as disabling cleared the pointer flags. Passing true below
    // applies the look at once, so no fade from an old tint is seen when the control appears.
    self->m_CurrentSelectionState = self->hasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    Selectable_RefreshSelectionStateFromEvent(self, true);
}

// Undoes OnEnable: takes the control out of the shared list, then clears its flags and look. A
// control left in the list would remain a candidate for the search.
void Selectable_OnDisable(Selectable* self)
{
    QuarnList* list = EnabledStatics()->s_EnabledSelectables;
    for (int32_t i = 0; i < list->size; ++i)
        if (list->items->Data<Selectable*>()[i] == self)
        {
            quarn_list_remove_at(list, i);
            // OnEnable adds one entry each time, so one removal matches it. Leaving the loop here
            // also avoids going on with an index that the removal has shifted.
            break;
        }
    Selectable_ResetStateInstantly(self);
}

// Works out whether the canvas groups on this object and its ancestors allow interaction, walking
// upwards from the control itself.
void Selectable_OnCanvasGroupChanged(Selectable* self)
{
    bool allowed = true;
    QuarnList* groups = self->m_CanvasGroupCache;
    for (Transform* t = Component_get_transform(self); !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<CanvasGroup>(t, groups);
        bool last = false;
        for (int32_t i = 0; i < groups->size; ++i)
        {
            CanvasGroup* group = groups->items->Data<CanvasGroup*>()[i];
            // One refusing group settles the answer, so the walk can end at this level.
            if (!CanvasGroup_get_interactable(group))
            {
                allowed = false;
                last = true;
            }
            // Such a group shields the control from everything above it: an interactable one with
            // this setting, placed under a non-interactable parent group, leaves the control
            // usable. The other groups on the same object are still checked, since the walk stops
            // only after the inner loop.
            if (CanvasGroup_get_ignoreParentGroups(group))
                last = true;
        }
        if (last)
            break;
    }
    // Refreshes only when the verdict changed, so a group change that makes no difference here
    // does not restart a transition.
    if (allowed != self->m_GroupsAllowInteraction)
    {
        self->m_GroupsAllowInteraction = allowed;
        RefreshAfterPropertyChange(self);
    }
}

// Describes the types to the runtime. The order matters: the enums and the Selectable class come
// first because the navigation record has fields of those types, and both records come before the
// Selectable members that hold them.
void DeclareSelectable(QuarnImage* image)
{
    s_PressedNeedsNoData.Declare();
    const uint32_t hidden = kQuarnFieldPrivate;
    // Flags for overridable operations visible only to derived classes. NewSlot gives each its own
    // entry in the virtual table, which Selectable_Slot looks up.
    const uint32_t slot = kQuarnMethodFamily | kQuarnMethodNewSlot;
    // The interface receivers are final, so derived controls customise the Handle operations that
    // these forward to and not the receivers.
    const uint32_t receiver = kQuarnMethodPublic | kQuarnMethodFinal;
    QuarnClass* obsolete = quarn_corlib().obsoleteAttributeClass;
    QuarnDeclareEnum<NavigationMode>(image, "OrvexEngine.UI", "NavigationMode");
    QuarnDeclareEnum<TransitionKind>(image, "OrvexEngine.UI", "TransitionKind");
    QuarnDeclareEnum<SelectionState>(image, "OrvexEngine.UI", "SelectionState");
    QuarnClassBuilder selectable = QuarnDeclareClass<Selectable>(image, "OrvexEngine.UI", "Selectable");
    // Needed before the static field s_EnabledSelectables is declared and before the static
    // constructor creates the list.
    QuarnClassOf<SelectableList> = quarn_list_class(QuarnClassOf<Selectable>);

    // The fields are private but serialised through SerializeField. Each former name lets data
    // saved under that name still load into the renamed field, so removing one would lose those
    // saved values.
    QuarnDeclareValueType<SelectableNavigation>(image, "OrvexEngine.UI", "SelectableNavigation")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_Mode", &SelectableNavigation::m_Mode, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("mode")
        .Field("m_SelectOnUp", &SelectableNavigation::m_SelectOnUp, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("selectOnUp")
        .Field("m_SelectOnDown", &SelectableNavigation::m_SelectOnDown, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("selectOnDown")
        .Field("m_SelectOnLeft", &SelectableNavigation::m_SelectOnLeft, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("selectOnLeft")
        .Field("m_SelectOnRight", &SelectableNavigation::m_SelectOnRight, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("selectOnRight")
        .Method("get_mode", &Navigation_get_mode)
        .Method("set_mode", &Navigation_set_mode)
        .Method("get_selectOnUp", &SelectableNavigation_get_selectOnUp)
        .Method("set_selectOnUp", &SelectableNavigation_set_selectOnUp)
        .Method("get_selectOnDown", &SelectableNavigation_get_selectOnDown)
        .Method("set_selectOnDown", &SelectableNavigation_set_selectOnDown)
        .Method("get_selectOnLeft", &SelectableNavigation_get_selectOnLeft)
        .Method("set_selectOnLeft", &SelectableNavigation_set_selectOnLeft)
        .Method("get_selectOnRight", &SelectableNavigation_get_selectOnRight)
        .Method("set_selectOnRight", &SelectableNavigation_set_selectOnRight)
        .StaticMethod("get_defaultNavigation", &Navigation_get_defaultNavigation);
    // The highlighted sprite carries two former names, as data may hold it under either. An
    // attribute call applies to the member declared just before it, so the order of this chain is
    // significant.
    QuarnDeclareValueType<SpriteState>(image, "OrvexEngine.UI", "SpriteState")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("m_SelectedSprite")
        .ORVEX_SELECTABLE_FORMER_NAME("highlightedSprite")
        .Field("m_PressedSprite", &SpriteState::m_PressedSprite, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("pressedSprite")
        .Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("disabledSprite")
        .Method("get_highlightedSprite", &SpriteState_get_highlightedSprite)
        .Method("set_highlightedSprite", &SpriteState_set_highlightedSprite)
        .Method("get_pressedSprite", &SpriteState_get_pressedSprite)
        .Method("set_pressedSprite", &SpriteState_set_pressedSprite)
        .Method("get_disabledSprite", &SpriteState_get_disabledSprite)
        .Method("set_disabledSprite", &SpriteState_set_disabledSprite);

    // Completes the class opened above. Names and parameter counts of the virtual operations must
    // agree with the two slot tables at the top. The canvas group verdict, the current state, the
    // group list and the three input flags have no SerializeField, so they are runtime state that
    // is not marked for saving. IsPressed is declared twice with different parameters, and the
    // obsolete note belongs to the second.
    selectable.Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kSelectableMenuPath>)
        .Interface(QuarnClassOf<IMoveReceiver>)
        .Interface(QuarnClassOf<IPointerDownReceiver>)
        .Interface(QuarnClassOf<IPointerUpReceiver>)
        .Interface(QuarnClassOf<IPointerEnterReceiver>)
        .Interface(QuarnClassOf<IPointerExitReceiver>)
        .Interface(QuarnClassOf<ISelectReceiver>)
        .Interface(QuarnClassOf<IDeselectReceiver>)
        .Field("m_Navigation", &Selectable::m_Navigation, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("navigation")
        .Field("m_Transition", &Selectable::m_Transition, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("transition")
        .Field("m_Colors", &Selectable::m_Colors, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("colors")
        .Field("m_SpriteState", &Selectable::m_SpriteState, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("spriteState")
        .Field("m_AnimationTriggers", &Selectable::m_AnimationTriggers, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("animationTriggers")
        .Field("m_Interactable", &Selectable::m_Interactable, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<TooltipAttribute>, &TooltipOf<kInteractableTooltip>)
        .Field("m_TargetGraphic", &Selectable::m_TargetGraphic, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .ORVEX_SELECTABLE_FORMER_NAME("m_HighlightGraphic")
        .ORVEX_SELECTABLE_FORMER_NAME("highlightGraphic")
        .Field("m_GroupsAllowInteraction", &Selectable::m_GroupsAllowInteraction, hidden)
        .Field("m_CurrentSelectionState", &Selectable::m_CurrentSelectionState, hidden)
        .Field("m_CanvasGroupCache", QUARN_OFFSETOF(Selectable, m_CanvasGroupCache),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<CanvasGroup>)), hidden)
        .Field("isPointerInside", &Selectable::isPointerInside, hidden)
        .Field("isPointerDown", &Selectable::isPointerDown, hidden)
        .Field("hasSelection", &Selectable::hasSelection, hidden)
        .StaticField("s_EnabledSelectables", &SelectableStatics::s_EnabledSelectables, kQuarnFieldPrivate)
        .StaticConstructor(&Selectable_cctor)
        .Method(".ctor", &Selectable_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("Awake", &Selectable_Awake, kQuarnMethodFamily)
        .Virtual("OnEnable", &Selectable_OnEnable, kQuarnMethodFamily)
        .Virtual("OnDisable", &Selectable_OnDisable, kQuarnMethodFamily)
        .Virtual("OnDidApplyAnimationProperties", &Selectable_BaseOnDidApplyAnimationProperties, kQuarnMethodFamily)
        .Virtual("OnCanvasGroupChanged", &Selectable_OnCanvasGroupChanged, kQuarnMethodFamily)
        .Virtual("IsInteractable", &IsInteractableBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("ResetStateInstantly", &ResetStateInstantlyBody, slot)
        .Virtual("ApplyStateTransition", &ApplyStateTransitionBody, slot)
        .Virtual("FindNeighbourLeft", &FindLeftBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("FindNeighbourRight", &FindRightBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("FindNeighbourUp", &FindUpBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("FindNeighbourDown", &FindDownBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandleMove", &Selectable_BaseHandleMove, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandlePointerDown", &Selectable_BaseHandlePointerDown, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandlePointerUp", &Selectable_BaseHandlePointerUp, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandlePointerEnter", &PointerEnterBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandlePointerExit", &PointerExitBody, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandleSelect", &Selectable_BaseHandleSelect, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("HandleDeselect", &Selectable_BaseHandleDeselect, kQuarnMethodPublic | kQuarnMethodNewSlot)
        .Virtual("OnMoved", &ReceiveMove, receiver)
        .Virtual("OnPointerPressed", &ReceivePointerDown, receiver)
        .Virtual("OnPointerReleased", &ReceivePointerUp, receiver)
        .Virtual("OnPointerEntered", &ReceivePointerEnter, receiver)
        .Virtual("OnPointerExited", &ReceivePointerExit, receiver)
        .Virtual("OnSelected", &ReceiveSelect, receiver)
        .Virtual("OnDeselected", &ReceiveDeselect, receiver)
        .StaticMethod("get_enabledSelectables", &Selectable_get_enabledSelectables)
        .Method("get_navigation", &Selectable_get_navigation)
        .Method("set_navigation", &Selectable_set_navigation)
        .Method("get_transition", &Selectable_get_transition)
        .Method("set_transition", &Selectable_set_transition)
        .Method("get_colors", &Selectable_get_colors)
        .Method("set_colors", &Selectable_set_colors)
        .Method("get_spriteState", &Selectable_get_spriteState)
        .Method("set_spriteState", &Selectable_set_spriteState)
        .Method("get_animationTriggers", &Selectable_get_animationTriggers)
        .Method("set_animationTriggers", &Selectable_set_animationTriggers)
        .Method("get_targetGraphic", &Selectable_get_targetGraphic)
        .Method("set_targetGraphic", &Selectable_set_targetGraphic)
        .Method("get_interactable", &Selectable_get_interactable)
        .Method("set_interactable", &Selectable_set_interactable)
        .Method("get_image", &Selectable_get_image)
        .Method("set_image", &Selectable_set_image)
        .Method("get_animator", &Selectable_get_animator)
        .Method("get_currentSelectionState", &Selectable_get_currentSelectionState, kQuarnMethodFamily)
        .Method("get_isPointerInside", &IsPointerInside, kQuarnMethodFamily)
        .Method("set_isPointerInside", &SetPointerInside, kQuarnMethodFamily)
        .Method("get_isPointerDown", &IsPointerDown, kQuarnMethodFamily)
        .Method("set_isPointerDown", &SetPointerDown, kQuarnMethodFamily)
        .Method("get_hasSelection", &HasSelection, kQuarnMethodFamily)
        .Method("set_hasSelection", &SetHasSelection, kQuarnMethodFamily)
        .Method("IsPressed", &Selectable_IsPressed, kQuarnMethodFamily)
        .Method("IsPressed", &IsPressedIgnoringData, kQuarnMethodFamily)
        .MemberAttribute(obsolete, &ObsoleteNote<s_PressedNeedsNoData>)
        .Method("IsHighlighted", &Selectable_IsHighlighted, kQuarnMethodFamily)
        .Method("ComputeSelectionState", &Selectable_ComputeSelectionState, kQuarnMethodFamily)
        .Method("RefreshSelectionState", &Selectable_RefreshSelectionState, kQuarnMethodFamily)
        .Method("RefreshSelectionStateFromEvent", &Selectable_RefreshSelectionStateFromEvent,
                kQuarnMethodPrivate)
        .Method("FindNeighbour", &Selectable_FindNeighbour)
        .StaticMethod("RectEdgePoint", &Selectable_RectEdgePoint, kQuarnMethodPrivate)
        .Method("Navigate", &Selectable_Navigate, kQuarnMethodPrivate)
        .Method("Select", &Selectable_Select);
}
} // namespace OrvexEngine::UI
#undef ORVEX_SELECTABLE_FORMER_NAME
