/*
 * Supplies the state and steps that concrete layout groups share. The horizontal input pass
 * refills m_LayoutChildren, so it has to run before anything that reads that list. A concrete
 * group stores its totals through LayoutGroup_SetAxisLayoutSizes, from which the size getters
 * answer, and can place children with LayoutGroup_ContentStartOffset and
 * LayoutGroup_PlaceChildOnAxis. Inside a rebuild, collecting reads a kept layout tree for as long
 * as that stands, and otherwise asks the engine. Setters and lifecycle hooks request a rebuild of
 * the group's rect.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/SerializeField.h"

namespace OrvexEngine::UI
{
namespace
{
// Both are still called where children are collected and placed, and are bound as managed methods
// below, so their signatures matter although the bodies are empty.
void Tracker_Clear(DrivenPropertiesTracker*) {}
void Tracker_Add(DrivenPropertiesTracker*, Object*, RectTransform*, int32_t) {}

// Equal means the same object, or two non-null ones with the same four values; null matches only
// null.
bool SameOffset(RectOffset* a, RectOffset* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return RectOffset_get_left(a) == RectOffset_get_left(b) && RectOffset_get_right(a) == RectOffset_get_right(b) &&
           RectOffset_get_top(a) == RectOffset_get_top(b) && RectOffset_get_bottom(a) == RectOffset_get_bottom(b);
}

/// A layout element of its own class is read in place; any other through the interface.
bool IgnoresLayout(QuarnObject* c)
{
    // The class test is for exact equality: a subclass may override the virtual get_ignoreLayout,
    // so it has to go through the interface call.
    return c->klass == QuarnClassOf<LayoutElement> ? LayoutElement_get_ignoreLayout(static_cast<LayoutElement*>(c))
                                                   : ILayoutIgnorable_get_ignoreLayout(c);
}

/// Ignorable components read in place, when reading them runs no user code.
struct LayoutComponentSpan
{
    // Borrowed from the kept tree, not owned. The pointer holds only because nothing that could
    // change the tree runs while the span is read.
    QuarnObject* const* items;
    int32_t count;
    int32_t Count() const { return count; }
    QuarnObject* operator[](int32_t i) const { return items[i]; }
};

/// Whether a child with these ignorable components takes part: none of them ignores layout.
template <class Set> bool TakesPart(const Set& ignorables)
{
    // The first component that answers false settles it, and later ones are not asked. A child is
    // left out only when it has ignorable components and all of them ignore layout: answers of
    // true and false keep it, true and true drop it.
    for (int32_t j = 0; j < ignorables.Count(); ++j)
        if (!IgnoresLayout(ignorables[j]))
            return true;
    return ignorables.Count() == 0;
}

// Axis 0 is x and any other value is y. Returning a reference lets one helper both read a total
// and store it.
float& GroupAxis(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// Only the child list is refreshed here; the totals stay as they were until
// LayoutGroup_SetAxisLayoutSizes is called.
void GroupCalculateHorizontal(LayoutGroup* self)
{
    LayoutGroup_CollectChildren(self);
}
// These getters compute nothing. They return what LayoutGroup_SetAxisLayoutSizes last stored for
// the axis, so they are only as fresh as the last input pass.
float GroupMinWidth(LayoutGroup* self) { return self->m_SumMin.x; }
float GroupPreferredWidth(LayoutGroup* self) { return self->m_SumPreferred.x; }
float GroupFlexibleWidth(LayoutGroup* self) { return self->m_SumFlexible.x; }
float GroupMinHeight(LayoutGroup* self) { return self->m_SumMin.y; }
float GroupPreferredHeight(LayoutGroup* self) { return self->m_SumPreferred.y; }
float GroupFlexibleHeight(LayoutGroup* self) { return self->m_SumFlexible.y; }
// Below the 1 of a LayoutElement, so an element on the same object can override the group's
// totals.
int32_t GroupPriority(LayoutGroup*) { return 0; }
// Hands out the list itself, not a copy; the next collection clears and refills it under whoever
// still holds it.
QuarnObject* GroupLayoutChildren(LayoutGroup* self) { return self->m_LayoutChildren; }
// The managed accessors carry the alignment as int32_t and the native ones as TextAnchor; the
// casts do no range check.
int32_t GroupAlignment(LayoutGroup* self) { return int32_t(LayoutGroup_get_childAlignment(self)); }
void SetGroupAlignment(LayoutGroup* self, int32_t value) { LayoutGroup_set_childAlignment(self, TextAnchor(value)); }

void GroupDirty(LayoutGroup* self)
{
    LayoutGroup_SetDirty(self);
}
void GroupDisabled(LayoutGroup* self)
{
    Tracker_Clear(&self->m_Tracker);
    // A disabled group no longer counts as active, so LayoutGroup_SetDirty would request nothing;
    // the rebuild is asked for directly.
    RequestLayoutRebuild(LayoutGroup_get_rectTransform(self));
}
void GroupDimensionsChanged(LayoutGroup* self)
{
    // A nested group's size is driven by its parent's rebuild already.
    if (LayoutGroup_get_isTopLayoutGroup(self))
        LayoutGroup_SetDirty(self);
}
} // namespace

void LayoutGroup_ctor(LayoutGroup* self)
{
    // A padding that is already there is kept; only a missing one is made.
    if (!self->m_Padding)
        self->m_Padding = RectOffset_new();
    self->m_ChildAlignment = int32_t(TextAnchor::TopLeft);
    self->m_LayoutChildren = quarn_list_new(quarn_list_class(QuarnClassOf<RectTransform>), 0);
}

RectOffset* LayoutGroup_get_padding(LayoutGroup* self)
{
    // Also covers a null stored through LayoutGroup_set_padding, so code that reads the padding
    // through this getter needs no null test.
    if (!self->m_Padding)
        self->m_Padding = RectOffset_new();
    return self->m_Padding;
}

void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value)
{
    // With equal values the held object stays and the caller's object is not adopted.
    if (SameOffset(self->m_Padding, value))
        return;
    // The reference is stored, not a copy, so later edits to the caller's object reach the group
    // without passing the mark below.
    self->m_Padding = value;
    LayoutGroup_SetDirty(self);
}

TextAnchor LayoutGroup_get_childAlignment(LayoutGroup* self)
{
    return TextAnchor(self->m_ChildAlignment);
}

void LayoutGroup_set_childAlignment(LayoutGroup* self, TextAnchor value)
{
    if (self->m_ChildAlignment == int32_t(value))
        return;
    self->m_ChildAlignment = int32_t(value);
    LayoutGroup_SetDirty(self);
}

RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self)
{
    // The lookup is repeated whenever the cached reference counts as null, not just the first
    // time.
    if (IsNullObject(self->m_Rect))
        self->m_Rect = Component_GetComponent<RectTransform>(self);
    return self->m_Rect;
}

void LayoutGroup_CollectChildren(LayoutGroup* self)
{
    QuarnList* children = self->m_LayoutChildren;
    quarn_list_clear(children);
    RectTransform* rect = LayoutGroup_get_rectTransform(self);
    // Inside a rebuild the kept tree answers while it stands: an ignorable's answer may be user
    // code, which may change the tree for the children after it; from the first child the tree
    // no longer answers, the engine does.
    const int32_t node = LayoutTree_CurrentNode(rect);
    LayoutTreeChildren kept{};
    // From here on, complete means that the kept tree has answered for every child so far. Once
    // false it stays false, because known depends on it, and the remaining children come from the
    // engine.
    bool complete = LayoutTree_Children(node, kept);
    // Fixed before the loop. The same index i is used for the kept children and for
    // Transform_GetChild, so the two must list children in the same order for a switch in mid-loop
    // to neither skip nor repeat one.
    const int32_t count = complete ? kept.count : Transform_get_childCount(rect);
    for (int32_t i = 0; i < count; ++i)
    {
        // A negative ignorableCount makes an entry unusable: the engine is asked for that child
        // and for all that follow.
        const LayoutTreeChild* known = complete && kept.children[i].ignorableCount >= 0 ? &kept.children[i] : nullptr;
        complete = known != nullptr;
        RectTransform* child = known ? known->collected.rect : AsExistingRectTransform(Transform_GetChild(rect, i));
        // A child without a RectTransform, or one inactive in the hierarchy, is passed over before
        // any ignorable component is asked.
        if (!child || !(known ? known->active : GameObject_get_activeInHierarchy(Component_get_gameObject(child))))
            continue;
        // Whether the ignoring components are enabled does not matter here.
        bool takesPart;
        if (!known)
            takesPart = TakesPart(LayoutComponentSet(child, QuarnClassOf<ILayoutIgnorable>, false));
        else if (known->plainIgnorables)
            takesPart = TakesPart(LayoutComponentSpan{known->ignorables, known->ignorableCount});
        else
        {
            // Asking these components may run user code that changes the tree, and with it the
            // arrays behind known, so they are copied out first. The generation then tells whether
            // the tree still stands; if it does not, known must not be read again, which the test
            // of complete before the slot write ensures.
            LayoutComponentCopy ignorables;
            ignorables.Assign(known->ignorables, known->ignorableCount);
            takesPart = TakesPart(ignorables);
            complete = LayoutTree_Stands(kept.generation);
        }
        if (!takesPart)
            continue;
        // Slots run parallel to the list, so the index is the list's size before the child is
        // added, and this write has to come before the add. With children A, B and C, where B is
        // left out, A goes to slot 0 and C to slot 1.
        if (complete)
            kept.slots[children->size] = known->collected;
        QuarnListAdd<QuarnObject*>(children, child);
    }
    // The flag says whether the slots cover the whole list. It is false as soon as one child came
    // from the engine or the tree changed while a child was being asked.
    LayoutTree_EndCollect(node, children, complete);
    Tracker_Clear(&self->m_Tracker);
}

float LayoutGroup_TotalMinSizeOf(LayoutGroup* self, int32_t axis)
{
    return GroupAxis(self->m_SumMin, axis);
}
float LayoutGroup_TotalPreferredSizeOf(LayoutGroup* self, int32_t axis)
{
    return GroupAxis(self->m_SumPreferred, axis);
}
float LayoutGroup_TotalFlexibleSizeOf(LayoutGroup* self, int32_t axis)
{
    return GroupAxis(self->m_SumFlexible, axis);
}

// The writing side of the size getters. Each axis has its own component, so storing the vertical
// totals leaves the horizontal ones alone.
void LayoutGroup_SetAxisLayoutSizes(LayoutGroup* self, float min, float preferred, float flexible, int32_t axis)
{
    GroupAxis(self->m_SumMin, axis) = min;
    GroupAxis(self->m_SumPreferred, axis) = preferred;
    GroupAxis(self->m_SumFlexible, axis) = flexible;
}

float LayoutGroup_ContentStartOffset(LayoutGroup* self, int32_t axis, float requiredWithoutPadding)
{
    RectOffset* padding = LayoutGroup_get_padding(self);
    const float required = requiredWithoutPadding +
                           float(axis == 0 ? RectOffset_get_horizontal(padding) : RectOffset_get_vertical(padding));
    const Rect rect = RectTransform_get_rect(LayoutGroup_get_rectTransform(self));
    // Negative when the content is larger than the rect. Centred content then starts ahead of its
    // padding: with a left padding of 10 and a surplus of -40, the offset is 10 - 20 = -10.
    const float surplus = (axis == 0 ? rect.m_Width : rect.m_Height) - required;
    const int32_t alignment = self->m_ChildAlignment;
    // The alignment is read as a 3 by 3 grid, remainder for the column and quotient for the row,
    // giving 0, 0.5 or 1 as the share of the surplus that goes before the content. Alignment 5
    // gives 1 across and 0.5 down. With width 200, side paddings of 10 and content of 120, the
    // surplus is 60 and the offset 10 + 60 = 70, so the content ends at 190, just at the right
    // padding.
    const float a = float(axis == 0 ? alignment % 3 : alignment / 3) * 0.5f;
    return float(axis == 0 ? RectOffset_get_left(padding) : RectOffset_get_top(padding)) + surplus * a;
}

void LayoutGroup_PlaceChildOnAxis(LayoutGroup* self, RectTransform* child, int32_t axis, float position, float size)
{
    if (!child)
        return;
    Tracker_Add(&self->m_Tracker, self, child, axis);
    // The position is an inset from the left or top edge, so on axis 1 it grows downward. Each
    // call settles one axis; placing a child fully takes two.
    RectTransform_SetInsetAndSizeFromParentEdge(child, axis == 0 ? kEdgeLeft : kEdgeTop, position, size);
}

bool LayoutGroup_get_isTopLayoutGroup(LayoutGroup* self)
{
    // Only the direct parent is examined; a group driver further up does not count.
    Transform* parent = Transform_get_parent(Component_get_transform(self));
    if (IsNullObject(parent))
        return true;
    return CountLayoutComponents(parent, QuarnClassOf<ILayoutGroupDriver>, false) == 0;
}

void LayoutGroup_SetDirty(LayoutGroup* self)
{
    // An inactive group requests nothing; its OnEnable hook comes through here again once it is
    // active.
    if (UIComponent_IsActive(self))
        RequestLayoutRebuild(LayoutGroup_get_rectTransform(self));
}

void DeclareLayoutGroup(QuarnImage* image)
{
    // The type of the group's m_Tracker field, declared below.
    QuarnDeclareValueType<DrivenPropertiesTracker>(image, "OrvexEngine.UI", "DrivenPropertiesTracker")
        .Flags(kQuarnTypePublic)
        .Field("m_Unused", &DrivenPropertiesTracker::m_Unused, kQuarnFieldPrivate)
        .Method("Clear", &Tracker_Clear)
        .Method("Add", &Tracker_Add);
    using G = LayoutGroup;
    const uint32_t hidden = kQuarnFieldPrivate;
    const uint32_t hook = kQuarnMethodFamily;
    const QuarnTypeRef none = QuarnTypeRefOf<void>();
    // The abstract entries are what a concrete group must supply: the vertical input and both
    // apply steps. The list field is bound by offset with an explicit type, since a native
    // QuarnList pointer does not name its element class.
    QuarnDeclareClass<LayoutGroup>(image, "OrvexEngine.UI", "LayoutGroup")
        .Parent(QuarnClassOf<UIComponent>)
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract)
        .Interface(QuarnClassOf<ILayoutSizeSource>)
        .Interface(QuarnClassOf<ILayoutGroupDriver>)
        .Field("m_Padding", &G::m_Padding, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .Field("m_ChildAlignment", &G::m_ChildAlignment, hidden)
        .MemberAttribute(QuarnClassOf<SerializeField>)
        .MemberAttribute(QuarnClassOf<Serialization::FormerlySerializedAsAttribute>,
                         [](QuarnObject* a) {
                             // Lets data saved under the field's former name still load into
                             // m_ChildAlignment.
                             static_cast<Serialization::FormerlySerializedAsAttribute*>(a)->m_oldName =
                                 quarn_string_new("m_Alignment");
                         })
        .Field("m_Rect", &G::m_Rect, hidden)
        .Field("m_Tracker", &G::m_Tracker, hidden)
        .Field("m_SumMin", &G::m_SumMin, hidden)
        .Field("m_SumPreferred", &G::m_SumPreferred, hidden)
        .Field("m_SumFlexible", &G::m_SumFlexible, hidden)
        .Field("m_LayoutChildren", QUARN_OFFSETOF(LayoutGroup, m_LayoutChildren),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<RectTransform>)), hidden)
        .Method(".ctor", &LayoutGroup_ctor, kQuarnMethodFamily | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("get_padding", &LayoutGroup_get_padding)
        .Method("set_padding", &LayoutGroup_set_padding)
        .Method("get_childAlignment", &GroupAlignment)
        .Method("set_childAlignment", &SetGroupAlignment)
        .Method("get_rectTransform", &LayoutGroup_get_rectTransform, kQuarnMethodFamily)
        .Method("get_layoutChildren", &GroupLayoutChildren, kQuarnMethodFamily)
        .Virtual("CalculateHorizontalInput", &GroupCalculateHorizontal)
        .Abstract("CalculateVerticalInput", none, {})
        .Abstract("ApplyHorizontalLayout", none, {})
        .Abstract("ApplyVerticalLayout", none, {})
        .Virtual("get_minWidth", &GroupMinWidth)
        .Virtual("get_preferredWidth", &GroupPreferredWidth)
        .Virtual("get_flexibleWidth", &GroupFlexibleWidth)
        .Virtual("get_minHeight", &GroupMinHeight)
        .Virtual("get_preferredHeight", &GroupPreferredHeight)
        .Virtual("get_flexibleHeight", &GroupFlexibleHeight)
        .Virtual("get_layoutPriority", &GroupPriority)
        .Method("TotalMinSizeOf", &LayoutGroup_TotalMinSizeOf, kQuarnMethodFamily)
        .Method("TotalPreferredSizeOf", &LayoutGroup_TotalPreferredSizeOf, kQuarnMethodFamily)
        .Method("TotalFlexibleSizeOf", &LayoutGroup_TotalFlexibleSizeOf, kQuarnMethodFamily)
        .Method("SetAxisLayoutSizes", &LayoutGroup_SetAxisLayoutSizes, kQuarnMethodFamily)
        .Method("ContentStartOffset", &LayoutGroup_ContentStartOffset, kQuarnMethodFamily)
        .Method("PlaceChildOnAxis", &LayoutGroup_PlaceChildOnAxis, kQuarnMethodFamily)
        .Method("get_isTopLayoutGroup", &LayoutGroup_get_isTopLayoutGroup, kQuarnMethodPrivate)
        .Method("SetDirty", &LayoutGroup_SetDirty, kQuarnMethodFamily)
        .Virtual("OnEnable", &GroupDirty, hook)
        .Virtual("OnDisable", &GroupDisabled, hook)
        .Virtual("OnDidApplyAnimationProperties", &GroupDirty, hook)
        .Virtual("OnRectTransformDimensionsChange", &GroupDimensionsChanged, hook)
        .Virtual("OnTransformChildrenChanged", &GroupDirty, hook | kQuarnMethodNewSlot);
}
} // namespace OrvexEngine::UI
