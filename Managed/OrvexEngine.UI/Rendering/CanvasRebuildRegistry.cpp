/*
 * Collects elements that need a layout or graphic rebuild and processes them when the canvases are
 * about to render. Registration adds to one of two queues; RunUpdate then cleans both, runs the
 * layout phases, the clipping pass and the render phases, and tells the elements they are done. A
 * flag per queue marks the half in progress, and while it is set that queue refuses additions and
 * removals with a logged error. Calls into elements during an update are guarded one by one, so a
 * managed exception from one element does not keep the others from being rebuilt.
 */
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"

#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Logger.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine::UI
{
namespace
{
// The {0} in these messages is filled with the element by LogWithElement. Each literal is declared
// in DeclareCanvasRebuildRegistry, so a new one needs its Declare call there too.
QuarnStringLiteral s_LayoutRefused("Cannot queue {0} for a layout rebuild while the layouts are being rebuilt.");
QuarnStringLiteral s_GraphicRefused("Cannot queue {0} for a graphic rebuild while the graphics are being rebuilt.");
QuarnStringLiteral s_UnregisterRefused("Cannot take {0} out of a rebuild queue while that queue is being rebuilt.");

// Slot numbers of the interface's methods. They must follow the order of the Abstract calls in
// DeclareCanvasRebuildRegistry; swapping two there without changing these would call the wrong
// method.
enum ElementSlot : int32_t
{
    kSlotRebuild = 0,
    kSlotTransform = 1,
    kSlotOnLayoutDone = 2,
    kSlotOnGraphicUpdateDone = 3,
    kSlotIsDestroyed = 4,
};

CanvasRebuildRegistryStatics* RebuildRegistryStatics()
{
    // The initialiser runs the class's static setup before the statics are fetched, and the local
    // static keeps the pointer, so later calls skip both steps.
    static CanvasRebuildRegistryStatics* s_Statics = [] {
        quarn_class_init(QuarnClassOf<CanvasRebuildRegistry>);
        return QuarnStatics<CanvasRebuildRegistryStatics>(QuarnClassOf<CanvasRebuildRegistry>);
    }();
    return s_Statics;
}

void LogWithElement(const QuarnStringLiteral& format, QuarnObject* element)
{
    // The log call takes its format arguments as an object array, here with the element as its
    // single entry.
    QuarnArray* args = quarn_array_new(quarn_corlib().objectClass, 1);
    quarn_array_set_ref_checked(args, 0, element);
    Logger_LogFormat(Debug_get_logger(), LogType::Error, nullptr, format.Get(), args);
}

/// The element's transform for the log; an element that cannot give one logs without.
Object* ContextOf(QuarnObject* element)
{
    // Runs inside the catch block of Guarded, where a second exception would escape and end the
    // update, so a failure here turns into a null context.
    try
    {
        return ICanvasRebuildElement_get_transform(element);
    }
    catch (const QuarnExceptionWrapper&)
    {
        return nullptr;
    }
}

/// Runs one call on an element; what it raises is logged with the element as context and
/// does not stop the update.
template <class F> void Guarded(QuarnObject* element, F call)
{
    // Catches managed exceptions alone; any other C++ exception passes through.
    try
    {
        call();
    }
    catch (const QuarnExceptionWrapper& e)
    {
        Debug_LogException(e.GetException(), ContextOf(element));
    }
}

bool IsValidElement(QuarnObject* element)
{
    if (!element)
        return false;
    // Engine objects need the engine's own null test, since their reference can be non-null and
    // still count as null. Elements that are not engine objects are judged by the pointer.
    if (quarn_object_is_instance(element, QuarnClassOf<Object>))
        return !IsNullObject(static_cast<Object*>(element));
    return true;
}

// Counts the ancestors of the element's transform: a root gives 0, its child 1, a grandchild 2. It
// is worked out afresh in each comparison of the layout sort.
int32_t DepthOf(QuarnObject* element)
{
    int32_t depth = 0;
    Transform* t = nullptr;
    // An element that cannot name its transform sorts as a root rather than ending the sort.
    try
    {
        t = ICanvasRebuildElement_get_transform(element);
    }
    catch (const QuarnExceptionWrapper&)
    {
        return 0;
    }
    if (!t)
        return 0;
    for (Transform* p = Transform_get_parent(t); !IsNullObject(p); p = Transform_get_parent(p))
        ++depth;
    return depth;
}

/// Step 1: null entries dropped, destroyed ones dropped and told they are done.
void CleanQueue(IndexedCollectionBase* queue, int32_t doneSlot)
{
    // Walking from the end means that removing the current entry leaves the lower indexes, which
    // are still to be visited, untouched.
    for (int32_t i = IndexedCollection_get_Count(queue) - 1; i >= 0; --i)
    {
        // An element whose own calls remove others can shrink the queue under the walk.
        if (i >= IndexedCollection_get_Count(queue))
            continue;
        QuarnObject* element = IndexedCollection_get_Item(queue, i);
        if (!element)
        {
            IndexedCollection_RemoveAt(queue, i);
            continue;
        }
        // Stays false when IsDestroyed raises, so such an element is logged and kept in the queue.
        bool destroyed = false;
        Guarded(element, [&] { destroyed = ICanvasRebuildElement_IsDestroyed(element); });
        if (!destroyed)
            continue;
        // Removed before the done call, so the entry is gone even if that call raises, and an
        // element that queues itself again from it is taken as new.
        IndexedCollection_RemoveAt(queue, i);
        Guarded(element, [&] {
            quarn_call_interface<void>(doneSlot, QuarnClassOf<ICanvasRebuildElement>, element);
        });
    }
}

void RunPhase(IndexedCollectionBase* queue, CanvasUpdatePhase phase)
{
    // The count is read each time: elements queued by a rebuild of this half join the walk.
    for (int32_t i = 0; i < IndexedCollection_get_Count(queue); ++i)
    {
        QuarnObject* element = IndexedCollection_get_Item(queue, i);
        // Tested again in each phase, because an earlier rebuild may have destroyed an element
        // that is still queued.
        if (IsValidElement(element))
            Guarded(element, [&] { ICanvasRebuildElement_Rebuild(element, phase); });
    }
}

// Takes the slot as a parameter so that one body serves both queues. There is no validity test as
// in RunPhase, so an element destroyed during the phases still gets its done call. The queue
// itself is emptied later, by HalfScope.
void FinishQueue(IndexedCollectionBase* queue, int32_t doneSlot)
{
    for (int32_t i = 0; i < IndexedCollection_get_Count(queue); ++i)
    {
        QuarnObject* element = IndexedCollection_get_Item(queue, i);
        Guarded(element, [&] {
            quarn_call_interface<void>(doneSlot, QuarnClassOf<ICanvasRebuildElement>, element);
        });
    }
}

/// Leaves the queue empty and the flag clear on every way out of a half of the update, so
/// that no failure can refuse registrations for the rest of the program.
class HalfScope
{
public:
    HalfScope(bool& flag, IndexedCollectionBase* queue) : m_Flag(flag), m_Queue(queue) { m_Flag = true; }
    ~HalfScope()
    {
        // A destructor that lets an exception out ends the program, so a managed exception from
        // the clearing is dropped here.
        try
        {
            IndexedCollection_Clear(m_Queue);
        }
        catch (const QuarnExceptionWrapper&)
        {
        }
        // Lowered after the clearing: until then registrations are refused, so none can be
        // accepted and then wiped.
        m_Flag = false;
    }
    // A copy would clear the queue and lower the flag a second time, possibly while the original
    // half is still running.
    HalfScope(const HalfScope&) = delete;
    HalfScope& operator=(const HalfScope&) = delete;

private:
    // Refers to a field of the registry, which must outlive the scope; the registry's s_Instance
    // static holds it.
    bool& m_Flag;
    IndexedCollectionBase* m_Queue;
};

void ConstructRebuildRegistry(CanvasRebuildRegistry* self)
{
    // Layout elements by equality: every rebuild job for one root is the same element.
    self->m_LayoutRebuildQueue = NewIndexedCollectionByEquality();
    self->m_GraphicRebuildQueue = NewIndexedCollectionBase();
    // Subscribed once, since get_instance constructs a single registry. From here on the canvas
    // event drives the updates and no caller has to start one.
    Canvas_add_willRenderCanvases(static_cast<WillRenderCanvases*>(quarn_delegate_new_native(
        QuarnClassOf<WillRenderCanvases>, reinterpret_cast<QuarnMethodPointer>(&CanvasRebuildRegistry_RunUpdate))));
}
} // namespace

// This and the four wrappers below dispatch through the interface slot and let the element's
// exceptions through; the update's helpers put Guarded around them.
void ICanvasRebuildElement_Rebuild(QuarnObject* element, CanvasUpdatePhase phase)
{
    quarn_call_interface<void>(kSlotRebuild, QuarnClassOf<ICanvasRebuildElement>, element, phase);
}
Transform* ICanvasRebuildElement_get_transform(QuarnObject* element)
{
    return quarn_call_interface<Transform*>(kSlotTransform, QuarnClassOf<ICanvasRebuildElement>, element);
}
void ICanvasRebuildElement_OnLayoutDone(QuarnObject* element)
{
    quarn_call_interface<void>(kSlotOnLayoutDone, QuarnClassOf<ICanvasRebuildElement>, element);
}
void ICanvasRebuildElement_OnGraphicUpdateDone(QuarnObject* element)
{
    quarn_call_interface<void>(kSlotOnGraphicUpdateDone, QuarnClassOf<ICanvasRebuildElement>, element);
}
bool ICanvasRebuildElement_IsDestroyed(QuarnObject* element)
{
    return quarn_call_interface<bool>(kSlotIsDestroyed, QuarnClassOf<ICanvasRebuildElement>, element);
}

CanvasRebuildRegistry* CanvasRebuildRegistry_get_instance()
{
    CanvasRebuildRegistryStatics* statics = RebuildRegistryStatics();
    if (!statics->s_Instance)
    {
        auto* registry =
            static_cast<CanvasRebuildRegistry*>(quarn_object_new(QuarnClassOf<CanvasRebuildRegistry>));
        ConstructRebuildRegistry(registry);
        // Stored after construction, so if construction raises, the static stays null and the next
        // call tries again.
        statics->s_Instance = registry;
    }
    return statics->s_Instance;
}

// Returns true when this call added the element. A duplicate is refused before the flag is looked
// at, so asking again for a queued element during the layout half gives false without an error in
// the log.
bool CanvasRebuildRegistry_TryRegisterForLayoutRebuild(QuarnObject* element)
{
    CanvasRebuildRegistry* self = CanvasRebuildRegistry_get_instance();
    // A null element cannot be queued; refused rather than raised from the queue's map.
    if (!element || IndexedCollection_Contains(self->m_LayoutRebuildQueue, element))
        return false;
    if (self->m_PerformingLayoutUpdate)
    {
        LogWithElement(s_LayoutRefused, element);
        return false;
    }
    IndexedCollection_Add(self->m_LayoutRebuildQueue, element);
    return true;
}

// Reads the tail of the queue's list, so it is meaningful right after a successful registration; a
// later removal can change what stands there.
QuarnObject* CanvasRebuildRegistry_LastQueuedForLayout()
{
    QuarnList* list = CanvasRebuildRegistry_get_instance()->m_LayoutRebuildQueue->m_List;
    return list->size > 0 ? QuarnListGet<QuarnObject*>(list, list->size - 1) : nullptr;
}

void CanvasRebuildRegistry_RegisterForLayoutRebuild(QuarnObject* element)
{
    CanvasRebuildRegistry_TryRegisterForLayoutRebuild(element);
}

bool CanvasRebuildRegistry_TryRegisterForGraphicRebuild(QuarnObject* element)
{
    CanvasRebuildRegistry* self = CanvasRebuildRegistry_get_instance();
    // Here the flag is tested first, unlike in the layout version, so during the graphic half even
    // an element that is already queued is logged and refused.
    if (self->m_PerformingGraphicUpdate)
    {
        LogWithElement(s_GraphicRefused, element);
        return false;
    }
    if (!element)
        return false;
    return IndexedCollection_AddIfAbsent(self->m_GraphicRebuildQueue, element);
}

void CanvasRebuildRegistry_RegisterForGraphicRebuild(QuarnObject* element)
{
    CanvasRebuildRegistry_TryRegisterForGraphicRebuild(element);
}

// The two queues are handled independently. Called from a layout rebuild, for example, it logs for
// the layout queue but still completes the element and removes it from the graphic queue. The done
// calls are made whether or not the element was queued.
void CanvasRebuildRegistry_UnregisterForRebuild(QuarnObject* element)
{
    CanvasRebuildRegistry* self = CanvasRebuildRegistry_get_instance();
    if (self->m_PerformingLayoutUpdate)
        LogWithElement(s_UnregisterRefused, element);
    else
    {
        ICanvasRebuildElement_OnLayoutDone(element);
        IndexedCollection_Remove(self->m_LayoutRebuildQueue, element);
    }
    if (self->m_PerformingGraphicUpdate)
        LogWithElement(s_UnregisterRefused, element);
    else
    {
        ICanvasRebuildElement_OnGraphicUpdateDone(element);
        IndexedCollection_Remove(self->m_GraphicRebuildQueue, element);
    }
}

// Like the other entry points this creates the registry when there is none, and then answers
// false.
bool CanvasRebuildRegistry_InLayoutRebuild()
{
    return CanvasRebuildRegistry_get_instance()->m_PerformingLayoutUpdate;
}

bool CanvasRebuildRegistry_InGraphicRebuild()
{
    return CanvasRebuildRegistry_get_instance()->m_PerformingGraphicUpdate;
}

void CanvasRebuildRegistry_RunUpdate()
{
    CanvasRebuildRegistry* self = CanvasRebuildRegistry_get_instance();
    // Both queues are cleaned before either flag is raised, so a done call made here can still
    // register or unregister elements.
    CleanQueue(self->m_LayoutRebuildQueue, kSlotOnLayoutDone);
    CleanQueue(self->m_GraphicRebuildQueue, kSlotOnGraphicUpdateDone);
    {
        // The inner block ends this scope before clipping, which empties the layout queue and
        // reopens it. A graphic registration made during layout is accepted and handled in this
        // same update.
        HalfScope layout(self->m_PerformingLayoutUpdate, self->m_LayoutRebuildQueue);
        // Parents are laid out before their children.
        IndexedCollection_Sort(self->m_LayoutRebuildQueue,
                               [](QuarnObject* a, QuarnObject* b) { return DepthOf(a) - DepthOf(b); });
        // Each phase covers the whole queue before the next begins: with A at depth 0 and B at
        // depth 2 the calls run A, B for BeforeLayout, then A, B for Layout.
        RunPhase(self->m_LayoutRebuildQueue, CanvasUpdatePhase::BeforeLayout);
        RunPhase(self->m_LayoutRebuildQueue, CanvasUpdatePhase::Layout);
        RunPhase(self->m_LayoutRebuildQueue, CanvasUpdatePhase::AfterLayout);
        // Still inside the scope, so a layout registration made from a done call is refused.
        FinishQueue(self->m_LayoutRebuildQueue, kSlotOnLayoutDone);
    }
    // Runs with both flags clear. A graphic registration made here is rebuilt below; a layout
    // registration waits for the next update. Should this call raise, the graphic queue keeps its
    // entries, because its scope has not started.
    ClippingProviderRegistry_RunClipping();
    // Lasts to the end of the function. A layout registration made during the render phases is
    // accepted and stays queued for the next update.
    HalfScope graphics(self->m_PerformingGraphicUpdate, self->m_GraphicRebuildQueue);
    RunPhase(self->m_GraphicRebuildQueue, CanvasUpdatePhase::BeforeRender);
    RunPhase(self->m_GraphicRebuildQueue, CanvasUpdatePhase::LateBeforeRender);
    FinishQueue(self->m_GraphicRebuildQueue, kSlotOnGraphicUpdateDone);
}

void DeclareCanvasRebuildRegistry(QuarnImage* image)
{
    s_LayoutRefused.Declare();
    s_GraphicRefused.Declare();
    s_UnregisterRefused.Declare();
    QuarnDeclareEnum<CanvasUpdatePhase>(image, "OrvexEngine.UI", "CanvasUpdatePhase");
    // The order of these Abstract calls fixes the slot numbers in ElementSlot; a new method
    // belongs at the end, with a matching constant.
    QuarnDeclareInterface<ICanvasRebuildElement>(image, "OrvexEngine.UI", "ICanvasRebuildElement")
        .Abstract("Rebuild", QuarnTypeRefOf<void>(), {QuarnTypeRefOf<CanvasUpdatePhase>()})
        .Abstract("get_transform", QuarnTypeRefOf<Transform*>(), {})
        .Abstract("OnLayoutDone", QuarnTypeRefOf<void>(), {})
        .Abstract("OnGraphicUpdateDone", QuarnTypeRefOf<void>(), {})
        .Abstract("IsDestroyed", QuarnTypeRefOf<bool>(), {});
    // The queue fields are given by offset and explicit type, so the collection's base class must
    // already be declared. The update is bound under the name PerformUpdate and marked private.
    QuarnDeclareClass<CanvasRebuildRegistry>(image, "OrvexEngine.UI", "CanvasRebuildRegistry")
        .Flags(kQuarnTypePublic)
        .Field("m_PerformingLayoutUpdate", &CanvasRebuildRegistry::m_PerformingLayoutUpdate, kQuarnFieldPrivate)
        .Field("m_PerformingGraphicUpdate", &CanvasRebuildRegistry::m_PerformingGraphicUpdate, kQuarnFieldPrivate)
        .Field("m_LayoutRebuildQueue", QUARN_OFFSETOF(CanvasRebuildRegistry, m_LayoutRebuildQueue),
               QuarnTypeRefOfClass(QuarnClassOf<IndexedCollectionBase>), kQuarnFieldPrivate)
        .Field("m_GraphicRebuildQueue", QUARN_OFFSETOF(CanvasRebuildRegistry, m_GraphicRebuildQueue),
               QuarnTypeRefOfClass(QuarnClassOf<IndexedCollectionBase>), kQuarnFieldPrivate)
        .StaticField("s_Instance", &CanvasRebuildRegistryStatics::s_Instance, kQuarnFieldPrivate)
        .StaticMethod("get_instance", &CanvasRebuildRegistry_get_instance)
        .StaticMethod("RegisterForLayoutRebuild", &CanvasRebuildRegistry_RegisterForLayoutRebuild)
        .StaticMethod("TryRegisterForLayoutRebuild", &CanvasRebuildRegistry_TryRegisterForLayoutRebuild)
        .StaticMethod("RegisterForGraphicRebuild", &CanvasRebuildRegistry_RegisterForGraphicRebuild)
        .StaticMethod("TryRegisterForGraphicRebuild", &CanvasRebuildRegistry_TryRegisterForGraphicRebuild)
        .StaticMethod("UnregisterForRebuild", &CanvasRebuildRegistry_UnregisterForRebuild)
        .StaticMethod("IsRebuildingLayout", &CanvasRebuildRegistry_InLayoutRebuild)
        .StaticMethod("IsRebuildingGraphics", &CanvasRebuildRegistry_InGraphicRebuild)
        .StaticMethod("PerformUpdate", &CanvasRebuildRegistry_RunUpdate, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
