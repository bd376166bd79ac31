#pragma once
// OrvexEngine.UI.LayoutRebuildJob: the canvas rebuild element that lays out one layout root.
// A mark climbs from the changed rect transform through parents that carry an enabled group
// to the root and queues a pooled job for it; jobs for one root are equal, so the registry
// keeps one however many marks came. The job computes sizes bottom-up and applies them
// top-down, all horizontal work before any vertical.
#include <cstdint>
#include <optional>

#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Utility/RecyclePool.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::UI
{
struct LayoutElement;
struct LayoutRebuildJob : QuarnObject
{
    RectTransform* m_LayoutRoot;
    int32_t m_RootHash; ///< the root's hash code when initialised; equality and hash use it alone
};
struct LayoutRebuildJobStatics
{
    RecyclePoolBase* s_RebuilderPool; ///< of LayoutRebuildJob; release clears the job
    ReapplyDrivenProperties* s_Reapply;             ///< ReapplyDrivenProperties, subscribed once
};
LayoutRebuildJobStatics* LayoutRebuildJob_Statics();

void LayoutRebuildJob_Initialize(LayoutRebuildJob* self, RectTransform* root);
void LayoutRebuildJob_Clear(LayoutRebuildJob* self);
/// The four passes on the root, in the layout phase only.
void LayoutRebuildJob_Rebuild(LayoutRebuildJob* self, CanvasUpdatePhase phase);
int32_t LayoutRebuildJob_GetHashCode(LayoutRebuildJob* self);
/// True for any object whose hash code is the root's.
bool LayoutRebuildJob_Equals(LayoutRebuildJob* self, QuarnObject* other);
QuarnString* LayoutRebuildJob_ToString(LayoutRebuildJob* self);

/// A pooled job run on the root at once and released.
void LayoutRebuildJob_RebuildNow(RectTransform* root);
/// A job for the root queued in the registry; a refused one goes back to the pool at once.
void LayoutRebuildJob_QueueRootRebuild(RectTransform* root);
void LayoutRebuildJob_ReapplyDrivenProperties(RectTransform* rect);
/// Drops every engine Behaviour that is not active and enabled.
void LayoutRebuildJob_RemoveDisabledBehaviours(QuarnList* components);
/// Fills scratch with the rect's enabled group drivers; whether any remain. False for null.
bool LayoutRebuildJob_HasActiveGroupDriver(RectTransform* rect, QuarnList* scratch);
/// The same for any layout driver.
bool LayoutRebuildJob_HasActiveDriver(RectTransform* rect, QuarnList* scratch);

/// One rebuild pass's action on a component.
typedef void (*LayoutComponentAction)(QuarnObject* component);
/// Children first, then the rect's enabled size sources; subtrees without one are skipped.
void LayoutRebuildJob_CalculateSizesBottomUp(RectTransform* rect, LayoutComponentAction action);
/// The rect's enabled drivers (self drivers first), then its children; subtrees without a
/// driver are skipped.
void LayoutRebuildJob_ApplyLayoutTopDown(RectTransform* rect, LayoutComponentAction action);

/// The components on owner's object that implement the interface, in component order (with
/// enabledOnly, without the behaviours that are not active and enabled), read onto the stack
/// with no list touched; an object with more than the stack holds goes through a pooled list.
class LayoutComponentSet
{
public:
    LayoutComponentSet(Component* owner, QuarnClass* interfaceClass, bool enabledOnly);
    LayoutComponentSet(const LayoutComponentSet&) = delete;
    LayoutComponentSet& operator=(const LayoutComponentSet&) = delete;
    int32_t Count() const { return m_Count; }
    QuarnObject* operator[](int32_t i) const
    {
        return m_Spill ? QuarnListGet<QuarnObject*>(m_Spill->list, i) : m_Local[i];
    }

    static constexpr int32_t kLocal = 8;

private:
    QuarnObject* m_Local[kLocal];
    int32_t m_Count;
    std::optional<PooledList> m_Spill;
};
/// Up to LayoutComponentSet::kLocal components copied from what the kept tree holds, so that
/// user code run while they are called cannot move them.
struct LayoutComponentCopy
{
    QuarnObject* items[LayoutComponentSet::kLocal];
    int32_t count = 0;
    void Assign(QuarnObject* const* from, int32_t n)
    {
        count = n;
        for (int32_t i = 0; i < n; ++i)
            items[i] = from[i];
    }
    int32_t Count() const { return count; }
    QuarnObject* operator[](int32_t i) const { return items[i]; }
};
/// How many components on owner's object implement the interface (enabledOnly as above).
int32_t CountLayoutComponents(Component* owner, QuarnClass* interfaceClass, bool enabledOnly);

/// Fills list with the components on owner's object that implement the interface, in
/// component order, without the behaviours that are not active and enabled.
void EnabledLayoutComponentsOf(Component* owner, QuarnClass* interfaceClass, QuarnList* list);

// What a rebuild keeps of its root's tree: each node's rect transform, activity, enabled size
// sources and drivers, ignorable components and children, read once and kept while no component
// list, behaviour state or hierarchy changes anywhere. The passes and the groups read it in place
// of the engine's answers, which it equals while it stands; every read checks that it still
// does, as user code may run between any two.

/// One child a group collected, as the kept tree knows it.
struct LayoutCollectedChild
{
    RectTransform* rect;
    const LayoutElement* sole; ///< its one size source when that is a layout element of that very class
    int32_t node;
};
/// One kept child of a node, as a group's collection reads it.
struct LayoutTreeChild
{
    LayoutCollectedChild collected; ///< what a collection that keeps it records
    QuarnObject* const* ignorables; ///< its ignorable components, enabled or not
    int32_t ignorableCount;         ///< -1 when they are not kept
    bool active;                    ///< its game object active in the hierarchy
    bool plainIgnorables;           ///< each a layout element of that very class: reading them runs no user code
};
/// The children of a node whose components a pass of the kept tree is calling, with the
/// generation they stand at and the slots a collection records into; null when the tree does
/// not stand. They stay where they are until the tree is read again.
struct LayoutTreeChildren
{
    const LayoutTreeChild* children;
    int32_t count;
    uint32_t generation;
    LayoutCollectedChild* slots;
};
bool LayoutTree_Children(int32_t node, LayoutTreeChildren& out);
/// Whether the tree read at generation still stands.
bool LayoutTree_Stands(uint32_t generation);
/// A group's collected children while they are what its list holds.
struct LayoutCollectedView
{
    const LayoutCollectedChild* children;
    int32_t count;
    QuarnList* list;
    int32_t version;
    uint32_t generation;
};
/// The rect's node while a pass of the kept tree calls its components, else -1.
int32_t LayoutTree_CurrentNode(RectTransform* rect);
/// Ends a collection into list, its slots written; one left incomplete keeps nothing.
void LayoutTree_EndCollect(int32_t node, QuarnList* list, bool complete);
/// The group node's collected children when list still holds them and the tree stands.
bool LayoutTree_CollectedView(int32_t node, QuarnList* list, LayoutCollectedView& out);
/// Whether the view still holds: user code may have run since it was taken or checked.
bool LayoutTree_ViewHolds(const LayoutCollectedView& view);
/// The enabled size sources of the group node's i-th collected child when list still holds
/// what was collected and the tree stands; false otherwise.
bool LayoutTree_CollectedSources(int32_t node, QuarnList* list, int32_t i, RectTransform* child,
                                 LayoutComponentCopy& out);

void DeclareLayoutRebuildJob(QuarnImage* image);
} // namespace OrvexEngine::UI
