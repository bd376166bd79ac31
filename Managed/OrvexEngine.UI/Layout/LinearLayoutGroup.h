#pragma once
// OrvexEngine.UI.LinearLayoutGroup: the abstract base of the groups that lay their children
// out in one line. Along the line children are summed with spacing and placed one after
// another, sharing space between their minimum and preferred sizes and giving any more to
// the flexible ones; across it each child is sized and aligned on its own.
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"

namespace OrvexEngine::UI
{
struct LinearLayoutGroup : LayoutGroup
{
    float m_Spacing;
    bool m_ExpandChildWidth;  ///< each child's flexible width counts as at least 1
    bool m_ExpandChildHeight; ///< the same for heights
};

/// The base constructor: spacing 0, both expand flags on.
void LinearLayoutGroup_ctor(LinearLayoutGroup* self);
float LinearLayoutGroup_get_spacing(LinearLayoutGroup* self);
void LinearLayoutGroup_set_spacing(LinearLayoutGroup* self, float value);
bool LinearLayoutGroup_get_expandChildWidth(LinearLayoutGroup* self);
void LinearLayoutGroup_set_expandChildWidth(LinearLayoutGroup* self, bool value);
bool LinearLayoutGroup_get_expandChildHeight(LinearLayoutGroup* self);
void LinearLayoutGroup_set_expandChildHeight(LinearLayoutGroup* self, bool value);
/// The totals of the axis; the line runs along axis 1 when vertical, else along axis 0.
void LinearLayoutGroup_ComputeAlongAxis(LinearLayoutGroup* self, int32_t axis, bool vertical);
void LinearLayoutGroup_PlaceChildrenAlongAxis(LinearLayoutGroup* self, int32_t axis, bool vertical);

void DeclareLinearLayoutGroup(QuarnImage* image);

/// The four passes of a line along axis 1 when Vertical, else along axis 0.
template <bool Vertical> struct LinearLayoutPasses
{
    static void Construct(LinearLayoutGroup* self) { LinearLayoutGroup_ctor(self); }
    static void CalculateHorizontalInput(LinearLayoutGroup* self)
    {
        LayoutGroup_CollectChildren(self);
        LinearLayoutGroup_ComputeAlongAxis(self, 0, Vertical);
    }
    static void CalculateVerticalInput(LinearLayoutGroup* self)
    {
        LinearLayoutGroup_ComputeAlongAxis(self, 1, Vertical);
    }
    static void ApplyHorizontalLayout(LinearLayoutGroup* self)
    {
        LinearLayoutGroup_PlaceChildrenAlongAxis(self, 0, Vertical);
    }
    static void ApplyVerticalLayout(LinearLayoutGroup* self)
    {
        LinearLayoutGroup_PlaceChildrenAlongAxis(self, 1, Vertical);
    }
};

/// Declares a concrete linear group: its menu path, constructor and passes.
template <class Group, bool Vertical, const char* MenuPath>
void DeclareLinearGroupClass(QuarnImage* image, const char* name)
{
    using P = LinearLayoutPasses<Vertical>;
    QuarnDeclareClass<Group>(image, "OrvexEngine.UI", name)
        .Parent(QuarnClassOf<LinearLayoutGroup>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<MenuPath>)
        .Method(".ctor", &P::Construct,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("CalculateHorizontalInput", &P::CalculateHorizontalInput)
        .Virtual("CalculateVerticalInput", &P::CalculateVerticalInput)
        .Virtual("ApplyHorizontalLayout", &P::ApplyHorizontalLayout)
        .Virtual("ApplyVerticalLayout", &P::ApplyVerticalLayout);
}
} // namespace OrvexEngine::UI
