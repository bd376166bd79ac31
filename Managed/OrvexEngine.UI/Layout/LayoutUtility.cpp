/*
 * Weighs the size sources on a rect transform into one number per size. The single-size getters
 * end in LayoutUtility_GetLayoutProperty, which gathers the enabled sources and offers each to a
 * SizeChoice holding the best so far. The axis queries feed three choices from a single walk, so
 * minimum, preferred and flexible sizes cost one gathering. Nothing is kept between calls, and
 * sources outside the plain layout element class are asked through their interface, which may run
 * user code.
 */
#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"

#include <algorithm>
#include <climits>

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
struct LayoutUtility : QuarnObject
{
};

// Makes two separate walks with a fallback of 0, so a different component may win each size. A
// minimum of 50 beside a preferred 30 gives 50.
float Preferred(RectTransform* rect, LayoutSize min, LayoutSize preferred)
{
    return std::max(LayoutUtility_GetLayoutProperty(rect, min, 0),
                    LayoutUtility_GetLayoutProperty(rect, preferred, 0));
}

// The form registered for managed callers: it casts the number to the enum and does not report the
// winning component.
float GetLayoutPropertyPlain(RectTransform* rect, int32_t size, float fallback)
{
    return LayoutUtility_GetLayoutProperty(rect, LayoutSize(size), fallback);
}
} // namespace

float LayoutUtility_GetMinWidth(RectTransform* rect)
{
    return LayoutUtility_GetLayoutProperty(rect, LayoutSize::MinWidth, 0);
}
float LayoutUtility_GetPreferredWidth(RectTransform* rect)
{
    return Preferred(rect, LayoutSize::MinWidth, LayoutSize::PreferredWidth);
}
float LayoutUtility_GetFlexibleWidth(RectTransform* rect)
{
    return LayoutUtility_GetLayoutProperty(rect, LayoutSize::FlexibleWidth, 0);
}
float LayoutUtility_GetMinHeight(RectTransform* rect)
{
    return LayoutUtility_GetLayoutProperty(rect, LayoutSize::MinHeight, 0);
}
float LayoutUtility_GetPreferredHeight(RectTransform* rect)
{
    return Preferred(rect, LayoutSize::MinHeight, LayoutSize::PreferredHeight);
}
float LayoutUtility_GetFlexibleHeight(RectTransform* rect)
{
    return LayoutUtility_GetLayoutProperty(rect, LayoutSize::FlexibleHeight, 0);
}
float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetMinWidth(rect) : LayoutUtility_GetMinHeight(rect);
}
float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetPreferredWidth(rect) : LayoutUtility_GetPreferredHeight(rect);
}
float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetFlexibleWidth(rect) : LayoutUtility_GetFlexibleHeight(rect);
}

namespace
{
/// One size's choice over the sources: the highest priority with a value, ties the larger.
struct SizeChoice
{
    LayoutSize size;
    float value;
    // No priority is below this start, so the first source is always read. One reporting INT32_MIN
    // itself only ties and must exceed the fallback to win.
    int32_t bestPriority = INT32_MIN;
    QuarnObject* source = nullptr;

    [[gnu::always_inline]] void Offer(QuarnObject* c, LayoutElement* element, int32_t priority)
    {
        // Tested before the size is read, so an outranked source is not asked for it.
        if (priority < bestPriority)
            return;
        const float v = element ? LayoutElement_ReadSize(element, size) : ILayoutSizeSource_GetSize(c, size);
        // A negative size means no value and leaves bestPriority alone: after priority 5 gives -1,
        // a priority 1 source giving 40 still wins.
        if (v < 0)
            return;
        // A higher priority replaces the value even with a smaller one: 30 at priority 2 beats 100
        // at priority 1.
        if (priority > bestPriority)
        {
            value = v;
            bestPriority = priority;
        }
        else if (v > value)
            value = v;
        else
            return;
        // Reached only when the value was taken; on an exact tie the earlier component stays the
        // source.
        source = c;
    }
};

/// Offers every source to each choice.
template <size_t N, class Set>
[[gnu::always_inline]] inline void ChooseAmong(const Set& sources, SizeChoice (&choices)[N])
{
    for (int32_t i = 0; i < sources.Count(); ++i)
    {
        QuarnObject* c = sources[i];
        // A source of the element's own class, the commonest, is read in place: the
        // interface's calls would reach these very bodies. A subclass goes through them.
        auto* element = c->klass == QuarnClassOf<LayoutElement> ? static_cast<LayoutElement*>(c) : nullptr;
        // Read once per source and shared by the choices, each of which still ranks for itself:
        // the minimum may come from one component and the preferred size from another.
        const int32_t priority =
            element ? LayoutElement_get_layoutPriority(element) : ILayoutSizeSource_get_layoutPriority(c);
        for (SizeChoice& choice : choices)
            choice.Offer(c, element, priority);
    }
}

/// Offers every enabled size source on the rect to each choice; false for a null rect.
template <size_t N> [[gnu::always_inline]] inline bool Choose(RectTransform* rect, SizeChoice (&choices)[N])
{
    if (!rect)
        return false;
    LayoutComponentSet sources(rect, QuarnClassOf<ILayoutSizeSource>, true);
    ChooseAmong(sources, choices);
    return true;
}

/// The three sizes on the axis over the sources.
template <class Set> LayoutAxisSizes AxisSizesFrom(const Set& sources, int32_t axis)
{
    const bool width = axis == 0;
    // A child whose one source is a layout element of its own class, the commonest.
    if (sources.Count() == 1 && sources[0]->klass == QuarnClassOf<LayoutElement>)
        return LayoutUtility_SoleElementSizes(*static_cast<const LayoutElement*>(sources[0]), axis);
    SizeChoice choices[3] = {{width ? LayoutSize::MinWidth : LayoutSize::MinHeight, 0},
                             {width ? LayoutSize::PreferredWidth : LayoutSize::PreferredHeight, 0},
                             {width ? LayoutSize::FlexibleWidth : LayoutSize::FlexibleHeight, 0}};
    ChooseAmong(sources, choices);
    const float min = choices[0].value, preferred = choices[1].value, flexible = choices[2].value;
    // The raise comes after the choosing, since minimum and preferred may have different winners.
    return {min, std::max(min, preferred), flexible};
}
} // namespace

float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutSize size, float fallback, QuarnObject** source)
{
    SizeChoice choices[1] = {{size, fallback}};
    const bool found = Choose(rect, choices);
    // Written for a null rect too, as null.
    if (source)
        *source = choices[0].source;
    // A null rect gives 0 whatever the fallback; a rect whose sources give no value yields the
    // fallback the choice started with.
    return found ? choices[0].value : 0;
}

LayoutAxisSizes LayoutUtility_GetAxisSizes(RectTransform* rect, int32_t axis)
{
    if (!rect)
        return {0, 0, 0};
    // The temporary set lives until the full expression ends, so a pooled list behind it outlasts
    // the walk.
    return AxisSizesFrom(LayoutComponentSet(rect, QuarnClassOf<ILayoutSizeSource>, true), axis);
}

LayoutAxisSizes LayoutUtility_GetAxisSizesFrom(const LayoutComponentCopy& sources, int32_t axis)
{
    return AxisSizesFrom(sources, axis);
}

void DeclareLayoutUtility(QuarnImage* image)
{
    // Abstract together with sealed marks a static class. The axis-size functions are not
    // registered here.
    QuarnDeclareClass<LayoutUtility>(image, "OrvexEngine.UI", "LayoutUtility")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("GetMinWidth", &LayoutUtility_GetMinWidth)
        .StaticMethod("GetPreferredWidth", &LayoutUtility_GetPreferredWidth)
        .StaticMethod("GetFlexibleWidth", &LayoutUtility_GetFlexibleWidth)
        .StaticMethod("GetMinHeight", &LayoutUtility_GetMinHeight)
        .StaticMethod("GetPreferredHeight", &LayoutUtility_GetPreferredHeight)
        .StaticMethod("GetFlexibleHeight", &LayoutUtility_GetFlexibleHeight)
        .StaticMethod("GetMinSize", &LayoutUtility_GetMinSize)
        .StaticMethod("GetPreferredSize", &LayoutUtility_GetPreferredSize)
        .StaticMethod("GetFlexibleSize", &LayoutUtility_GetFlexibleSize)
        // The runtime has no generic delegates: the size is named by its LayoutSize number.
        .StaticMethod("GetLayoutProperty", &GetLayoutPropertyPlain);
}
} // namespace OrvexEngine::UI
