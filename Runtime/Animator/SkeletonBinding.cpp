/*
 * Finds the Transform that fits a skeleton best, and fills skin matrices for Animators that have
 * no Transform hierarchy. The search lists the Transforms in pre-order and scores them by hashed
 * names or paths, extending a running CRC one name at a time so that no path string is built. For
 * the skinning, bone path hashes are first turned into node indices; a job then reads a pose
 * through node indices and writes one matrix per bone. The animation module reaches this second
 * half through a table of three functions, which has to be installed first.
 */
#include "Runtime/Animator/SkeletonBinding.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/AvatarEvaluation.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
std::atomic<uint64_t> s_PathHashComparisons{0};

uint32_t NameHash(const char* name)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name)));
}
} // namespace

// Takes and returns the running CRC register, not a finished hash. The start value stands for the
// empty path and gets no separator: "Hips" and then "Spine" give the register of "Hips/Spine".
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
    // Any start is brought into the range of the children: with 4 children, 6 becomes 2, and -1
    // stays -1 after the remainder and then becomes 3. The empty case has to return earlier, as
    // the remainder would divide by zero.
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
            // The unfinished register goes out, because only that can be extended by the next
            // level's names. On a miss outReg keeps its old value.
            outReg = reg;
            return &child;
        }
    }
    return nullptr;
}

// Counts the skeleton nodes below parent that have a Transform at the same path. A node without
// one ends its branch, so its descendants are not looked for.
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
        // The number of matches so far serves as the first child to try. When children and nodes
        // have the same order and all match, each lookup succeeds at its first comparison; another
        // order only costs more comparisons.
        if (Transform* child = FindChildByPathHash(transform, parentReg, skeleton.m_ID[j], childReg, matched))
        {
            total += CountSkeletonMatches(*child, skeleton, int32_t(j), childReg) + 1;
            ++matched;
        }
    }
    return total;
}

// Looks at direct children only and hashes the bare name, not a path. A hash listed twice counts
// twice, and without a hash list the score is 0.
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

// A parent is listed before its children, so the descendants of an entry follow it without a gap.
// The early stop in FindBestSkeletonRoot relies on this.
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
        // Node 0 stands for the candidate itself, so the candidate's own name is not compared and
        // paths start empty below it. For nodes root, "Hips" and "Hips/Spine", a full match scores
        // 2.
        const int score = hierarchyMode
                              ? CountSkeletonMatches(*list[size_t(i)], skeleton, 0, CRC32Begin())
                              : CountExposedMatches(*list[size_t(i)], skeleton, nameHashes, nameHashCount);
        // The strict comparison leaves a tie with the earlier Transform, and a score of 0 never
        // wins, so the result is null when nothing matches.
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

// ---- optimized Animators -----------------------------------------------------------------------

namespace
{
const kinevo::Skeleton* AvatarSkeletonOf(const kinevo::AvatarConstant* avatar)
{
    return avatar && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

/// The avatar constant the Animator's bindings use (its own empty one without an avatar); null
/// while they are not built.
const kinevo::AvatarConstant* BoundAvatarConstant(const Animator& animator)
{
    const AvatarBindingSet& set = animator.GetAvatarBindings();
    return set.built ? set.avatar : nullptr;
}

/// Read on a worker thread: the Animator waits for its pending job before it touches the pose
/// or frees its bindings.
AnimatedPoseSource PoseSourceOf(const Animator& animator)
{
    AnimatedPoseSource source;
    const AvatarBindingSet& set = animator.GetAvatarBindings();
    if (!set.built)
        return source;
    source.avatar = set.avatar;
    if (set.workspace && !set.workspace->m_AvatarMatrixPose.IsNull())
        source.pose = set.workspace->m_AvatarMatrixPose.Get();
    // The pose buffer can exist before it is filled, so its readiness is passed separately and the
    // reader can choose the default pose instead.
    source.poseReady = set.memory && set.memory->m_SkeletonPoseOutputReady;
    return source;
}

/// Both are four columns of four floats; only the bottom row differs.
void ToMatrix(const kinevo::AffineMatrix& m, Matrix4x4f& out)
{
    static_assert(sizeof(kinevo::AffineMatrix) == sizeof(Matrix4x4f), "four columns each");
    std::memcpy(out.m_Data, m.m_Col, sizeof(Matrix4x4f));
    // The elements are stored column by column, so 3, 7, 11 and 15 form the bottom row. They
    // replace whatever the copy brought along in the fourth components.
    out.m_Data[3] = out.m_Data[7] = out.m_Data[11] = 0.0f;
    out.m_Data[15] = 1.0f;
}

/// The inverse of the root node's rigid frame: its first axis, its second made orthogonal to the
/// first, their cross product and its position; scale and shear are left in the bones.
Matrix4x4f InverseRootFrame(const kinevo::AffineMatrix& root)
{
    const Vector3f x(root.m_Col[0].x, root.m_Col[0].y, root.m_Col[0].z);
    const Vector3f y(root.m_Col[1].x, root.m_Col[1].y, root.m_Col[1].z);
    const Vector3f t(root.m_Col[3].x, root.m_Col[3].y, root.m_Col[3].z);
    const Vector3f yOrtho = y - x * Dot(x, y);
    const float xLength = Magnitude(x);
    const float yLength = Magnitude(yOrtho);
    Vector3f ax(1, 0, 0);
    Vector3f ay(0, 1, 0);
    // When either axis is too short to divide by its length, both keep their unit defaults and the
    // frame only removes the position.
    if (xLength > 1e-6f && yLength > 1e-6f)
    {
        ax = x / xLength;
        ay = yOrtho / yLength;
    }
    const Vector3f az = Cross(ax, ay);
    const Vector3f axes[3] = {ax, ay, az};
    Matrix4x4f out; // rows are the axes: the transpose of the rotation
    for (int r = 0; r < 3; ++r)
    {
        out[0 * 4 + r] = axes[r].x;
        out[1 * 4 + r] = axes[r].y;
        out[2 * 4 + r] = axes[r].z;
        // This column takes the root position to the origin. With default axes and t = (0, 2, 0)
        // it holds (0, -2, 0).
        out[3 * 4 + r] = -Dot(axes[r], t);
    }
    return out;
}
} // namespace

// Fills one node index per hash and stops at the first hash without a node. If the third of five
// is missing, two indices are valid, the third is 65535 and the last two are untouched, so the
// array is usable only after true.
bool PathHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, int count, uint16_t* indices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    if (!animator.HasBindings())
        animator.Rebind();
    const kinevo::AvatarConstant* avatar = BoundAvatarConstant(animator);
    if (!avatar)
        return false;
    // No hashes count as success, a negative count as failure; neither writes an index.
    if (count <= 0)
        return count == 0;
    const kinevo::Skeleton* skeleton = AvatarSkeletonOf(avatar);
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = skeleton ? kinevo::FindSkeletonNodeByID(*skeleton, hashes[i]) : -1;
        indices[i] = uint16_t(node);
        if (node < 0)
        {
            Avatar* asset = animator.GetAvatar();
            const EngineString message =
                FormatString(kSkeletonMismatchMessage, asset ? asset->GetName() : "NULL");
            LogMessage(message.c_str(), 0, "", __LINE__, kError, asset ? asset->GetInstanceID() : 0);
            return false;
        }
    }
    return true;
}

void ComputeAnimatedPoseSkinning(const AnimatedPoseSource& source, const AnimatorSkinMatrixJob& job)
{
    const int boneCount = std::max(job.boneCount, 0);
    const kinevo::MatrixPose* pose = nullptr;
    kinevo::MatrixPose* temporary = nullptr;
    kinevo::memory::KinevoAllocator tempAllocator(kMemTempAlloc);
    if (source.pose && source.poseReady)
        pose = source.pose;
    else if (source.pose)
    {
        // Nothing evaluated this frame (culled, or not yet run): the avatar's default pose.
        const kinevo::Skeleton* skeleton = AvatarSkeletonOf(source.avatar);
        if (skeleton && !source.avatar->m_DefaultPose.IsNull())
        {
            temporary = kinevo::AllocateMatrixPose(*skeleton, tempAllocator);
            kinevo::SkeletonPoseToMatrixPose(*source.avatar->m_DefaultPose, *temporary);
            // The default pose is relative to parent nodes, while the bone loop below needs the
            // global matrices that a ready pose provides. The conversion works in place.
            kinevo::LocalToGlobalMatrixPose(*skeleton, *temporary, *temporary);
            pose = temporary;
        }
    }

    // Each bone still gets a matrix, so the output is never left unwritten. No temporary pose
    // exists here, as making one also sets pose.
    if (!pose)
    {
        ErrorString(kNoAnimatedPoseMessage);
        for (int k = 0; k < boneCount; ++k)
            job.out[k].SetIdentity();
        return;
    }

    const uint32_t nodeCount = pose->m_Count;
    const kinevo::AffineMatrix* nodes = pose->m_X.Get();
    for (int k = 0; k < boneCount; ++k)
    {
        // Indices of another avatar (it changed under the renderer) name no node of this pose.
        const uint16_t node = job.skeletonIndices[k];
        if (node < nodeCount)
            ToMatrix(nodes[node], job.out[k]);
        else
            job.out[k].SetIdentity();
    }
    if (!job.rawPose)
    {
        const Matrix4x4f inverseRoot =
            job.rootSkeletonIndex < nodeCount ? InverseRootFrame(nodes[job.rootSkeletonIndex]) : Matrix4x4f();
        const SharedMeshData* mesh = job.sharedMeshData;
        // Bind poses are used only if there is one for each bone; 28 of them for 30 bones would be
        // read past their end. Otherwise just the inverse root is applied, in place.
        if (mesh && mesh->bindPoses.size() >= size_t(boneCount))
            MultiplyMatrixArrayWithBase4x4(&inverseRoot, job.out, mesh->bindPoses.data(), job.out, boneCount);
        else
            for (int k = 0; k < boneCount; ++k)
                job.out[k] = inverseRoot * job.out[k];
    }
    // Only the fallback pose belongs to this function; a pose from the source stays with the
    // Animator.
    if (temporary)
        kinevo::FreeSkeletonPose(temporary, tempAllocator);
}

void AnimatedPoseSkinning(void* data)
{
    auto* job = static_cast<AnimatorSkinMatrixJob*>(data);
    AnimatedPoseSource source;
    if (job->animator)
        source = PoseSourceOf(*static_cast<Animator*>(job->animator));
    ComputeAnimatedPoseSkinning(source, *job);
    // The job is released last because its fields are read until the matrices are done. This
    // function takes over data, so the caller must not use it afterwards.
    ReleaseAnimatorSkinMatrixJob(job);
}

namespace
{
JobGroupHandle* AnimatorJobHandle(Object& animator)
{
    // This is the address of the Animator's own handle, valid only as long as the Animator exists.
    return &static_cast<Animator&>(animator).GetPendingJob();
}

bool AnimatorSkeletonIndices(Object& animator, const uint32_t* hashes, int count, uint16_t* indices)
{
    return PathHashesToSkeletonIndices(static_cast<Animator&>(animator), hashes, count, indices);
}

// The table has static storage because its address is handed over and has to outlive the
// installing call.
const AnimatorServices kAnimatorServices{&AnimatorJobHandle, &AnimatorSkeletonIndices, &AnimatedPoseSkinning};
} // namespace

void InstallAnimatorServices()
{
    KinevoAnimation::SetAnimatorServices(&kAnimatorServices);
}

void RemoveAnimatorServices()
{
    KinevoAnimation::SetAnimatorServices(nullptr);
}
