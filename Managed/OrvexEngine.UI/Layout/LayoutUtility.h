#pragma once
// OrvexEngine.UI.LayoutUtility: the sizes a rect transform reports, combined over every
// enabled size source on it: the highest priority that gives a value (>= 0) wins, equal
// priorities the larger value; a preferred size is never below the minimum.
#include <algorithm>
#include <cstdint>

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine::UI
{
float LayoutUtility_GetMinWidth(RectTransform* rect);
float LayoutUtility_GetPreferredWidth(RectTransform* rect);
float LayoutUtility_GetFlexibleWidth(RectTransform* rect);
float LayoutUtility_GetMinHeight(RectTransform* rect);
float LayoutUtility_GetPreferredHeight(RectTransform* rect);
float LayoutUtility_GetFlexibleHeight(RectTransform* rect);
/// Axis 0 the width, any other the height.
float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis);
/// A rect's three sizes on one axis, as GetMinSize, GetPreferredSize and GetFlexibleSize give them.
struct LayoutAxisSizes
{
    float min, preferred, flexible;
};
/// The three sizes from one walk over the rect's sources: what a layout group asks of each child.
LayoutAxisSizes LayoutUtility_GetAxisSizes(RectTransform* rect, int32_t axis);
struct LayoutComponentCopy;
/// A rect's sizes on the axis when its one size source is a layout element of that very class:
/// there is nothing to weigh, each size takes the field's value where it gives one, else 0.
inline LayoutAxisSizes LayoutUtility_SoleElementSizes(const LayoutElement& e, int32_t axis)
{
    const bool width = axis == 0;
    const float min = std::max(width ? e.m_MinWidth : e.m_MinHeight, 0.0f);
    const float preferred = std::max(width ? e.m_PreferredWidth : e.m_PreferredHeight, 0.0f);
    const float flexible = std::max(width ? e.m_FlexibleWidth : e.m_FlexibleHeight, 0.0f);
    return {min, std::max(min, preferred), flexible};
}
/// The same over sources already read: a rect's enabled size sources, in component order.
LayoutAxisSizes LayoutUtility_GetAxisSizesFrom(const LayoutComponentCopy& sources, int32_t axis);
/// The winning value of the size over the rect's sources, else fallback; 0 for a null rect.
/// source receives the winning component (null when none won), when given.
float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutSize size, float fallback,
                                      QuarnObject** source = nullptr);

void DeclareLayoutUtility(QuarnImage* image);
} // namespace OrvexEngine::UI
