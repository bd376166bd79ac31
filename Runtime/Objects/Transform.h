#pragma once
// Transform: a GameObject's place in the scene: local rotation, position and scale relative
// to the parent Transform, the children in sibling order, and the cached local-to-world
// matrix. Every change is reported down the subtree with TransformChangeMask bits.
//
// Index of this file
//   - TransformChangeMask and the scene root-list node
//   - local state, deferred writes, world state
//   - hierarchy: re-parenting, sibling order, paths
//   - notification and the matrix cache
#include <bit>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Component.h"

struct SceneRecord;

enum TransformChangeMask : uint32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kAnimatedChanged = 0x10, ///< passed through; added by the animation system
    kParentChanged = 0x20,
    kRectChanged = 0x40,
    kSiblingOrderChanged = 0x80,
    kInheritedFromParent = 0x100,
    kPositionRotationScale = kPositionChanged | kRotationChanged | kScaleChanged, // 11
};

/// Options of Transform::SetParent.
enum SetParentOption : uint32_t
{
    kWorldPositionStays = 1,
    kLocalPositionStays = 2,
    kDisableTransformMessage = 8,
};

namespace Orvex
{
class Transform : public Component
{
    ORVEX_DECLARE_OBJECT_CLASS(Transform, Component)

public:
    typedef dynamic_array<Transform*> TransformList;

    /// Membership in a scene's list of roots; maintained by the scene manager.
    struct SceneRootNode
    {
        SceneRootNode* prev = nullptr;
        SceneRootNode* next = nullptr;
        Transform* owner = nullptr;
        SceneRecord* scene = nullptr;
        bool IsInList() const { return next != nullptr || scene != nullptr; }
    };

    /// Chains deeper than this are cut, their top computed without caching above it.
    static constexpr int kMaxCachedChain = 31;

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    /// The local pose, then "m_Children" and "m_Father" (left out of in-memory copies).
    /// Instantiated for the six kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- local state ----
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationNormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// Rotation, position, scale and scale kind; no notification (cloning).
    void CopyLocalPose(const Transform& source);
    Vector3f GetLocalEulerAngles(RotationOrder order = kOrderOrvexDefault) const;
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order = kOrderOrvexDefault);

    // ---- deferred writes: no notification, cache untouched, reported by SendPendingChanges ----
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);
    /// The same stores without the comparison: the change bit is raised whatever the value.
    void StoreLocalPositionDeferred(const Vector3f& position)
    {
        m_LocalPosition = position;
        m_PendingChanges |= kPositionChanged;
    }
    void StoreLocalRotationDeferred(const Quaternionf& rotation)
    {
        m_LocalRotation = rotation;
        m_PendingChanges |= kRotationChanged;
        UpdatePlain();
    }
    void StoreLocalScaleDeferred(const Vector3f& scale)
    {
        m_LocalScale = scale;
        m_PendingChanges |= kScaleChanged;
        UpdateScaleKind();
    }
    void SendPendingChanges();
    uint32_t GetPendingChanges() const { return m_PendingChanges; }
    /// Fetches the lines a deferred store and the send after it touch: the owner, the pose,
    /// the change bits and the child list. Loops over many scattered Transforms call it ahead.
    void PrefetchForPendingChanges() const
    {
        __builtin_prefetch(this, 1);
        __builtin_prefetch(&m_LocalPosition, 1);
        __builtin_prefetch(&m_PendingChanges, 1);
        __builtin_prefetch(&m_Children);
    }

    /// Fetches what GetCachedLocalToWorldMatrix reads and, when the cache is stale, what its
    /// update reads and writes: the pose, the cached matrix, its flags and the parent link.
    void PrefetchCachedMatrix() const
    {
        __builtin_prefetch(&m_LocalRotation, 1);
        __builtin_prefetch(&m_CachedMatrix, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_MatrixValid + 1) - 1, 1);
        __builtin_prefetch(&m_Father);
    }

    // ---- world state ----
    /// Inline, as TransformPoint: scripts read positions once per point of a loop.
    Vector3f GetPosition() const
    {
        Vector3f p = m_LocalPosition;
        for (const Transform* a = m_Father; a; a = a->m_Father)
            p = a->ToParentSpace(p);
        return p;
    }
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    TransformType GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const;
    TransformType GetLocalToWorldMatrix(Matrix4x4f& matrix) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    /// The same matrix, brought up to date in the cache and read there: no copy for a caller
    /// that maps a few points. Valid until the transform or a parent changes.
    const Matrix4x4f& GetCachedLocalToWorldMatrix() const
    {
        if (__builtin_expect(!m_MatrixValid, 0))
            UpdateMatrixCache();
        return m_CachedMatrix;
    }
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Matrix3x3f GetWorldRotationScaleMatrix() const;
    Matrix3x3f GetUnrotatedWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    /// The world matrix without its rotation and translation: scale and shear alone; identity
    /// when the chain has no scale. Answers the world matrix's scale bits.
    TransformType GetWorldScaleMatrix(Matrix4x4f& matrix) const;

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionSilently(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    /// Inline at a root, where the write-backs of whole crowds and bodies write every frame.
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
    {
        if (m_Father)
            return SetPoseBelowParentSilently(position, rotation);
        m_LocalPosition = position;
        m_LocalRotation = NormalizeSafe(rotation);
        // MarkChanged's work, the plain mark first: until the byte stores, which could alias
        // the pose, the compiler still has the rotation in a register; read back, the load
        // would wait for the store to land.
        UpdatePlain();
        m_MatrixValid = 0;
        ++m_ChangeVersion;
        for (size_t i = 0; i < m_Children.size(); ++i)
            if (m_Children[i])
                m_Children[i]->InvalidateMatrixCacheRecursively();
    }
    /// Moves the world position so that the local point lands on the world point.
    void MoveLocalPointTo(const Vector3f& localPoint, const Vector3f& worldPoint);

    /// Inline: scripts and the UI convert points one call at a time (corners, neighbours).
    Vector3f TransformPoint(const Vector3f& point) const
    {
        Vector3f p = point;
        for (const Transform* a = this; a; a = a->m_Father)
            p = a->ToParentSpace(p);
        return p;
    }
    /// TransformPoint of each point, a level of the chain at a time: the same steps for every
    /// point, each level's pose read once (a rect's corners, every frame of a scroll view).
    void TransformPoints(Vector3f* points, int count) const
    {
        for (const Transform* a = this; a; a = a->m_Father)
        {
            if (a->m_Plain)
                for (int i = 0; i < count; ++i)
                    points[i] = a->m_LocalPosition + points[i];
            else
                for (int i = 0; i < count; ++i)
                    points[i] = a->ToParentSpace(points[i]);
        }
    }
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f TransformVector(const Vector3f& vector) const;

    // ---- hierarchy ----
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[size_t(index)]; }
    /// Whoever takes the list to change it may add, remove or reorder: the hierarchy version moves.
    TransformList& GetChildrenInternal();
    /// Re-parenting (options: SetParentOption bits); false when refused.
    bool SetParent(Transform* parent, uint32_t options = kWorldPositionStays);
    void SetSiblingIndex(int index, bool notify = true);
    int GetSiblingIndex() const;
    void DetachFromParentList(bool notify);
    Transform& GetRoot();
    bool IsChildOf(const Transform* other) const;
    int GetDepth() const;
    Transform* FindDescendantByPath(const char* path, bool activeOnly);
    EngineString GetPathFromAncestor(const Transform* ancestor) const;
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);
    /// Index of the child's first entry, or the child count when it is not listed.
    size_t FindChildEntry(const Transform* child) const;
    void EraseChildEntry(const Transform* child);
    /// Sets the parent pointer alone (loading, merging).
    void SetParentInternal(Transform* parent) { m_Father = parent; }

    // ---- notification and cache ----
    void SendTransformChanged(uint32_t mask);
    void UpdateScaleKind();
    TransformType GetLocalScaleKind() const { return TransformType(m_LocalScaleKind); }
    bool IsMatrixCacheValid() const { return m_MatrixValid != 0; }
    /// Neither the local rotation nor the local scale does anything to a point.
    bool IsPlain() const { return m_Plain != 0; }
    void InvalidateMatrixCacheRecursively();
    bool ReceivesTransformChanged() const { return m_ReceivesChange != 0; }
    void SetReceivesTransformChanged(bool value) { m_ReceivesChange = value ? 1 : 0; }
    /// Adds bits to the pending set without notification (loading, canvases, merging).
    void AddPendingChanges(uint32_t bits) { m_PendingChanges = uint8_t(m_PendingChanges | bits); }
    /// Moves (never back) when the local pose or the rect changes, and when anything above
    /// changes through a notifying or silent write: what a reader worked out from the chain
    /// holds while the version stands. Deferred writes move nothing until they are sent;
    /// HasPendingChangesInChain tells the reader the version cannot be trusted yet.
    uint32_t GetChangeVersion() const { return m_ChangeVersion; }
    bool HasPendingChangesInChain() const
    {
        for (const Transform* t = this; t; t = t->m_Father)
            if (t->m_PendingChanges)
                return true;
        return false;
    }

    // ---- scene root list ----
    SceneRootNode& GetSceneRootNode() { return m_SceneRootNode; }
    bool IsInSceneRootList() const { return m_SceneRootNode.IsInList(); }
    void RemoveFromSceneRootList();

    /// Applies the local scale and its inverse; components with |s| <= 1e-5 invert to 0.
    void MatchWorldScale(const Matrix3x3f& desired);

    /// Merges another Transform of the same GameObject into this one: its parent slot and
    /// children, and with the pose also its local values (the consistency repair).
    void MergeFrom(Transform& other, bool withPose);

protected:
    /// Re-parenting with the world pose kept: a subclass records, before the move, what the
    /// pose alone does not carry, and restores it after the pose was restored.
    virtual void RecordStateBeforeReparent() {}
    virtual void RestoreStateAfterReparent() {}
    /// Stores the local position without notification or epsilon (the caller notifies).
    void StoreLocalPositionSilently(const Vector3f& position)
    {
        m_LocalPosition = position;
        MarkChanged();
    }
    /// Own state changed that the matrix cache does not hold (a rect) or that is cleared
    /// elsewhere: the version moves, the cache stays as it is.
    void MoveChangeVersion() { ++m_ChangeVersion; }
    /// Every write of the local state clears the matrix cache here, and moves the version.
    void MarkChanged()
    {
        m_MatrixValid = 0;
        ++m_ChangeVersion;
        UpdatePlain();
    }
    /// Every write of the local rotation or scale ends here, through MarkChanged, the scale
    /// kind or the deferred and silent stores, before anything maps a point through it.
    void UpdatePlain() { m_Plain = IsUnrotatedAndUnscaled() ? 1 : 0; }

private:
    /// GetLocalToWorldMatrix's work with the product made straight in the cache: no copy out.
    /// Lean for a plain level under a valid parent; every other case goes to the cold half.
    void UpdateMatrixCache() const;
    [[gnu::cold, gnu::noinline]] void UpdateMatrixCacheSlow() const;
    /// The cache made from the parent's valid one (or alone at a root); the local scale kind.
    /// A plain level under a parent whose cache keeps its columns only moves column 3.
    uint32_t ComposeCachedMatrix() const;
    /// KeepsColumnsUnderTranslation of the valid cache, worked out once per cache.
    bool CacheKeepsColumns() const
    {
        if (m_CacheKeepsColumns == kColumnsUnknown)
            m_CacheKeepsColumns = KeepsColumnsUnderTranslation(&m_CachedMatrix) ? kColumnsKept : kColumnsChanged;
        return m_CacheKeepsColumns == kColumnsKept;
    }
    enum : uint8_t
    {
        kColumnsUnknown,
        kColumnsKept,
        kColumnsChanged
    };
    /// Most levels of a UI neither rotate nor scale: there the point only moves, with what the
    /// rotation and the unit scale give for any finite point.
    /// Compared as bits, two floats a word: the same test as comparing each float (a zero of
    /// either sign, 1 only as itself, never a NaN) in a quarter of the instructions.
    bool IsUnrotatedAndUnscaled() const
    {
        constexpr uint64_t kLowSign = 0x80000000ull, kOne = 0x3F800000ull;
        uint64_t xy, zw, scaleXY;
        uint32_t scaleZ;
        std::memcpy(&xy, &m_LocalRotation.x, sizeof xy);
        std::memcpy(&zw, &m_LocalRotation.z, sizeof zw);
        std::memcpy(&scaleXY, &m_LocalScale.x, sizeof scaleXY);
        std::memcpy(&scaleZ, &m_LocalScale.z, sizeof scaleZ);
        static_assert(std::endian::native == std::endian::little, "x in the low half of the word");
        return (xy & ~(kLowSign | kLowSign << 32)) == 0 && (zw & ~kLowSign) == kOne << 32 &&
               scaleXY == (kOne | kOne << 32) && scaleZ == uint32_t(kOne);
    }
    /// A point of this transform's space in its parent's.
    Vector3f ToParentSpace(const Vector3f& p) const
    {
        if (m_Plain)
            return m_LocalPosition + p;
        return m_LocalPosition + RotateVector(m_LocalRotation, Scale(m_LocalScale, p));
    }
    /// The quaternion applied as its rotation matrix.
    static Vector3f RotateVector(const Quaternionf& q, const Vector3f& v)
    {
        const float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
        const float xx = q.x * x, yy = q.y * y, zz = q.z * z;
        const float xy = q.x * y, xz = q.x * z, yz = q.y * z;
        const float wx = q.w * x, wy = q.w * y, wz = q.w * z;
        return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                        (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                        (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
    }
    TransformType CalculateLocalMatrix(Matrix4x4f& matrix) const;
    TransformType ComputeUncachedMatrixOfChainTop(Matrix4x4f& matrix) const;
    void StoreCache(const Matrix4x4f& matrix, TransformType type) const;
    void SendBeforeParentChanged();
    void StoreLocalRotationFromWorld(const Quaternionf& rotation, bool normalize);
    void SetPoseBelowParentSilently(const Vector3f& position, const Quaternionf& rotation);
    /// The unit rotation, or the identity for one too short (or NaN) to normalise.
    static Quaternionf NormalizeSafe(const Quaternionf& q)
    {
        const float length = Magnitude(q);
        if (!(length >= 1e-5f))
            return Quaternionf::Identity();
        return q * (1.0f / length);
    }
    static Transform* FindActiveByPathRecursive(Transform& start, const char* path, bool activeOnly, int& depth);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    /// Beside the pose: a deferred store raises it in the line it writes.
    uint8_t m_PendingChanges;
    uint8_t m_ReceivesChange;
    /// Neither rotates nor scales (IsUnrotatedAndUnscaled, kept by UpdatePlain): a point
    /// through this level only moves. Beside the position, which the same walk reads.
    uint8_t m_Plain = 1;
    /// CacheKeepsColumns' answer for the cache as it stands; unknown whenever it is stored.
    mutable uint8_t m_CacheKeepsColumns = kColumnsUnknown;
    mutable Matrix4x4f m_CachedMatrix;
    mutable uint8_t m_CachedType;
    mutable uint8_t m_MatrixValid;
    uint8_t m_LocalScaleKind;
    uint32_t m_ChangeVersion = 0;
    TransformList m_Children;
    Transform* m_Father;
    SceneRootNode m_SceneRootNode;
};

/// Absolute search over the active GameObjects (tagged list first); "/A/B" requires A to
/// be a root.
Transform* FindActiveTransformByPath(const char* path);
} // namespace Orvex

using Orvex::FindActiveTransformByPath;
using Orvex::Transform;

void RegisterClass_Transform();

/// Combines scale-kind bits along a chain (odd-negative becomes the parity over the chain
/// from the Transform to the root; non-uniform clears uniform).
TransformType CombineTransformType(uint32_t bits, const Transform& transform);
