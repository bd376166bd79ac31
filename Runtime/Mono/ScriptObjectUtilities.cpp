#include "Runtime/Mono/ScriptObjectUtilities.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace
{
constexpr ClassIDType kClassIDComponent = 2;
constexpr ClassIDType kClassIDMonoBehaviour = 114;
constexpr int32_t kFirstPseudoClassID = 100000;
constexpr int kHideFlagsHideAndDontSave = 4;

// The core library's List`1 as native code writes it.
constexpr size_t kListItemsOffset = 16;
constexpr size_t kListSizeOffset = 24;
constexpr size_t kListVersionOffset = 28;

template <class T> T& FieldAt(ScriptingObjectPtr object, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

enum SearchKind
{
    kSearchEngineClass,
    kSearchInterface,
    kSearchScriptClass,
};

int32_t ListedClassID(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? manager->ScriptingClassToClassID(klass) : -1;
}

bool IsRegisteredClassID(ClassIDType classID)
{
    return classID >= 0 && Object::GetClassRTTI(classID) != nullptr;
}

bool IsScriptClassID(ClassIDType classID)
{
    return classID == kClassIDMonoBehaviour || Object::IsDerivedFromClassID(classID, kClassIDMonoBehaviour);
}

MonoBehaviour* AsScript(Object& object)
{
    return object.IsDerivedFrom(kClassIDMonoBehaviour) ? static_cast<MonoBehaviour*>(&object) : nullptr;
}

/// A script component's managed object is its instance; other components get a wrapper.
ScriptingObjectPtr WrapperOf(Object* object)
{
    if (!object)
        return nullptr;
    if (MonoBehaviour* script = AsScript(*object))
        return script->GetInstance();
    return GetOrCreateScriptingWrapper(object);
}

// A ready class lists every interface it implements: scanned here instead of a call a
// component into the runtime.
bool ClassImplements(ScriptingClassPtr own, ScriptingClassPtr interfaceClass)
{
    if (__builtin_expect(own->setupDone.load(std::memory_order_acquire) && !(own->flags & kQuarnTypeInterface), 1))
        return quarn_detail::FindInterfaceOffset(own, interfaceClass) != nullptr;
    return IsScriptingClassSubclassOf(own, interfaceClass);
}

/// A list whose first entries live in place: most hold a few, kept without a heap block.
template <class T, size_t kLocal> class LocalFirstList
{
public:
    explicit LocalFirstList(MemLabelIdentifier label) : m_More(label) {}
    void push_back(const T& value)
    {
        if (m_Count < kLocal)
            m_Local[m_Count] = value;
        else
        {
            if (m_Count == kLocal)
                m_More.assign(m_Local, m_Local + kLocal);
            m_More.push_back(value);
        }
        ++m_Count;
    }
    void clear()
    {
        m_Count = 0;
        m_More.clear();
    }
    bool empty() const { return m_Count == 0; }
    size_t size() const { return m_Count; }
    const T* data() const { return m_Count <= kLocal ? m_Local : m_More.data(); }
    T* data() { return m_Count <= kLocal ? m_Local : m_More.data(); }
    const T& operator[](size_t i) const { return data()[i]; }
    const T& back() const { return data()[m_Count - 1]; }

private:
    // The count before the entries: a short list is read from the lines it starts on.
    size_t m_Count = 0;
    T m_Local[kLocal];
    dynamic_array<T> m_More;
};

/// The matches of one search.
using ComponentMatches = LocalFirstList<Component*, 16>;

struct ComponentSearch
{
    SearchKind kind;
    int32_t classID;
    ScriptingClassPtr klass;
    bool firstOnly;
    bool includeInactive;
    ComponentMatches matches{kMemTempAlloc};

    // The class ID comes from the object's own component list, so a component that cannot
    // match is never read: in a wide hierarchy most of them are cold in the cache.
    bool Matches(ClassIDType componentClassID, Component& component) const
    {
        switch (kind)
        {
        case kSearchEngineClass:
            return classID < kFirstPseudoClassID && Object::IsDerivedFromClassID(componentClassID, classID);
        case kSearchScriptClass:
        {
            if (!IsScriptClassID(componentClassID))
                return false;
            ScriptingClassPtr own = static_cast<MonoBehaviour&>(component).GetClass();
            return own && ScriptingClassHasParent(own, klass);
        }
        case kSearchInterface:
        {
            ScriptingClassPtr own = IsScriptClassID(componentClassID)
                                        ? static_cast<MonoBehaviour&>(component).GetClass()
                                        : GetScriptingClassForClassID(componentClassID);
            return own && Implements(own);
        }
        }
        return false;
    }
    bool Implements(ScriptingClassPtr own) const { return ClassImplements(own, klass); }
    bool Done() const { return firstOnly && !matches.empty(); }
    void SearchOwn(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount() && !Done(); ++i)
        {
            Component& component = gameObject.GetComponentAtIndex(i);
            if (Matches(gameObject.GetComponentClassIDAtIndex(i), component))
                matches.push_back(&component);
        }
    }
    void SearchDown(GameObject& gameObject)
    {
        SearchOwn(gameObject);
        Transform* transform = gameObject.GetTransformPtr();
        for (int i = 0; transform && i < transform->GetChildrenCount() && !Done(); ++i)
        {
            GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            if (child && (child->IsSelfActive() || includeInactive))
                SearchDown(*child);
        }
    }
    void SearchUp(GameObject& gameObject)
    {
        for (GameObject* level = &gameObject; level && !Done();)
        {
            if (includeInactive || level->IsActive())
                SearchOwn(*level);
            Transform* transform = level->GetTransformPtr();
            Transform* parent = transform ? transform->GetParent() : nullptr;
            level = parent ? parent->GetGameObjectPtr() : nullptr;
        }
    }
};

MonoBehaviour* NewScriptableObjectBehaviour()
{
    return static_cast<MonoBehaviour*>(
        Object::Produce(kClassIDMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
}

/// List.Add of a reference: in place while the backing array has room.
void AppendToList(QuarnList* list, ScriptingObjectPtr value)
{
    QuarnArray* items = list->items;
    if (__builtin_expect(items && list->size < items->length, 1))
    {
        items->Data<QuarnObject*>()[list->size++] = value;
        ++list->version;
    }
    else
        QuarnListAdd(list, value);
}

void DisableBehavioursOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom<Behaviour>())
            static_cast<Behaviour&>(component).SetEnabled(false);
    }
}
} // namespace

// ---- component searches ---------------------------------------------------------------------
ScriptingObjectPtr ScriptingGetComponents(const ComponentSearchOptions& options)
{
    if (!options.type)
        RaiseArgumentException("Type cannot be null.");
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(options.type);
    ComponentSearch search;
    search.klass = klass;
    // No engine class stands for an interface: its search skips the class table's lookup.
    const bool isInterface = klass && IsScriptingClassInterface(klass);
    search.classID = isInterface ? -1 : ListedClassID(klass);
    search.kind = search.classID >= 0 ? kSearchEngineClass : isInterface ? kSearchInterface : kSearchScriptClass;
    search.firstOnly = options.firstOnly;
    search.includeInactive = options.includeInactive;
    if (options.gameObject && klass)
    {
        if (!options.recursive)
            search.SearchOwn(*options.gameObject);
        else if (options.direction == 1)
            search.SearchUp(*options.gameObject);
        else
            search.SearchDown(*options.gameObject);
    }

    if (options.firstOnly)
        return search.matches.empty() ? nullptr : WrapperOf(search.matches[0]);

    ScriptingClassPtr elementClass =
        options.elementTypeFromType && klass ? klass : GetCommonScriptingClasses().component;
    const int32_t count = int32_t(search.matches.size());
    ScriptingArrayPtr array;
    if (options.resultList)
    {
        array = FieldAt<ScriptingArrayPtr>(options.resultList, kListItemsOffset);
        if (GetScriptingArrayLength(array) < count)
        {
            array = NewScriptingArray(elementClass, sizeof(void*), count);
            FieldAt<ScriptingArrayPtr>(options.resultList, kListItemsOffset) = array;
        }
    }
    else
    {
        array = NewScriptingArray(elementClass, sizeof(void*), count);
    }
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElement(array, i, WrapperOf(search.matches[size_t(i)]));
    if (!options.resultList)
        return array;
    for (int32_t i = count; i < GetScriptingArrayLength(array); ++i)
        SetScriptingArrayElement(array, i, nullptr);
    FieldAt<int32_t>(options.resultList, kListSizeOffset) = count;
    FieldAt<int32_t>(options.resultList, kListVersionOffset)++;
    return nullptr;
}

namespace
{
/// The handlers of each receiver interface asked for on one object: every component whose
/// managed class implements it, enabled or not, with the operation looked up; and, while no
/// listed behaviour changes its state, those of them that are active and enabled.
struct EventHandlerCache final : GameObjectScriptingCache
{
    struct Entry
    {
        Behaviour* behaviour; ///< tested for active and enabled on every refill; null: always
        QuarnBoundInterfaceCall call;
    };
    struct Receiver
    {
        ScriptingClassPtr receiver;
        uint32_t first, count;
        uint32_t enabledState; ///< the behaviour-state version its enabled entries are of
        uint32_t enabledFirst, enabledCount;
    };
    uint32_t version = 0;
    // In the cache's own block: each dispatch reads them.
    LocalFirstList<Receiver, 4> receivers{kMemScriptManager};
    LocalFirstList<Entry, 8> entries{kMemScriptManager};
    LocalFirstList<QuarnBoundInterfaceCall, 8> enabled{kMemScriptManager};
    uint32_t enabledState = 0; ///< the behaviour-state version every segment of enabled is of
};

void AddReceiverEntries(GameObject& gameObject, ScriptingClassPtr receiver, EventHandlerCache& cache)
{
    const uint32_t first = uint32_t(cache.entries.size());
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        // A script's managed object is its instance, bound when it is made; another component
        // is tested through the class its wrapper would have, the wrapper made only for a match.
        const ClassIDType classID = gameObject.GetComponentClassIDAtIndex(i);
        const bool script = IsScriptClassID(classID);
        void* cached = component.GetCachedScriptingObject();
        ScriptingClassPtr own = cached   ? static_cast<ScriptingObjectPtr>(cached)->klass
                                : script ? nullptr
                                         : GetScriptingClassForClassID(classID);
        if (!own || !((receiver->flags & kQuarnTypeInterface) ? ClassImplements(own, receiver)
                                                               : quarn_class_is_assignable_from(receiver, own)))
            continue;
        ScriptingObjectPtr handler = cached ? static_cast<ScriptingObjectPtr>(cached) : GetOrCreateScriptingWrapper(&component);
        if (!handler)
            continue;
        Behaviour* behaviour =
            script || component.IsDerivedFrom<Behaviour>() ? &static_cast<Behaviour&>(component) : nullptr;
        // An interface without operations (a marker) has nothing to look up.
        const QuarnVirtualInvokeData operation = receiver->methods.empty()
                                                     ? QuarnVirtualInvokeData{nullptr, nullptr}
                                                     : quarn_find_interface_method(0, receiver, handler);
        cache.entries.push_back({behaviour, {handler, operation}});
    }
    cache.receivers.push_back({receiver, first, uint32_t(cache.entries.size()) - first,
                               gameObject.GetBehaviourStateVersion() - 1, 0, 0});
}

/// The receiver's entries gathered (again, after a change of the list).
[[gnu::noinline]] const EventHandlerCache::Receiver& GatherReceiver(GameObject& gameObject, ScriptingClassPtr receiver)
{
    auto* cache = static_cast<EventHandlerCache*>(gameObject.GetScriptingCache());
    if (!cache)
    {
        gameObject.SetScriptingCache(std::make_unique<EventHandlerCache>());
        cache = static_cast<EventHandlerCache*>(gameObject.GetScriptingCache());
        cache->version = gameObject.GetComponentListVersion() - 1;
    }
    // A wrapper made while the entries are gathered moves the version: gathered again then,
    // with every wrapper made, so that nothing the cache holds is older than its version.
    for (;;)
    {
        if (cache->version != gameObject.GetComponentListVersion())
        {
            cache->receivers.clear();
            cache->entries.clear();
            cache->enabled.clear();
        }
        const uint32_t before = gameObject.GetComponentListVersion();
        AddReceiverEntries(gameObject, receiver, *cache);
        cache->version = gameObject.GetComponentListVersion();
        if (cache->version == before)
            return cache->receivers.back();
        cache->version = before - 1;
    }
}

/// The receiver's record in the object's cache, gathered when the cache lacks it or is of an
/// older component list.
[[gnu::always_inline]] inline EventHandlerCache::Receiver& CachedReceiver(GameObject& gameObject,
                                                                          ScriptingClassPtr receiver)
{
    auto* cache = static_cast<EventHandlerCache*>(gameObject.GetScriptingCache());
    if (__builtin_expect(cache && cache->version == gameObject.GetComponentListVersion(), 1))
    {
        EventHandlerCache::Receiver* all = cache->receivers.data();
        for (size_t i = 0; i < cache->receivers.size(); ++i)
            if (all[i].receiver == receiver)
                return all[i];
    }
    return const_cast<EventHandlerCache::Receiver&>(GatherReceiver(gameObject, receiver));
}

/// f(call) for each component implementing the interface, in component order; with
/// enabledOnly, behaviours that are not active and enabled now are left out.
template <class F>
[[gnu::always_inline]] inline void ForEachCachedImplementer(GameObject& gameObject, ScriptingClassPtr receiver,
                                                            bool enabledOnly, F&& f)
{
    const EventHandlerCache::Receiver& found = CachedReceiver(gameObject, receiver);
    const auto* cache = static_cast<const EventHandlerCache*>(gameObject.GetScriptingCache());
    const EventHandlerCache::Entry* entries = cache->entries.data() + found.first;
    for (uint32_t i = 0, count = found.count; i < count; ++i)
        if (!enabledOnly || !entries[i].behaviour || entries[i].behaviour->IsAddedToManager())
            f(entries[i].call);
}

/// The receiver's handlers that are active and enabled now, taken again from its entries
/// after a behaviour changed its state.
[[gnu::noinline]] const EventHandlerCache::Receiver& RefillEnabled(GameObject& gameObject,
                                                                    EventHandlerCache::Receiver& found)
{
    auto& cache = *static_cast<EventHandlerCache*>(gameObject.GetScriptingCache());
    const uint32_t state = gameObject.GetBehaviourStateVersion();
    if (cache.enabledState != state)
    {
        // Every segment is of the old state: none is read again before its own refill.
        cache.enabled.clear();
        cache.enabledState = state;
        EventHandlerCache::Receiver* all = cache.receivers.data();
        for (size_t i = 0; i < cache.receivers.size(); ++i)
            all[i].enabledState = state - 1;
    }
    found.enabledFirst = uint32_t(cache.enabled.size());
    const EventHandlerCache::Entry* entries = cache.entries.data() + found.first;
    for (uint32_t i = 0; i < found.count; ++i)
        if (!entries[i].behaviour || entries[i].behaviour->IsAddedToManager())
            cache.enabled.push_back(entries[i].call);
    found.enabledCount = uint32_t(cache.enabled.size()) - found.enabledFirst;
    found.enabledState = state;
    return found;
}

/// The handlers that are active and enabled now, in component order: count of them at the
/// returned address, valid until the next call that may gather or refill.
[[gnu::always_inline]] inline const QuarnBoundInterfaceCall* EnabledEventHandlers(GameObject& gameObject,
                                                                                  ScriptingClassPtr receiver,
                                                                                  uint32_t& count)
{
    count = 0;
    if (!gameObject.IsActive())
        return nullptr;
    EventHandlerCache::Receiver* found = &CachedReceiver(gameObject, receiver);
    const auto* cache = static_cast<const EventHandlerCache*>(gameObject.GetScriptingCache());
    if (__builtin_expect(found->enabledState != gameObject.GetBehaviourStateVersion(), 0))
        RefillEnabled(gameObject, *found);
    count = found->enabledCount;
    return cache->enabled.data() + found->enabledFirst;
}

} // namespace

void ScriptingCollectEventHandlers(GameObject& gameObject, ScriptingClassPtr receiver, ScriptingObjectPtr results)
{
    auto* list = static_cast<QuarnList*>(results);
    uint32_t count = 0;
    const QuarnBoundInterfaceCall* calls = EnabledEventHandlers(gameObject, receiver, count);
    // Appending runs no managed code, so the cached entries stay where they are meanwhile.
    for (uint32_t i = 0; i < count; ++i)
        AppendToList(list, calls[i].receiver);
}

namespace
{
[[gnu::noinline]] int32_t SnapshotEventHandlersGathering(GameObject& gameObject, ScriptingClassPtr receiver,
                                                         QuarnBoundInterfaceCall* out, int32_t capacity)
{
    uint32_t count = 0;
    const QuarnBoundInterfaceCall* calls = EnabledEventHandlers(gameObject, receiver, count);
    if (count <= uint32_t(capacity))
        for (uint32_t i = 0; i < count; ++i)
            out[i] = calls[i];
    return int32_t(count);
}
} // namespace

namespace
{
[[gnu::always_inline]] inline int32_t SnapshotEventHandlers(GameObject& gameObject, ScriptingClassPtr receiver,
                                                           QuarnBoundInterfaceCall* out, int32_t capacity)
{
    // Every dispatch passes here: the path of an object whose cache holds the receiver's
    // enabled handlers calls nothing, and all else is left to the gathering path.
    const auto* cache = static_cast<const EventHandlerCache*>(gameObject.GetScriptingCache());
    if (__builtin_expect(!gameObject.IsActiveAndCached() || !cache ||
                             cache->version != gameObject.GetComponentListVersion(),
                         0))
        return SnapshotEventHandlersGathering(gameObject, receiver, out, capacity);
    const EventHandlerCache::Receiver* all = cache->receivers.data();
    for (size_t i = 0, n = cache->receivers.size(); i < n; ++i)
    {
        if (all[i].receiver != receiver)
            continue;
        const uint32_t count = all[i].enabledCount;
        if (__builtin_expect(all[i].enabledState != gameObject.GetBehaviourStateVersion() ||
                                 count > uint32_t(capacity),
                             0))
            break;
        const QuarnBoundInterfaceCall* calls = cache->enabled.data() + all[i].enabledFirst;
        for (uint32_t k = 0; k < count; ++k)
            out[k] = calls[k];
        return int32_t(count);
    }
    return SnapshotEventHandlersGathering(gameObject, receiver, out, capacity);
}
} // namespace

int32_t ScriptingSnapshotEventHandlers(GameObject& gameObject, ScriptingClassPtr receiver,
                                       QuarnBoundInterfaceCall* out, int32_t capacity)
{
    return SnapshotEventHandlers(gameObject, receiver, out, capacity);
}

ScriptingObjectPtr ScriptingHoverStep(GameObject& gameObject, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                                      QuarnBoundInterfaceCall* out, int32_t capacity, int32_t* count)
{
    *count = 0;
    Transform* transform = gameObject.GetTransformPtr();
    Transform* parent = transform ? transform->GetParent() : nullptr;
    if (!parent)
        return nullptr;
    GameObject* next = parent->GetGameObjectPtr();
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(next);
    if (wrapper && wrapper != stop)
        *count = SnapshotEventHandlers(*next, receiver, out, capacity);
    return wrapper;
}

uint64_t ScriptingShapeVersion()
{
    // Each count only grows, so their sum moves whenever any of them does.
    return uint64_t(GameObject::GetAnyComponentListVersion()) + GameObject::GetBehaviourStateVersion() +
           GameObject::GetHierarchyVersion();
}

namespace
{
/// The chain read from the objects themselves.
int32_t ReadHoverChain(ScriptingObjectPtr first, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                       ScriptingObjectPtr* objects, int32_t* counts, int32_t levels,
                       QuarnBoundInterfaceCall* calls, int32_t callCapacity, int32_t& used)
{
    used = 0;
    auto* gameObject = static_cast<GameObject*>(GetCachedPtrFromScriptingObject(first));
    if (!gameObject)
        return ~0;
    // Only the parent pointers chain from level to level: each level's handlers, object and
    // wrapper hang off its transform and are taken alongside, not after the last one's.
    Transform* transform = gameObject->GetTransformPtr();
    if (!transform)
        return 0;
    ScriptingObjectPtr wrapper = first;
    int32_t n = 0;
    for (;;)
    {
        if (n == levels)
            return ~n;
        const int32_t count = SnapshotEventHandlers(*gameObject, receiver, calls + used, callCapacity - used);
        if (count > callCapacity - used)
            return ~n;
        objects[n] = wrapper;
        counts[n] = count;
        used += count;
        ++n;
        Transform* parent = transform->GetParent();
        if (!parent)
            return n;
        gameObject = parent->GetGameObjectPtr();
        // A parent that is not its object's first transform is left to the step, which walks
        // from the object's own.
        if (__builtin_expect(gameObject->GetTransformPtr() != parent, 0))
            return ~n;
        wrapper = GetOrCreateScriptingWrapper(gameObject);
        if (!wrapper || wrapper == stop)
            return n;
        transform = parent;
    }
}

/// The levels and handlers a hover walk's buffers hold for one chain.
constexpr int32_t kHoverLevels = 16;
constexpr int32_t kHoverCalls = 32;

/// The hover chains last read, each the answer to one question (first, stop, receiver) while
/// no component list, behaviour state, parent or activity has changed anywhere: a pointer
/// moving back and forth asks the same few again and again. Destroying an object or releasing
/// a component's wrapper moves the counts too, so a kept wrapper is never one that was let go.
class KeptHoverChains
{
public:
    static constexpr int32_t kLevels = kHoverLevels;
    static constexpr int32_t kCalls = kHoverCalls;
    static constexpr int32_t kCallRun = 4;
    static_assert(kCalls % kCallRun == 0);

    int32_t Take(ScriptingObjectPtr first, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                 ScriptingObjectPtr* objects, int32_t* counts, int32_t levels, QuarnBoundInterfaceCall* calls,
                 int32_t callCapacity, uint64_t version)
    {
        if (levels == kLevels && callCapacity == kCalls)
            for (Chain& kept : m_Chains)
                if (kept.first == first && kept.stop == stop && kept.receiver == receiver &&
                    kept.version == version)
                {
                    CopyOut(kept, objects, counts, calls);
                    return kept.result;
                }
        return Read(first, stop, receiver, objects, counts, levels, calls, callCapacity, version);
    }

private:
    struct Chain
    {
        ScriptingObjectPtr first = nullptr, stop = nullptr;
        ScriptingClassPtr receiver = nullptr;
        uint64_t version = 0;
        int32_t result = 0, used = 0;
        ScriptingObjectPtr objects[kLevels];
        int32_t counts[kLevels];
        QuarnBoundInterfaceCall calls[kCalls];
    };
    /// The kept chain into the caller's buffers, which hold kLevels and kCalls: the levels
    /// whole and the handlers in fixed runs, each a copy of known size done in place, so that
    /// the walk's first reads of them take the stores directly.
    static void CopyOut(const Chain& kept, ScriptingObjectPtr* objects, int32_t* counts,
                        QuarnBoundInterfaceCall* calls)
    {
        std::memcpy(objects, kept.objects, sizeof(kept.objects));
        std::memcpy(counts, kept.counts, sizeof(kept.counts));
        for (int32_t i = 0; i < kept.used; i += kCallRun)
            std::memcpy(calls + i, kept.calls + i, sizeof(QuarnBoundInterfaceCall) * kCallRun);
    }
    [[gnu::noinline]] int32_t Read(ScriptingObjectPtr first, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                                   ScriptingObjectPtr* objects, int32_t* counts, int32_t levels,
                                   QuarnBoundInterfaceCall* calls, int32_t callCapacity, uint64_t version)
    {
        if (levels != kLevels || callCapacity != kCalls)
        {
            int32_t used = 0;
            return ReadHoverChain(first, stop, receiver, objects, counts, levels, calls, callCapacity, used);
        }
        Chain& kept = m_Chains[m_Next];
        m_Next = (m_Next + 1) % kChains;
        kept.result =
            ReadHoverChain(first, stop, receiver, kept.objects, kept.counts, kLevels, kept.calls, kCalls, kept.used);
        // Reading created wrappers at most, which moves none of the counts; a destroyed first
        // is not kept.
        const bool keep = kept.result != ~0 && version == ScriptingShapeVersion();
        kept.first = keep ? first : nullptr;
        kept.stop = stop;
        kept.receiver = receiver;
        kept.version = version;
        CopyOut(kept, objects, counts, calls);
        return kept.result;
    }

    static constexpr int32_t kChains = 4;
    Chain m_Chains[kChains];
    int32_t m_Next = 0;
};

KeptHoverChains& HoverChains()
{
    static KeptHoverChains s_Chains;
    return s_Chains;
}

/// The wrapper's game object read in place, null for a null wrapper.
GameObject* WrappedGameObject(ScriptingObjectPtr wrapper)
{
    return wrapper ? static_cast<GameObject*>(GetCachedPtrFromScriptingObject(wrapper)) : nullptr;
}
} // namespace

ScriptingObjectPtr ScriptingNearestSharedAncestor(GameObject& a, GameObject& b)
{
    // The first of a's chain that is in b's is where the two chains meet: both are brought
    // to the same depth, then walked up together.
    auto depthOf = [](Transform* t) {
        int depth = 0;
        for (; t; t = t->GetParent())
            ++depth;
        return depth;
    };
    Transform* t1 = a.GetTransformPtr();
    Transform* t2 = b.GetTransformPtr();
    int d1 = depthOf(t1), d2 = depthOf(t2);
    for (; d1 > d2; --d1)
        t1 = t1->GetParent();
    for (; d2 > d1; --d2)
        t2 = t2->GetParent();
    for (; t1; t1 = t1->GetParent(), t2 = t2->GetParent())
        if (t1 == t2)
            return GetOrCreateScriptingWrapper(t1->GetGameObjectPtr());
    return nullptr;
}

void ScriptingHoverMove(ScriptingObjectPtr from, ScriptingObjectPtr to, ScriptingClassPtr exitReceiver,
                        ScriptingClassPtr enterReceiver, ScriptingObjectPtr* objects, int32_t* counts,
                        QuarnBoundInterfaceCall* calls, int32_t* taken, ScriptingObjectPtr* root,
                        uint64_t* version)
{
    *version = ScriptingShapeVersion();
    GameObject* first = WrappedGameObject(from);
    GameObject* second = WrappedGameObject(to);
    *root = first && second ? ScriptingNearestSharedAncestor(*first, *second) : nullptr;
    const ScriptingObjectPtr starts[2] = {from, to};
    const ScriptingClassPtr receivers[2] = {exitReceiver, enterReceiver};
    for (int32_t k = 0; k < 2; ++k)
    {
        // A walk that starts at the ancestor sends nothing: its chain is not read.
        int32_t used = 0;
        taken[k] = starts[k] == *root
                       ? 0
                       : ReadHoverChain(starts[k], *root, receivers[k], objects + k * kHoverLevels,
                                        counts + k * kHoverLevels, kHoverLevels, calls + k * kHoverCalls,
                                        kHoverCalls, used);
    }
}

int32_t ScriptingHoverChain(ScriptingObjectPtr first, ScriptingObjectPtr stop, ScriptingClassPtr receiver,
                            ScriptingObjectPtr* objects, int32_t* counts, int32_t levels,
                            QuarnBoundInterfaceCall* calls, int32_t callCapacity, uint64_t* version)
{
    *version = ScriptingShapeVersion();
    return HoverChains().Take(first, stop, receiver, objects, counts, levels, calls, callCapacity, *version);
}

void ScriptingGetComponentsImplementing(GameObject& gameObject, ScriptingClassPtr interfaceClass,
                                        ScriptingObjectPtr results, bool activeAndEnabledOnly)
{
    auto* list = static_cast<QuarnList*>(results);
    const int32_t previous = list->size;
    list->size = 0;
    // The layout passes ask every object of a tree several times a rebuild: the matches are
    // the event handlers' cached entries, kept under the component list's version.
    ForEachCachedImplementer(gameObject, interfaceClass, activeAndEnabledOnly,
                             [list](const QuarnBoundInterfaceCall& call) { AppendToList(list, call.receiver); });
    if (QuarnArray* items = list->items)
        for (int32_t i = list->size; i < previous && i < items->length; ++i)
            items->Data<QuarnObject*>()[i] = nullptr;
    ++list->version;
}

int32_t ScriptingSnapshotComponentsImplementing(GameObject& gameObject, ScriptingClassPtr interfaceClass,
                                                ScriptingObjectPtr* out, int32_t capacity,
                                                bool activeAndEnabledOnly)
{
    int32_t count = 0;
    // On an active object the enabled ones are the event handlers' segment, kept under the
    // behaviour-state version: no behaviour is read while nothing changed state.
    if (activeAndEnabledOnly && gameObject.IsActive())
    {
        uint32_t enabled = 0;
        const QuarnBoundInterfaceCall* calls = EnabledEventHandlers(gameObject, interfaceClass, enabled);
        if (enabled <= uint32_t(capacity))
            for (uint32_t i = 0; i < enabled; ++i)
                out[i] = calls[i].receiver;
        return int32_t(enabled);
    }
    ForEachCachedImplementer(gameObject, interfaceClass, activeAndEnabledOnly,
                             [&](const QuarnBoundInterfaceCall& call) {
                                 if (count < capacity)
                                     out[count] = call.receiver;
                                 ++count;
                             });
    return count;
}

void ScriptingSetTransformChain(GameObject* gameObject, ScriptingObjectPtr results)
{
    auto* list = static_cast<QuarnList*>(results);
    // The links overwrite the last chain in place, the count kept in a register while the
    // backing array has room: a chain is a handful of links, each wrapper most often cached.
    const int32_t previous = list->size;
    QuarnArray* items = list->items;
    int32_t size = 0;
    int32_t capacity = items ? items->length : 0;
    int32_t added = 1; ///< version steps not yet written: the reset and each link in place
    for (Transform* t = gameObject ? gameObject->GetTransformPtr() : nullptr; t; t = t->GetParent())
    {
        void* cached = t->GetCachedScriptingObject();
        ScriptingObjectPtr wrapper = cached ? static_cast<ScriptingObjectPtr>(cached) : GetOrCreateScriptingWrapper(t);
        if (!wrapper)
            break;
        if (__builtin_expect(size < capacity, 1))
        {
            items->Data<QuarnObject*>()[size++] = wrapper;
            ++added;
            continue;
        }
        list->size = size;
        list->version += added;
        added = 0;
        QuarnListAdd(list, wrapper);
        items = list->items;
        size = list->size;
        capacity = items->length;
    }
    list->size = size;
    list->version += added;
    // What the last chain left beyond the new one would keep its objects alive.
    for (int32_t i = size; i < previous; ++i)
        items->Data<QuarnObject*>()[i] = nullptr;
}

ScriptingObjectPtr ScriptingGetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type)
{
    const int32_t classID = type ? ListedClassID(GetScriptingClassFromSystemType(type)) : -1;
    if (classID >= 0 && classID < kFirstPseudoClassID)
        return WrapperOf(gameObject.FindComponentDerivedFrom(classID));
    ComponentSearchOptions options;
    options.gameObject = &gameObject;
    options.type = type;
    options.firstOnly = true;
    options.includeInactive = true;
    options.elementTypeFromType = true;
    return ScriptingGetComponents(options);
}

ScriptingObjectPtr ScriptingGetComponentByName(GameObject& gameObject, const char* name)
{
    const ClassIDType classID = Object::StringToClassID(name);
    if (IsRegisteredClassID(classID) && Object::IsDerivedFromClassID(classID, kClassIDComponent))
        return WrapperOf(gameObject.FindComponentDerivedFrom(classID));

    ScriptingClassPtr klass = nullptr;
    ScriptingManager* manager = GetScriptingManager();
    if (MonoScript* script = manager && name ? manager->GetScriptRegistry().FindByName(name) : nullptr)
    {
        klass = script->GetClass();
    }
    else
    {
        if (!name || !*name)
            return nullptr;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (MonoBehaviour* script = AsScript(gameObject.GetComponentAtIndex(i)))
                if (script->GetClass() && script->GetScriptFullClassName() == name)
                    klass = script->GetClass();
    }
    if (!klass)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* script = AsScript(gameObject.GetComponentAtIndex(i));
        ScriptingObjectPtr instance = script ? script->GetInstance() : nullptr;
        if (instance && IsScriptingClassSubclassOf(GetScriptingObjectClass(instance), klass))
            return instance;
    }
    return nullptr;
}

int ScriptingClassToEngineClassID(ScriptingClassPtr klass)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (!common.object)
        return -1;
    for (ScriptingClassPtr level = klass; level && IsScriptingClassSubclassOf(level, common.object);
         level = GetScriptingClassParent(level))
    {
        const char* name = GetScriptingClassName(level);
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(GetScriptingClassNamespace(level), "OrvexEngine") == 0)
            name = "MonoBehaviour";
        const ClassIDType classID = Object::StringToClassID(name);
        if (!IsRegisteredClassID(classID))
            continue;
        const bool managedScript =
            (common.monoBehaviour && ScriptingClassHasParent(level, common.monoBehaviour)) ||
            (common.scriptableObject && ScriptingClassHasParent(level, common.scriptableObject));
        if (Object::IsDerivedFromClassID(classID, kClassIDMonoBehaviour) == managedScript)
            return classID;
    }
    return -1;
}

// ---- messages -------------------------------------------------------------------------------------
namespace Scripting
{
bool SendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive() || gameObject.GetComponentCount() == 0)
        return false;
    const int gameObjectID = gameObject.GetInstanceID();
    const uint32_t removals = GetObjectTableRemovalCount();
    bool found = false;
    // The count is read again each step: a called method may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* script = AsScript(gameObject.GetComponentAtIndex(i));
        if (!script || !script->GetInstance())
            continue;
        ScriptingMethodPtr method = script->FindMethod(name);
        if (!method)
            continue;
        script->InvokeMethodOrCoroutine(method, argument);
        found = true;
        if (removals != GetObjectTableRemovalCount() && !Object::IDToPointer(gameObjectID))
            return true;
    }
    return found;
}

bool SendMessage(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument)
{
    return SendMessage(gameObject, name.c_str(), argument);
}

namespace
{
/// A GameObject a broadcast has still to visit, with the table's removal count when it was
/// taken: while nothing has left the table since, the pointer stands without a lookup.
struct BroadcastVisit
{
    GameObject* gameObject;
    int instanceID;
    uint32_t removals;
};

/// One stack for a thread's broadcasts: a receiver's own broadcast works above the entries of
/// the one that called it and leaves them as they were.
thread_local std::vector<BroadcastVisit> t_BroadcastVisits;

class BroadcastFrame
{
public:
    explicit BroadcastFrame(std::vector<BroadcastVisit>& visits) : m_Visits(visits), m_Base(visits.size()) {}
    ~BroadcastFrame() { m_Visits.resize(m_Base); }
    BroadcastFrame(const BroadcastFrame&) = delete;
    BroadcastFrame& operator=(const BroadcastFrame&) = delete;

    GameObject* PopLive()
    {
        while (m_Visits.size() > m_Base)
        {
            const BroadcastVisit visit = m_Visits.back();
            m_Visits.pop_back();
            if (visit.removals == GetObjectTableRemovalCount())
                return visit.gameObject;
            Object* object = PPtr<Object>::FromInstanceID(visit.instanceID);
            if (object && object->IsDerivedFrom<GameObject>())
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }

private:
    std::vector<BroadcastVisit>& m_Visits;
    size_t m_Base;
};
} // namespace

bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    // Depth first, each object before its children, the children as they were when their
    // parent had received the message.
    std::vector<BroadcastVisit>& visits = t_BroadcastVisits;
    BroadcastFrame frame(visits);
    bool found = false;
    for (GameObject* current = &gameObject; current; current = frame.PopLive())
    {
        const int currentID = current->GetInstanceID();
        const uint32_t before = GetObjectTableRemovalCount();
        found |= SendMessage(*current, name, argument);
        // A receiver that destroyed its own object leaves no children to visit.
        const uint32_t removals = GetObjectTableRemovalCount();
        Transform* transform =
            removals == before || Object::IDToPointer(currentID) ? current->GetTransformPtr() : nullptr;
        for (int i = transform ? transform->GetChildrenCount() : 0; i-- > 0;)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                visits.push_back({child, child->GetInstanceID(), removals});
    }
    return found;
}

bool BroadcastMessage(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument)
{
    return BroadcastMessage(gameObject, name.c_str(), argument);
}

bool SendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    bool found = false;
    for (GameObject* level = &gameObject; level;)
    {
        const int levelID = level->GetInstanceID();
        found |= SendMessage(*level, name, argument);
        if (!Object::IDToPointer(levelID))
            break;
        Transform* transform = level->GetTransformPtr();
        Transform* parent = transform ? transform->GetParent() : nullptr;
        level = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return found;
}

bool SendMessageUpwards(GameObject& gameObject, const std::string& name, ScriptingObjectPtr argument)
{
    return SendMessageUpwards(gameObject, name.c_str(), argument);
}

// ---- destruction --------------------------------------------------------------------------------
void DestroyObjectImmediate(Object* object, bool)
{
    if (object)
        ::DestroyObjectImmediate(object, false);
}

void DestroyObjectFromScripting(int instanceID, float delay)
{
    Object* object = instanceID ? Object::IDToPointer(instanceID) : nullptr;
    if (!object)
        return;
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom<Behaviour>())
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->IsDerivedFrom<GameObject>())
        {
            auto& gameObject = static_cast<GameObject&>(*object);
            DisableBehavioursOf(gameObject);
            Transform* transform = Object::IDToPointer(instanceID) ? gameObject.GetTransformPtr() : nullptr;
            std::vector<int> children;
            for (int i = 0; transform && i < transform->GetChildrenCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    children.push_back(child->GetInstanceID());
            for (int childID : children)
                if (Object* child = Object::IDToPointer(childID))
                    DisableBehavioursOf(static_cast<GameObject&>(*child));
        }
        // An OnDisable may have destroyed it already.
        object = Object::IDToPointer(instanceID);
        if (!object)
            return;
    }
    DestroyObjectAfterDelay(object, delay);
}
} // namespace Scripting

// ---- scriptable objects -------------------------------------------------------------------------------
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool reset)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (!behaviour)
        return nullptr;
    behaviour->SetScriptFromClass(klass);
    if (reset)
        behaviour->ResetAfterCreate(true);
    return behaviour->GetInstance();
}

ScriptingObjectPtr CreateScriptableObjectByName(const std::string& className)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager ? manager->GetScriptRegistry().FindByName(className.c_str()) : nullptr;
    const char* error = nullptr;
    if (!script)
        error = "Instance of %s couldn't be created because there is no script with that name.";
    else if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
        error =
            "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.";
    else if (!script->GetClass())
        error = "Instance of %s couldn't be created. All script needs to successfully compile first!";
    if (error)
    {
        ErrorString(FormatString(error, className.c_str()).c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (!behaviour)
        return nullptr;
    behaviour->SetScript(script->GetInstanceID());
    behaviour->ResetAfterCreate(true);
    return behaviour->GetInstance();
}

void CreateNativeScriptableObjectForWrapper(ScriptingObjectPtr wrapper)
{
    if (!wrapper || GetInstanceIDFromScriptingObject(wrapper) != 0)
        return;
    ScriptingClassPtr klass = GetScriptingObjectClass(wrapper);
    const char* nameSpace = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    const EngineString text = FormatString(
        "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
        nameSpace, *nameSpace ? "." : "", name, name);
    WarningString(text.c_str());
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    if (!behaviour)
        return;
    behaviour->SetScriptFromClass(klass, wrapper);
    behaviour->ResetAfterCreate(true);
}

// ---- listing objects -----------------------------------------------------------------------------------
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, int mode)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = ScriptingClassToEngineClassID(klass);
    if (!IsRegisteredClassID(classID))
    {
        const std::string text =
            std::string("FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. "
                        "Type is ") +
            GetScriptingClassName(klass) + ".";
        ErrorString(text.c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(classID, objects, true);
    std::vector<ScriptingObjectPtr> kept;
    for (Object* object : objects)
    {
        if (object->GetHideFlags() & kHideFlagsHideAndDontSave)
            continue;
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            if (object->IsDerivedFrom<GameObject>())
            {
                if (!static_cast<GameObject*>(object)->IsActive())
                    continue;
            }
            else if (object->IsDerivedFrom(kClassIDComponent))
            {
                GameObject* owner = static_cast<Component*>(object)->GetGameObjectPtr();
                const bool active = owner && owner->IsActive();
                MonoBehaviour* script = AsScript(*object);
                if (!active && !(script && script->GetScriptType() == kScriptTypeScriptableObjectDerived))
                    continue;
            }
        }
        ScriptingObjectPtr wrapper = WrapperOf(object);
        if (wrapper && IsScriptingClassSubclassOf(GetScriptingObjectClass(wrapper), klass))
            kept.push_back(wrapper);
    }
    ScriptingArrayPtr array = NewScriptingArray(klass, sizeof(void*), int32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptingArrayElement(array, int32_t(i), kept[i]);
    return array;
}

ScriptingObjectPtr GetOrCreateTrackedReference(void* record, ScriptingClassPtr klass)
{
    if (!record)
        return nullptr;
    auto& handle = *static_cast<ScriptingGCHandle*>(record);
    if (handle)
    {
        if (ScriptingObjectPtr target = GetScriptingGCHandleTarget(handle))
            return target;
        FreeScriptingGCHandle(handle);
        handle = 0;
    }
    ScriptingObjectPtr companion = klass ? NewScriptingObject(klass) : nullptr;
    if (!companion)
        return nullptr;
    handle = NewScriptingGCHandle(companion);
    FieldAt<void*>(companion, 16) = record;
    return companion;
}

void* GetTrackedReferenceRecord(ScriptingObjectPtr reference)
{
    return reference ? FieldAt<void*>(reference, 16) : nullptr;
}
