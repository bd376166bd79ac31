#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"

#include "Managed/OrvexEngine/AddComponentMenu.h"

namespace OrvexEngine::UI
{
namespace
{
constexpr char kVerticalMenuPath[] = "Layout/Vertical Layout Group";
constexpr bool kVertical = true;
} // namespace

void VerticalLayoutGroup_ctor(VerticalLayoutGroup* self)
{
    LinearLayoutGroup_ctor(self);
}

void VerticalLayoutGroup_CalculateHorizontalInput(VerticalLayoutGroup* self)
{
    LayoutGroup_CollectChildren(self);
    LinearLayoutGroup_ComputeAlongAxis(self, 0, kVertical);
}

void VerticalLayoutGroup_CalculateVerticalInput(VerticalLayoutGroup* self)
{
    LinearLayoutGroup_ComputeAlongAxis(self, 1, kVertical);
}

void VerticalLayoutGroup_ApplyHorizontalLayout(VerticalLayoutGroup* self)
{
    LinearLayoutGroup_PlaceChildrenAlongAxis(self, 0, kVertical);
}

void VerticalLayoutGroup_ApplyVerticalLayout(VerticalLayoutGroup* self)
{
    LinearLayoutGroup_PlaceChildrenAlongAxis(self, 1, kVertical);
}

void DeclareVerticalLayoutGroup(QuarnImage* image)
{
    QuarnDeclareClass<VerticalLayoutGroup>(image, "OrvexEngine.UI", "VerticalLayoutGroup")
        .Parent(QuarnClassOf<LinearLayoutGroup>)
        .Flags(kQuarnTypePublic)
        .Attribute(QuarnClassOf<AddComponentMenu>, &ComponentMenuAt<kVerticalMenuPath>)
        .Method(".ctor", &VerticalLayoutGroup_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("CalculateHorizontalInput", &VerticalLayoutGroup_CalculateHorizontalInput)
        .Virtual("CalculateVerticalInput", &VerticalLayoutGroup_CalculateVerticalInput)
        .Virtual("ApplyHorizontalLayout", &VerticalLayoutGroup_ApplyHorizontalLayout)
        .Virtual("ApplyVerticalLayout", &VerticalLayoutGroup_ApplyVerticalLayout);
}
} // namespace OrvexEngine::UI
