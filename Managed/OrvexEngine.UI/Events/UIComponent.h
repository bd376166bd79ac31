#pragma once
// OrvexEngine.UI.UIComponent: the base component of the toolkit's components. Its message
// hooks do nothing; derived components override the slots they need.
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace OrvexEngine::UI
{
struct UIComponent : MonoBehaviour
{
};

/// The overridable operations, in slot order.
enum class UIComponentSlot
{
    Awake,
    OnEnable,
    Start,
    OnDisable,
    OnDestroy,
    IsActive,
    OnRectTransformDimensionsChange,
    OnBeforeTransformParentChanged,
    OnTransformParentChanged,
    OnDidApplyAnimationProperties,
    OnCanvasGroupChanged,
    OnCanvasHierarchyChanged,
};

/// The virtual call of IsActive: active and enabled unless a component overrides it.
bool UIComponent_IsActive(UIComponent* self);
/// True when the component compares equal to null (its native object is gone).
bool UIComponent_IsDestroyed(UIComponent* self);
/// The method-table slot of one overridable operation.
int32_t UIComponent_Slot(UIComponentSlot slot);

void DeclareUIComponent(QuarnImage* image);
} // namespace OrvexEngine::UI
