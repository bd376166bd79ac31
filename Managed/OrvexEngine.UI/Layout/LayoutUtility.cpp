#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"

#include <algorithm>
#include <climits>

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
struct LayoutUtility : QuarnObject
{
};

float Preferred(RectTransform* rect, LayoutSize min, LayoutSize preferred)
{
    return std::max(LayoutUtility_GetLayoutProperty(rect, min, 0),
                    LayoutUtility_GetLayoutProperty(rect, preferred, 0));
}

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

float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutSize size, float fallback, QuarnObject** source)
{
    if (source)
        *source = nullptr;
    if (!rect)
        return 0;
    PooledList sources(ListRecycler<Component>::Pool());
    LayoutComponentsOf(rect, QuarnClassOf<ILayoutSizeSource>, sources.list);
    float value = fallback;
    int32_t bestPriority = INT32_MIN;
    for (int32_t i = 0; i < sources.list->size; ++i)
    {
        QuarnObject* c = QuarnListGet<QuarnObject*>(sources.list, i);
        if (quarn_object_is_instance(c, QuarnClassOf<Behaviour>) &&
            !Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(c)))
            continue;
        const int32_t priority = ILayoutSizeSource_get_layoutPriority(c);
        if (priority < bestPriority)
            continue;
        const float v = ILayoutSizeSource_GetSize(c, size);
        if (v < 0)
            continue;
        if (priority > bestPriority)
        {
            value = v;
            bestPriority = priority;
        }
        else if (v > value)
            value = v;
        else
            continue;
        if (source)
            *source = c;
    }
    return value;
}

void DeclareLayoutUtility(QuarnImage* image)
{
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
