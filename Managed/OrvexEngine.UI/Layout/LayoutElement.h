#pragma once
// OrvexEngine.UI.LayoutElement: lets an author override the sizes an object reports to layout
// (priority 1 beats a graphic's own 0) or take the object out of its parent's layout. Every
// change marks the object's layout for rebuild.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/UIComponent.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"

namespace OrvexEngine::UI
{
struct LayoutElement : UIComponent
{
    bool m_IgnoreLayout;
    float m_MinWidth;        ///< -1: no value, as every size
    float m_MinHeight;
    float m_PreferredWidth;
    float m_PreferredHeight;
    float m_FlexibleWidth;
    float m_FlexibleHeight;
};

void LayoutElement_ctor(LayoutElement* self);
bool LayoutElement_get_ignoreLayout(LayoutElement* self);
void LayoutElement_set_ignoreLayout(LayoutElement* self, bool value);
float LayoutElement_GetSize(LayoutElement* self, LayoutSize size);
/// The same read in place, for the layout passes that ask it of every child.
inline float LayoutElement_ReadSize(const LayoutElement* self, LayoutSize size)
{
    switch (size)
    {
    case LayoutSize::MinWidth: return self->m_MinWidth;
    case LayoutSize::PreferredWidth: return self->m_PreferredWidth;
    case LayoutSize::FlexibleWidth: return self->m_FlexibleWidth;
    case LayoutSize::MinHeight: return self->m_MinHeight;
    case LayoutSize::PreferredHeight: return self->m_PreferredHeight;
    case LayoutSize::FlexibleHeight: return self->m_FlexibleHeight;
    }
    return -1;
}
/// The size source's priority: 1, above the graphics' 0.
int32_t LayoutElement_get_layoutPriority(LayoutElement* self);
/// Stores and marks only when the value differs.
void LayoutElement_SetSize(LayoutElement* self, LayoutSize size, float value);
/// When active, the layout of the element's rect transform is marked for rebuild.
void LayoutElement_SetDirty(LayoutElement* self);

void DeclareLayoutElement(QuarnImage* image);
} // namespace OrvexEngine::UI
