#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine.UI/Utility/EngineObjectNull.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/GameObject.h"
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

using ShapeVersionFunction = uint64_t (*)();
ORVEX_INTERNAL_CALL_ACCESSOR(ShapeVersionCall, "OrvexEngine.UI.LayoutRebuildJob::LayoutShapeVersionInternal()",
                             ShapeVersionFunction)

bool HasEnabled(RectTransform* rect, QuarnClass* interfaceClass);

/// The kept tree of one root. Nodes are built from the root down, children only
/// below a node with a size source or driver, as the passes go no deeper.
class LayoutTree
{
public:
    struct Node
    {
        RectTransform* rect;
        bool active;
        int8_t sources, drivers, ignorables; ///< counts; -1 when more than a set holds
        bool groupDriver;                    ///< an enabled group driver, known for kept parents only
        uint32_t items;                      ///< the three sets, one after another
        int32_t parent;                      ///< -1 for the root
        int32_t firstChild, childCount;      ///< childCount -1: not kept
        bool plainSources;                   ///< every size source a layout element of that very class
        const LayoutElement* sole;           ///< the one size source when it is such an element
        int32_t collected;                   ///< childCount slots in m_Collected, made with the children
        QuarnList* collectedList;            ///< the list they describe, null when none
        int32_t collectedVersion, collectedCount;
    };

    /// Whether what was read at the given build still holds.
    bool Stands(uint32_t generation) const
    {
        return generation == m_Generation && m_Built && m_Shape == ShapeVersionCall()();
    }
    uint32_t Generation() const { return m_Generation; }
    RectTransform* Root() const { return m_Nodes.empty() ? nullptr : m_Nodes[0].rect; }
    const Node& At(int32_t node) const { return m_Nodes[size_t(node)]; }
    Node& At(int32_t node) { return m_Nodes[size_t(node)]; }
    QuarnObject* const* Items(uint32_t at) const { return m_Items.data() + at; }
    /// The node's collected children; they stay where they are until the tree is read again.
    LayoutCollectedChild* Collected(const Node& n) { return m_Collected.data() + n.collected; }
    /// The node as its parent's collection reads it, kept as long.
    const LayoutTreeChild* Record(int32_t node) const { return m_Records.data() + node; }

    /// The root's tree read again unless the one kept is the root's and still stands.
    void Prepare(RectTransform* root)
    {
        if (m_Built && !m_Nodes.empty() && m_Nodes[0].rect == root && Stands(m_Generation))
            return;
        // Unique across the trees: a node named with one generation is of one tree only.
        static uint32_t s_Generations = 0;
        m_Generation = ++s_Generations;
        m_Built = false;
        m_Nodes.clear();
        m_Items.clear();
        m_Collected.clear();
        const uint64_t shape = ShapeVersionCall()();
        m_Nodes.push_back(Read(root, true, -1));
        m_RootParentGroup = HasEnabled(AsExistingRectTransform(Transform_get_parent(root)),
                                       QuarnClassOf<ILayoutGroupDriver>);
        Expand(0);
        Index();
        Records();
        // Only a tree read with nothing changed meanwhile is kept: reading runs no user code,
        // but the engine may have been asked to bind wrappers on the way.
        m_Shape = shape;
        m_Built = shape == ShapeVersionCall()();
    }

private:
    int8_t Append(RectTransform* rect, QuarnClass* question, bool enabledOnly)
    {
        LayoutComponentSet set(rect, question, enabledOnly);
        if (set.Count() > LayoutComponentSet::kLocal)
            return -1;
        for (int32_t i = 0; i < set.Count(); ++i)
            m_Items.push_back(set[i]);
        return int8_t(set.Count());
    }
    Node Read(RectTransform* rect, bool active, int32_t parent)
    {
        Node n{rect, active, 0, 0, 0, false, uint32_t(m_Items.size()), parent, 0, -1, false, nullptr, -1, nullptr,
               0, 0};
        if (!rect)
            return n;
        n.sources = Append(rect, QuarnClassOf<ILayoutSizeSource>, true);
        n.plainSources = n.sources > 0;
        for (int32_t i = 0; i < n.sources; ++i)
            n.plainSources = n.plainSources && m_Items[n.items + uint32_t(i)]->klass == QuarnClassOf<LayoutElement>;
        if (n.sources == 1 && n.plainSources)
            n.sole = static_cast<const LayoutElement*>(m_Items[n.items]);
        n.drivers = Append(rect, QuarnClassOf<ILayoutDriver>, true);
        n.ignorables = Append(rect, QuarnClassOf<ILayoutIgnorable>, false);
        return n;
    }
    void Expand(int32_t node)
    {
        const Node n = m_Nodes[size_t(node)];
        if (!n.rect || (n.sources == 0 && n.drivers == 0))
            return;
        const int32_t count = Transform_get_childCount(n.rect);
        const int32_t first = int32_t(m_Nodes.size());
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = AsExistingRectTransform(Transform_GetChild(n.rect, i));
            const bool active = child && GameObject_get_activeInHierarchy(Component_get_gameObject(child));
            m_Nodes.push_back(Read(child, active, node));
        }
        m_Nodes[size_t(node)].groupDriver = HasEnabled(n.rect, QuarnClassOf<ILayoutGroupDriver>);
        m_Nodes[size_t(node)].collected = int32_t(m_Collected.size());
        m_Collected.resize(m_Collected.size() + size_t(count), LayoutCollectedChild{nullptr, nullptr, -1});
        m_Nodes[size_t(node)].firstChild = first;
        m_Nodes[size_t(node)].childCount = count;
        for (int32_t i = 0; i < count; ++i)
            Expand(first + i);
    }

public:
    /// Where a mark climbing from the rect stops, as RequestLayoutRebuild finds it: null for no
    /// rebuild. False when the tree does not stand or holds no node of the rect, or the climb
    /// would leave the tree.
    bool MarkRoot(RectTransform* rect, RectTransform*& root) const
    {
        if (!m_Built || m_Nodes.empty() || !Stands(m_Generation))
            return false;
        int32_t node = Find(rect);
        if (node < 0)
            return false;
        const int32_t start = node;
        for (;;)
        {
            const int32_t parent = m_Nodes[size_t(node)].parent;
            if (parent < 0)
            {
                if (m_RootParentGroup)
                    return false;
                break;
            }
            if (!m_Nodes[size_t(parent)].groupDriver)
                break;
            node = parent;
        }
        const Node& n = m_Nodes[size_t(node)];
        root = node == start && n.drivers == 0 ? nullptr : n.rect;
        return true;
    }

private:
    static size_t Home(const RectTransform* rect, size_t mask)
    {
        return size_t(((uint64_t(uintptr_t(rect)) >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    /// What a collection reads of each node, once the items are where they stay.
    void Records()
    {
        m_Records.resize(m_Nodes.size());
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            const Node& n = m_Nodes[i];
            const bool kept = n.ignorables >= 0 && n.sources >= 0 && n.drivers >= 0;
            const uint32_t at = n.items + uint32_t(n.sources) + uint32_t(n.drivers);
            bool plain = true;
            for (int32_t k = 0; kept && k < n.ignorables; ++k)
                plain = plain && m_Items[at + uint32_t(k)]->klass == QuarnClassOf<LayoutElement>;
            m_Records[i] = {{n.rect, n.sole, int32_t(i)},
                            kept ? m_Items.data() + at : nullptr,
                            kept ? n.ignorables : -1,
                            n.active,
                            plain};
        }
    }
    /// The node of each rect by its address; a rect met twice keeps its first node.
    void Index()
    {
        size_t size = 16;
        while (size < m_Nodes.size() * 2)
            size *= 2;
        m_Slots.assign(size, -1);
        for (int32_t i = 0; i < int32_t(m_Nodes.size()); ++i)
        {
            const RectTransform* rect = m_Nodes[size_t(i)].rect;
            if (!rect || Find(rect) >= 0)
                continue;
            size_t at = Home(rect, size - 1);
            while (m_Slots[at] >= 0)
                at = (at + 1) & (size - 1);
            m_Slots[at] = i;
        }
    }
    int32_t Find(const RectTransform* rect) const
    {
        if (m_Slots.empty())
            return -1;
        const size_t mask = m_Slots.size() - 1;
        for (size_t at = Home(rect, mask);; at = (at + 1) & mask)
        {
            const int32_t node = m_Slots[at];
            if (node < 0 || m_Nodes[size_t(node)].rect == rect)
                return node;
        }
    }

    std::vector<Node> m_Nodes;
    std::vector<QuarnObject*> m_Items;
    std::vector<LayoutCollectedChild> m_Collected;
    std::vector<LayoutTreeChild> m_Records;
    std::vector<int32_t> m_Slots;
    bool m_RootParentGroup = false;
    uint64_t m_Shape = 0;
    uint32_t m_Generation = 0;
    bool m_Built = false;
};

/// The trees of the roots rebuilt last, so that a frame rebuilding a few roots reads none again.
class LayoutTrees
{
public:
    /// The root's tree, else the one used longest ago, to be read again for it.
    LayoutTree& For(RectTransform* root)
    {
        size_t pick = 0;
        for (size_t i = 0; i < kTrees; ++i)
        {
            if (m_Trees[i].Root() == root)
            {
                pick = i;
                break;
            }
            if (m_Used[i] < m_Used[pick])
                pick = i;
        }
        m_Used[pick] = ++m_Clock;
        m_Last = pick;
        return m_Trees[pick];
    }
    /// As LayoutTree::MarkRoot over every kept tree, the one used last first.
    bool MarkRoot(RectTransform* rect, RectTransform*& root) const
    {
        if (m_Trees[m_Last].MarkRoot(rect, root))
            return true;
        for (size_t i = 0; i < kTrees; ++i)
            if (i != m_Last && m_Used[i] != 0 && m_Trees[i].MarkRoot(rect, root))
                return true;
        return false;
    }

private:
    static constexpr size_t kTrees = 8;
    LayoutTree m_Trees[kTrees];
    uint64_t m_Used[kTrees] = {};
    uint64_t m_Clock = 0;
    size_t m_Last = 0;
};

LayoutTrees& Trees()
{
    static LayoutTrees s_Trees;
    return s_Trees;
}

/// The tree of the rebuild in progress; outside one a tree that never stands.
LayoutTree* s_Active = nullptr;
LayoutTree& Tree()
{
    static LayoutTree s_None;
    return s_Active ? *s_Active : s_None;
}

/// Names the tree of a rebuild for its passes; the one before comes back after.
class ActiveTreeScope
{
public:
    explicit ActiveTreeScope(LayoutTree& tree) : m_Saved(s_Active) { s_Active = &tree; }
    ~ActiveTreeScope() { s_Active = m_Saved; }
    ActiveTreeScope(const ActiveTreeScope&) = delete;
    ActiveTreeScope& operator=(const ActiveTreeScope&) = delete;

private:
    LayoutTree* m_Saved;
};

/// The node whose components a pass of the kept tree is calling.
struct CurrentNode
{
    int32_t node = -1;
    uint32_t generation = 0;
};
CurrentNode s_Current;

/// Names the node for the components called in its scope; the one before comes back after.
class CurrentNodeScope
{
public:
    CurrentNodeScope(int32_t node, uint32_t generation) : m_Saved(s_Current) { s_Current = {node, generation}; }
    ~CurrentNodeScope() { s_Current = m_Saved; }
    CurrentNodeScope(const CurrentNodeScope&) = delete;
    CurrentNodeScope& operator=(const CurrentNodeScope&) = delete;

private:
    CurrentNode m_Saved;
};

/// The node's current generation when the kept tree stands, with the node known.
bool CurrentStands(int32_t node)
{
    return node >= 0 && node == s_Current.node && Tree().Stands(s_Current.generation);
}

void BottomUp(RectTransform* rect, int32_t node, uint32_t generation, LayoutComponentAction action);
void TopDown(RectTransform* rect, int32_t node, uint32_t generation, LayoutComponentAction action);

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
    if (!root)
        return;
    if (IsNullObject(root))
    {
        // A destroyed root keeps no tree; the passes ask the engine as they always did.
        BottomUp(root, -1, 0, &CalculateHorizontal);
        TopDown(root, -1, 0, &ApplyHorizontal);
        BottomUp(root, -1, 0, &CalculateVertical);
        TopDown(root, -1, 0, &ApplyVertical);
        return;
    }
    LayoutTree& tree = Trees().For(root);
    ActiveTreeScope active(tree);
    tree.Prepare(root);
    const uint32_t generation = tree.Generation();
    BottomUp(root, 0, generation, &CalculateHorizontal);
    TopDown(root, 0, generation, &ApplyHorizontal);
    BottomUp(root, 0, generation, &CalculateVertical);
    TopDown(root, 0, generation, &ApplyVertical);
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
    // The marks of a kept tree find their root in it while it stands.
    RectTransform* kept = nullptr;
    if (Trees().MarkRoot(rect, kept))
    {
        if (kept)
            LayoutRebuildJob_QueueRootRebuild(kept);
        return;
    }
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

namespace
{
/// The self drivers, then the others.
template <class Set> void DriveInOrder(const Set& drivers, LayoutComponentAction action)
{
    for (int32_t i = 0; i < drivers.Count(); ++i)
        if (quarn_object_implements(drivers[i], QuarnClassOf<ILayoutSelfDriver>))
            action(drivers[i]);
    for (int32_t i = 0; i < drivers.Count(); ++i)
        if (!quarn_object_implements(drivers[i], QuarnClassOf<ILayoutSelfDriver>))
            action(drivers[i]);
}

// The walks over a kept node read its sets and children from the tree while it stands and
// from the engine from the first read after it no longer does, with the same child count a
// walk reads once before its children. Node -1: the engine's answers throughout.

/// Visits node n's kept children in order, passing over those skip says the walk would call
/// nothing on. A visit may run user code, so the tree is checked before the next one; from the
/// first check that fails, the remaining children are visited with the engine's answers.
template <class Skip, class Visit>
void WalkKeptChildren(RectTransform* rect, const LayoutTree::Node& n, uint32_t generation, Skip skip, Visit visit)
{
    const LayoutTree& tree = Tree();
    bool standing = true;
    for (int32_t i = 0; i < n.childCount; ++i)
    {
        if (!standing && !tree.Stands(generation))
        {
            for (; i < n.childCount; ++i)
                visit(ChildRect(rect, i), -1);
            return;
        }
        const LayoutTree::Node& child = tree.At(n.firstChild + i);
        if (skip(child))
            continue;
        visit(child.rect, n.firstChild + i);
        standing = false;
    }
}

void BottomUp(RectTransform* rect, int32_t node, uint32_t generation, LayoutComponentAction action)
{
    if (!rect)
        return;
    LayoutTree& tree = Tree();
    if (node < 0 || !tree.Stands(generation) || tree.At(node).sources < 0 ||
        (tree.At(node).childCount < 0 && tree.At(node).sources > 0))
    {
        LayoutComponentSet sources(rect, QuarnClassOf<ILayoutSizeSource>, true);
        if (sources.Count() == 0)
            return;
        const int32_t children = Transform_get_childCount(rect);
        for (int32_t i = 0; i < children; ++i)
            BottomUp(ChildRect(rect, i), -1, generation, action);
        CurrentNodeScope scope(-1, 0);
        for (int32_t i = 0; i < sources.Count(); ++i)
            action(sources[i]);
        return;
    }
    const LayoutTree::Node n = tree.At(node);
    if (n.sources == 0)
        return;
    LayoutComponentCopy sources;
    sources.Assign(tree.Items(n.items), n.sources);
    // A child the walk would call nothing on is passed over; after any call, user code may have
    // changed the tree.
    const bool elementsIdle = action == &CalculateHorizontal || action == &CalculateVertical;
    WalkKeptChildren(
        rect, n, generation,
        [&](const LayoutTree::Node& child) {
            return child.sources == 0 || (elementsIdle && child.plainSources && child.childCount == 0);
        },
        [&](RectTransform* child, int32_t childNode) { BottomUp(child, childNode, generation, action); });
    CurrentNodeScope scope(node, generation);
    for (int32_t i = 0; i < sources.Count(); ++i)
        action(sources[i]);
}

void TopDown(RectTransform* rect, int32_t node, uint32_t generation, LayoutComponentAction action)
{
    if (!rect)
        return;
    LayoutTree& tree = Tree();
    if (node < 0 || !tree.Stands(generation) || tree.At(node).drivers < 0 || tree.At(node).sources < 0 ||
        (tree.At(node).childCount < 0 && tree.At(node).drivers > 0))
    {
        LayoutComponentSet drivers(rect, QuarnClassOf<ILayoutDriver>, true);
        if (drivers.Count() == 0)
            return;
        {
            CurrentNodeScope scope(-1, 0);
            DriveInOrder(drivers, action);
        }
        const int32_t children = Transform_get_childCount(rect);
        for (int32_t i = 0; i < children; ++i)
            TopDown(ChildRect(rect, i), -1, generation, action);
        return;
    }
    const LayoutTree::Node n = tree.At(node);
    if (n.drivers == 0)
        return;
    {
        LayoutComponentCopy drivers;
        drivers.Assign(tree.Items(n.items + uint32_t(n.sources)), n.drivers);
        CurrentNodeScope scope(node, generation);
        DriveInOrder(drivers, action);
    }
    // The child count is read after the drivers ran, as they may change it.
    if (!tree.Stands(generation))
    {
        const int32_t children = Transform_get_childCount(rect);
        for (int32_t i = 0; i < children; ++i)
            TopDown(ChildRect(rect, i), -1, generation, action);
        return;
    }
    WalkKeptChildren(
        rect, n, generation, [](const LayoutTree::Node& child) { return child.drivers == 0; },
        [&](RectTransform* child, int32_t childNode) { TopDown(child, childNode, generation, action); });
}
} // namespace

void LayoutRebuildJob_CalculateSizesBottomUp(RectTransform* rect, LayoutComponentAction action)
{
    BottomUp(rect, -1, 0, action);
}

void LayoutRebuildJob_ApplyLayoutTopDown(RectTransform* rect, LayoutComponentAction action)
{
    TopDown(rect, -1, 0, action);
}

int32_t LayoutTree_CurrentNode(RectTransform* rect)
{
    const int32_t node = s_Current.node;
    return CurrentStands(node) && Tree().At(node).rect == rect ? node : -1;
}

bool LayoutTree_Children(int32_t node, LayoutTreeChildren& out)
{
    if (!CurrentStands(node))
        return false;
    LayoutTree& tree = Tree();
    const LayoutTree::Node& n = tree.At(node);
    if (n.childCount < 0 || n.collected < 0)
        return false;
    out = {tree.Record(n.firstChild), n.childCount, s_Current.generation, tree.Collected(n)};
    return true;
}

bool LayoutTree_Stands(uint32_t generation)
{
    return Tree().Stands(generation);
}

void LayoutTree_EndCollect(int32_t node, QuarnList* list, bool complete)
{
    if (!CurrentStands(node))
        return;
    LayoutTree::Node& n = Tree().At(node);
    const bool kept = complete && (list->size == 0 || n.collected >= 0);
    n.collectedList = kept ? list : nullptr;
    n.collectedVersion = list->version;
    n.collectedCount = list->size;
}

bool LayoutTree_CollectedView(int32_t node, QuarnList* list, LayoutCollectedView& out)
{
    if (!CurrentStands(node))
        return false;
    LayoutTree& tree = Tree();
    const LayoutTree::Node& n = tree.At(node);
    if (n.collectedList != list || n.collectedVersion != list->version || n.collected < 0)
        return false;
    out = {tree.Collected(n), n.collectedCount, list, list->version, s_Current.generation};
    return true;
}

bool LayoutTree_ViewHolds(const LayoutCollectedView& view)
{
    return view.list->version == view.version && Tree().Stands(view.generation);
}

bool LayoutTree_CollectedSources(int32_t node, QuarnList* list, int32_t i, RectTransform* child,
                                 LayoutComponentCopy& out)
{
    if (!CurrentStands(node))
        return false;
    LayoutTree& tree = Tree();
    const LayoutTree::Node& n = tree.At(node);
    if (n.collectedList != list || n.collectedVersion != list->version || i < 0 || i >= n.collectedCount)
        return false;
    const int32_t at = tree.Collected(n)[i].node;
    if (at < 0)
        return false;
    const LayoutTree::Node& c = tree.At(at);
    if (c.rect != child || c.sources < 0)
        return false;
    out.Assign(tree.Items(c.items), c.sources);
    return true;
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
