#pragma once
// OrvexEngine.UI.ScrollRect: moves a content rect inside a viewport by dragging and the wheel,
// lets it overshoot and spring back (elastic), keeps it inside (clamped) or lets it go
// anywhere, and keeps it gliding after a release with decaying velocity. It binds a scrollbar
// per axis both ways, hides them when nothing can scroll and, in the expanding visibility,
// gives a hidden bar's room to the viewport.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/EventRecords.h"
#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector2.h"

namespace OrvexEngine::UI
{
struct Scrollbar;

enum class MovementType : int32_t
{
    Unrestricted = 0,
    Elastic = 1,
    Clamped = 2,
};

enum class ScrollbarVisibility : int32_t
{
    Permanent = 0,
    AutoHide = 1,
    AutoHideAndExpandViewport = 2,
};

struct ScrollRectEvent : Events::SerializableEvent<Vector2>
{
};

/// What the bounds were last worked out from (the engine's record of the content and view
/// transforms): while it stands the boxes stand. All zero: nothing recorded.
struct ScrollBoundsInputs
{
    int32_t contentID;
    int32_t viewID;
    uint32_t contentVersion;
    uint32_t viewVersion;
};

/// The view's world-to-local matrix kept by the bounds pass, with the view transform and the
/// change version it was worked out at. All zero: nothing kept.
struct ScrollViewSpace
{
    int32_t viewID;
    uint32_t viewVersion;
    Matrix4x4 worldToLocal;
};

struct ScrollRect : UIComponent
{
    RectTransform* m_Content;
    bool m_Horizontal;
    bool m_Vertical;
    MovementType m_MovementType;
    float m_Elasticity;
    bool m_Inertia;
    float m_DecelerationRate;
    float m_ScrollSensitivity;
    RectTransform* m_Viewport;
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility;
    ScrollbarVisibility m_VerticalScrollbarVisibility;
    float m_HorizontalScrollbarSpacing;
    float m_VerticalScrollbarSpacing;
    ScrollRectEvent* m_OnValueChanged;
    // Run-time state.
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    Vector2 m_Velocity;
    bool m_Dragging;
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    bool m_HasRebuiltLayout;
    bool m_HSliderExpand;
    bool m_VSliderExpand;
    float m_HSliderHeight;
    float m_VSliderWidth;
    RectTransform* m_Rect;
    RectTransform* m_HorizontalScrollbarRect;
    RectTransform* m_VerticalScrollbarRect;
    ScrollBoundsInputs m_BoundsInputs;
    ScrollViewSpace m_ViewSpace;
};

void ScrollRect_ctor(ScrollRect* self);

// Properties.
RectTransform* ScrollRect_get_content(ScrollRect* self);
void ScrollRect_set_content(ScrollRect* self, RectTransform* value);
void ScrollRect_set_viewport(ScrollRect* self, RectTransform* value);
RectTransform* ScrollRect_get_viewRect(ScrollRect* self);
void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value);
void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value);
void ScrollRect_set_horizontalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value);
void ScrollRect_set_verticalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value);
void ScrollRect_set_horizontalScrollbarSpacing(ScrollRect* self, float value);
void ScrollRect_set_verticalScrollbarSpacing(ScrollRect* self, float value);
ScrollRectEvent* ScrollRect_get_onValueChanged(ScrollRect* self);

/// Active and enabled, and content set.
bool ScrollRect_IsActive(ScrollRect* self);
void ScrollRect_StopMovement(ScrollRect* self);

// Geometry.
void ScrollRect_UpdateBounds(ScrollRect* self);
Bounds ScrollRect_GetBounds(ScrollRect* self);
Vector2 ScrollRect_ComputeOutOfBoundsOffset(ScrollRect* self, Vector2 delta);
float ScrollRect_ElasticOffset(float overStretching, float viewSize);

// Normalized positions.
Vector2 ScrollRect_get_scrollFraction(ScrollRect* self);
void ScrollRect_set_scrollFraction(ScrollRect* self, Vector2 value);
float ScrollRect_get_horizontalScrollFraction(ScrollRect* self);
float ScrollRect_get_verticalScrollFraction(ScrollRect* self);
void ScrollRect_SetHorizontalScrollFraction(ScrollRect* self, float value);
void ScrollRect_SetVerticalScrollFraction(ScrollRect* self, float value);
void ScrollRect_SetScrollFraction(ScrollRect* self, float value, int32_t axis);

/// The virtual slot; subclasses may replace how the content is moved.
void ScrollRect_MoveContentTo(ScrollRect* self, Vector2 position);
void ScrollRect_RebuildLayoutIfPending(ScrollRect* self);
void ScrollRect_RememberPreviousState(ScrollRect* self);
void ScrollRect_LateUpdate(ScrollRect* self);

// Event handlers (left button only).
void ScrollRect_OnPotentialDrag(ScrollRect* self, PointerEventRecord* data);
void ScrollRect_OnDragBegun(ScrollRect* self, PointerEventRecord* data);
void ScrollRect_OnDragged(ScrollRect* self, PointerEventRecord* data);
void ScrollRect_OnDragEnded(ScrollRect* self, PointerEventRecord* data);
void ScrollRect_OnScrolled(ScrollRect* self, PointerEventRecord* data);

// Scrollbars and viewport layout.
bool ScrollRect_get_hScrollingNeeded(ScrollRect* self);
bool ScrollRect_get_vScrollingNeeded(ScrollRect* self);
void ScrollRect_SetDirty(ScrollRect* self);
void ScrollRect_MarkLayoutDirtyOnly(ScrollRect* self);
void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdatePhase phase);
void ScrollRect_RefreshScrollbarCache(ScrollRect* self);
void ScrollRect_RefreshScrollbars(ScrollRect* self, Vector2 offset);
void ScrollRect_RefreshScrollbarVisibility(ScrollRect* self);
void ScrollRect_ApplyHorizontalLayout(ScrollRect* self);
void ScrollRect_ApplyVerticalLayout(ScrollRect* self);
void ScrollRect_LayOutScrollbars(ScrollRect* self);
void ScrollRect_OnEnable(ScrollRect* self);
void ScrollRect_OnDisable(ScrollRect* self);

void DeclareScrollRect(QuarnImage* image);
} // namespace OrvexEngine::UI
