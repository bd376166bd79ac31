#pragma once
// OrvexEngine.GUILayoutStack: a layout item that arranges its children top to bottom or left to
// right, sharing extra room by the children's stretch weights.
#include "Managed/OrvexEngine/GUILayoutItem.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine
{
struct GUILayoutStack : GUILayoutItem
{
    QuarnList* items; ///< List<GUILayoutItem>
    bool isVertical;
    bool resetCoords;
    float spacing;
    bool isWindow;
    int32_t windowID;
    int32_t m_Cursor;
    int32_t m_StretchableCountX;
    int32_t m_StretchableCountY;
    bool m_HeightConstrained;  ///< a height constraint was applied: consulted by CalcWidth
    bool m_WidthConstrained; ///< a width constraint was applied: consulted by CalcHeight
    float m_ChildMinWidth;
    float m_ChildMaxWidth;
    float m_ChildMinHeight;
    float m_ChildMaxHeight;
    RectOffset* m_Margin;
};

GUILayoutStack* GUILayoutStack_new();
/// The constructor body, for derived classes.
void GUILayoutStack_ctor(GUILayoutStack* self);
void GUILayoutStack_Add(GUILayoutStack* self, GUILayoutItem* item);
int32_t GUILayoutStack_Count(GUILayoutStack* self);
GUILayoutItem* GUILayoutStack_At(GUILayoutStack* self, int32_t index);
void GUILayoutStack_ResetCursor(GUILayoutStack* self);

// The stack's bodies of the virtual operations, for the scroll stack's overrides.
void GUILayoutStack_CalcWidthBase(GUILayoutStack* self);
void GUILayoutStack_CalcHeightBase(GUILayoutStack* self);
void GUILayoutStack_SetHorizontalBase(GUILayoutStack* self, float x, float width);
void GUILayoutStack_SetVerticalBase(GUILayoutStack* self, float y, float height);

void DeclareGUILayoutStack(QuarnImage* image);
} // namespace OrvexEngine
