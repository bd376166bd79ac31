#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"

#include <string>

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
namespace
{
QuarnStringLiteral s_Prefix("LayoutRebuildJob: ");

using LayoutComponentsFunction = void (*)(Component*, QuarnClass*, QuarnList*, bool);
ORVEX_INTERNAL_CALL_ACCESSOR(LayoutComponentsCall,
                             "OrvexEngine.UI.LayoutRebuildJob::LayoutComponentsInternal(OrvexEngine.Component,"
                             "System.IntPtr,System.Object,System.Boolean)",
                             LayoutComponentsFunction)
using SnapshotComponentsFunction = int32_t (*)(Component*, QuarnClass*, QuarnObject**, int32_t, bool);
ORVEX_INTERNAL_CALL_ACCESSOR(SnapshotComponentsCall,
                             "OrvexEngine.UI.LayoutRebuildJob::SnapshotLayoutComponentsInternal(OrvexEngine.Component,"
                             "System.IntPtr,System.IntPtr,System.Int32,System.Boolean)",
                             SnapshotComponentsFunction)

int32_t HashCodeSlot()
{
    static const int32_t s_Slot = quarn_virtual_slot(quarn_corlib().objectClass, "GetHashCode", 0);
    return s_Slot;
}

int32_t HashCodeOf(QuarnObject* o)
{
    return o ? quarn_call_virtual<int32_t>(HashCodeSlot(), o) : 0;
}

void LayoutRebuildJob_cctor()
{
    auto* s = QuarnStatics<LayoutRebuildJobStatics>(QuarnClassOf<LayoutRebuildJob>);
    s->s_RebuilderPool = NewRecyclePool<LayoutRebuildJob>(nullptr, &LayoutRebuildJob_Clear);
    s->s_Reapply = static_cast<ReapplyDrivenProperties*>(
        quarn_delegate_new_native(QuarnClassOf<ReapplyDrivenProperties>,
                                  reinterpret_cast<QuarnMethodPointer>(&LayoutRebuildJob_ReapplyDrivenProperties)));
    RectTransform_add_reapplyDrivenProperties(s->s_Reapply);
}

RecyclePool<LayoutRebuildJob>* Pool()
{
    return static_cast<RecyclePool<LayoutRebuildJob>*>(LayoutRebuildJob_Statics()->s_RebuilderPool);
}

/// Keeps the list's references that pass, in order; read and written in place, as the
/// layout passes filter every object's components several times a rebuild.
template <class Keep> void KeepOnly(QuarnList* list, Keep keep)
{
    if (list->size == 0)
        return;
    QuarnObject** items = list->items->Data<QuarnObject*>();
    int32_t kept = 0;
    for (int32_t i = 0; i < list->size; ++i)
        if (keep(items[i]))
            items[kept++] = items[i];
    if (kept == list->size)
        return;
    for (int32_t i = kept; i < list->size; ++i)
        items[i] = nullptr;
    list->size = kept;
    ++list->version;
}

/// The rect's enabled components of the interface into scratch; whether any remain.
bool EnabledComponentsOf(RectTransform* rect, QuarnClass* interfaceClass, QuarnList* scratch)
{
    EnabledLayoutComponentsOf(rect, interfaceClass, scratch);
    return scratch->size > 0;
}

bool HasEnabled(RectTransform* rect, QuarnClass* interfaceClass)
{
    return rect && CountLayoutComponents(rect, interfaceClass, true) > 0;
}

RectTransform* ChildRect(RectTransform* rect, int32_t i)
{
    return AsExistingRectTransform(Transform_GetChild(rect, i));
}

// A layout element of its own class computes nothing: its bodies are empty, so the interface
// call is left out. A subclass may compute and is called.
void CalculateHorizontal(QuarnObject* c)
{
    if (c->klass != QuarnClassOf<LayoutElement>)
        ILayoutSizeSource_CalculateHorizontalInput(c);
}
void CalculateVertical(QuarnObject* c)
{
    if (c->klass != QuarnClassOf<LayoutElement>)
        ILayoutSizeSource_CalculateVerticalInput(c);
}
void ApplyHorizontal(QuarnObject* c) { ILayoutDriver_ApplyHorizontalLayout(c); }
void ApplyVertical(QuarnObject* c) { ILayoutDriver_ApplyVerticalLayout(c); }

RectTransform* JobTransform(LayoutRebuildJob* self) { return self->m_LayoutRoot; }
bool JobIsDestroyed(LayoutRebuildJob* self) { return IsNullObject(self->m_LayoutRoot); }
void JobLayoutDone(LayoutRebuildJob* self) { RecyclePool_Release(Pool(), self); }
void JobGraphicUpdateDone(LayoutRebuildJob*) {}
void JobCtor(LayoutRebuildJob*) {}
// Declared to the runtime with object parameters: the closed list classes are made at run time.
void RemoveDisabledMember(QuarnObject* list) { LayoutRebuildJob_RemoveDisabledBehaviours(static_cast<QuarnList*>(list)); }
bool HasActiveGroupDriverMember(RectTransform* rect, QuarnObject* list)
{
    return LayoutRebuildJob_HasActiveGroupDriver(rect, static_cast<QuarnList*>(list));
}
bool HasActiveDriverMember(RectTransform* rect, QuarnObject* list)
{
    return LayoutRebuildJob_HasActiveDriver(rect, static_cast<QuarnList*>(list));
}
} // namespace

LayoutRebuildJobStatics* LayoutRebuildJob_Statics()
{
    return ReadyStatics<LayoutRebuildJobStatics, LayoutRebuildJob>();
}

LayoutComponentSet::LayoutComponentSet(Component* owner, QuarnClass* interfaceClass, bool enabledOnly)
{
    m_Count = SnapshotComponentsCall()(owner, interfaceClass, m_Local, kLocal, enabledOnly);
    if (m_Count <= kLocal)
        return;
    m_Spill.emplace(ListRecycler<Component>::Pool());
    LayoutComponentsCall()(owner, interfaceClass, m_Spill->list, enabledOnly);
    m_Count = m_Spill->list->size;
}

int32_t CountLayoutComponents(Component* owner, QuarnClass* interfaceClass, bool enabledOnly)
{
    // Read as a set, so that the engine keeps the answer: a count alone is not kept.
    return LayoutComponentSet(owner, interfaceClass, enabledOnly).Count();
}

void EnabledLayoutComponentsOf(Component* owner, QuarnClass* interfaceClass, QuarnList* list)
{
    // The engine matches the interface's class itself, with no type object to make and
    // resolve, and leaves out what RemoveDisabledBehaviours would in the same walk.
    LayoutComponentsCall()(owner, interfaceClass, list, true);
}

void LayoutRebuildJob_Initialize(LayoutRebuildJob* self, RectTransform* root)
{
    self->m_LayoutRoot = root;
    self->m_RootHash = HashCodeOf(root);
}

void LayoutRebuildJob_Clear(LayoutRebuildJob* self)
{
    self->m_LayoutRoot = nullptr;
    self->m_RootHash = 0;
}

void LayoutRebuildJob_Rebuild(LayoutRebuildJob* self, CanvasUpdatePhase phase)
{
    if (phase != CanvasUpdatePhase::Layout)
        return;
    RectTransform* root = self->m_LayoutRoot;
    LayoutRebuildJob_CalculateSizesBottomUp(root, &CalculateHorizontal);
    LayoutRebuildJob_ApplyLayoutTopDown(root, &ApplyHorizontal);
    LayoutRebuildJob_CalculateSizesBottomUp(root, &CalculateVertical);
    LayoutRebuildJob_ApplyLayoutTopDown(root, &ApplyVertical);
}

int32_t LayoutRebuildJob_GetHashCode(LayoutRebuildJob* self)
{
    return self->m_RootHash;
}

bool LayoutRebuildJob_Equals(LayoutRebuildJob* self, QuarnObject* other)
{
    return other && HashCodeOf(other) == self->m_RootHash;
}

QuarnString* LayoutRebuildJob_ToString(LayoutRebuildJob* self)
{
    // The literal table's text once metadata is loaded; the same words before.
    std::string text = "LayoutRebuildJob: ";
    if (QuarnString* prefix = s_Prefix.Get())
    {
        char* utf8 = quarn_string_to_utf8(prefix);
        text = utf8;
        quarn_free(utf8);
    }
    if (self->m_LayoutRoot)
    {
        char* root = quarn_string_to_utf8(Object_ToString(self->m_LayoutRoot));
        if (root)
            text += root;
        quarn_free(root);
    }
    return quarn_string_new(text.c_str());
}

void LayoutRebuildJob_RebuildNow(RectTransform* root)
{
    LayoutRebuildJob* job = RecyclePool_Get(Pool());
    LayoutRebuildJob_Initialize(job, root);
    try
    {
        LayoutRebuildJob_Rebuild(job, CanvasUpdatePhase::Layout);
    }
    catch (...)
    {
        RecyclePool_Release(Pool(), job);
        throw;
    }
    RecyclePool_Release(Pool(), job);
}

void LayoutRebuildJob_QueueRootRebuild(RectTransform* root)
{
    if (!root)
        return;
    // The marks of one group's children queue its root again and again: a job equals every job
    // of its root's hash, so the one queued last tells the queue's answer without its map.
    // The same root object has the same hash: its virtual call is left for another root.
    QuarnObject* last = CanvasRebuildRegistry_LastQueuedForLayout();
    if (last && last->klass == QuarnClassOf<LayoutRebuildJob> &&
        (static_cast<LayoutRebuildJob*>(last)->m_LayoutRoot == root ||
         static_cast<LayoutRebuildJob*>(last)->m_RootHash == HashCodeOf(root)))
        return;
    LayoutRebuildJob* job = RecyclePool_Get(Pool());
    LayoutRebuildJob_Initialize(job, root);
    if (!CanvasRebuildRegistry_TryRegisterForLayoutRebuild(job))
        RecyclePool_Release(Pool(), job);
}

void RequestLayoutRebuild(RectTransform* rect)
{
    if (!rect)
        return;
    RectTransform* root = rect;
    for (;;)
    {
        RectTransform* parent = AsExistingRectTransform(Transform_get_parent(root));
        if (!HasEnabled(parent, QuarnClassOf<ILayoutGroupDriver>))
            break;
        root = parent;
    }
    if (root == rect && !HasEnabled(rect, QuarnClassOf<ILayoutDriver>))
        return;
    LayoutRebuildJob_QueueRootRebuild(root);
}

void LayoutRebuildJob_ReapplyDrivenProperties(RectTransform* rect)
{
    RequestLayoutRebuild(rect);
}

void LayoutRebuildJob_RemoveDisabledBehaviours(QuarnList* components)
{
    KeepOnly(components, [](QuarnObject* c) {
        const bool behaviour = c && quarn_object_is_instance(c, QuarnClassOf<Behaviour>);
        return !behaviour || Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(c));
    });
}

bool LayoutRebuildJob_HasActiveGroupDriver(RectTransform* rect, QuarnList* scratch)
{
    return rect && EnabledComponentsOf(rect, QuarnClassOf<ILayoutGroupDriver>, scratch);
}

bool LayoutRebuildJob_HasActiveDriver(RectTransform* rect, QuarnList* scratch)
{
    return rect && EnabledComponentsOf(rect, QuarnClassOf<ILayoutDriver>, scratch);
}

void LayoutRebuildJob_CalculateSizesBottomUp(RectTransform* rect, LayoutComponentAction action)
{
    if (!rect)
        return;
    LayoutComponentSet sources(rect, QuarnClassOf<ILayoutSizeSource>, true);
    if (sources.Count() == 0)
        return;
    const int32_t children = Transform_get_childCount(rect);
    for (int32_t i = 0; i < children; ++i)
        LayoutRebuildJob_CalculateSizesBottomUp(ChildRect(rect, i), action);
    for (int32_t i = 0; i < sources.Count(); ++i)
        action(sources[i]);
}

void LayoutRebuildJob_ApplyLayoutTopDown(RectTransform* rect, LayoutComponentAction action)
{
    if (!rect)
        return;
    LayoutComponentSet drivers(rect, QuarnClassOf<ILayoutDriver>, true);
    if (drivers.Count() == 0)
        return;
    for (int32_t i = 0; i < drivers.Count(); ++i)
        if (quarn_object_implements(drivers[i], QuarnClassOf<ILayoutSelfDriver>))
            action(drivers[i]);
    for (int32_t i = 0; i < drivers.Count(); ++i)
        if (!quarn_object_implements(drivers[i], QuarnClassOf<ILayoutSelfDriver>))
            action(drivers[i]);
    const int32_t children = Transform_get_childCount(rect);
    for (int32_t i = 0; i < children; ++i)
        LayoutRebuildJob_ApplyLayoutTopDown(ChildRect(rect, i), action);
}

void DeclareLayoutRebuildJob(QuarnImage* image)
{
    s_Prefix.Declare();
    using J = LayoutRebuildJob;
    const uint32_t element = kQuarnMethodPublic | kQuarnMethodFinal;
    QuarnDeclareClass<LayoutRebuildJob>(image, "OrvexEngine.UI", "LayoutRebuildJob")
        .Flags(kQuarnTypePublic)
        .Interface(QuarnClassOf<ICanvasRebuildElement>)
        .Field("m_LayoutRoot", &J::m_LayoutRoot, kQuarnFieldPrivate)
        .Field("m_RootHash", &J::m_RootHash, kQuarnFieldPrivate)
        .StaticField("s_RebuilderPool", &LayoutRebuildJobStatics::s_RebuilderPool, kQuarnFieldPrivate)
        .StaticField("s_Reapply", &LayoutRebuildJobStatics::s_Reapply, kQuarnFieldPrivate)
        .StaticConstructor(&LayoutRebuildJob_cctor)
        .Method(".ctor", &JobCtor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Method("Initialize", &LayoutRebuildJob_Initialize, kQuarnMethodPrivate)
        .Method("Clear", &LayoutRebuildJob_Clear, kQuarnMethodPrivate)
        .Virtual("Rebuild", &LayoutRebuildJob_Rebuild, element)
        .Virtual("get_transform", &JobTransform, element)
        .Virtual("IsDestroyed", &JobIsDestroyed, element)
        .Virtual("OnLayoutDone", &JobLayoutDone, element)
        .Virtual("OnGraphicUpdateDone", &JobGraphicUpdateDone, element)
        .Virtual("GetHashCode", &LayoutRebuildJob_GetHashCode)
        .Virtual("Equals", &LayoutRebuildJob_Equals)
        .Virtual("ToString", &LayoutRebuildJob_ToString)
        .StaticMethod("RebuildNow", &LayoutRebuildJob_RebuildNow)
        .StaticMethod("RequestLayoutRebuild", &RequestLayoutRebuild)
        .StaticMethod("QueueRootRebuild", &LayoutRebuildJob_QueueRootRebuild, kQuarnMethodPrivate)
        .StaticMethod("ReapplyDrivenProperties", &LayoutRebuildJob_ReapplyDrivenProperties, kQuarnMethodPrivate)
        .StaticMethod("RemoveDisabledBehaviours", &RemoveDisabledMember, kQuarnMethodPrivate)
        .StaticMethod("HasActiveGroupDriver", &HasActiveGroupDriverMember, kQuarnMethodPrivate)
        .StaticMethod("HasActiveDriver", &HasActiveDriverMember, kQuarnMethodPrivate);
}
} // namespace OrvexEngine::UI
