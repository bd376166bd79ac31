/*
 * Holds one lazily made registry of clipping providers and runs them in turn, and works out the
 * rectangle that a set of masks has in common. Registering, unregistering and running go through
 * the same instance, whose indexed collection is the shared state. The rectangle helpers touch
 * none of it and read masks through an interface slot. The declare function publishes both classes
 * to a runtime image, and the order of its interface methods fixes the slot numbers used in the
 * calls.
 */
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"

#include <algorithm>

#include "Managed/OrvexEngine.UI/Utility/ClosedTypeSignature.h"

#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine::UI
{
namespace
{
ClippingProviderRegistryStatics* ClippingStatics()
{
    // The class is initialised before its statics are fetched, and the pointer is then kept for
    // the life of the process.
    static ClippingProviderRegistryStatics* s_Statics = [] {
        quarn_class_init(QuarnClassOf<ClippingProviderRegistry>);
        return QuarnStatics<ClippingProviderRegistryStatics>(QuarnClassOf<ClippingProviderRegistry>);
    }();
    return s_Statics;
}

Rect CanvasRectOf(QuarnObject* mask)
{
    // Slot 0 is get_canvasRect because that is the first method declared on the interface; a
    // method put ahead of it would shift the slot.
    return quarn_call_interface<Rect>(0, QuarnClassOf<IClipRectSource>, mask);
}
} // namespace

ClippingProviderRegistry* ClippingProviderRegistry_get_instance()
{
    ClippingProviderRegistryStatics* statics = ClippingStatics();
    if (!statics->s_Instance)
    {
        auto* registry =
            static_cast<ClippingProviderRegistry*>(quarn_object_new(QuarnClassOf<ClippingProviderRegistry>));
        registry->m_Providers = NewIndexedCollectionBase();
        // Stored last, once the collection is in place, so no caller receives a registry with a
        // null m_Providers.
        statics->s_Instance = registry;
    }
    return statics->s_Instance;
}

void ClippingProviderRegistry_RegisterClippingProvider(QuarnObject* provider)
{
    if (provider)
        IndexedCollection_AddIfAbsent(ClippingProviderRegistry_get_instance()->m_Providers, provider);
}

void ClippingProviderRegistry_UnregisterClippingProvider(QuarnObject* provider)
{
    IndexedCollection_Remove(ClippingProviderRegistry_get_instance()->m_Providers, provider);
}

void ClippingProviderRegistry_RunClipping()
{
    IndexedCollectionBase* providers = ClippingProviderRegistry_get_instance()->m_Providers;
    // The count is read again on each step, so the bound follows changes that a provider makes to
    // the collection while it is being called.
    for (int32_t i = 0; i < IndexedCollection_get_Count(providers); ++i)
        quarn_call_interface<void>(0, QuarnClassOf<IClippingProvider>, IndexedCollection_get_Item(providers, i));
}

Rect ClipRectUtility_IntersectClipRects(Rect a, Rect b)
{
    // For {0, 0, 100, 100} and {50, 60, 100, 100} the edges are x 50 to 100 and y 60 to 100,
    // giving {50, 60, 50, 40}.
    const float xMin = std::max(a.m_XMin, b.m_XMin);
    const float xMax = std::min(a.m_XMin + a.m_Width, b.m_XMin + b.m_Width);
    const float yMin = std::max(a.m_YMin, b.m_YMin);
    const float yMax = std::min(a.m_YMin + a.m_Height, b.m_YMin + b.m_Height);
    // Equal edges count as meeting, so touching rectangles give a positioned result with zero
    // width or height.
    if (xMax >= xMin && yMax >= yMin)
        return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
    return Rect{0, 0, 0, 0};
}

Rect ClipRectUtility_FindCullAndClipRect(QuarnList* masks, bool* valid)
{
    // Raised before valid is written, so the caller's flag keeps its old value on a null list.
    if (!masks)
        quarn_throw_null_reference();
    *valid = false;
    if (masks->size == 0)
        return Rect{0, 0, 0, 0};
    Rect r = CanvasRectOf(QuarnListGet<QuarnObject*>(masks, 0));
    // Once the width or height has reached zero, no later mask can make it positive again, so the
    // loop needs no early exit.
    for (int32_t i = 0; i < masks->size; ++i)
        r = ClipRectUtility_IntersectClipRects(r, CanvasRectOf(QuarnListGet<QuarnObject*>(masks, i)));
    // Stricter than the intersection: an overlap that is a mere line or point counts as empty
    // here.
    if (r.m_Width <= 0 || r.m_Height <= 0)
        return Rect{0, 0, 0, 0};
    *valid = true;
    const float x1 = r.m_XMin + r.m_Width;
    const float y1 = r.m_YMin + r.m_Height;
    return Rect{r.m_XMin, r.m_YMin, x1 - r.m_XMin, y1 - r.m_YMin};
}

void DeclareClippingProviderRegistry(QuarnImage* image)
{
    QuarnDeclareInterface<IClippingProvider>(image, "OrvexEngine.UI", "IClippingProvider")
        .Abstract("ApplyClipping", QuarnTypeRefOf<void>(), {});
    QuarnDeclareInterface<IClipRectSource>(image, "OrvexEngine.UI", "IClipRectSource")
        .Abstract("get_canvasRect", QuarnTypeRefOf<Rect>(), {});
    QuarnDeclareClass<ClippingProviderRegistry>(image, "OrvexEngine.UI", "ClippingProviderRegistry")
        .Flags(kQuarnTypePublic)
        .Field("m_Providers", QUARN_OFFSETOF(ClippingProviderRegistry, m_Providers),
               QuarnTypeRefOfClass(QuarnClassOf<IndexedCollectionBase>), kQuarnFieldPrivate)
        .StaticField("s_Instance", &ClippingProviderRegistryStatics::s_Instance, kQuarnFieldPrivate)
        .StaticMethod("get_instance", &ClippingProviderRegistry_get_instance)
        .StaticMethod("RegisterClippingProvider", &ClippingProviderRegistry_RegisterClippingProvider)
        .StaticMethod("UnregisterClippingProvider", &ClippingProviderRegistry_UnregisterClippingProvider)
        .StaticMethod("RunClipping", &ClippingProviderRegistry_RunClipping);
    // A local tag type whose one use is to give QuarnClassOf a distinct key; no native object of
    // it is made.
    struct ClipRectUtility
    {
    };
    QuarnDeclareClassRaw(image, "OrvexEngine.UI", "ClipRectUtility", &QuarnClassOf<ClipRectUtility>,
                         kQuarnShapeReference, sizeof(QuarnObject))
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("IntersectClipRects", &ClipRectUtility_IntersectClipRects)
        .AddMethod("FindCullAndClipRect",
                   ClosedTypeSignature(&ClipRectUtility_FindCullAndClipRect, false, QuarnTypeRef{},
                                       {QuarnTypeRefOfClass(quarn_list_class(QuarnClassOf<IClipRectSource>)),
                                        QuarnTypeRefOf<bool*>()}),
                   kQuarnMethodPublic | kQuarnMethodStatic);
}
} // namespace OrvexEngine::UI
