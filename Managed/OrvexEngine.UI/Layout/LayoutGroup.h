#pragma once
// OrvexEngine.UI.LayoutGroup: the abstract base of the layout groups, which size themselves
// from their children and place them. It keeps the padding, the child alignment, the
// children taking part and the totals a concrete group computes, and offers the shared
// steps: collecting children, storing totals, the start offset and placing one child.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Text/TextAnchor.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
/// Which child properties a group drives. The player keeps no record of them: every
/// operation does nothing.
struct DrivenPropertiesTracker
{
    int32_t m_Unused;
};

struct LayoutGroup : UIComponent
{
    RectOffset* m_Padding;
    int32_t m_ChildAlignment; ///< a TextAnchor
    RectTransform* m_Rect;    ///< looked up on first use
    DrivenPropertiesTracker m_Tracker;
    Vector2 m_SumMin;
    Vector2 m_SumPreferred;
    Vector2 m_SumFlexible;
    QuarnList* m_LayoutChildren; ///< of RectTransform, in child order
};

/// The base constructor concrete groups run.
void LayoutGroup_ctor(LayoutGroup* self);
/// The padding, made again when missing.
RectOffset* LayoutGroup_get_padding(LayoutGroup* self);
/// Marks only when the four values differ.
void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value);
TextAnchor LayoutGroup_get_childAlignment(LayoutGroup* self);
void LayoutGroup_set_childAlignment(LayoutGroup* self, TextAnchor value);
RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self);
/// The base horizontal input: the children that take part, in child order.
void LayoutGroup_CollectChildren(LayoutGroup* self);
float LayoutGroup_TotalMinSizeOf(LayoutGroup* self, int32_t axis);
float LayoutGroup_TotalPreferredSizeOf(LayoutGroup* self, int32_t axis);
float LayoutGroup_TotalFlexibleSizeOf(LayoutGroup* self, int32_t axis);
void LayoutGroup_SetAxisLayoutSizes(LayoutGroup* self, float min, float preferred, float flexible, int32_t axis);
/// The inset of the first child from the left (axis 0) or top edge for content of the size.
float LayoutGroup_ContentStartOffset(LayoutGroup* self, int32_t axis, float requiredWithoutPadding);
/// Places and sizes the child from the group's left (axis 0) or top edge; null is ignored.
void LayoutGroup_PlaceChildOnAxis(LayoutGroup* self, RectTransform* child, int32_t axis, float position, float size);
/// No parent, or a parent without any group driver (enabled or not).
bool LayoutGroup_get_isTopLayoutGroup(LayoutGroup* self);
/// When active, the group's layout is marked for rebuild.
void LayoutGroup_SetDirty(LayoutGroup* self);

void DeclareLayoutGroup(QuarnImage* image);
} // namespace OrvexEngine::UI
