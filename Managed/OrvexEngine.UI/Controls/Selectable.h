#pragma once
// OrvexEngine.UI.Selectable: the base of every interactive control. It keeps the pointer and
// selection flags, derives one of four states from them, shows that state on its target
// graphic (a colour tint, an image's sprite or an animator trigger) and moves the selection
// to a neighbour, named or found by a search over every enabled selectable.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"
#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Utility/TransitionSettings.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace OrvexEngine
{
struct RectTransform;
}

namespace OrvexEngine::UI
{
struct Graphic;
struct Image;
struct Selectable;

/// Bit 1: search horizontally; bit 2: vertically. Explicit uses the named neighbours.
enum class NavigationMode : int32_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Automatic = 3,
    Explicit = 4,
};

enum class TransitionKind : int32_t
{
    None = 0,
    ColorTint = 1,
    SpriteSwap = 2,
    Animation = 3,
};

/// Disabled is only ever shown, never stored.
enum class SelectionState : int32_t
{
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Disabled = 3,
};

struct SelectableNavigation
{
    NavigationMode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;
};

struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;
};

struct Selectable : UIComponent
{
    SelectableNavigation m_Navigation;
    TransitionKind m_Transition;
    TransitionColors m_Colors;
    SpriteState m_SpriteState;
    TransitionTriggers* m_AnimationTriggers;
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    bool m_GroupsAllowInteraction; ///< the canvas-group rule's last result
    SelectionState m_CurrentSelectionState;
    QuarnList* m_CanvasGroupCache; ///< List<CanvasGroup>, reused by every walk
    bool isPointerInside;
    bool isPointerDown;
    bool hasSelection;
};

/// List<Selectable>, named as a C++ type so that members of that type declare themselves.
struct SelectableList : QuarnList
{
};

struct SelectableStatics
{
    SelectableList* s_EnabledSelectables; ///< the enabled ones, in the order they were enabled
};

inline bool ValueEquals(const SelectableNavigation& a, const SelectableNavigation& b)
{
    auto same = [](Selectable* x, Selectable* y) {
        return Object_CompareObjects(reinterpret_cast<Object*>(x), reinterpret_cast<Object*>(y));
    };
    return a.m_Mode == b.m_Mode && same(a.m_SelectOnUp, b.m_SelectOnUp) && same(a.m_SelectOnDown, b.m_SelectOnDown) &&
           same(a.m_SelectOnLeft, b.m_SelectOnLeft) && same(a.m_SelectOnRight, b.m_SelectOnRight);
}
inline bool ValueEquals(const SpriteState& a, const SpriteState& b)
{
    return Object_CompareObjects(a.m_HighlightedSprite, b.m_HighlightedSprite) &&
           Object_CompareObjects(a.m_PressedSprite, b.m_PressedSprite) &&
           Object_CompareObjects(a.m_DisabledSprite, b.m_DisabledSprite);
}
inline bool ValueEquals(const TransitionColors& a, const TransitionColors& b)
{
    return ValueEquals(a.m_NormalColor, b.m_NormalColor) && ValueEquals(a.m_HighlightedColor, b.m_HighlightedColor) &&
           ValueEquals(a.m_PressedColor, b.m_PressedColor) && ValueEquals(a.m_DisabledColor, b.m_DisabledColor) &&
           ValueEquals(a.m_ColorMultiplier, b.m_ColorMultiplier) && ValueEquals(a.m_FadeDuration, b.m_FadeDuration);
}

/// The overridable operations Selectable adds, in slot order.
enum class SelectableSlot
{
    IsInteractable,
    ResetStateInstantly,
    ApplyStateTransition,
    FindNeighbourLeft,
    FindNeighbourRight,
    FindNeighbourUp,
    FindNeighbourDown,
    HandleMove,
    HandlePointerDown,
    HandlePointerUp,
    HandlePointerEnter,
    HandlePointerExit,
    HandleSelect,
    HandleDeselect,
};
int32_t Selectable_Slot(SelectableSlot slot);

/// The base constructor derived controls run: the defaults of every field.
void Selectable_ctor(Selectable* self);
/// The enabled selectables, in enable order; created before the first selectable is.
SelectableList* Selectable_get_enabledSelectables();

// Properties: a setter given the current value changes nothing and re-evaluates nothing.
SelectableNavigation Selectable_get_navigation(Selectable* self);
void Selectable_set_navigation(Selectable* self, SelectableNavigation value);
TransitionKind Selectable_get_transition(Selectable* self);
void Selectable_set_transition(Selectable* self, TransitionKind value);
TransitionColors Selectable_get_colors(Selectable* self);
void Selectable_set_colors(Selectable* self, TransitionColors value);
SpriteState Selectable_get_spriteState(Selectable* self);
void Selectable_set_spriteState(Selectable* self, SpriteState value);
TransitionTriggers* Selectable_get_animationTriggers(Selectable* self);
void Selectable_set_animationTriggers(Selectable* self, TransitionTriggers* value);
Graphic* Selectable_get_targetGraphic(Selectable* self);
void Selectable_set_targetGraphic(Selectable* self, Graphic* value);
bool Selectable_get_interactable(Selectable* self);
void Selectable_set_interactable(Selectable* self, bool value);
/// The target graphic when it is an Image, else null.
Image* Selectable_get_image(Selectable* self);
/// Assigns the target graphic without re-evaluating.
void Selectable_set_image(Selectable* self, Image* value);
/// The animator on the same object, looked up on every call.
Animator* Selectable_get_animator(Selectable* self);
SelectionState Selectable_get_currentSelectionState(Selectable* self);

// Virtual calls.
bool Selectable_IsInteractable(Selectable* self);
void Selectable_ResetStateInstantly(Selectable* self);
void Selectable_ApplyStateTransition(Selectable* self, SelectionState state, bool instant);
Selectable* Selectable_FindNeighbourLeft(Selectable* self);
Selectable* Selectable_FindNeighbourRight(Selectable* self);
Selectable* Selectable_FindNeighbourUp(Selectable* self);
Selectable* Selectable_FindNeighbourDown(Selectable* self);
void Selectable_HandleMove(Selectable* self, MoveEventRecord* data);
void Selectable_HandlePointerDown(Selectable* self, PointerEventRecord* data);
void Selectable_HandlePointerUp(Selectable* self, PointerEventRecord* data);
void Selectable_HandlePointerEnter(Selectable* self, PointerEventRecord* data);
void Selectable_HandlePointerExit(Selectable* self, PointerEventRecord* data);
void Selectable_HandleSelect(Selectable* self, SystemEventRecord* data);
void Selectable_HandleDeselect(Selectable* self, SystemEventRecord* data);

// The Selectable bodies of the handlers, for controls that replace one and call the base.
void Selectable_BaseHandleMove(Selectable* self, MoveEventRecord* data);
void Selectable_BaseHandlePointerDown(Selectable* self, PointerEventRecord* data);
void Selectable_BaseHandlePointerUp(Selectable* self, PointerEventRecord* data);
void Selectable_BaseHandleSelect(Selectable* self, SystemEventRecord* data);
void Selectable_BaseHandleDeselect(Selectable* self, SystemEventRecord* data);
Selectable* Selectable_BaseFindNeighbourLeft(Selectable* self);
Selectable* Selectable_BaseFindNeighbourRight(Selectable* self);
Selectable* Selectable_BaseFindNeighbourUp(Selectable* self);
Selectable* Selectable_BaseFindNeighbourDown(Selectable* self);
/// Re-evaluates the state after an animation wrote properties.
void Selectable_BaseOnDidApplyAnimationProperties(Selectable* self);

/// Active and enabled, and the pointer inside and down.
bool Selectable_IsPressed(Selectable* self);
bool Selectable_IsHighlighted(Selectable* self, SystemEventRecord* data);
void Selectable_ComputeSelectionState(Selectable* self, SystemEventRecord* data);
/// Nothing when inactive; else computes the stored state and shows it.
void Selectable_RefreshSelectionState(Selectable* self, SystemEventRecord* data);
/// Shows the stored state, or Disabled when active but not interactable (not stored).
void Selectable_RefreshSelectionStateFromEvent(Selectable* self, bool instant);
/// The best enabled selectable in the world direction, or null.
Selectable* Selectable_FindNeighbour(Selectable* self, Vector3 dir);
/// The point on the rect's edge in the local direction; zero for no rect.
Vector3 Selectable_RectEdgePoint(RectTransform* rect, Vector2 dir);
/// Selects the target's object through the record when the target is active.
void Selectable_Navigate(Selectable* self, SystemEventRecord* data, Selectable* target);
/// Selects this object, unless the event system is changing its selection already.
void Selectable_Select(Selectable* self);

void Selectable_Awake(Selectable* self);
void Selectable_OnEnable(Selectable* self);
void Selectable_OnDisable(Selectable* self);
void Selectable_OnCanvasGroupChanged(Selectable* self);

void DeclareSelectable(QuarnImage* image);
} // namespace OrvexEngine::UI
