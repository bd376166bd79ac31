#pragma once
// OrvexEngine.GUILayoutItem: one element of automatic layout with its size limits and the
// rectangle the layout pass gives it. Its sizing operations are virtual: stacks override them.
#include <cstdint>

#include "Managed/OrvexEngine/Rect.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIStyle;
struct RectOffset;

struct GUILayoutItem : QuarnObject
{
    float minWidth;
    float maxWidth; ///< 0: not limited while sizes are computed
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchWidth;
    int32_t stretchHeight;
    GUIStyle* m_Style;
};

struct GUILayoutItemStatics
{
    int32_t indent; ///< of the debug text
};

GUILayoutItem* GUILayoutItem_new(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
/// The constructor body, for derived classes.
void GUILayoutItem_ctor(GUILayoutItem* self, float minWidth, float maxWidth, float minHeight, float maxHeight,
                        GUIStyle* style);
GUILayoutItemStatics* GUILayoutItem_Statics();
/// Stores style (null: the plain style) and applies its settings through the virtual call.
void GUILayoutItem_set_style(GUILayoutItem* self, GUIStyle* style);

// The item's own bodies of the virtual operations.
RectOffset* GUILayoutItem_get_marginBase(GUILayoutItem* self);
void GUILayoutItem_SetHorizontalBase(GUILayoutItem* self, float x, float width);
void GUILayoutItem_SetVerticalBase(GUILayoutItem* self, float y, float height);
void GUILayoutItem_ApplyStyleSettingsBase(GUILayoutItem* self, GUIStyle* style);
void GUILayoutItem_ApplyConstraintsBase(GUILayoutItem* self, QuarnArray* constraints);
QuarnString* GUILayoutItem_ToStringBase(GUILayoutItem* self);

/// The virtual calls: an override of the receiver's class runs.
struct GUILayoutItemSlots
{
    int32_t toString, margin, calcWidth, calcHeight, setHorizontal, setVertical, applyStyleSettings, applyConstraints;
};
const GUILayoutItemSlots& GUILayoutItem_Slots();
inline RectOffset* GUILayoutItem_get_margin(GUILayoutItem* self)
{
    return quarn_call_virtual<RectOffset*>(GUILayoutItem_Slots().margin, self);
}
inline void GUILayoutItem_CalcWidth(GUILayoutItem* self) { quarn_call_virtual<void>(GUILayoutItem_Slots().calcWidth, self); }
inline void GUILayoutItem_CalcHeight(GUILayoutItem* self) { quarn_call_virtual<void>(GUILayoutItem_Slots().calcHeight, self); }
inline void GUILayoutItem_SetHorizontal(GUILayoutItem* self, float x, float width)
{
    quarn_call_virtual<void>(GUILayoutItem_Slots().setHorizontal, self, x, width);
}
inline void GUILayoutItem_SetVertical(GUILayoutItem* self, float y, float height)
{
    quarn_call_virtual<void>(GUILayoutItem_Slots().setVertical, self, y, height);
}
inline void GUILayoutItem_ApplyStyleSettings(GUILayoutItem* self, GUIStyle* style)
{
    quarn_call_virtual<void>(GUILayoutItem_Slots().applyStyleSettings, self, style);
}
inline void GUILayoutItem_ApplyConstraints(GUILayoutItem* self, QuarnArray* constraints)
{
    quarn_call_virtual<void>(GUILayoutItem_Slots().applyConstraints, self, constraints);
}
inline QuarnString* GUILayoutItem_ToString(GUILayoutItem* self)
{
    return quarn_call_virtual<QuarnString*>(GUILayoutItem_Slots().toString, self);
}

void DeclareGUILayoutItem(QuarnImage* image);
} // namespace OrvexEngine
