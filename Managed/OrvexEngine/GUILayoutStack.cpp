/*
 * Measures a stack's children and then places them, one axis at a time. Measurement runs
 * bottom-up: CalcWidth and CalcHeight visit the children first, reduce them to a range of sizes
 * plus a stretch weight, and let FinishAxis turn that into the stack's own limits. Placement runs
 * top-down: SetHorizontal and SetVertical hand the given extent to PlaceAlong for the stacking
 * direction or PlaceAcross for the other one. The range is kept in the m_Child fields between the
 * two steps, so an axis must be measured before it is placed. Parents read a stack's margin from
 * m_Margin, which measurement may rewrite.
 */
#include "Managed/OrvexEngine/GUILayoutStack.h"

#include <algorithm>
#include <string>

#include "Managed/OrvexEngine/GUILayoutConstraint.h"
#include "Managed/OrvexEngine/GUILayoutUtility.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/StringUtf8.h"

namespace OrvexEngine
{
namespace
{
/// A child's margin, read once per visit.
struct Margin
{
    int32_t left, right, top, bottom;
    int32_t horizontal() const { return left + right; }
    int32_t vertical() const { return top + bottom; }
};
// A pass reads only the two sides of its own axis.
template <bool Horizontal> Margin Sides(RectOffset* o)
{
    // The two sides of the other axis are returned as zero, so horizontal() means something only
    // for a Margin read with Horizontal true, and vertical() only with false.
    if (Horizontal)
        return {RectOffset_get_left(o), RectOffset_get_right(o), 0, 0};
    return {0, 0, RectOffset_get_top(o), RectOffset_get_bottom(o)};
}
// A plain item's operations are known: the passes call them without the virtual dispatch,
// which dominates a tree of many small items. Any other class goes through its overrides.
bool IsPlainItem(GUILayoutItem* item) { return item->klass == QuarnClassOf<GUILayoutItem>; }
// The class tests are exact matches, not "is derived from". A class derived from the stack
// therefore fails both tests and still gets its own get_margin override called, while the exact
// stack class takes the same object that GetMargin would return.
RectOffset* MarginObject(GUILayoutItem* item)
{
    if (IsPlainItem(item))
        return GUILayoutItem_get_marginBase(item);
    if (item->klass == QuarnClassOf<GUILayoutStack>)
        return static_cast<GUILayoutStack*>(item)->m_Margin;
    return GUILayoutItem_get_margin(item);
}
// Plain items are skipped, so the passes use the width limits those items already hold. For
// anything else the virtual call makes nested stacks measure themselves, which is how the
// recursion descends.
void ChildCalcWidth(GUILayoutItem* c)
{
    if (!IsPlainItem(c))
        GUILayoutItem_CalcWidth(c);
}
void ChildCalcHeight(GUILayoutItem* c)
{
    if (!IsPlainItem(c))
        GUILayoutItem_CalcHeight(c);
}
// The virtual branch is what makes a nested stack place its own children in turn; a plain item
// ends the recursion.
template <bool Horizontal> void ChildSet(GUILayoutItem* c, float pos, float size)
{
    if (IsPlainItem(c))
        Horizontal ? GUILayoutItem_SetHorizontalBase(c, pos, size) : GUILayoutItem_SetVerticalBase(c, pos, size);
    else
        Horizontal ? GUILayoutItem_SetHorizontal(c, pos, size) : GUILayoutItem_SetVertical(c, pos, size);
}
template <bool Horizontal> Margin MarginOf(GUILayoutItem* item) { return Sides<Horizontal>(MarginObject(item)); }
template <bool Horizontal> Margin PaddingOf(GUIStyle* style) { return Sides<Horizontal>(GUIStyle_get_padding(style)); }
/// Children are read by index below the count only.
GUILayoutItem* Child(GUILayoutStack* self, int32_t index)
{
    return self->items->items->Data<GUILayoutItem*>()[index];
}
// The test is by identity: a different style object with the same contents as the none style
// counts as styled. A styled stack keeps its children's outer margins inside itself as padding,
// while an unstyled one can pass them outwards through m_Margin.
bool IsStyled(GUILayoutStack* self) { return self->m_Style != GUIStyle_get_none(); }

// The steps shared by both directions once the children's range is known: padding or own
// margin, the limits, the stretch weight and a fixed size.
struct Axis
{
    // The first three members are references, so FinishAxis writes straight into the stack's
    // fields. The rest are copies taken after the children have been visited.
    float& min;
    float& max;
    int32_t& stretch;
    float childMin, childMax;
    int32_t stretchable;
    bool styleStretch;
    float fixed;
};
// Turns the children's range into the stack's limits. For children of 80 to 200 with padding 5 and
// 5 and no limits set, the result is min 90 and max 210. With a maximum of 150 already set, min is
// 90, max stays 150 and the stack does not stretch. The result is written back into max, so a
// second run on the same stack would take it for a limit set beforehand.
void FinishAxis(Axis a, float leadPadding, float trailPadding)
{
    a.min = Mathf_Max(a.min, a.childMin + leadPadding + trailPadding);
    // A maximum of zero means that no upper limit was set; only then do the children's weights and
    // the style's stretch flag count.
    if (a.max == 0)
    {
        a.stretch += a.stretchable + (a.styleStretch ? 1 : 0);
        a.max = a.childMax + leadPadding + trailPadding;
    }
    else
        a.stretch = 0;
    // The minimum wins over the maximum: if the content needs 180 and the limit is 150, both end
    // at 180.
    a.max = Mathf_Max(a.max, a.min);
    // A nonzero fixed size from the style overrides the content and the limits alike, and rules
    // out stretching.
    if (a.fixed != 0)
    {
        a.min = a.max = a.fixed;
        a.stretch = 0;
    }
}

// Copies the four numbers instead of keeping the style's own margin object. Measurement of an
// unstyled stack writes into m_Margin, and with a shared object that would change the margin of
// everything using the style.
void ApplyStyleSettings(GUILayoutStack* self, GUIStyle* style)
{
    GUILayoutItem_ApplyStyleSettingsBase(self, style);
    RectOffset* margin = GUIStyle_get_margin(style);
    RectOffset_set_left(self->m_Margin, RectOffset_get_left(margin));
    RectOffset_set_right(self->m_Margin, RectOffset_get_right(margin));
    RectOffset_set_top(self->m_Margin, RectOffset_get_top(margin));
    RectOffset_set_bottom(self->m_Margin, RectOffset_get_bottom(margin));
}

// The base handles the constraints first; this pass then picks out what only a stack needs, namely
// which axes were constrained and the spacing. A null array changes nothing, and if several
// spacing constraints are given the last one wins.
void ApplyConstraints(GUILayoutStack* self, QuarnArray* constraints)
{
    if (!constraints)
        return;
    GUILayoutItem_ApplyConstraintsBase(self, constraints);
    for (int32_t i = 0; i < constraints->length; ++i)
    {
        GUILayoutConstraint* c = constraints->Data<GUILayoutConstraint*>()[i];
        switch (c->type)
        {
        case kConstraintFixedWidth:
        case kConstraintMinWidth:
        case kConstraintMaxWidth:
            self->m_WidthConstrained = true;
            break;
        case kConstraintFixedHeight:
        case kConstraintMinHeight:
        case kConstraintMaxHeight:
            self->m_HeightConstrained = true;
            break;
        case kConstraintSpacing:
            self->spacing = float(GUILayoutConstraint_IntValue(c));
            break;
        default:
            break;
        }
    }
}

RectOffset* GetMargin(GUILayoutStack* self) { return self->m_Margin; }

/// Places the children one after the other along an axis (the stacking direction).
template <bool Horizontal> void PlaceAlong(GUILayoutStack* self, float pos, float size)
{
    // Each child gets a size between its own minimum and maximum, all at the same fraction t, and
    // room beyond the children's maximum is shared by stretch weight. The range and the weights
    // come from the last measurement of this axis.
    const int32_t n = GUILayoutStack_Count(self);
    GUIStyle* space = GUILayoutUtility_get_spaceStyle();
    if (IsStyled(self))
    {
        const Margin padding = PaddingOf<Horizontal>(self->m_Style);
        float lead = float(Horizontal ? padding.left : padding.top);
        float trail = float(Horizontal ? padding.right : padding.bottom);
        if (n > 0)
        {
            // The outer margin of an end child overlaps the padding instead of adding to it: with
            // padding 4 and a first margin of 10, the children start 10 in, not 14.
            const Margin first = MarginOf<Horizontal>(Child(self, 0));
            const Margin last = MarginOf<Horizontal>(Child(self, n - 1));
            lead = Mathf_Max(lead, float(Horizontal ? first.left : first.top));
            trail = Mathf_Max(trail, float(Horizontal ? last.right : last.bottom));
        }
        size -= lead + trail;
        pos += lead;
    }
    size -= self->spacing * float(n - 1);
    const float childMin = Horizontal ? self->m_ChildMinWidth : self->m_ChildMinHeight;
    const float childMax = Horizontal ? self->m_ChildMaxWidth : self->m_ChildMaxHeight;
    const int32_t stretchable = Horizontal ? self->m_StretchableCountX : self->m_StretchableCountY;
    // For a range of 100 to 200 and a size of 150, t is 0.5 and every child lands halfway between
    // its own limits. The equality test avoids a division by zero. Below the minimum t stays 0, so
    // children keep their minimum sizes and may run past the end.
    const float t = childMin == childMax ? 0.0f : Mathf_Clamp01((size - childMin) / (childMax - childMin));
    // The surplus is given per unit of weight: with a size of 260, a maximum of 200 and a total
    // weight of 3, one unit is 20, so a child of weight 2 grows by 40.
    const float extra = size > childMax && stretchable > 0 ? (size - childMax) / float(stretchable) : 0.0f;
    int32_t lastMargin = 0;
    bool first = true;
    for (int32_t i = 0; i < n; ++i)
    {
        GUILayoutItem* c = Child(self, i);
        const float s = Horizontal ? Mathf_Lerp(c->minWidth, c->maxWidth, t) + extra * float(c->stretchWidth)
                                   : Mathf_Lerp(c->minHeight, c->maxHeight, t) + extra * float(c->stretchHeight);
        // Space items are recognised by their shared style object. They take no margin and leave
        // lastMargin alone, so the margins of the ordinary children on either side still meet
        // across the space.
        if (c->m_Style != space)
        {
            const Margin m = MarginOf<Horizontal>(c);
            const int32_t lead = Horizontal ? m.left : m.top;
            // Neighbouring margins collapse into the larger one: 6 followed by 4 leaves a gap of
            // 6, not 10. The first ordinary child adds none, since its outer margin belongs to the
            // padding or to the stack's own margin.
            pos += float(Mathf_Max(float(lastMargin), first ? 0.0f : float(lead)));
            lastMargin = Horizontal ? m.right : m.bottom;
            first = false;
        }
        // Only the values handed to the child are rounded; pos itself keeps its fraction so that
        // errors do not add up. Three children of 33.4 start at 0, 33 and 67, where summing
        // rounded sizes would put the third at 66.
        ChildSet<Horizontal>(c, Mathf_Round(pos), Mathf_Round(s));
        pos += s + self->spacing;
    }
}

/// Gives every child the stack's extent across the stacking direction, less margins.
template <bool Horizontal> void PlaceAcross(GUILayoutStack* self, float pos, float size)
{
    const int32_t n = GUILayoutStack_Count(self);
    const bool styled = IsStyled(self);
    Margin padding{};
    if (styled)
        padding = PaddingOf<Horizontal>(self->m_Style);
    else
    {
        // Measurement may have moved the smallest child margins into the stack's own margin, so
        // the extent is widened by that margin before each child's margin is taken off again. At
        // position 10, size 100 and own margins 5 and 5, the extent becomes 5 and 110. A child
        // with margins 8 and 5 then gets position 13 and size 97.
        const Margin own = MarginOf<Horizontal>(self);
        pos -= float(Horizontal ? own.left : own.top);
        size += float(Horizontal ? own.horizontal() : own.vertical());
    }
    for (int32_t i = 0; i < n; ++i)
    {
        GUILayoutItem* c = Child(self, i);
        const Margin m = MarginOf<Horizontal>(c);
        float childPos, childSize;
        // Inside a styled stack each side is inset by the larger of margin and padding. With
        // padding 4, margins of 10 and a size of 100, the child starts 10 in and is 80 long.
        if (styled)
        {
            const float lead = Mathf_Max(float(Horizontal ? m.left : m.top), float(Horizontal ? padding.left : padding.top));
            childPos = pos + lead;
            childSize = size - Mathf_Max(float(Horizontal ? m.right : m.bottom),
                                         float(Horizontal ? padding.right : padding.bottom)) -
                        lead;
        }
        else
        {
            childPos = pos + float(Horizontal ? m.left : m.top);
            childSize = size - float(Horizontal ? m.horizontal() : m.vertical());
        }
        // A child with any stretch weight takes the whole extent, whatever its limits. Others are
        // clamped to their limits, so a child whose minimum exceeds the extent sticks out of the
        // stack.
        const bool stretches = (Horizontal ? c->stretchWidth : c->stretchHeight) != 0;
        if (!stretches)
            childSize = Horizontal ? Mathf_Clamp(childSize, c->minWidth, c->maxWidth)
                                   : Mathf_Clamp(childSize, c->minHeight, c->maxHeight);
        ChildSet<Horizontal>(c, childPos, childSize);
    }
}

QuarnString* ToString(GUILayoutStack* self)
{
    std::string text = ToUtf8(GUILayoutItem_ToStringBase(self));
    text += " Margins: " + std::to_string(self->m_ChildMinHeight) + " {\n";
    GUILayoutItemStatics* statics = GUILayoutItem_Statics();
    // The indent is static state shared by all items, so nested stacks add their own four on top.
    // It is lowered again before the closing brace is written, which puts the brace at this
    // stack's level.
    statics->indent += 4;
    for (int32_t i = 0; i < GUILayoutStack_Count(self); ++i)
        text += ToUtf8(GUILayoutItem_ToString(GUILayoutStack_At(self, i))) + "\n";
    statics->indent -= 4;
    // The count is held at zero or above because a negative one would turn into a huge size_t.
    text += std::string(size_t(Mathf_Max(0.0f, float(statics->indent))), ' ') + "}";
    return quarn_string_new(text.c_str());
}
} // namespace

void GUILayoutStack_ctor(GUILayoutStack* self)
{
    self->items = quarn_list_new(quarn_list_class(QuarnClassOf<GUILayoutItem>), 0);
    self->isVertical = true;
    // Minus one marks a stack that belongs to no window; the layout pass tests for exactly this
    // value.
    self->windowID = -1;
    // These starting values survive in an empty stack, because measurement returns before
    // overwriting them when there are no children.
    self->m_StretchableCountX = self->m_StretchableCountY = 100;
    self->m_ChildMinWidth = self->m_ChildMaxWidth = 100;
    self->m_ChildMinHeight = self->m_ChildMaxHeight = 100;
    // ApplyStyleSettings writes through m_Margin, so the object has to exist before any style is
    // applied to the stack.
    self->m_Margin = RectOffset_new();
    GUILayoutItem_ctor(self, 0, 0, 0, 0, GUIStyle_get_none());
}
GUILayoutStack* GUILayoutStack_new()
{
    auto* self = static_cast<GUILayoutStack*>(quarn_object_new(QuarnClassOf<GUILayoutStack>));
    GUILayoutStack_ctor(self);
    return self;
}
void GUILayoutStack_Add(GUILayoutStack* self, GUILayoutItem* item) { QuarnListAdd(self->items, item); }
int32_t GUILayoutStack_Count(GUILayoutStack* self) { return self->items->size; }
GUILayoutItem* GUILayoutStack_At(GUILayoutStack* self, int32_t index)
{
    return QuarnListGet<GUILayoutItem*>(self->items, index);
}
void GUILayoutStack_ResetCursor(GUILayoutStack* self) { self->m_Cursor = 0; }

// In a vertical stack the widest child decides the width; in a horizontal one the widths, gaps and
// spacing add up.
void GUILayoutStack_CalcWidthBase(GUILayoutStack* self)
{
    const int32_t n = GUILayoutStack_Count(self);
    const Margin padding = PaddingOf<true>(self->m_Style);
    if (n == 0)
    {
        // An empty stack is exactly as wide as its padding; limits set earlier are overwritten and
        // the stretch weight is left as it was.
        self->maxWidth = self->minWidth = float(padding.horizontal());
        return;
    }
    GUIStyle* space = GUILayoutUtility_get_spaceStyle();
    int32_t leftMargin = 0, rightMargin = 0;
    self->m_ChildMinWidth = self->m_ChildMaxWidth = 0;
    self->m_StretchableCountX = 0;
    bool first = true;
    if (self->isVertical)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* c = Child(self, i);
            // The child must be measured before its margin is read, since a nested unstyled stack
            // may rewrite its m_Margin while measuring.
            ChildCalcWidth(c);
            if (c->m_Style != space)
            {
                const Margin m = MarginOf<true>(c);
                // The first ordinary child seeds both values; starting the minimum from zero would
                // keep it at zero for every positive margin.
                leftMargin = first ? m.left : std::min(m.left, leftMargin);
                rightMargin = first ? m.right : std::min(m.right, rightMargin);
                first = false;
                self->m_ChildMinWidth = Mathf_Max(c->minWidth + float(m.horizontal()), self->m_ChildMinWidth);
                self->m_ChildMaxWidth = Mathf_Max(c->maxWidth + float(m.horizontal()), self->m_ChildMaxWidth);
            }
            // Space items count here too, although their width and margins are ignored in a
            // vertical stack.
            self->m_StretchableCountX += c->stretchWidth;
        }
        // The margin common to all children is taken out because it returns as padding or as the
        // stack's own margin. Widths 50 with margins 5 and 5, and 70 with margins 2 and 2, give 60
        // and 74; less 4 that leaves 70.
        self->m_ChildMinWidth -= float(leftMargin + rightMargin);
        self->m_ChildMaxWidth -= float(leftMargin + rightMargin);
    }
    else
    {
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* c = Child(self, i);
            ChildCalcWidth(c);
            if (c->m_Style != space)
            {
                const Margin m = MarginOf<true>(c);
                const float margin = first ? 0.0f : Mathf_Max(float(m.left), float(lastMargin));
                first = false;
                self->m_ChildMinWidth += c->minWidth + self->spacing + margin;
                self->m_ChildMaxWidth += c->maxWidth + self->spacing + margin;
                lastMargin = m.right;
            }
            else
            {
                self->m_ChildMinWidth += c->minWidth;
                self->m_ChildMaxWidth += c->maxWidth;
            }
            self->m_StretchableCountX += c->stretchWidth;
        }
        // Every ordinary child added one spacing, one more than there are gaps. Widths 50 and 60,
        // facing margins 6 and 10 and spacing 2 add up to 52 + 72 = 124, and 122 after this step.
        self->m_ChildMinWidth -= self->spacing;
        self->m_ChildMaxWidth -= self->spacing;
        leftMargin = MarginOf<true>(Child(self, 0)).left;
        rightMargin = lastMargin;
    }
    float leftPadding = 0, rightPadding = 0;
    // Either the outer margins are absorbed as padding, or they are written to m_Margin, where the
    // parent reads them as this stack's margin. Doing both would count them twice.
    if (IsStyled(self) || self->m_HeightConstrained)
    {
        leftPadding = Mathf_Max(float(padding.left), float(leftMargin));
        rightPadding = Mathf_Max(float(padding.right), float(rightMargin));
    }
    else
    {
        RectOffset_set_left(self->m_Margin, leftMargin);
        RectOffset_set_right(self->m_Margin, rightMargin);
    }
    FinishAxis({self->minWidth, self->maxWidth, self->stretchWidth, self->m_ChildMinWidth, self->m_ChildMaxWidth,
                self->m_StretchableCountX, GUIStyle_get_stretchWidth(self->m_Style),
                GUIStyle_get_fixedWidth(self->m_Style)},
               leftPadding, rightPadding);
}

// Mirrors the width pass with the directions swapped: here a vertical stack adds up and a
// horizontal one takes the tallest child.
void GUILayoutStack_CalcHeightBase(GUILayoutStack* self)
{
    const int32_t n = GUILayoutStack_Count(self);
    const Margin padding = PaddingOf<false>(self->m_Style);
    if (n == 0)
    {
        self->maxHeight = self->minHeight = float(padding.vertical());
        return;
    }
    GUIStyle* space = GUILayoutUtility_get_spaceStyle();
    int32_t topMargin = 0, bottomMargin = 0;
    self->m_ChildMinHeight = self->m_ChildMaxHeight = 0;
    self->m_StretchableCountY = 0;
    bool first = true;
    if (self->isVertical)
    {
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* c = Child(self, i);
            ChildCalcHeight(c);
            if (c->m_Style != space)
            {
                const Margin m = MarginOf<false>(c);
                const float margin = first ? 0.0f : Mathf_Max(float(m.top), float(lastMargin));
                first = false;
                self->m_ChildMinHeight += c->minHeight + self->spacing + margin;
                self->m_ChildMaxHeight += c->maxHeight + self->spacing + margin;
                lastMargin = m.bottom;
            }
            else
            {
                self->m_ChildMinHeight += c->minHeight;
                self->m_ChildMaxHeight += c->maxHeight;
            }
            self->m_StretchableCountY += c->stretchHeight;
        }
        self->m_ChildMinHeight -= self->spacing;
        self->m_ChildMaxHeight -= self->spacing;
        topMargin = MarginOf<false>(Child(self, 0)).top;
        bottomMargin = lastMargin;
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
        {
            GUILayoutItem* c = Child(self, i);
            ChildCalcHeight(c);
            if (c->m_Style != space)
            {
                const Margin m = MarginOf<false>(c);
                topMargin = first ? m.top : std::min(m.top, topMargin);
                bottomMargin = first ? m.bottom : std::min(m.bottom, bottomMargin);
                first = false;
                // Heights enter without their margins, so unlike the vertical branch of the width
                // pass nothing has to be subtracted after the loop.
                self->m_ChildMinHeight = Mathf_Max(c->minHeight, self->m_ChildMinHeight);
                self->m_ChildMaxHeight = Mathf_Max(c->maxHeight, self->m_ChildMaxHeight);
            }
            self->m_StretchableCountY += c->stretchHeight;
        }
    }
    float topPadding = 0, bottomPadding = 0;
    if (IsStyled(self) || self->m_WidthConstrained)
    {
        topPadding = Mathf_Max(float(padding.top), float(topMargin));
        bottomPadding = Mathf_Max(float(padding.bottom), float(bottomMargin));
    }
    else
    {
        RectOffset_set_top(self->m_Margin, topMargin);
        RectOffset_set_bottom(self->m_Margin, bottomMargin);
    }
    FinishAxis({self->minHeight, self->maxHeight, self->stretchHeight, self->m_ChildMinHeight,
                self->m_ChildMaxHeight, self->m_StretchableCountY, GUIStyle_get_stretchHeight(self->m_Style),
                GUIStyle_get_fixedHeight(self->m_Style)},
               topPadding, bottomPadding);
}

void GUILayoutStack_SetHorizontalBase(GUILayoutStack* self, float x, float width)
{
    // The base gets x before the reset below. With resetCoords set, only the children start from
    // zero, which makes their positions relative to the stack.
    GUILayoutItem_SetHorizontalBase(self, x, width);
    if (self->resetCoords)
        x = 0;
    if (self->isVertical)
        PlaceAcross<true>(self, x, width);
    else
        PlaceAlong<true>(self, x, width);
}

void GUILayoutStack_SetVerticalBase(GUILayoutStack* self, float y, float height)
{
    GUILayoutItem_SetVerticalBase(self, y, height);
    if (GUILayoutStack_Count(self) == 0)
        return;
    if (self->resetCoords)
        y = 0;
    if (self->isVertical)
        PlaceAlong<false>(self, y, height);
    else
        PlaceAcross<false>(self, y, height);
}

// Binds the functions above to the class by name. The virtual entries are what calls such as
// GUILayoutItem_CalcWidth reach when the item is a stack; ToString, GetMargin, ApplyStyleSettings
// and ApplyConstraints are file-local and reached only through this table.
void DeclareGUILayoutStack(QuarnImage* image)
{
    QuarnDeclareClass<GUILayoutStack>(image, "OrvexEngine", "GUILayoutStack")
        .Parent(QuarnClassOf<GUILayoutItem>)
        .Field("items", QUARN_OFFSETOF(GUILayoutStack, items),
               QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<GUILayoutItem>)))
        .Field("isVertical", &GUILayoutStack::isVertical)
        .Field("resetCoords", &GUILayoutStack::resetCoords)
        .Field("spacing", &GUILayoutStack::spacing)
        .Field("isWindow", &GUILayoutStack::isWindow)
        .Field("windowID", &GUILayoutStack::windowID)
        .Field("m_Cursor", &GUILayoutStack::m_Cursor, kQuarnFieldPrivate)
        .Field("m_StretchableCountX", &GUILayoutStack::m_StretchableCountX, kQuarnFieldPrivate)
        .Field("m_StretchableCountY", &GUILayoutStack::m_StretchableCountY, kQuarnFieldPrivate)
        .Field("m_HeightConstrained", &GUILayoutStack::m_HeightConstrained, kQuarnFieldPrivate)
        .Field("m_WidthConstrained", &GUILayoutStack::m_WidthConstrained, kQuarnFieldPrivate)
        .Field("m_ChildMinWidth", &GUILayoutStack::m_ChildMinWidth, kQuarnFieldPrivate)
        .Field("m_ChildMaxWidth", &GUILayoutStack::m_ChildMaxWidth, kQuarnFieldPrivate)
        .Field("m_ChildMinHeight", &GUILayoutStack::m_ChildMinHeight, kQuarnFieldPrivate)
        .Field("m_ChildMaxHeight", &GUILayoutStack::m_ChildMaxHeight, kQuarnFieldPrivate)
        .Field("m_Margin", &GUILayoutStack::m_Margin, kQuarnFieldPrivate)
        .Method(".ctor", &GUILayoutStack_ctor)
        .Method("Add", &GUILayoutStack_Add)
        .Method("ResetCursor", &GUILayoutStack_ResetCursor)
        .Virtual("ToString", &ToString)
        .Virtual("get_margin", &GetMargin)
        .Virtual("CalcWidth", &GUILayoutStack_CalcWidthBase)
        .Virtual("CalcHeight", &GUILayoutStack_CalcHeightBase)
        .Virtual("SetHorizontal", &GUILayoutStack_SetHorizontalBase)
        .Virtual("SetVertical", &GUILayoutStack_SetVerticalBase)
        .Virtual("ApplyStyleSettings", &ApplyStyleSettings)
        .Virtual("ApplyConstraints", &ApplyConstraints);
}
} // namespace OrvexEngine
