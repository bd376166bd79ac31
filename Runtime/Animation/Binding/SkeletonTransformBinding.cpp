/*
 * Ties skeleton nodes of an avatar to live Transforms by comparing CRC-32 path hashes.
 * CollectHierarchyTransforms walks the subtree and gives each Transform its hash and node index;
 * the two creators filter that list into a binding made in the caller's allocator. They then
 * register the binding's address as event data on the bound objects, so a destroyed object clears
 * its slots. WriteSkeletonPoseToTransforms later copies a pose through the slots still filled.
 * DestroySkeletonTransformBinding needs the same allocator and removes the events before it frees
 * the memory.
 */
#include "Runtime/Animation/Binding/SkeletonTransformBinding.h"

#include <cstring>

#include "Runtime/Animation/Binding/AnimatedTransformStores.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

using namespace kinevo;

namespace
{
// CRC-32 state before any byte is fed, so it stands for the empty path; CRC32End turns it into 0,
// the root's hash.
constexpr uint32_t kInitialHashState = 0xFFFFFFFFu;

int32_t FindNameIDIndex(const AvatarConstant& avatar, uint32_t hash)
{
    const uint32_t* ids = avatar.m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; ids && i < avatar.m_SkeletonNameIDCount; ++i)
        if (ids[i] == hash)
            return int32_t(i);
    return -1;
}

// The flag picks the table that is searched, and the result is an index into that table: the
// skeleton's nodes or the name-ID array. A null avatar gives -1, so collecting also works without
// one.
int32_t NodeOf(const AvatarConstant* avatar, uint32_t hash, bool useSkeleton)
{
    if (!avatar)
        return -1;
    if (!useSkeleton)
        return FindNameIDIndex(*avatar, hash);
    const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
    return skeleton ? FindSkeletonNodeByID(*skeleton, hash) : -1;
}

// Extends an unfinished CRC state, without the terminating zero. Feeding "Hips", "/" and "Spine"
// in turn gives the same state as feeding "Hips/Spine" at once, so a child needs just its parent's
// state.
uint32_t FeedText(uint32_t state, const char* text)
{
    return UpdateCRC32(state, text, std::strlen(text));
}

// Clears every slot that holds the dying object and leaves the arrays at their length, so node
// indices stay valid. The sender is compared, not dereferenced.
void OnBoundObjectDestroyed(void* userData, Object* sender, int eventType)
{
    if (eventType != kObjectEventWillDestroy)
        return;
    SkeletonTransformBinding& binding = *static_cast<SkeletonTransformBinding*>(userData);
    for (uint64_t i = 0; i < binding.nodeCount; ++i)
        if (binding.nodeTransforms[i] == sender)
            binding.nodeTransforms[i] = nullptr;
    for (uint64_t i = 0; i < binding.rendererCount; ++i)
        if (binding.renderers[i].child == sender)
            binding.renderers[i].child = nullptr;
}

// At most one registration per object and binding, even when an object fills several slots. The
// binding's address is the event's user data, so the record must stay where it is while watched.
void WatchObject(Object* object, SkeletonTransformBinding& binding)
{
    if (object && !object->HasEvent(&OnBoundObjectDestroyed, &binding))
        object->AddEvent(&OnBoundObjectDestroyed, &binding);
}

void WatchBoundObjects(SkeletonTransformBinding& binding)
{
    for (uint64_t i = 0; i < binding.nodeCount; ++i)
        WatchObject(binding.nodeTransforms[i], binding);
    for (uint64_t i = 0; i < binding.rendererCount; ++i)
        WatchObject(binding.renderers[i].child, binding);
}

void UnwatchObject(Object* object, SkeletonTransformBinding& binding)
{
    if (object)
        object->RemoveEvent(&OnBoundObjectDestroyed, &binding);
}

SkeletonTransformBinding* NewBinding(Transform& root, memory::Allocator& allocator)
{
    SkeletonTransformBinding* binding = NewBlobRecord<SkeletonTransformBinding>(allocator);
    if (binding)
    {
        GameObject* gameObject = root.GetGameObjectPtr();
        binding->rootObjectID = gameObject ? gameObject->GetInstanceID() : 0;
    }
    return binding;
}

/// The first human skeleton index with its ancestors, the other listed nodes alone.
void MarkHumanNodes(const AvatarConstant& avatar, const Skeleton& skeleton, dynamic_array<uint8_t>& marks)
{
    const int32_t* indices = avatar.m_HumanSkeletonIndexArray.Get();
    const int32_t count = int32_t(skeleton.m_Count);
    for (uint32_t i = 0; indices && i < avatar.m_HumanSkeletonIndexCount; ++i)
    {
        int32_t node = indices[i];
        if (node < 0 || node >= count)
            continue;
        // Only the first entry pulls its ancestors in. With indices {3, 5} and node 3 below 1
        // below 0, the nodes 3, 1, 0 and 5 are marked.
        if (i > 0)
        {
            marks[size_t(node)] = 1;
            continue;
        }
        // Parents come before their children, so the walk up always ends.
        for (; node >= 0 && node < count && !marks[size_t(node)]; node = skeleton.m_Node[node].m_ParentId)
            marks[size_t(node)] = 1;
    }
}
} // namespace

void CollectHierarchyTransforms(Transform& transform, uint32_t hashState, dynamic_array<CollectedTransform>& list,
                                const AvatarConstant* avatar, bool useSkeleton)
{
    struct Pending
    {
        Transform* transform;
        uint32_t state;
        bool top;
    };
    // An explicit stack: a deep hierarchy must not run the thread's stack out.
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.push_back({&transform, hashState, true});
    while (!pending.empty())
    {
        const Pending current = pending.back();
        pending.pop_back();
        const uint32_t hash = CRC32End(current.state);
        list.push_back({hash, current.transform, NodeOf(avatar, hash, useSkeleton)});
        // Paths are relative to the root, so its direct children get no leading slash: "Hips",
        // then "Hips/Spine". The state alone can't decide this, since a child with an empty name
        // also has the initial state. A walk that starts below the root brings another state and
        // does add the slash.
        const bool childrenOfRoot = current.top && current.state == kInitialHashState;
        // Pushed last to first, so child 0 is popped first and the list comes out in pre-order.
        for (int i = current.transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform& child = current.transform->GetChild(i);
            const uint32_t start = childrenOfRoot ? kInitialHashState : FeedText(current.state, "/");
            pending.push_back({&child, FeedText(start, child.GetName()), false});
        }
    }
}

SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const AvatarConstant* avatar,
                                                         memory::Allocator& allocator)
{
    dynamic_array<CollectedTransform> collected(kMemTempAlloc);
    CollectHierarchyTransforms(root, kInitialHashState, collected, avatar, true);
    SkeletonTransformBinding* binding = NewBinding(root, allocator);
    if (!binding)
        return nullptr;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    // Without skeleton nodes the binding is still returned, with just the root's ID; null is kept
    // for a failed allocation.
    if (!skeleton || skeleton->m_Count == 0)
        return binding;

    binding->nodeTransforms = NewBlobArray<Transform*>(skeleton->m_Count, allocator);
    binding->nodeCount = binding->nodeTransforms ? skeleton->m_Count : 0;
    binding->pose = AllocateSkeletonPose(*skeleton, allocator);
    dynamic_array<uint8_t> marks(binding->nodeCount, 0, kMemTempAlloc);
    MarkHumanNodes(*avatar, *skeleton, marks);
    for (const CollectedTransform& entry : collected)
    {
        // The list is in pre-order and a filled slot is not replaced, so of two siblings with the
        // same name, and so the same hash, the first gets the node.
        if (entry.node < 0 || uint64_t(entry.node) >= binding->nodeCount || !marks[size_t(entry.node)] ||
            binding->nodeTransforms[entry.node])
            continue;
        binding->nodeTransforms[entry.node] = entry.transform;
        binding->changeBits = kPositionChanged | kRotationChanged;
    }
    for (uint64_t i = 0; binding->pose && i < binding->nodeCount && i < binding->pose->m_Count; ++i)
    {
        const Transform* transform = binding->nodeTransforms[i];
        if (!transform)
            continue;
        const Vector3f& p = transform->GetLocalPosition();
        const Quaternionf& q = transform->GetLocalRotation();
        xform& x = binding->pose->m_X[i];
        x.t = {p.x, p.y, p.z, 0};
        x.q = {q.x, q.y, q.z, q.w};
    }
    WatchBoundObjects(*binding);
    return binding;
}

SkeletonTransformBinding* CreateSkeletonRendererBinding(Transform& root, const AvatarConstant* avatar,
                                                        memory::Allocator& allocator)
{
    dynamic_array<CollectedTransform> collected(kMemTempAlloc);
    CollectHierarchyTransforms(root, kInitialHashState, collected, avatar, false);
    SkeletonTransformBinding* binding = NewBinding(root, allocator);
    if (!binding)
        return nullptr;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    dynamic_array<SkeletonRendererBinding> records(kMemTempAlloc);
    for (const CollectedTransform& entry : collected)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        SkeletonRendererBinding record{entry.transform, entry.node, entry.node};
        GameObject* gameObject = entry.transform->GetGameObjectPtr();
        Component* renderer = gameObject ? gameObject->FindComponentOfExactClass(ClassID(SkinnedMeshRenderer)) : nullptr;
        const Mesh* mesh = renderer ? static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh() : nullptr;
        // A root bone hash of 0 counts as none. With path node 4, a root bone found at node 9
        // gives {4, 9}, and one not found gives {4, 4}.
        if (mesh && mesh->GetRootBoneNameHash() != 0 && skeleton)
        {
            const int32_t node = FindSkeletonNodeByID(*skeleton, mesh->GetRootBoneNameHash());
            if (node != -1)
                record.rootBoneNode = node;
        }
        // Tested on the root bone, not the path node: a child whose path is unknown to the avatar
        // is kept, with pathNode -1, when its mesh's root bone was found.
        if (record.rootBoneNode != -1)
            records.push_back(record);
    }
    binding->renderers = NewBlobArray<SkeletonRendererBinding>(uint32_t(records.size()), allocator);
    // A failed allocation leaves the count at 0, so the copy is skipped and later loops do not
    // read the null array.
    binding->rendererCount = binding->renderers ? records.size() : 0;
    if (binding->rendererCount)
        std::memcpy(binding->renderers, records.data(), records.size() * sizeof(SkeletonRendererBinding));
    WatchBoundObjects(*binding);
    return binding;
}

void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding, memory::Allocator& allocator)
{
    if (!binding)
        return;
    // Events go first: they carry this record's address, and a later destroy event would write
    // into freed memory.
    for (uint64_t i = 0; i < binding->nodeCount; ++i)
        UnwatchObject(binding->nodeTransforms[i], *binding);
    for (uint64_t i = 0; i < binding->rendererCount; ++i)
        UnwatchObject(binding->renderers[i].child, *binding);
    FreeBlobPiece(binding->nodeTransforms, allocator);
    FreeBlobPiece(binding->renderers, allocator);
    FreeSkeletonPose(binding->pose, allocator);
    allocator.Deallocate(binding);
}

void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding, const SkeletonPose& pose,
                                   uint32_t firstNode)
{
    // The shorter of the two arrays sets the end; a firstNode at or past it writes nothing.
    const uint64_t end = binding.nodeCount < pose.m_Count ? binding.nodeCount : pose.m_Count;
    for (uint64_t i = firstNode; i < end; ++i)
    {
        Transform* transform = binding.nodeTransforms[i];
        if (!transform)
            continue;
        const xform& x = pose.m_X[i];
        transform->StoreLocalPositionDeferred(Vector3f(x.t.x, x.t.y, x.t.z));
        transform->StoreLocalRotationDeferred(NormalizedRotation(x.q));
    }
}
