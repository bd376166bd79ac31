#pragma once
// OrvexEngine.UI.Toggle: a selectable with an on/off state shown by fading a check-mark
// graphic, flipped by a left click or a submit. A ToggleGroup makes its members mutually
// exclusive and, unless it allows switching off, keeps one of them on.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"

namespace OrvexEngine::UI
{
struct ToggleGroup;

enum class ToggleTransition : int32_t
{
    None = 0,
    Fade = 1,
};

struct ToggleEvent : Events::SerializableEvent<bool>
{
};

struct Toggle : Selectable
{
    ToggleTransition toggleTransition;
    Graphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;
};

/// List<Toggle>.
struct ToggleList : QuarnList
{
};

struct ToggleGroup : UIComponent
{
    bool m_AllowSwitchOff;
    ToggleList* m_Toggles;
};

void Toggle_ctor(Toggle* self);
ToggleGroup* Toggle_get_group(Toggle* self);
/// Leaves the old group, joins the new one when active and turns its others off when on.
void Toggle_set_group(Toggle* self, ToggleGroup* value);
bool Toggle_get_isOn(Toggle* self);
void Toggle_set_isOn(Toggle* self, bool value);
/// The last "on" toggle of a group without switch-off stays on and still raises true.
void Toggle_Set(Toggle* self, bool value, bool sendCallback);
void Toggle_ShowState(Toggle* self, bool instant);
/// Nothing unless active and interactable.
void Toggle_FlipState(Toggle* self);
void Toggle_OnPointerClicked(Toggle* self, PointerEventRecord* data);
void Toggle_OnSubmitted(Toggle* self, SystemEventRecord* data);
void Toggle_OnEnable(Toggle* self);
void Toggle_OnDisable(Toggle* self);
void Toggle_Start(Toggle* self);
/// An animation may have written m_IsOn: the state shown on the renderer decides.
void Toggle_OnDidApplyAnimationProperties(Toggle* self);

void ToggleGroup_ctor(ToggleGroup* self);
bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self);
void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value);
void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle);
void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle);
/// Raises an argument error, before changing anything, for a toggle that is not a member.
void ToggleGroup_MemberTurnedOn(ToggleGroup* self, Toggle* toggle);
bool ToggleGroup_AnyTogglesOn(ToggleGroup* self);
/// An enumerator over the members that are on, read as it advances.
QuarnObject* ToggleGroup_TogglesThatAreOn(ToggleGroup* self);
/// Every member off, even in a group that keeps one on; the flag is restored afterwards.
void ToggleGroup_SetAllTogglesOff(ToggleGroup* self);

void DeclareToggle(QuarnImage* image);
} // namespace OrvexEngine::UI
