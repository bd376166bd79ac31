#include "Runtime/Animator/SkeletonBinding.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/Transform.h"

namespace
{
std::atomic<uint64_t> s_PathHashComparisons{0};

uint32_t NameHash(const char* name)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name)));
}
} // namespace

uint32_t AppendPathHash(uint32_t reg, const char* name)
{
    if (reg != CRC32Begin())
        reg = UpdateCRC32(reg, "/", 1);
    return UpdateCRC32(reg, name, std::strlen(name));
}

Transform* FindChildByPathHash(const Transform& transform, uint32_t parentReg, uint32_t target,
                               uint32_t& outReg, int start)
{
    const int count = transform.GetChildrenCount();
    if (count == 0)
        return nullptr;
    start %= count;
    if (start < 0)
        start += count;
    for (int i = 0; i < count; ++i)
    {
        Transform& child = transform.GetChild((start + i) % count);
        const uint32_t reg = AppendPathHash(parentReg, child.GetName());
        s_PathHashComparisons.fetch_add(1, std::memory_order_relaxed);
        if (CRC32End(reg) == target)
        {
            outReg = reg;
            return &child;
        }
    }
    return nullptr;
}

int CountSkeletonMatches(const Transform& transform, const kinevo::Skeleton& skeleton, int32_t parent,
                         uint32_t parentReg)
{
    int total = 0;
    int matched = 0;
    const uint32_t count = skeleton.m_Count;
    // Parents come before their children, so the children of parent are at or after it.
    for (uint32_t j = parent < 0 ? 0u : uint32_t(parent); j < count; ++j)
    {
        if (skeleton.m_Node[j].m_ParentId != parent)
            continue;
        uint32_t childReg = 0;
        if (Transform* child = FindChildByPathHash(transform, parentReg, skeleton.m_ID[j], childReg, matched))
        {
            total += CountSkeletonMatches(*child, skeleton, int32_t(j), childReg) + 1;
            ++matched;
        }
    }
    return total;
}

int CountExposedMatches(const Transform& transform, const kinevo::Skeleton& skeleton,
                        const uint32_t* nameHashes, uint32_t nameHashCount)
{
    int total = 0;
    const uint32_t count = nameHashes ? std::min(skeleton.m_Count, nameHashCount) : 0u;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const uint32_t hash = NameHash(transform.GetChild(c).GetName());
        for (uint32_t i = 0; i < count; ++i)
            total += nameHashes[i] == hash ? 1 : 0;
    }
    return total;
}

void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& list)
{
    list.push_back(&transform);
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        CollectHierarchy(transform.GetChild(c), list);
}

Transform* FindBestSkeletonRoot(const kinevo::Skeleton& skeleton, const uint32_t* nameHashes,
                                uint32_t nameHashCount, Transform& top, bool hierarchyMode)
{
    dynamic_array<Transform*> list(kMemTempAlloc);
    list.reserve(size_t(skeleton.m_Count) * 2);
    CollectHierarchy(top, list);

    int best = 0;
    Transform* result = nullptr;
    const int listCount = int(list.size());
    for (int i = 0; i < listCount; ++i)
    {
        const int score = hierarchyMode
                              ? CountSkeletonMatches(*list[size_t(i)], skeleton, 0, CRC32Begin())
                              : CountExposedMatches(*list[size_t(i)], skeleton, nameHashes, nameHashCount);
        if (score > best)
        {
            best = score;
            result = list[size_t(i)];
        }
        // In pre-order no later candidate has more descendants than there are Transforms after it.
        if (best >= listCount - 1 - i)
            break;
    }
    return result;
}

uint64_t GetPathHashComparisonCount()
{
    return s_PathHashComparisons.load(std::memory_order_relaxed);
}
