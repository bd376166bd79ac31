/*
 * Builds and frees skeletons and poses, carries transforms from one skeleton's node order to
 * another's, and converts poses between parent-relative and global space. ValidateSkeleton makes
 * each parent an earlier node or -1; the forward pass over a whole pose and the walks along a
 * single chain depend on that order to read finished parents and to end. The transform and matrix
 * versions share the same templates and differ in the composition passed in. Scattering takes a
 * node map, which comes from matching identifiers between two skeletons. Functions that fill a
 * pose do not resize it, so its arrays must be allocated first.
 */
#include "Runtime/Animation/Kinevo/Skeleton.h"

#include <cmath>
#include <cstring>
#include <new>

namespace kinevo
{
namespace math
{
// Each of the first three columns is a rotated basis axis times that axis's scale, by the usual
// formula for a unit quaternion; q is not normalised here. With q = (0, 0, 0.7071, 0.7071) and s =
// (2, 1, 1), the first column becomes (0, 2, 0, 0): the x axis turned onto y and doubled.
void XFormToMatrix(const xform& x, AffineMatrix& out)
{
    const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
    out.m_Col[0] = {(1 - 2 * (qy * qy + qz * qz)) * x.s.x, 2 * (qx * qy + qw * qz) * x.s.x,
                    2 * (qx * qz - qw * qy) * x.s.x, 0};
    out.m_Col[1] = {2 * (qx * qy - qw * qz) * x.s.y, (1 - 2 * (qx * qx + qz * qz)) * x.s.y,
                    2 * (qy * qz + qw * qx) * x.s.y, 0};
    out.m_Col[2] = {2 * (qx * qz + qw * qy) * x.s.z, 2 * (qy * qz - qw * qx) * x.s.z,
                    (1 - 2 * (qx * qx + qy * qy)) * x.s.z, 0};
    out.m_Col[3] = x.t;
}

namespace
{
// Applies the three linear columns only: v's w is ignored and no translation is added, so the same
// helper serves both axes and points. MatrixMul adds a's translation itself for the last column.
inline __m128 Transform3(const AffineMatrix& a, __m128 v)
{
    __m128 r = _mm_mul_ps(Load(a.m_Col[0]), Swizzle<0, 0, 0, 0>(v));
    r = _mm_add_ps(r, _mm_mul_ps(Load(a.m_Col[1]), Swizzle<1, 1, 1, 1>(v)));
    return _mm_add_ps(r, _mm_mul_ps(Load(a.m_Col[2]), Swizzle<2, 2, 2, 2>(v)));
}
} // namespace

// The four products are held in registers before the first store, so out may be a or b. The
// in-place local-to-global passes need this, as there b and out are the same matrix.
void MatrixMul(const AffineMatrix& a, const AffineMatrix& b, AffineMatrix& out)
{
    const __m128 c0 = Transform3(a, Load(b.m_Col[0]));
    const __m128 c1 = Transform3(a, Load(b.m_Col[1]));
    const __m128 c2 = Transform3(a, Load(b.m_Col[2]));
    const __m128 c3 = _mm_add_ps(Transform3(a, Load(b.m_Col[3])), Load(a.m_Col[3]));
    Store(out.m_Col[0], c0);
    Store(out.m_Col[1], c1);
    Store(out.m_Col[2], c2);
    Store(out.m_Col[3], c3);
}

// Computes a⁻¹·b through a general 3×3 inverse rather than a transpose, so scale and shear in a
// are undone too. With a scaling by 2 at x = 1 and b at x = 5, the result's translation is (5 - 1)
// / 2 = 2. As in MatrixMul, the stores come last, so out may be an input.
void MatrixInvMul(const AffineMatrix& a, const AffineMatrix& b, AffineMatrix& out)
{
    const __m128 x = Load(a.m_Col[0]), y = Load(a.m_Col[1]), z = Load(a.m_Col[2]);
    // Rows of the inverse are the adjugate's: y × z, z × x and x × y over the determinant.
    __m128 r0 = Cross(y, z), r1 = Cross(z, x), r2 = Cross(x, y);
    const float determinant = _mm_cvtss_f32(Dot4(x, r0));
    // A collapsed matrix, such as one with a zero scale, has no inverse. Identity rows stand in,
    // which avoids the division and leaves b's axes as they are and the translation a plain
    // difference. The limit is absolute: a uniform scale of 0.1 has determinant 0.001 and is
    // inverted, one of 0.005 has 1.25e-7 and is not.
    if (std::fabs(determinant) < 1e-6f)
    {
        r0 = _mm_setr_ps(1, 0, 0, 0);
        r1 = _mm_setr_ps(0, 1, 0, 0);
        r2 = _mm_setr_ps(0, 0, 1, 0);
    }
    else
    {
        const __m128 inverse = _mm_set1_ps(1.0f / determinant);
        r0 = _mm_mul_ps(r0, inverse);
        r1 = _mm_mul_ps(r1, inverse);
        r2 = _mm_mul_ps(r2, inverse);
    }
    const __m128 keepXYZ = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Multiplies v by the inverse's rows as three dot products, then packs them as (lx, ly, lz,
    // w). Clearing v's w first makes each four-lane dot a three-lane one, whatever the rows hold
    // in w. Only the lowest lane of w is used.
    auto apply = [&](__m128 v, __m128 w) {
        const __m128 d = _mm_and_ps(v, keepXYZ);
        const __m128 lx = Dot4(r0, d), ly = Dot4(r1, d), lz = Dot4(r2, d);
        const __m128 xy = _mm_unpacklo_ps(lx, ly);
        return _mm_movelh_ps(xy, _mm_unpacklo_ps(lz, w));
    };
    const __m128 t = _mm_sub_ps(Load(b.m_Col[3]), Load(a.m_Col[3]));
    const __m128 zero = _mm_setzero_ps();
    const __m128 c0 = apply(Load(b.m_Col[0]), zero);
    const __m128 c1 = apply(Load(b.m_Col[1]), zero);
    const __m128 c2 = apply(Load(b.m_Col[2]), zero);
    // b's w is spread to every lane because apply takes it from the lowest one.
    const __m128 c3 = apply(t, Swizzle<3, 3, 3, 3>(Load(b.m_Col[3])));
    Store(out.m_Col[0], c0);
    Store(out.m_Col[1], c1);
    Store(out.m_Col[2], c2);
    Store(out.m_Col[3], c3);
}
} // namespace math

void ValidateSkeleton(Skeleton& skeleton)
{
    Node* nodes = skeleton.m_Node.Get();
    if (!nodes)
        return;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        // A strictly earlier parent rules out cycles and lets a single forward pass find every
        // parent finished. For node 3, parent 2 stays, while 3, 5 or -7 turn it into a root. Node
        // 0 always ends up a root, since no index comes before it.
        if (nodes[i].m_ParentId != -1 && (nodes[i].m_ParentId < 0 || uint32_t(nodes[i].m_ParentId) >= i))
            nodes[i].m_ParentId = -1;
        if (nodes[i].m_AxesId != -1 && (nodes[i].m_AxesId < 0 || uint32_t(nodes[i].m_AxesId) >= skeleton.m_AxesCount ||
                                        skeleton.m_AxesArray.IsNull()))
            nodes[i].m_AxesId = -1;
    }
}

void Skeleton::AdoptIDs(uint32_t* ids, uint32_t idCount, memory::Allocator* allocator)
{
    // With matching counts the array that was read is taken over as it is, without a copy.
    if (idCount == m_Count)
    {
        m_ID.Set(ids);
        return;
    }
    uint32_t count = 0;
    if (m_Count && allocator)
        ResizeOffsetPtrArray(m_ID, count, m_Count, *allocator);
    else
        m_ID.Set(nullptr);
    // The local count shows whether the new array was made. It stays 0 without an allocator, which
    // matches only a skeleton that has no nodes.
    if (count != m_Count)
    {
        // Nodes without identifiers cannot be bound: keep none of them.
        m_Count = 0;
        m_Node.Set(nullptr);
        m_ID.Set(nullptr);
        return;
    }
    // With 5 nodes, 3 stored identifiers are all copied, while of 7 only the first 5 are.
    if (ids)
        std::memcpy(m_ID.Get(), ids, size_t(idCount < m_Count ? idCount : m_Count) * sizeof(uint32_t));
}

Skeleton* AllocateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = NewBlobRecord<Skeleton>(allocator);
    if (!skeleton)
        return nullptr;
    // Both arrays answer to m_Count, so the identifiers are counted apart; otherwise the second
    // resize would start from the first one's count and a failure in either could not be told.
    uint32_t idCount = 0;
    ResizeOffsetPtrArray(skeleton->m_Node, skeleton->m_Count, nodeCount, allocator);
    ResizeOffsetPtrArray(skeleton->m_ID, idCount, nodeCount, allocator);
    ResizeOffsetPtrArray(skeleton->m_AxesArray, skeleton->m_AxesCount, axesCount, allocator);
    if (skeleton->m_Count != idCount || skeleton->m_AxesCount != axesCount || skeleton->m_Count != nodeCount)
    {
        // Some arrays may exist and others not; FreeSkeleton skips the null ones.
        FreeSkeleton(skeleton, allocator);
        return nullptr;
    }
    return skeleton;
}

// The record goes last because the array pointers are read out of it. The allocator must be the
// one that supplied the record and its arrays, each as an allocation of its own.
void FreeSkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (!skeleton)
        return;
    if (!skeleton->m_AxesArray.IsNull())
        allocator.Deallocate(skeleton->m_AxesArray.Get());
    if (!skeleton->m_ID.IsNull())
        allocator.Deallocate(skeleton->m_ID.Get());
    if (!skeleton->m_Node.IsNull())
        allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton);
}

// Overwrites the destination's counts without resizing its arrays. The two must be different
// skeletons, as memcpy allows no overlap; empty arrays are skipped so that no null pointer reaches
// it.
void CopySkeletonData(const Skeleton& source, Skeleton& destination)
{
    destination.m_Count = source.m_Count;
    if (source.m_Count)
    {
        std::memcpy(destination.m_Node.Get(), source.m_Node.Get(), source.m_Count * sizeof(Node));
        std::memcpy(destination.m_ID.Get(), source.m_ID.Get(), source.m_Count * sizeof(uint32_t));
    }
    destination.m_AxesCount = source.m_AxesCount;
    if (source.m_AxesCount)
        std::memcpy(static_cast<void*>(destination.m_AxesArray.Get()), source.m_AxesArray.Get(),
                    source.m_AxesCount * sizeof(Axes));
}

namespace
{
// A count that differs from the skeleton's means the array could not be made; the record is then
// returned, so callers get a complete pose or null.
template <class Pose>
Pose* AllocatePose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    Pose* pose = NewBlobRecord<Pose>(allocator);
    if (!pose)
        return nullptr;
    ResizeOffsetPtrArray(pose->m_X, pose->m_Count, skeleton.m_Count, allocator);
    if (pose->m_Count != skeleton.m_Count)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    return pose;
}

template <class Pose>
void FreePose(Pose* pose, memory::Allocator& allocator)
{
    if (!pose)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// Does no bounds check: the chain functions need a valid node index from their callers.
inline int32_t ParentOf(const Skeleton& skeleton, int32_t node) { return skeleton.m_Node[node].m_ParentId; }

/// Visits the path from stop (or the root) down to node, top first; visit(n, parent) gets
/// -1 as the parent of a root.
template <class Visit>
void WalkChainDown(const Skeleton& skeleton, int32_t node, int32_t stop, Visit visit)
{
    constexpr int kPathCapacity = 128;
    int32_t path[kPathCapacity];
    int count = 0;
    int32_t top = node;
    for (;;)
    {
        // Nodes past the capacity are counted but not stored, so count afterwards tells whether
        // path is complete.
        if (count < kPathCapacity)
            path[count] = top;
        ++count;
        const int32_t parent = ParentOf(skeleton, top);
        // A stop that is not on the path, such as -1, never matches, and the climb ends at the
        // root.
        if (parent < 0 || top == stop)
            break;
        top = parent;
    }
    if (count <= kPathCapacity)
    {
        for (int i = count - 1; i >= 0; --i)
            visit(path[i], ParentOf(skeleton, path[i]));
        return;
    }
    // Longer than any real chain: find each next node down from the node again.
    visit(top, ParentOf(skeleton, top));
    // Each round climbs from node until it meets the child of the last visited one. That is
    // quadratic in the chain's length but needs no storage and keeps the parent-first order.
    for (int32_t done = top; done != node;)
    {
        int32_t next = node;
        while (ParentOf(skeleton, next) != done)
            next = ParentOf(skeleton, next);
        visit(next, done);
        done = next;
    }
}

// Visits node first and its ancestors after it, through stop or the root. ChainToLocal needs this
// order to work in place: a node is made relative while its parent still holds a global value.
template <class Visit>
void WalkChainUp(const Skeleton& skeleton, int32_t node, int32_t stop, Visit visit)
{
    for (int32_t n = node;;)
    {
        const int32_t parent = ParentOf(skeleton, n);
        visit(n, parent);
        if (parent < 0 || n == stop)
            return;
        n = parent;
    }
}
} // namespace

SkeletonPose* AllocateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = AllocatePose<SkeletonPose>(skeleton, allocator);
    if (pose)
        for (uint32_t i = 0; i < pose->m_Count; ++i)
            pose->m_X[i] = math::IdentityXForm();
    return pose;
}

// Sets no identity matrices, unlike AllocateSkeletonPose; fill the pose, for instance with
// SkeletonPoseToMatrixPose, before reading it.
MatrixPose* AllocateMatrixPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return AllocatePose<MatrixPose>(skeleton, allocator);
}

void FreeSkeletonPose(SkeletonPose* pose, memory::Allocator& allocator) { FreePose(pose, allocator); }
void FreeSkeletonPose(MatrixPose* pose, memory::Allocator& allocator) { FreePose(pose, allocator); }

// Copies the nodes both poses have; further destination nodes keep their values. memmove lets
// source and destination be the same pose.
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    if (count)
        std::memmove(static_cast<void*>(destination.m_X.Get()), source.m_X.Get(), count * sizeof(xform));
}

void SkeletonPoseToMatrixPose(const SkeletonPose& source, MatrixPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        math::XFormToMatrix(source.m_X[i], destination.m_X[i]);
}

// Maps come from MapIDsToSkeletonNodes, which marks a node the other skeleton lacks with -1.
static bool ScatterTarget(int32_t target, uint32_t destinationCount)
{
    return target >= 0 && uint32_t(target) < destinationCount;
}

// The map is indexed by source node and must cover the clamped count. With map {2, -1, 0}, source
// 0 goes to destination 2, source 1 is dropped and source 2 goes to destination 0. Destination
// nodes that no entry names keep their values, and if two entries name the same one the later
// wins. Use separate poses: in place, this map would overwrite node 2 before reading it.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    count = count < source.m_Count ? count : source.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        if (ScatterTarget(map[i], destination.m_Count))
            destination.m_X[map[i]] = source.m_X[i];
}

void ScatterPoseToMatrixPose(const SkeletonPose& source, MatrixPose& destination, uint32_t count, const int32_t* map)
{
    count = count < source.m_Count ? count : source.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        if (ScatterTarget(map[i], destination.m_Count))
            math::XFormToMatrix(source.m_X[i], destination.m_X[map[i]]);
}

// A linear search that returns the first match, so a repeated identifier always resolves to its
// lowest node.
int32_t FindSkeletonNodeByID(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

// The map needs room for from's node count. Every entry costs a search through the other skeleton,
// so keep the result rather than rebuilding it per evaluation.
void MapIDsToSkeletonNodes(int32_t* map, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t i = 0; i < from.m_Count; ++i)
        map[i] = FindSkeletonNodeByID(to, from.m_ID[i]);
}

// The inverse needs room for to's node count, and map entries other than -1 must be valid nodes of
// it, since only -1 is tested. Map {1, -1, 0} onto two nodes inverts to {2, 0}. When several nodes
// share a target, the last one is kept.
void InvertNodeIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t j = 0; j < to.m_Count; ++j)
        inverse[j] = -1;
    for (uint32_t i = 0; i < from.m_Count; ++i)
        if (map[i] != -1)
            inverse[map[i]] = int32_t(i);
}

namespace
{
// One pass in index order: out[parent] is already global when its child is reached. Three chained
// nodes, each offset by 1 along x, come out at 1, 2 and 3. In place, in[i] is still local when
// read, because only earlier entries have been replaced.
template <class Pose, class Compose>
void PoseToGlobal(const Skeleton& skeleton, const Pose& local, Pose& global, Compose compose)
{
    const Node* nodes = skeleton.m_Node.Get();
    const auto* in = local.m_X.Get();
    auto* out = global.m_X.Get();
    if (skeleton.m_Count == 0)
        return;
    // Node 0 is copied without a look at its parent, which validation leaves at -1.
    out[0] = in[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        if (parent < 0)
            out[i] = in[i];
        else
            compose(out[parent], in[i], out[i]);
    }
}

// The topmost visited node is composed with its parent's global as it stands, so that one must
// already be current. In the chain 0-1-2-3 with node 3 and stop 2, global[1] is read and global[2]
// and global[3] are written. Other branches and nodes below node are not refreshed.
template <class Pose, class Compose>
void ChainToGlobal(const Skeleton& skeleton, const Pose& local, Pose& global, int32_t node, int32_t stop,
                   Compose compose)
{
    WalkChainDown(skeleton, node, stop, [&](int32_t n, int32_t parent) {
        if (parent < 0)
            global.m_X[n] = local.m_X[n];
        else
            compose(global.m_X[parent], local.m_X[n], global.m_X[n]);
    });
}

// Needs current globals for the visited nodes and for the stop's parent, which is read although
// its local is not written.
template <class Pose, class Relative>
void ChainToLocal(const Skeleton& skeleton, const Pose& global, Pose& local, int32_t node, int32_t stop,
                  Relative relative)
{
    WalkChainUp(skeleton, node, stop, [&](int32_t n, int32_t parent) {
        if (parent < 0)
            local.m_X[n] = global.m_X[n];
        else
            relative(global.m_X[parent], global.m_X[n], local.m_X[n]);
    });
}
// The compositions as function objects, not function pointers, so that the walks inline them.
constexpr auto kMul = [](const xform& a, const xform& b, xform& out) { math::Mul(a, b, out); };
// The walk passes the parent first, so this gives parent⁻¹·node, the same argument order as
// MatrixInvMul.
constexpr auto kInvMul = [](const xform& a, const xform& b, xform& out) { math::InvMul(a, b, out); };
} // namespace

void LocalToGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    PoseToGlobal(skeleton, local, global, kMul);
}

void LocalToGlobalMatrixPose(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global)
{
    PoseToGlobal(skeleton, local, global, math::MatrixMul);
}

void ChainLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                        int32_t stop)
{
    ChainToGlobal(skeleton, local, global, node, stop, kMul);
}

void ChainLocalToGlobalMatrix(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global, int32_t node,
                              int32_t stop)
{
    ChainToGlobal(skeleton, local, global, node, stop, math::MatrixMul);
}

void ChainGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                        int32_t stop)
{
    ChainToLocal(skeleton, global, local, node, stop, kInvMul);
}

void ChainGlobalToLocalMatrix(const Skeleton& skeleton, const MatrixPose& global, MatrixPose& local, int32_t node,
                              int32_t stop)
{
    ChainToLocal(skeleton, global, local, node, stop, math::MatrixInvMul);
}

// Writes rotations only: the global translations and scales keep their earlier values, so
// positions below a turned joint stay stale until ChainLocalToGlobal runs. Renormalising at each
// joint keeps rounding error from building up along the chain.
void ChainLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                int32_t node, int32_t stop)
{
    using namespace math;
    WalkChainDown(skeleton, node, stop, [&](int32_t n, int32_t parent) {
        if (parent < 0)
            global.m_X[n].q = local.m_X[n].q;
        else
            Store(global.m_X[n].q, Normalize(QuatMul(Load(global.m_X[parent].q), Load(local.m_X[n].q))));
    });
}

// The conjugate serves as the parent's inverse, which holds for unit quaternions only. Local
// translations and scales are left alone.
void ChainGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                int32_t node, int32_t stop)
{
    using namespace math;
    WalkChainUp(skeleton, node, stop, [&](int32_t n, int32_t parent) {
        if (parent < 0)
            local.m_X[n].q = global.m_X[n].q;
        else
            Store(local.m_X[n].q,
                  Normalize(QuatMul(Conjugate(Load(global.m_X[parent].q)), Load(global.m_X[n].q))));
    });
}

void AlignTwistAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    using namespace math;
    // A node without joint axes has no twist axis to align, so its rotation stays unchanged.
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount)
        return;
    const __m128 postQ = Load(skeleton.m_AxesArray[axesId].m_PostQ);
    const __m128 q = Load(rotation);
    const __m128 xAxis = _mm_setr_ps(1, 0, 0, 0);
    // The twist axis is the x axis of the joint frame, reached through the node's post-rotation.
    // Both rotations go through the same postQ, so the reference has to be a rotation of this same
    // node.
    const __m128 a = Rotate(Normalize(QuatMul(q, postQ)), xAxis);
    const __m128 b = Rotate(Normalize(QuatMul(Load(reference), postQ)), xAxis);
    const __m128 keepXYZ = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 a3 = _mm_and_ps(a, keepXYZ), b3 = _mm_and_ps(b, keepXYZ);
    // |a||b| as the square root of |a|²|b|² through its reciprocal square root.
    const __m128 squared = _mm_mul_ps(Dot4(a3, a3), Dot4(b3, b3));
    const __m128 lengths = _mm_mul_ps(squared, ReciprocalSqrt(squared));
    const __m128 w = _mm_add_ps(Dot4(a3, b3), lengths);
    // Cross product in xyz and a·b + |a||b| in w form the half-angle quaternion, up to length. For
    // a along x and b along y this is (0, 0, 1, 1), which normalises to a quarter turn about z.
    // Joining the parts with a bitwise or works because the cross product of vectors with w = 0
    // has 0 there.
    __m128 arc = _mm_or_ps(Cross(a3, b3), _mm_andnot_ps(keepXYZ, w));
    // w equals |a||b|(1 + cos θ), so measuring it against the lengths makes the test independent
    // of scale. It triggers within about 0.08 degrees of opposite.
    if (_mm_cvtss_f32(w) <= 1e-6f * _mm_cvtss_f32(lengths))
    {
        // Opposite axes have no shortest arc: half a turn about an axis across a, rather
        // than the zero quaternion that would leave the rotation undefined.
        float4 axis;
        Store(axis, a3);
        // With w at 0 the quaternion is a half turn. The x axis is crossed with a unless a lies
        // close to it, where that product would vanish: a = (1, 0, 0) uses y instead and turns
        // about z.
        arc = Cross(a3, std::fabs(axis.x) < 0.9f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0));
    }
    // The arc multiplies from the left, so it acts in the space the rotation maps into, where both
    // axes were measured.
    Store(rotation, Normalize(QuatMul(Normalize(arc), q)));
}
} // namespace kinevo
