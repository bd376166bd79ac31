#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyHooks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/MathTransfers.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Transform, Component)

namespace
{
constexpr float kScaleKindEpsilon = 1e-4f;
constexpr float kInverseScaleEpsilon = 1e-5f;
constexpr float kDeferredEpsilonSqr = 1e-5f * 1e-5f;
constexpr uint32_t kMetaFlagsPose = 0x800;

/// The change walks: children lie apart in memory, and fetching a few ahead overlaps their
/// misses.
template <class Visit>
void ForEachChildFetchingAhead(const Transform::TransformList& children, Visit visit)
{
    // The list is read afresh each step: a message handler may change it.
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < children.size() && i < kAhead; ++i)
        children[i]->PrefetchForPendingChanges();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (i + kAhead < children.size())
            children[i + kAhead]->PrefetchForPendingChanges();
        visit(*children[i]);
    }
}

float InverseScale(float s) { return std::fabs(s) > kInverseScaleEpsilon ? 1.0f / s : 0.0f; }

Matrix3x3f Multiply3x3(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    return r;
}

bool IsNonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

void EraseAt(Transform::TransformList& list, size_t index)
{
    GameObject::HierarchyChanged();
    for (size_t i = index + 1; i < list.size(); ++i)
        list[i - 1] = list[i];
    list.pop_back();
}

void InsertAt(Transform::TransformList& list, size_t index, Transform* value)
{
    GameObject::HierarchyChanged();
    list.push_back(value);
    for (size_t i = list.size() - 1; i > index; --i)
        list[i] = list[i - 1];
    list[index] = value;
}

void SendToGameObject(Transform* transform, const MessageIdentifier& message)
{
    if (transform && transform->GetGameObjectPtr())
    {
        MessageData data;
        transform->GetGameObject().SendMessageToComponents(message, data);
    }
}

int s_PathSearchDepth = 0;
constexpr int kMaxPathSearchDepth = 2000;
} // namespace

TransformType CombineTransformType(uint32_t bits, const Transform& transform)
{
    if (bits & kOddNegativeScaleTransform)
    {
        uint32_t negatives = 0;
        for (const Transform* t = &transform; t; t = t->GetParent())
        {
            const uint32_t kind = t->GetLocalScaleKind();
            negatives ^= kind & kOddNegativeScaleTransform;
            bits |= kind & (kUniformScaleTransform | kNonUniformScaleTransform);
        }
        bits = (bits & ~uint32_t(kOddNegativeScaleTransform)) | negatives;
    }
    if (bits & kNonUniformScaleTransform)
        bits &= ~uint32_t(kUniformScaleTransform);
    return TransformType(bits);
}

namespace Orvex
{
Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f), m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalScale(1.0f, 1.0f, 1.0f), m_PendingChanges(kPositionRotationScale), m_ReceivesChange(0), m_CachedType(0),
      m_MatrixValid(0), m_LocalScaleKind(0), m_Children(label), m_Father(nullptr)
{
    m_SceneRootNode.owner = this;
}

Transform::~Transform() {}

void Transform::CleanupBeforeDestroy()
{
    if (!m_Father)
        RemoveFromSceneRootList();
}

void Transform::RemoveFromSceneRootList()
{
    if (m_SceneRootNode.IsInList() && GetHierarchyHooks().removeRootTransform)
        GetHierarchyHooks().removeRootTransform(*this);
}

void Transform::AwakeAfterLoad(int awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    if (awakeMode == kDefaultAwakeFromLoad)
    {
        InvalidateMatrixCacheRecursively();
        UpdateScaleKind();
        SendTransformChanged(kPositionRotationScale | kRectChanged);
    }
    if (!m_Father && !IsInSceneRootList() && GetHierarchyHooks().addRootTransform)
        GetHierarchyHooks().addRootTransform(*this, true);
}

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kMetaFlagsPose);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kMetaFlagsPose);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kMetaFlagsPose);
    if (transfer.IsReading())
    {
        UpdateScaleKind();
        MarkChanged();
    }
    if (transfer.IsPerformingCopyInMemory())
        return;
    transfer.Transfer(m_Children, "m_Children", kMetaFlagsHierarchyReference);
    transfer.Transfer(m_Father, "m_Father", kMetaFlagsParentReference);
    if (transfer.IsReading())
        GameObject::HierarchyChanged();
}
ORVEX_INSTANTIATE_TRANSFER(Transform)

void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf::Identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    UpdateScaleKind();
    MarkChanged();
    if (GetGameObjectPtr())
        SendTransformChanged(kPositionRotationScale);
}

uint32_t Transform::GetSupportedMessages()
{
    return GetGameObjectPtr() && GetGameObject().HasMessageReceiver(kTransformChanged) ? 8u : 0u;
}

void Transform::SupportedMessagesDidChange(uint32_t mask) { m_ReceivesChange = (mask & 8u) ? 1 : 0; }

// ---- local state ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (position.x == m_LocalPosition.x && position.y == m_LocalPosition.y && position.z == m_LocalPosition.z)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationNormalized(const Quaternionf& rotation) { SetLocalRotation(NormalizeSafe(rotation)); }

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale.x == m_LocalScale.x && scale.y == m_LocalScale.y && scale.z == m_LocalScale.z)
        return;
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionRotationScale);
}

void Transform::SetLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    const Quaternionf normalized = NormalizeSafe(rotation);
    const bool samePosition =
        position.x == m_LocalPosition.x && position.y == m_LocalPosition.y && position.z == m_LocalPosition.z;
    const bool sameScale = scale.x == m_LocalScale.x && scale.y == m_LocalScale.y && scale.z == m_LocalScale.z;
    if (samePosition && sameScale && normalized == m_LocalRotation)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    if (sameScale)
    {
        UpdateScaleKind();
        SendTransformChanged(kPositionChanged | kRotationChanged);
        return;
    }
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionRotationScale);
}

void Transform::CopyLocalPose(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    m_LocalScaleKind = source.m_LocalScaleKind;
    UpdatePlain();
    MoveChangeVersion();
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    Vector3f euler = QuaternionToEuler(NormalizeSafe(m_LocalRotation), order);
    for (int i = 0; i < 3; ++i)
    {
        float& v = (&euler.x)[i];
        if (v < -1e-4f)
            v += 6.2831855f;
        else if (v > 6.2830853f)
            v -= 6.2831855f;
    }
    return euler * 57.2957763671875f;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    SetLocalRotationNormalized(EulerToQuaternion(degrees * 0.01745329424738884f, order));
}

// ---- deferred writes ----

void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) > kDeferredEpsilonSqr)
    {
        m_LocalPosition = position;
        m_PendingChanges |= kPositionChanged;
    }
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    const Quaternionf difference = rotation - m_LocalRotation;
    const Quaternionf negated = rotation + m_LocalRotation;
    if (Dot(difference, difference) > kDeferredEpsilonSqr && Dot(negated, negated) > kDeferredEpsilonSqr)
    {
        m_LocalRotation = rotation;
        m_PendingChanges |= kRotationChanged;
        UpdatePlain();
    }
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) > kDeferredEpsilonSqr)
    {
        m_LocalScale = scale;
        m_PendingChanges |= kScaleChanged;
        UpdateScaleKind();
    }
}

void Transform::SendPendingChanges()
{
    if (m_PendingChanges)
    {
        SendTransformChanged(m_PendingChanges);
        return;
    }
    ForEachChildFetchingAhead(m_Children, [](Transform& child) { child.SendPendingChanges(); });
}

// ---- world state ----

Quaternionf Transform::GetRotation() const
{
    Quaternionf q = m_LocalRotation;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        q = a->m_LocalRotation * q;
    return q;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    for (const Transform* a = m_Father; a; a = a->m_Father)
    {
        p = a->m_LocalPosition + RotateVector(a->m_LocalRotation, Scale(a->m_LocalScale, p));
        q = a->m_LocalRotation * q;
    }
    position = p;
    rotation = q;
}

TransformType Transform::GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const
{
    uint32_t bits = m_LocalScaleKind;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        bits |= a->m_LocalScaleKind;
    GetPositionAndRotation(position, rotation);
    return CombineTransformType(bits, *this);
}

TransformType Transform::CalculateLocalMatrix(Matrix4x4f& matrix) const
{
    if (m_LocalScaleKind == kNoScaleTransform)
        matrix.SetTranslationRotation(m_LocalPosition, m_LocalRotation);
    else
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return TransformType(m_LocalScaleKind);
}

void Transform::StoreCache(const Matrix4x4f& matrix, TransformType type) const
{
    m_CachedMatrix = matrix;
    m_CacheKeepsColumns = kColumnsUnknown;
    m_CachedType = uint8_t(type);
    m_MatrixValid = 1;
}

TransformType Transform::ComputeUncachedMatrixOfChainTop(Matrix4x4f& matrix) const
{
    uint32_t bits = CalculateLocalMatrix(matrix);
    for (const Transform* parent = m_Father; parent; parent = parent->m_Father)
    {
        Matrix4x4f product;
        if (parent->m_MatrixValid)
        {
            MultiplyMatrices4x4(&parent->m_CachedMatrix, &matrix, &product);
            matrix = product;
            bits |= parent->m_CachedType;
            break;
        }
        Matrix4x4f local;
        bits |= parent->CalculateLocalMatrix(local);
        MultiplyMatrices4x4(&local, &matrix, &product);
        matrix = product;
    }
    const TransformType type = CombineTransformType(bits, *this);
    StoreCache(matrix, type);
    return type;
}

inline uint32_t Transform::ComposeCachedMatrix() const
{
    m_CacheKeepsColumns = kColumnsUnknown;
    const Transform* parent = m_Father;
    // Most levels of a UI neither rotate nor scale: their product with the parent's matrix
    // only moves its column 3, when no zero term of the product could change the others.
    if (m_Plain && parent && parent->CacheKeepsColumns())
    {
        MultiplyByTranslation4x4(&parent->m_CachedMatrix, m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z,
                                 &m_CachedMatrix);
        return m_LocalScaleKind;
    }
    Matrix4x4f local;
    const uint32_t kind = CalculateLocalMatrix(local);
    if (parent)
        MultiplyMatrices4x4(&parent->m_CachedMatrix, &local, &m_CachedMatrix);
    else
        m_CachedMatrix = local;
    return kind;
}

TransformType Transform::GetLocalToWorldMatrix(Matrix4x4f& matrix) const
{
    if (m_MatrixValid)
    {
        matrix = m_CachedMatrix;
        return TransformType(m_CachedType);
    }

    // The common case after a move: the parent is already up to date (callers walk
    // parents before children), so one product and no chain.
    if (!m_Father || m_Father->m_MatrixValid)
    {
        UpdateMatrixCache();
        matrix = m_CachedMatrix;
        return TransformType(m_CachedType);
    }

    const Transform* chain[kMaxCachedChain];
    int count = 0;
    chain[count++] = this;
    const Transform* above = m_Father;
    while (above && !above->m_MatrixValid && count < kMaxCachedChain)
    {
        chain[count++] = above;
        above = above->m_Father;
    }
    if (above && !above->m_MatrixValid)
    {
        Matrix4x4f top;
        above->ComputeUncachedMatrixOfChainTop(top);
    }

    uint32_t accumulated = 0;
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* t = chain[i];
        const uint32_t kind = t->ComposeCachedMatrix();
        uint32_t bits = kind | accumulated;
        if (const Transform* parent = t->m_Father)
            bits |= parent->m_CachedType;
        t->m_CachedType = uint8_t(CombineTransformType(bits, *t));
        t->m_MatrixValid = 1;
        accumulated |= kind;
    }
    matrix = m_CachedMatrix;
    return TransformType(m_CachedType);
}

void Transform::UpdateMatrixCache() const
{
    // ComposeCachedMatrix's plain case, with no frame: the type is set before the product so
    // that the product is a tail call. Odd negative scale above needs the chain walk.
    const Transform* parent = m_Father;
    if (parent && parent->m_MatrixValid && m_Plain && parent->m_CacheKeepsColumns == kColumnsKept)
    {
        uint32_t bits = m_LocalScaleKind | parent->m_CachedType;
        if (!(bits & kOddNegativeScaleTransform))
        {
            if (bits & kNonUniformScaleTransform)
                bits &= ~uint32_t(kUniformScaleTransform);
            m_CacheKeepsColumns = kColumnsUnknown;
            m_CachedType = uint8_t(bits);
            m_MatrixValid = 1;
            MultiplyByTranslation4x4(&parent->m_CachedMatrix, m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z,
                                     &m_CachedMatrix);
            return;
        }
    }
    UpdateMatrixCacheSlow();
}

void Transform::UpdateMatrixCacheSlow() const
{
    if (m_Father && !m_Father->m_MatrixValid)
    {
        // A chain to bring up to date first: GetLocalToWorldMatrix walks it.
        Matrix4x4f matrix;
        GetLocalToWorldMatrix(matrix);
        return;
    }
    uint32_t bits = ComposeCachedMatrix();
    if (m_Father)
        bits |= m_Father->m_CachedType;
    m_CachedType = uint8_t(CombineTransformType(bits, *this));
    m_MatrixValid = 1;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrix(matrix);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    // A plain level's inverse is the opposite move: no rotation matrix to make and undo.
    if (IsUnrotatedAndUnscaled())
        m.SetTranslation(Vector3f(-m_LocalPosition.x, -m_LocalPosition.y, -m_LocalPosition.z));
    else
        m.SetInverseTranslationRotation(m_LocalPosition, m_LocalRotation);
    if (m_LocalScaleKind != kNoScaleTransform)
    {
        Matrix4x4f inverseScale;
        inverseScale.SetScaling(Vector3f(InverseScale(m_LocalScale.x), InverseScale(m_LocalScale.y),
                                         InverseScale(m_LocalScale.z)));
        m = inverseScale * m;
    }
    if (m_Father)
        m = m * m_Father->GetWorldToLocalMatrix();
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTranslationRotation(position, rotation);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetInverseTranslationRotation(position, rotation);
    return m;
}

Matrix3x3f Transform::GetWorldRotationScaleMatrix() const
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(m_LocalRotation, rotation);
    Matrix3x3f scale;
    scale.SetScale(m_LocalScale);
    Matrix3x3f local = Multiply3x3(rotation, scale);
    return m_Father ? Multiply3x3(m_Father->GetWorldRotationScaleMatrix(), local) : local;
}

Matrix3x3f Transform::GetUnrotatedWorldScale() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return Multiply3x3(inverseRotation, GetWorldRotationScaleMatrix());
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f m = GetUnrotatedWorldScale();
    return Vector3f(m[0], m[4], m[8]);
}

TransformType Transform::GetWorldScaleMatrix(Matrix4x4f& matrix) const
{
    Matrix4x4f world;
    const TransformType type = GetLocalToWorldMatrix(world);
    if (!(type & (kUniformScaleTransform | kNonUniformScaleTransform)))
    {
        matrix.SetIdentity();
        return type;
    }
    matrix = GetWorldToLocalMatrixNoScale() * world;
    matrix[12] = matrix[13] = matrix[14] = 0.0f;
    return type;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(m_Father ? m_Father->InverseTransformPoint(position) : position);
}

// The plain flag is left to MarkChanged, which every caller reaches next.
void Transform::StoreLocalRotationFromWorld(const Quaternionf& rotation, bool normalize)
{
    Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    m_LocalRotation = normalize ? NormalizeSafe(local) : local;
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    const Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    SetLocalRotation(NormalizeSafe(local));
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    SetLocalRotation(m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = m_Father ? m_Father->InverseTransformPoint(position) : position;
    StoreLocalRotationFromWorld(rotation, true);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// The silent sets send nothing, but the cached matrices of the subtree no longer hold.
void Transform::SetPositionSilently(const Vector3f& position)
{
    m_LocalPosition = m_Father ? m_Father->InverseTransformPoint(position) : position;
    InvalidateMatrixCacheRecursively();
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    StoreLocalRotationFromWorld(rotation, true);
    InvalidateMatrixCacheRecursively();
}

void Transform::SetPoseBelowParentSilently(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = m_Father->InverseTransformPoint(position);
    StoreLocalRotationFromWorld(rotation, true);
    InvalidateMatrixCacheRecursively();
}

void Transform::MoveLocalPointTo(const Vector3f& localPoint, const Vector3f& worldPoint)
{
    SetPosition(GetPosition() + worldPoint - TransformPoint(localPoint));
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    Vector3f p = m_Father ? m_Father->InverseTransformPoint(point) : point;
    p = RotateVector(Conjugate(m_LocalRotation), p - m_LocalPosition);
    if (m_LocalScaleKind != kNoScaleTransform)
        p = Vector3f(p.x * InverseScale(m_LocalScale.x), p.y * InverseScale(m_LocalScale.y),
                     p.z * InverseScale(m_LocalScale.z));
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVector(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVector(Conjugate(GetRotation()), direction);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    Vector3f v = vector;
    for (const Transform* a = this; a; a = a->m_Father)
        v = RotateVector(a->m_LocalRotation, Scale(a->m_LocalScale, v));
    return v;
}

// ---- hierarchy ----

void Transform::SendBeforeParentChanged()
{
    SendToGameObject(this, kBeforeTransformParentChanged);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendBeforeParentChanged();
}

bool Transform::SetParent(Transform* parent, uint32_t options)
{
    if (parent == m_Father)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    GameObject* newParentObject = parent ? parent->GetGameObjectPtr() : nullptr;
    GameObject* oldParentObject = m_Father ? m_Father->GetGameObjectPtr() : nullptr;
    if ((gameObject && gameObject->IsDestroying()) || (newParentObject && newParentObject->IsDestroying()))
        return false;
    if ((oldParentObject && oldParentObject->IsActivating()) || (newParentObject && newParentObject->IsActivating()))
    {
        LogMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, "", 495,
                   kError, GetInstanceID());
        return false;
    }
    for (const Transform* t = parent; t; t = t->m_Father)
        if (t == this)
            return false;

    const bool notify = !(options & kDisableTransformMessage);
    const bool keepWorld = (options & kWorldPositionStays) != 0;
    if (notify)
        SendBeforeParentChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationScale;
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationScale = GetWorldRotationScaleMatrix();
        RecordStateBeforeReparent();
    }

    Transform* oldParent = m_Father;
    if (oldParent)
    {
        const size_t index = oldParent->FindChildEntry(this);
        if (index < oldParent->m_Children.size())
            EraseAt(oldParent->m_Children, index);
    }
    if (parent)
        parent->m_Children.push_back(this);
    m_Father = parent;
    GameObject::HierarchyChanged();

    if (notify)
    {
        if (keepWorld)
        {
            SetPositionAndRotationSilently(worldPosition, worldRotation);
            MatchWorldScale(worldRotationScale);
            RestoreStateAfterReparent();
            SendTransformChanged(kParentChanged);
        }
        else
            SendTransformChanged(kPositionRotationScale | kParentChanged);
        SendToGameObject(oldParent, kTransformChildrenChanged);
        SendToGameObject(parent, kTransformChildrenChanged);
    }

    if (!oldParent)
        RemoveFromSceneRootList();
    else if (!parent && GetHierarchyHooks().addRootTransform)
        GetHierarchyHooks().addRootTransform(*this, false);

    InvalidateMatrixCacheRecursively();
    return true;
}

void Transform::MatchWorldScale(const Matrix3x3f& desired)
{
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f inverse = GetWorldRotationScaleMatrix();
    inverse.Invert();
    const Matrix3x3f local = Multiply3x3(inverse, desired);
    m_LocalScale = Vector3f(local[0], local[4], local[8]);
    UpdateScaleKind();
    MoveChangeVersion();
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (!m_Father)
        return;
    TransformList& siblings = m_Father->m_Children;
    const size_t count = siblings.size();
    if (size_t(unsigned(index)) < count && siblings[size_t(index)] == this)
        return;
    const size_t target = (index < 0 || size_t(index) > count - 1) ? count - 1 : size_t(index);
    const size_t current = m_Father->FindChildEntry(this);
    if (current < count)
        EraseAt(siblings, current);
    InsertAt(siblings, target < siblings.size() ? target : siblings.size(), this);
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

int Transform::GetSiblingIndex() const
{
    if (!m_Father)
        return 0;
    const size_t index = m_Father->FindChildEntry(this);
    return index < m_Father->m_Children.size() ? int(index) : -1;
}

void Transform::DetachFromParentList(bool notify)
{
    if (!m_Father)
        return;
    const bool withMessages = notify && GetGameObjectPtr();
    if (withMessages)
        SendBeforeParentChanged();
    const size_t index = m_Father->FindChildEntry(this);
    if (index < m_Father->m_Children.size())
        EraseAt(m_Father->m_Children, index);
    if (withMessages)
    {
        SendTransformChanged(kParentChanged);
        SendToGameObject(m_Father, kTransformChildrenChanged);
    }
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return *t;
}

bool Transform::IsChildOf(const Transform* other) const
{
    for (const Transform* t = this; t; t = t->m_Father)
        if (t == other)
            return true;
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t; t = t->m_Father)
        ++depth;
    return depth;
}

Transform::TransformList& Transform::GetChildrenInternal()
{
    GameObject::HierarchyChanged();
    return m_Children;
}

size_t Transform::FindChildEntry(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return i;
    return m_Children.size();
}

void Transform::EraseChildEntry(const Transform* child)
{
    const size_t index = FindChildEntry(child);
    if (index < m_Children.size())
        EraseAt(m_Children, index);
}

void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    if (GetGameObjectPtr())
        GetGameObject().SendMessageToComponents(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessageToHierarchy(message, data);
}

EngineString Transform::GetPathFromAncestor(const Transform* ancestor) const
{
    EngineString path;
    for (const Transform* t = this; t && t != ancestor; t = t->m_Father)
    {
        const char* name = t->GetGameObjectPtr() ? t->GetGameObject().GetName() : "";
        path = path.empty() ? EngineString(name) : EngineString(name) + "/" + path;
    }
    return path;
}

static size_t SegmentLength(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash ? size_t(slash - path) : std::strlen(path);
}

static bool NameMatches(const Transform& t, const char* segment, size_t length)
{
    if (!t.GetGameObjectPtr())
        return false;
    const char* name = t.GetGameObject().GetName();
    return std::strlen(name) == length && std::strncmp(name, segment, length) == 0;
}

Transform* Transform::FindActiveByPathRecursive(Transform& start, const char* path, bool activeOnly, int& depth)
{
    if (*path == '\0')
        return &start;
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        if (!start.m_Father)
            return nullptr;
        return start.m_Father->FindDescendantByPath(path[2] ? path + 3 : path + 2, activeOnly);
    }
    if (path[0] == '/')
        return FindActiveTransformByPath(path);

    const size_t length = SegmentLength(path);
    const char* rest = path[length] == '/' ? path + length + 1 : path + length;
    const bool last = path[length] == '\0';
    for (size_t i = 0; i < start.m_Children.size(); ++i)
    {
        Transform& child = *start.m_Children[i];
        if (activeOnly && (!child.GetGameObjectPtr() || !child.GetGameObject().IsActive()))
            continue;
        if (!NameMatches(child, path, length))
            continue;
        if (last)
            return &child;
        if (Transform* found = child.FindDescendantByPath(rest, activeOnly))
            return found;
    }
    return nullptr;
}

Transform* Transform::FindDescendantByPath(const char* path, bool activeOnly)
{
    if (!path)
        return nullptr;
    if (s_PathSearchDepth >= kMaxPathSearchDepth)
        return nullptr;
    ++s_PathSearchDepth;
    int depth = 0;
    Transform* result = FindActiveByPathRecursive(*this, path, activeOnly, depth);
    --s_PathSearchDepth;
    return result;
}

Transform* FindActiveTransformByPath(const char* path)
{
    if (!path)
        return nullptr;
    const bool requireRoot = path[0] == '/';
    if (requireRoot)
        ++path;
    if (*path == '\0')
        return nullptr;
    const size_t length = SegmentLength(path);
    const char* rest = path[length] == '/' ? path + length + 1 : path + length;

    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    GameObject::ActiveListNode* sentinels[2] = {&lists.tagged, &lists.untagged};
    for (GameObject::ActiveListNode* sentinel : sentinels)
    {
        for (GameObject::ActiveListNode* node = sentinel->next; node != sentinel; node = node->next)
        {
            GameObject& candidate = *node->owner;
            const char* name = candidate.GetName();
            if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
                continue;
            Transform* transform = candidate.GetTransformPtr();
            if (!transform || (requireRoot && transform->GetParent()))
                continue;
            if (Transform* found = transform->FindDescendantByPath(rest, true))
                return found;
        }
    }
    return nullptr;
}

// ---- notification and cache ----

void Transform::SendTransformChanged(uint32_t mask)
{
    const bool hadPending = m_PendingChanges != 0;
    const uint32_t m = mask | m_PendingChanges;
    m_PendingChanges = 0;
    MarkChanged();
    const uint32_t reported = hadPending ? (m & ~uint32_t(kInheritedFromParent)) : m;

    if ((m_ReceivesChange || (reported & kParentChanged)) && GetGameObjectPtr())
    {
        GameObject& gameObject = GetGameObject();
        if (m_ReceivesChange)
        {
            MessageData data;
            data.SetData(int(reported));
            gameObject.SendMessageToComponents(kTransformChanged, data);
        }
        if (reported & (kParentChanged | kSiblingOrderChanged))
        {
            gameObject.ActivateAfterParentChange();
            MessageData data;
            gameObject.SendMessageToComponents(kTransformParentChanged, data);
        }
    }

    ForEachChildFetchingAhead(m_Children,
                              [m](Transform& child) { child.SendTransformChanged(m | kInheritedFromParent | kPositionChanged); });
}

void Transform::InvalidateMatrixCacheRecursively()
{
    MarkChanged();
    // A child that could not be loaded stays null until the consistency check removes it.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->InvalidateMatrixCacheRecursively();
}

void Transform::UpdateScaleKind()
{
    UpdatePlain();
    const float x = m_LocalScale.x, y = m_LocalScale.y, z = m_LocalScale.z;
    if (std::fabs(x - y) <= kScaleKindEpsilon && std::fabs(y - z) <= kScaleKindEpsilon)
    {
        if (std::fabs(x - 1.0f) <= kScaleKindEpsilon)
            m_LocalScaleKind = kNoScaleTransform;
        else
            m_LocalScaleKind = x < 0.0f ? uint8_t(kNonUniformScaleTransform | kOddNegativeScaleTransform)
                                        : uint8_t(kUniformScaleTransform);
        return;
    }
    m_LocalScaleKind = x * y * z < 0.0f ? uint8_t(kNonUniformScaleTransform | kOddNegativeScaleTransform)
                                        : uint8_t(kNonUniformScaleTransform);
}

// ---- consistency and merging ----

void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                         &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                         &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
        if (IsNonFinite(*value))
            *value = 0.0f;
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    UpdatePlain();

    if (m_Father && m_Father->FindChildEntry(this) == m_Father->m_Children.size())
    {
        m_Father->m_Children.push_back(this);
        GameObject::HierarchyChanged();
    }

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (!child)
        {
            LogMessage("CheckConsistency: Transform child can't be loaded", 0, "", 1712, kError, GetInstanceID());
            EraseAt(m_Children, i);
            continue;
        }
        if (child->m_Father != this)
        {
            EraseAt(m_Children, i);
            LogMessage("CheckConsistency: Transform child has another parent", 0, "", 1736, kError,
                       child->GetInstanceID());
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                EraseAt(m_Children, j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                       "links from parent",
                       0, "", 1755, kError, child->GetInstanceID());
        ++i;
    }
}

void Transform::MergeFrom(Transform& other, bool withPose)
{
    GameObject::HierarchyChanged();
    m_ReceivesChange = other.m_ReceivesChange;
    if (Transform* parent = other.m_Father)
    {
        if (!m_Father)
        {
            RemoveFromSceneRootList();
            const size_t index = parent->FindChildEntry(&other);
            if (index < parent->m_Children.size())
                parent->m_Children[index] = this;
            else
                parent->m_Children.push_back(this);
            m_Father = parent;
        }
        else
            parent->EraseChildEntry(&other);
        other.m_Father = nullptr;
    }
    for (Transform* child : other.m_Children)
    {
        if (!child || child == this || FindChildEntry(child) < m_Children.size())
            continue;
        m_Children.push_back(child);
        child->m_Father = this;
    }
    other.m_Children = TransformList(other.m_Children.get_memory_label());
    if (withPose)
    {
        m_LocalPosition = other.m_LocalPosition;
        m_LocalRotation = other.m_LocalRotation;
        m_LocalScale = other.m_LocalScale;
        m_PendingChanges |= kPositionRotationScale;
        UpdateScaleKind();
    }
    MarkChanged();
}
} // namespace Orvex
