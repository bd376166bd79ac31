/*
 * Walks the transform hierarchy on behalf of stencil masks and rect masks. A change to a mask
 * travels down, to the components below it that implement the matching interface, while the
 * searches climb from a transform through its parents. Nothing is kept between calls: each walk
 * borrows a pooled list, refills it at every transform and returns it on exit. The two rect mask
 * searches end at the first transform that carries a canvas, and the stencil count ends at the
 * transform its caller names.
 */
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"

#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace OrvexEngine::UI
{
namespace
{
/// A pooled list, released when it goes out of scope.
template <class E> class ScopedList
{
public:
    // Tying the release to the destructor lets the searches return from inside their loops without
    // leaking a pooled list.
    ScopedList() : list(ListRecycler<E>::Get()) {}
    ~ScopedList() { ListRecycler<E>::Release(list); }
    ScopedList(const ScopedList&) = delete;
    ScopedList& operator=(const ScopedList&) = delete;
    template <class T> T* At(int32_t i) const { return QuarnListGet<T*>(list, i); }
    QuarnList* list;
};

// The presence of a canvas component is enough; whether it is enabled is not asked.
bool CarriesCanvas(Transform* t)
{
    return !IsNullObject(Component_GetComponent<Canvas>(t));
}

/// Calls refresh on every component of the interface below mask, off mask's own object.
void NotifyBelow(Component* mask, QuarnClass* interfaceClass, void (*refresh)(QuarnObject*))
{
    if (IsNullObject(mask))
        return;
    ScopedList<Component> components;
    Component_GetComponentsInChildren<Component>(mask, false, components.list);
    // Kept for comparison, because the search below a component also yields the components on its
    // own object.
    GameObject* own = Component_get_gameObject(mask);
    for (int32_t i = 0; i < components.list->size; ++i)
    {
        Component* c = components.At<Component>(i);
        // The null test comes first, since the tests after it use the component. Siblings on the
        // mask's own object are skipped because a mask affects only what lies below it.
        if (IsNullObject(c) || Component_get_gameObject(c) == own ||
            !quarn_object_is_instance(c, interfaceClass))
            continue;
        refresh(c);
    }
}

// Answers for one transform's masks together, so two active masks on the same object still add a
// single level to the depth.
bool CountsAsStencilMask(QuarnList* masks)
{
    for (int32_t i = 0; i < masks->size; ++i)
    {
        auto* mask = QuarnListGet<Mask*>(masks, i);
        if (!UIComponent_IsActive(mask))
            continue;
        // A mask that draws nothing writes no stencil bit, so its children must not test one.
        Graphic* graphic = Mask_get_graphic(mask);
        if (!IsNullObject(graphic) && UIComponent_IsActive(graphic))
            return true;
    }
    return false;
}
} // namespace

void MaskSearch_OnStencilMaskChanged(Component* mask)
{
    NotifyBelow(mask, QuarnClassOf<IMaskTarget>, &IMaskTarget_RefreshStencil);
}

void MaskSearch_OnRectMaskChanged(Component* mask)
{
    NotifyBelow(mask, QuarnClassOf<IClipTarget>, &IClipTarget_RefreshClipParent);
}

Transform* MaskSearch_FindSortingRootCanvas(Transform* start)
{
    if (IsNullObject(start))
        return nullptr;
    // Overwritten at each canvas on the way up, so it ends as the outermost one. With canvases A
    // above B above C, starting at C gives B if only B overrides sorting, and A if none does.
    Transform* topmost = nullptr;
    ScopedList<Canvas> canvases;
    for (Transform* t = start; !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<Canvas>(t, canvases.list);
        if (canvases.list->size == 0)
            continue;
        // Only the first canvas on a transform is asked. The start transform takes part too, so it
        // can be its own answer.
        if (Canvas_get_overrideSorting(canvases.At<Canvas>(0)))
            return t;
        topmost = t;
    }
    return topmost;
}

int32_t MaskSearch_StencilDepthOf(Transform* transform, Transform* stopAfter)
{
    // A transform that is itself the stopping point has nothing to count, and climbing from its
    // parent would never meet stopAfter.
    if (transform == stopAfter || IsNullObject(transform))
        return 0;
    int32_t depth = 0;
    ScopedList<Mask> masks;
    for (Transform* t = Transform_get_parent(transform); !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<Mask>(t, masks.list);
        if (CountsAsStencilMask(masks.list))
            ++depth;
        // Tested after counting, so that masks on stopAfter itself are included. With counting
        // masks on the parent and on stopAfter above it, the depth is 2. If stopAfter is null or
        // not an ancestor, the climb goes on to the root.
        if (t == stopAfter)
            break;
    }
    return depth;
}

RectMask2D* MaskSearch_FindClipMaskFor(QuarnObject* clipTarget)
{
    RectTransform* rect = IClipTarget_get_rectTransform(clipTarget);
    if (IsNullObject(rect))
        return nullptr;
    ScopedList<RectMask2D> masks;
    // Starts at the parent: a rect mask on the target's own object does not clip that target.
    for (Transform* t = Transform_get_parent(rect); !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<RectMask2D>(t, masks.list);
        for (int32_t i = 0; i < masks.list->size; ++i)
        {
            RectMask2D* mask = masks.At<RectMask2D>(i);
            if (!IsNullObject(mask) && UIComponent_IsActive(mask))
                return mask;
        }
        // Checked after the masks of the same transform, so a rect mask placed on the canvas
        // object still clips what is inside that canvas.
        if (CarriesCanvas(t))
            break;
    }
    return nullptr;
}

void MaskSearch_CollectClipMasks(RectMask2D* clipper, QuarnList* masks)
{
    // The caller reuses its list between searches, so old entries must go before new ones are
    // added.
    quarn_list_clear(masks);
    ScopedList<RectMask2D> found;
    // Starts at the clipper's own transform, unlike FindClipMaskFor, because a mask's own
    // rectangle is part of its clipping. An inactive clipper is left out by the same test as the
    // others.
    for (Transform* t = Component_get_transform(clipper); !IsNullObject(t); t = Transform_get_parent(t))
    {
        Component_GetComponents<RectMask2D>(t, found.list);
        for (int32_t i = 0; i < found.list->size; ++i)
        {
            RectMask2D* mask = found.At<RectMask2D>(i);
            if (!IsNullObject(mask) && UIComponent_IsActive(mask))
                QuarnListAdd(masks, mask);
        }
        if (CarriesCanvas(t))
            break;
    }
}

void DeclareMaskSearch(QuarnImage* image)
{
    struct MaskSearch
    {
    };
    // CollectClipMasks spells out its signature because a plain QuarnList pointer does not tell
    // the type of its elements.
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "MaskSearch", &QuarnClassOf<MaskSearch>,
                         kQuarnShapeReference, sizeof(QuarnObject))
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("OnStencilMaskChanged", &MaskSearch_OnStencilMaskChanged)
        .StaticMethod("OnRectMaskChanged", &MaskSearch_OnRectMaskChanged)
        .StaticMethod("FindSortingRootCanvas", &MaskSearch_FindSortingRootCanvas)
        .StaticMethod("StencilDepthOf", &MaskSearch_StencilDepthOf)
        .StaticMethod("FindClipMaskFor", &MaskSearch_FindClipMaskFor)
        .AddMethod("CollectClipMasks",
                   ClosedTypeSignature(&MaskSearch_CollectClipMasks, false, QuarnTypeRef{},
                                       {QuarnTypeRefOf<RectMask2D*>(),
                                        QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<RectMask2D>))}),
                   kQuarnMethodPublic | kQuarnMethodStatic);
}
} // namespace OrvexEngine::UI
