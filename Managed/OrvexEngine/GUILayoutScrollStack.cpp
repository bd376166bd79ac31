/*
 * Lays out a stack whose content may be larger than the space it gets. Each axis is first measured
 * without the caller's limits, the content's size is saved in the calc fields, and a smaller size
 * is asked of the parent. The set steps then give the content either the space left beside the
 * bars or its full minimum size. The order is CalcWidth, SetHorizontal, CalcHeight, SetVertical,
 * because the height steps read the horizontal bar flag and the widths left by the earlier ones.
 */
#include "Managed/OrvexEngine/GUILayoutScrollStack.h"

#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/RectOffset.h"

namespace OrvexEngine
{
namespace
{
// A content narrower than this asks for no more room than it.
constexpr float kMinScrollExtent = 32;

void Construct(GUILayoutScrollStack* self)
{
    // Set before the base constructor runs, so both flags already hold if that constructor reaches
    // an override.
    self->allowHorizontalScroll = true;
    self->allowVerticalScroll = true;
    GUILayoutStack_ctor(self);
}

float VerticalBarWidth(GUILayoutScrollStack* self)
{
    // The bar style is required only once its size is needed; a stack that never asks for it may
    // leave it null.
    if (!self->verticalScrollbar)
        quarn_throw_null_reference();
    // A bar 15 wide with a left margin of 1 takes 16 from the content.
    return GUIStyle_get_fixedWidth(self->verticalScrollbar) +
           float(RectOffset_get_left(GUIStyle_get_margin(self->verticalScrollbar)));
}
float HorizontalBarHeight(GUILayoutScrollStack* self)
{
    if (!self->horizontalScrollbar)
        quarn_throw_null_reference();
    return GUIStyle_get_fixedHeight(self->horizontalScrollbar) +
           float(RectOffset_get_top(GUIStyle_get_margin(self->horizontalScrollbar)));
}

void CalcWidth(GUILayoutScrollStack* self)
{
    // The caller's limits are kept aside and zeroed so that the base measures the bare content.
    const float min = self->minWidth, max = self->maxWidth;
    if (self->allowHorizontalScroll)
        self->minWidth = self->maxWidth = 0;
    GUILayoutStack_CalcWidthBase(self);
    // Saved before the limits are changed below, since SetHorizontal compares the space with the
    // content's real minimum.
    self->calcMinWidth = self->minWidth;
    self->calcMaxWidth = self->maxWidth;
    if (!self->allowHorizontalScroll)
        return;
    // An explicit minimum wins. Otherwise content 300 wide asks for only 32, since it can scroll,
    // while content 20 wide still asks for 20.
    if (min != 0)
        self->minWidth = min;
    else if (self->minWidth > kMinScrollExtent)
        self->minWidth = kMinScrollExtent;
    if (max != 0)
    {
        self->maxWidth = max;
        self->stretchWidth = 0;
    }
}

void SetHorizontal(GUILayoutScrollStack* self, float x, float width)
{
    float available = width;
    if (self->needsVerticalScrollbar)
        available -= VerticalBarWidth(self);
    // With width 200, no vertical bar and content needing 300, the children are spread over 300
    // while the rectangle stays 200 wide.
    if (self->allowHorizontalScroll && available < self->calcMinWidth)
    {
        self->needsHorizontalScrollbar = true;
        self->minWidth = self->calcMinWidth;
        self->maxWidth = self->calcMaxWidth;
        GUILayoutStack_SetHorizontalBase(self, x, self->calcMinWidth);
        // Written after the base call so that the rectangle ends up with the outer width, not the
        // content's.
        self->rect.m_Width = width;
        self->clientWidth = self->calcMinWidth;
        return;
    }
    self->needsHorizontalScrollbar = false;
    if (self->allowHorizontalScroll)
    {
        self->minWidth = self->calcMinWidth;
        self->maxWidth = self->calcMaxWidth;
    }
    GUILayoutStack_SetHorizontalBase(self, x, available);
    self->rect.m_Width = width;
    self->clientWidth = available;
}

void CalcHeight(GUILayoutScrollStack* self)
{
    const float min = self->minHeight, max = self->maxHeight;
    if (self->allowVerticalScroll)
        self->minHeight = self->maxHeight = 0;
    GUILayoutStack_CalcHeightBase(self);
    self->calcMinHeight = self->minHeight;
    self->calcMaxHeight = self->maxHeight;
    // The bar is added after the content height was saved, so calcMinHeight stays free of it.
    // Content 10 high with a bar of 16 asks for 26.
    if (self->needsHorizontalScrollbar)
    {
        const float bar = HorizontalBarHeight(self);
        self->minHeight += bar;
        self->maxHeight += bar;
    }
    if (!self->allowVerticalScroll)
        return;
    if (min != 0)
        self->minHeight = min;
    else if (self->minHeight > kMinScrollExtent)
        self->minHeight = kMinScrollExtent;
    if (max != 0)
    {
        self->maxHeight = max;
        self->stretchHeight = 0;
    }
}

void SetVertical(GUILayoutScrollStack* self, float y, float height)
{
    float available = height;
    if (self->needsHorizontalScrollbar)
        available -= HorizontalBarHeight(self);
    if (self->allowVerticalScroll && available < self->calcMinHeight)
    {
        if (!self->needsHorizontalScrollbar && !self->needsVerticalScrollbar)
        {
            // The vertical bar takes room from the content: lay the width out again without it.
            self->clientWidth = self->rect.m_Width - VerticalBarWidth(self);
            // Keeping at least the content's minimum stops SetHorizontal from turning on the
            // horizontal bar. An outer width of 200 and a bar of 16 leave 184, but content needing
            // 190 gets 190.
            if (self->clientWidth < self->calcMinWidth)
                self->clientWidth = self->calcMinWidth;
            const float outerWidth = self->rect.m_Width;
            SetHorizontal(self, self->rect.m_XMin, self->clientWidth);
            // A narrower width can change the content's height, so it is measured again before
            // calcMinHeight is used below.
            CalcHeight(self);
            self->rect.m_Width = outerWidth;
        }
        // The content's limits stand in only while the children are placed; the stack's own limits
        // are put back afterwards.
        const float min = self->minHeight, max = self->maxHeight;
        self->minHeight = self->calcMinHeight;
        self->maxHeight = self->calcMaxHeight;
        GUILayoutStack_SetVerticalBase(self, y, self->calcMinHeight);
        self->minHeight = min;
        self->maxHeight = max;
        self->rect.m_Height = height;
        self->clientHeight = self->calcMinHeight;
        return;
    }
    if (self->allowVerticalScroll)
    {
        self->minHeight = self->calcMinHeight;
        self->maxHeight = self->calcMaxHeight;
    }
    // The content fits, or scrolling is off, so the children share the space that the horizontal
    // bar leaves.
    GUILayoutStack_SetVerticalBase(self, y, available);
    self->rect.m_Height = height;
    self->clientHeight = available;
}
} // namespace

GUILayoutScrollStack* GUILayoutScrollStack_new()
{
    auto* self = static_cast<GUILayoutScrollStack*>(quarn_object_new(QuarnClassOf<GUILayoutScrollStack>));
    Construct(self);
    return self;
}

void DeclareGUILayoutScrollStack(QuarnImage* image)
{
    // The four sizing methods are registered as virtuals, so calls through the item slots reach
    // them instead of the stack's own.
    QuarnDeclareClass<GUILayoutScrollStack>(image, "OrvexEngine", "GUILayoutScrollStack")
        .Parent(QuarnClassOf<GUILayoutStack>)
        .Field("calcMinWidth", &GUILayoutScrollStack::calcMinWidth)
        .Field("calcMaxWidth", &GUILayoutScrollStack::calcMaxWidth)
        .Field("calcMinHeight", &GUILayoutScrollStack::calcMinHeight)
        .Field("calcMaxHeight", &GUILayoutScrollStack::calcMaxHeight)
        .Field("clientWidth", &GUILayoutScrollStack::clientWidth)
        .Field("clientHeight", &GUILayoutScrollStack::clientHeight)
        .Field("allowHorizontalScroll", &GUILayoutScrollStack::allowHorizontalScroll)
        .Field("allowVerticalScroll", &GUILayoutScrollStack::allowVerticalScroll)
        .Field("needsHorizontalScrollbar", &GUILayoutScrollStack::needsHorizontalScrollbar)
        .Field("needsVerticalScrollbar", &GUILayoutScrollStack::needsVerticalScrollbar)
        .Field("horizontalScrollbar", &GUILayoutScrollStack::horizontalScrollbar)
        .Field("verticalScrollbar", &GUILayoutScrollStack::verticalScrollbar)
        .Method(".ctor", &Construct)
        .Virtual("CalcWidth", &CalcWidth)
        .Virtual("SetHorizontal", &SetHorizontal)
        .Virtual("CalcHeight", &CalcHeight)
        .Virtual("SetVertical", &SetVertical);
}
} // namespace OrvexEngine
